// The front end's words for the frame and the view being built that other
// parts of the renderer read, at their home addresses: the registered flag,
// the frame, view and scene counters and the frame-data buffer in use, the
// entity being added, the current orientation and the scene description's
// view origin, flags and lights.
#pragma once

#include "cpu/guest.h"

namespace engine::renderer {

using namespace guest;

inline constexpr Address kRegistrationFlag = 0xcdbd60;
inline constexpr Address kFrameNumber = 0xcdbd68;
inline constexpr Address kViewCounter = 0xcdbd70;
inline constexpr Address kFrameBufferIndex = 0xcdbd74;  // which of the two frame-data buffers is filled
inline constexpr Address kSceneNumber = 0xcdbd78;

inline constexpr Address kCurrentEntity = 0xcdc1bc;
inline constexpr Address kEntityNumber = 0xcdc368;
inline constexpr Address kEntityKeyBits = 0xcdc370;
inline constexpr Address kCurrentOrientation = 0xcdc608;

inline constexpr Address kNestedViewFlag = 0xcdc688;  // a view drawn from inside another
inline constexpr Address kSecondaryDrawn = 0xcdc734;
inline constexpr Address kPortalViewFlag = 0xcdc738;
inline constexpr Address kSceneDescription = 0xcdc73c;
inline constexpr Address kSceneViewOrigin = 0xcdc754;
inline constexpr Address kSceneTimeMs = 0xcdc784;
inline constexpr Address kSceneFlags = 0xcdc788;
inline constexpr Address kSceneLightCount = 0xcdc8c4;
inline constexpr Address kSceneLights = 0xcdc8c8;
inline constexpr Address kList1Count = 0xcdc8d4;

}  // namespace engine::renderer
