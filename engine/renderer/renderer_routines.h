// Renderer routines that several parts of the renderer reach by guest
// address through the dispatcher (so that a stand-in planted there answers),
// and the engine image's Win32 import slots the window code reads.
#pragma once

#include "cpu/guest.h"

namespace engine::renderer {

using guest::Address;

// The GL state cache.
inline constexpr Address kSetTextureFilterMode = 0x46e070;  // (mode name)
inline constexpr Address kBindTexture = 0x4708b0;           // (image)
inline constexpr Address kTextureUnit = 0x470930;           // (unit)
inline constexpr Address kCull = 0x4709e0;                  // (cull mode)
inline constexpr Address kTexEnv = 0x470a50;                // (mode)
inline constexpr Address kApplyStateBits = 0x470ad0;        // (state word)
inline constexpr Address kGlLogComment = 0x473b90;          // (text)

// Models, shaders and the command buffer.
inline constexpr Address kModelRecord = 0x4740e0;           // (handle) -> model record
inline constexpr Address kShaderLookupOrCreate = 0x4759b0;  // (name, lightmap, mip, reduce, repeat) -> shader
inline constexpr Address kSubmitCommands = 0x47aa20;        // ()

// Surfaces, the world and the batch.
inline constexpr Address kNoteSpecialSurface = 0x47be10;    // (surface header)
inline constexpr Address kGenericStageIterator = 0x47c640;  // ()
inline constexpr Address kWorldLeafAt = 0x486140;           // (point) -> leaf or 0
inline constexpr Address kBatchEnsureRoom = 0x48f590;       // (vertexes, indexes)
inline constexpr Address kRoundToInt = 0x496210;            // (float) -> int
inline constexpr Address kLightVertexColours = 0x4963c0;    // (colours), the default lighting callback

// Import slots of the engine image.
inline constexpr Address kDestroyWindow = 0x4d5214;
inline constexpr Address kAdjustWindowRect = 0x4d5238;
inline constexpr Address kReleaseDc = 0x4d5244;
inline constexpr Address kGetDesktopWindow = 0x4d5248;
inline constexpr Address kGetDc = 0x4d524c;
inline constexpr Address kShowWindow = 0x4d5258;
inline constexpr Address kChangeDisplaySettings = 0x4d529c;
inline constexpr Address kEnumDisplaySettings = 0x4d52a0;

}  // namespace engine::renderer
