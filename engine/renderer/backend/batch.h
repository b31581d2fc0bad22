// The tessellation batch the back end draws every surface through: the
// addresses of its arrays and words.
#pragma once

#include "cpu/guest.h"

namespace engine::renderer::backend {

using namespace guest;

// The batch, at its fixed home; every user addresses its fields directly.
namespace batch {
inline constexpr Address kBase = 0xcc06e0;
inline constexpr Address kIndexes = kBase;             // 6,000 u32
inline constexpr Address kIndexSentinel = 0xcc649c;    // the last index word
inline constexpr Address kPositions = 0xcc64a0;        // 1,000 x 16 bytes
inline constexpr Address kVertexSentinel = 0xcca310;   // x of vertex 999
inline constexpr Address kNormals = 0xcca320;          // 1,000 x 16 bytes
inline constexpr Address kTexcoords = 0xcce1a0;        // 1,000 x {s0, t0, s1, t1}
inline constexpr Address kLightmapTexcoords = 0xcce1a8;
inline constexpr Address kVertexColours = 0xcd2020;    // 1,000 x 4 bytes
inline constexpr Address kVertexLightBits = 0xcd2fc0;  // 1,000 u32
inline constexpr Address kStageColours = 0xcd3f60;     // 1,000 x 4 bytes
inline constexpr Address kStageTexcoords0 = 0xcd4f00;  // 1,000 x {s, t}
inline constexpr Address kStageTexcoords1 = 0xcd6e40;
inline constexpr Address kWhiteColours = 0xcd8d80;
inline constexpr Address kFogFactors = 0xcd9d20;       // 1,000 f32
inline constexpr Address kShader = 0xcdacc0;
inline constexpr Address kFogNumber = 0xcdacc4;
inline constexpr Address kLightBits = 0xcdacc8;
inline constexpr Address kNoLights = 0xcdaccc;
inline constexpr Address kIndexCount = 0xcdacd0;
inline constexpr Address kVertexCount = 0xcdacd4;
inline constexpr Address kPassCount = 0xcdacd8;
inline constexpr Address kStageIterator = 0xcdacdc;
inline constexpr Address kStages = 0xcdace0;
inline constexpr Address kSurfaceByte = 0xcdace4;
inline constexpr Address kInScreenEffect = 0xcdace8;
inline constexpr Address kHasVertexColours = 0xcdacec;
inline constexpr Address kEnd = 0xcdacf0;
inline constexpr u32 kMaxVertexes = 1000;
inline constexpr u32 kMaxIndexes = 6000;
}  // namespace batch

}  // namespace engine::renderer::backend
