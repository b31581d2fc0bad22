// Numbers and texts of the engine image that several parts of the renderer
// read. They are read from guest memory where they lie: the image brings
// their values.
#pragma once

#include "cpu/guest.h"

namespace engine::renderer {

using guest::Address;

// Numbers, named by their value.
inline constexpr Address kOneDouble = 0x4d5390;         // double
inline constexpr Address kHalf = 0x4d53dc;              // float
inline constexpr Address kOne = 0x4d53e8;               // float
inline constexpr Address kHalfDouble = 0x4d5688;        // double
inline constexpr Address kQuarterDouble = 0x4d56d0;     // double
inline constexpr Address kMinusOne = 0x4d5700;          // float
inline constexpr Address kMsToSeconds = 0x4d5740;       // float: milliseconds to seconds
inline constexpr Address kByteScale = 0x4d577c;         // float: a unit colour channel to a byte
inline constexpr Address kDegreesToRadians = 0x4d57b0;  // double
inline constexpr Address kInverseByteScale = 0x4d5f18;  // float: a colour byte to a unit channel

// Numbers the image keeps once for unrelated uses. Each is named by one use;
// the other uses name their own role after it.
inline constexpr Address kLightSortLimit = 0x4d5718;
inline constexpr Address kSubdivisionScale = 0x4d5ed8;
inline constexpr Address kProjectionFactor = 0x4d5ef0;
inline constexpr Address kViewAngleScale = 0x4d5ef8;  // double
inline constexpr Address kFacingEpsilon = 0x4d5f20;
inline constexpr Address kMinimumAmbient = 0x4d5f50;
inline constexpr Address kFadeShowAbove = 0x4d5f7c;
inline constexpr Address kAxisLength = 0x4d5f8c;
inline constexpr Address kLodScaleCap = 0x4d5fa8;

// Texts.
inline constexpr Address kThreeNumbers = 0x4df804;     // format of three floats, printed or scanned
inline constexpr Address kDriverNameB = 0x4f5650;      // a driver name the start-up, window and GL binding look for
inline constexpr Address kFrontBufferName = 0x4f5c34;  // the draw-buffer value that means no swap
inline constexpr Address kEntityWord = 0x4f9404;       // a shader keyword and a screen effect's name

}  // namespace engine::renderer
