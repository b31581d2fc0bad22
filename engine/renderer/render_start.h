// The renderer's front door: the interface exchange with the client, the
// start-up and the shutdown.
#pragma once

#include "cpu/guest.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/shading/shading.h"
#include "engine/renderer/view_globals.h"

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

inline constexpr Address kFrameData = backend::kFrameDataPointers;
inline constexpr Address kSecondFrameData = 0xcdad94;
inline constexpr u32 kFrameDataBytes = 1924060;
using backend::kMaxTextureSize;
inline constexpr Address kWindowWidth = backend::kVideoWidth;
inline constexpr u32 kGlDisplayConfigBytes = 5188;
inline constexpr Address kGlInfoText = 0x72c590;
inline constexpr Address kStartTime = 0xd3cee4;

inline constexpr Address kWaveTables[5] = {shading::kSineTable, shading::kSquareTable, shading::kTriangleTable,
                                           shading::kRisingTable, shading::kFallingTable};
inline constexpr u32 kWaveSize = 1024;

}  // namespace engine::renderer
