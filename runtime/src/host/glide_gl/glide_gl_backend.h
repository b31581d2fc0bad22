// Glide drawn on the graphics card: the back end's record and its
// operations on whole buffers. It draws in the window's OpenGL context, on
// the game thread, into off-screen buffers at the render scale: two colour
// buffers that take turns as back and front buffer and share one depth
// texture, a composition buffer (the starting picture of 2D-only frames),
// a buffer for the picture under the guest's cursor and a 640 x 480
// buffer for frame-buffer reads.
//
// Every buffer keeps Glide row y in its rows y*s .. y*s+s-1 counted from
// OpenGL's row 0, so read-backs deliver Glide row 0 first and a colour
// texture is shown turned, like any picture uploaded top row first.
// No operation restores OpenGL state for others: each sets what it relies on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/gl/gl_functions.h"
#include "host/glide/glide_card.h"
#include "host/glide/glide_state.h"

namespace host {

namespace glide_gl {

struct GlBuffer {
  gl::GLuint framebuffer = 0;
  gl::GLuint colour_texture = 0;
};

inline constexpr std::size_t kColourBuffers = 2;
inline constexpr std::size_t kCompositionBuffer = 2;
inline constexpr std::size_t kCursorAreaBuffer = 3;
inline constexpr std::size_t kReadBackBuffer = 4;

// Locations of the Glide program's per-batch uniforms.
struct GlideUniforms {
  gl::GLint texture_scale = -1, textured = -1, color = -1, alpha = -1, color_invert = -1, alpha_invert = -1,
            constant = -1, chroma = -1, chroma_value = -1, alpha_test = -1, alpha_reference = -1, fog_mode = -1,
            fog_color = -1, fog_table = -1;
};

// A card texture, holding a share of the decoded texture it was made from
// so that no other texture can take that identity while it is cached.
struct CachedTexture {
  TextureRef texture;
  gl::GLuint name = 0;
};
using TextureCache = std::unordered_map<const DecodedTexture*, CachedTexture>;

// What the batch drawn last used, for the same-state counter.
struct DrawnState {
  GlideRenderState render;
  const DecodedTexture* texture = nullptr;
};

}  // namespace glide_gl

struct GlideGlBackend {
  std::vector<float> staging_vertices;  // one draw call's vertices; storage kept between calls
  std::optional<glide_gl::DrawnState> last_drawn_state;
  gl::GlFunctions gl;  // the window's functions
  glide_gl::TextureCache texture_cache;
  std::array<glide_gl::GlBuffer, 5> buffers{};
  gl::PictureProgram picture_program;
  glide_gl::GlideUniforms uniforms;
  GlFrameStats stats;
  std::uint32_t scaled_width = 640, scaled_height = 480, scale = 1;
  gl::GLuint lfb_texture = 0;
  gl::GLuint program = 0;
  gl::GLuint vertex_array = 0, vertex_buffer = 0;
  std::vector<std::uint32_t> read_back;  // the last whole-buffer read, for the capture's view of it
};

namespace glide_gl {

// Builds the program, textures and buffers into `slot`; on failure the
// slot stays empty and the text says why (objects made before it stay).
std::optional<std::string> gl_create_backend(HostArea<GlideGlBackend>& slot, const gl::GlFunctions& gl,
                                             std::uint64_t scale);

// `colour` is 0xRRGGBB in its low bits; `depth` is clamped to 0..1.
void gl_clear_buffers(GlideGlBackend& backend, std::uint64_t index, bool colour_on, std::uint32_t colour,
                      bool depth_on, float depth);
// The 640 x 480 RGB565 block, row 0 first, drawn over colour buffer
// `index`; 0xF81F pixels leave the buffer as it was.
void gl_draw_lfb(GlideGlBackend& backend, std::uint64_t index, const std::uint16_t* pixels, std::size_t count);
// The colour buffer reduced to 640 x 480 into the block (which must hold
// the whole picture, whatever `count` says).
void gl_read_lfb(GlideGlBackend& backend, std::uint64_t index, std::uint16_t* pixels, std::size_t count);
// The whole colour buffer as 0xAARRGGBB words, Glide row 0 first, kept in
// `read_back` until the next read.
PixelView gl_read_picture(GlideGlBackend& backend, std::uint64_t index);
void gl_save_cursor_area(GlideGlBackend& backend, std::uint64_t index, const GlCursorSave& area);
void gl_compose_background(GlideGlBackend& backend, std::uint64_t index, const GlCursorSave& area);
void gl_copy_composed(GlideGlBackend& backend, std::uint64_t index);
std::uint32_t gl_buffer_texture(const GlideGlBackend& backend, std::uint64_t index);
GlFrameStats gl_take_frame_stats(GlideGlBackend& backend);

}  // namespace glide_gl

}  // namespace host
