// The one GLSL program that draws every Glide triangle on the graphics
// card: the vertex stage maps the 640 x 480 Glide screen onto the whole
// target, the fragment stage runs a Glide board's pixel pipeline
// (perspective-correct texturing, chroma key, the alpha and colour combine
// units, alpha test, fog, depth 1/w). Blending, the depth test, scissor and
// the write masks stay fixed-function state set per batch.
#pragma once

#include <array>
#include <string_view>

namespace host::glide_gl {

extern const std::string_view kGlideVertexStage;
extern const std::string_view kGlideFragmentStage;

// Bound to locations 0, 1 and 2 before linking.
inline constexpr std::array<std::string_view, 3> kGlideAttributes = {"a_position", "a_color", "a_texture"};

}  // namespace host::glide_gl
