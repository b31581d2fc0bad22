// The renderer's front door: the interface exchange with the client, the
// start-up and the shutdown.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

GUEST_DECLARE(0x461d60, render_exchange_interfaces, Cdecl, u32, (i32, Ptr));
GUEST_DECLARE(0x461960, render_start_up, Cdecl, void, ());
GUEST_DECLARE(0x461c60, render_teardown, Cdecl, void, (i32));

}  // namespace engine

namespace engine::renderer {

inline constexpr Address kExportTable = 0x72d590;
inline constexpr u32 kExportCount = 51;
inline constexpr i32 kInterfaceVersion = 8;

inline constexpr Address kRegistrationFlag = 0xcdbd60;
inline constexpr Address kFrameData = 0xcdad90;
inline constexpr Address kSecondFrameData = 0xcdad94;
inline constexpr u32 kFrameDataBytes = 1924060;
inline constexpr Address kMaxTextureSize = 0xd3e3a0;
inline constexpr Address kWindowWidth = 0xd3e3c8;
inline constexpr Address kGlDisplayConfig = 0xd3cfa0;
inline constexpr u32 kGlDisplayConfigBytes = 5188;
inline constexpr Address kGlInfoText = 0x72c590;
inline constexpr Address kStartTime = 0xd3cee4;

inline constexpr Address kWaveTables[5] = {0xd213d0, 0xd223d0, 0xd233d0, 0xd243d0, 0xd253d0};
inline constexpr u32 kWaveSize = 1024;

}  // namespace engine::renderer
