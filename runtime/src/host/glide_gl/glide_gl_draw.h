// Drawing the Glide queue on the graphics card: triangles that are
// degenerate or culled are dropped, the rest go to the card in one vertex
// upload, and consecutive triangles of one draw state are drawn as one
// batch with that state turned into OpenGL state and uniforms. Card
// textures are cached by the identity of the decoded texture they were
// made from; a swap deletes those nothing else holds any more.
#pragma once

#include <cstdint>
#include <vector>

#include "host/gl/gl_functions.h"
#include "host/glide_gl/glide_gl_backend.h"
#include "host/mod/host_state.h"

namespace host::glide_gl {

// Draws the lists into colour buffer `index`; only reads them.
void gl_draw_queue(GlideGlBackend& backend, std::uint64_t index, const std::vector<DrawState>& states,
                   const std::vector<QueuedTriangle>& triangles);

// Deletes the card textures whose decoded texture only the cache still holds.
void gl_evict_unused_textures(GlideGlBackend& backend);

// The OpenGL function for a Glide depth compare: the fragment depth is 1/w,
// which grows towards the viewer, so every comparison is mirrored.
gl::GLenum depth_function_for(std::int32_t glide_function);

// The OpenGL source and destination factors of Glide blend values.
struct BlendFactors {
  gl::GLenum source = 0, destination = 0;
};
BlendFactors blend_factors_for(std::int32_t glide_source, std::int32_t glide_destination);

// The anisotropy level of Glide's textures, chosen at the first call of the
// run and written to the run log through `log`; later calls give the same.
float choose_anisotropy(const gl::GlFunctions& gl, LogLine log);
// The choice is forgotten, as at the start of a process (tests).
void forget_glide_anisotropy();

}  // namespace host::glide_gl

namespace host::glide_gl {

// Where the anisotropy line goes (the run log); none writes nothing.
void set_anisotropy_log(LogLine log);

}  // namespace host::glide_gl
