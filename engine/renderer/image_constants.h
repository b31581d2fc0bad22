// Numbers and texts of the engine image that only the renderer reads, in
// several of its parts. They are read from guest memory where they lie: the
// image brings their values. Those other subsystems read as well are in
// engine/common/image_data.h.
#pragma once

#include "cpu/guest.h"
#include "engine/common/image_data.h"

namespace engine::renderer {

using guest::Address;

// Numbers the image keeps once for unrelated uses. Each is named by one use;
// the other uses name their own role after it.
inline constexpr Address kProjectionFactor = 0x4d5ef0;
inline constexpr Address kViewAngleScale = 0x4d5ef8;  // double
inline constexpr Address kFadeShowAbove = 0x4d5f7c;
inline constexpr Address kAxisLength = 0x4d5f8c;
inline constexpr Address kLodScaleCap = 0x4d5fa8;

// Texts.
inline constexpr Address kThreeNumbers = 0x4df804;     // format of three floats, printed or scanned
inline constexpr Address kDriverNameB = 0x4f5650;      // a driver name the start-up, window and GL binding look for
inline constexpr Address kFrontBufferName = 0x4f5c34;  // the draw-buffer value that means no swap
inline constexpr Address kEntityWord = 0x4f9404;       // a shader keyword and a screen effect's name

}  // namespace engine::renderer
