// The registered shaders: the shader table and its sorted copy, and the
// words that hold the built-in shaders other parts of the renderer draw
// with.
#pragma once

#include "cpu/guest.h"

namespace engine::renderer::shaders {

using namespace guest;

// The registered shaders.
inline constexpr Address kShaderCount = 0xd1e3c8;
inline constexpr Address kShaderTable = 0xd1e3cc;
inline constexpr Address kShaderSortedTable = 0xd1f3cc;
inline constexpr Address kDefaultShader = 0xcdbda4;
inline constexpr Address kThirdBuiltin = 0xcdbda8;
inline constexpr Address kNamedBuiltins[2] = {0xcdbdac, 0xcdbdb0};

}  // namespace engine::renderer::shaders
