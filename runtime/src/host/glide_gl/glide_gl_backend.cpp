#include "host/glide_gl/glide_gl_backend.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "host/glide_gl/glide_gl_program.h"

namespace host::glide_gl {

namespace {

using namespace gl;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

// Enumerants beyond the runtime's common set.
constexpr GLenum kDepthComponent = 0x1902;
constexpr GLenum kDepthComponent32F = 0x8CAC;
constexpr GLenum kDepthAttachment = 0x8D00;
constexpr GLenum kReadFramebuffer = 0x8CA8;
constexpr GLenum kDrawFramebuffer = 0x8CA9;

constexpr u32 kLfbWidth = 640, kLfbHeight = 480;

std::string hex(u32 value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// A texture with both filters, clamped, one level; left bound.
GLuint plain_texture(const GlFunctions& gl, GLenum filter) { return create_texture(gl, filter); }

// A colour texture of width x height with a frame buffer drawing into it
// (and into `depth` when given), cleared to opaque black.
OrError<GlBuffer> create_colour_buffer(const GlFunctions& gl, u32 width, u32 height, GLenum filter, GLuint depth) {
  GlBuffer buffer;
  buffer.colour_texture = plain_texture(gl, filter);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, nullptr);
  gl.glGenFramebuffers(1, &buffer.framebuffer);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, buffer.framebuffer);
  gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, buffer.colour_texture, 0);
  if (depth != 0) gl.glFramebufferTexture2D(GL_FRAMEBUFFER, kDepthAttachment, GL_TEXTURE_2D, depth, 0);
  const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE)
    return OrError<GlBuffer>::failed("a " + std::to_string(width) + "x" + std::to_string(height) +
                                     " buffer can't be drawn to (status " + hex(status) + ")");
  gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glClear(GL_COLOR_BUFFER_BIT);
  return OrError<GlBuffer>::made(buffer);
}

void bind_for_drawing(const GlideGlBackend& backend, std::uint64_t index) {
  const GlFunctions& gl = backend.gl;
  gl.glBindFramebuffer(GL_FRAMEBUFFER, backend.buffers[index].framebuffer);
  gl.glViewport(0, 0, static_cast<GLsizei>(backend.scaled_width), static_cast<GLsizei>(backend.scaled_height));
}

// A colour-only, nearest copy between two buffers, unclipped and unmasked.
void blit(const GlideGlBackend& backend, std::size_t from, std::size_t to, GLint x0, GLint y0, GLint x1, GLint y1,
          GLint u0, GLint v0, GLint u1, GLint v1) {
  const GlFunctions& gl = backend.gl;
  gl.glBindFramebuffer(kReadFramebuffer, backend.buffers[from].framebuffer);
  gl.glBindFramebuffer(kDrawFramebuffer, backend.buffers[to].framebuffer);
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.glBlitFramebuffer(x0, y0, x1, y1, u0, v0, u1, v1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void blit_whole(const GlideGlBackend& backend, std::size_t from, std::size_t to) {
  const GLint w = static_cast<GLint>(backend.scaled_width), h = static_cast<GLint>(backend.scaled_height);
  blit(backend, from, to, 0, 0, w, h, 0, 0, w, h);
}

GlideUniforms look_up_uniforms(const GlFunctions& gl, GLuint program) {
  const auto at = [&](const char* name) { return gl.glGetUniformLocation(program, name); };
  GlideUniforms u;
  u.texture_scale = at("u_texture_scale");
  u.textured = at("u_textured");
  u.color = at("u_color");
  u.alpha = at("u_alpha");
  u.color_invert = at("u_color_invert");
  u.alpha_invert = at("u_alpha_invert");
  u.constant = at("u_constant");
  u.chroma = at("u_chroma");
  u.chroma_value = at("u_chroma_value");
  u.alpha_test = at("u_alpha_test");
  u.alpha_reference = at("u_alpha_reference");
  u.fog_mode = at("u_fog_mode");
  u.fog_color = at("u_fog_color");
  u.fog_table = at("u_fog_table");
  return u;
}

}  // namespace

std::optional<std::string> gl_create_backend(HostArea<GlideGlBackend>& slot, const GlFunctions& gl, u64 scale) {
  slot.reset();
  // An error left by earlier drawing is not this set-up's; a driver keeps
  // only a few error flags, so a short drain clears them.
  for (int i = 0; i < 64 && gl.glGetError() != 0; ++i) {
  }
  const u32 s = static_cast<u32>(scale);
  const u32 width = kLfbWidth * s, height = kLfbHeight * s;

  const std::vector<std::string> attributes(kGlideAttributes.begin(), kGlideAttributes.end());
  const OrError<GLuint> program = link_program(gl, kGlideVertexStage, kGlideFragmentStage, attributes);
  if (!program) return program.error();
  const GlideUniforms uniforms = look_up_uniforms(gl, *program);

  const GLuint depth = plain_texture(gl, GL_NEAREST);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(kDepthComponent32F), static_cast<GLsizei>(width),
                  static_cast<GLsizei>(height), 0, kDepthComponent, GL_FLOAT, nullptr);
  const GLuint lfb = plain_texture(gl, GL_NEAREST);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kLfbWidth, kLfbHeight, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
  // 16-bit rows of 1,280 bytes pass without padding.
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);

  // x, y, oow | r, g, b, a | s/w, t/w: nine floats a vertex.
  GLuint vertex_array = 0, vertex_buffer = 0;
  gl.glGenVertexArrays(1, &vertex_array);
  gl.glBindVertexArray(vertex_array);
  gl.glGenBuffers(1, &vertex_buffer);
  gl.glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
  constexpr GLsizei kStride = 36;
  const GLint sizes[] = {3, 4, 2};
  const std::size_t offsets[] = {0, 12, 28};
  for (GLuint i = 0; i < 3; ++i) {
    gl.glEnableVertexAttribArray(i);
    gl.glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(offsets[i]));
  }
  gl.glUseProgram(*program);
  gl.glUniform1i(gl.glGetUniformLocation(*program, "u_texture"), 0);

  struct Wanted {
    u32 width, height;
    GLenum filter;
    GLuint depth;
  };
  const Wanted wanted[] = {{width, height, GL_LINEAR, depth},
                           {width, height, GL_LINEAR, depth},
                           {width, height, GL_NEAREST, 0},
                           {48 * s, 64 * s, GL_NEAREST, 0},
                           {kLfbWidth, kLfbHeight, GL_NEAREST, 0}};
  std::array<GlBuffer, 5> buffers{};
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    const OrError<GlBuffer> buffer =
        create_colour_buffer(gl, wanted[i].width, wanted[i].height, wanted[i].filter, wanted[i].depth);
    if (!buffer) return buffer.error();
    buffers[i] = *buffer;
  }
  const OrError<PictureProgram> picture = build_picture_program(gl);
  if (!picture) return picture.error();

  GlideGlBackend backend;
  backend.gl = gl;
  backend.buffers = buffers;
  backend.picture_program = *picture;
  backend.uniforms = uniforms;
  backend.scaled_width = width;
  backend.scaled_height = height;
  backend.scale = s;
  backend.lfb_texture = lfb;
  backend.program = *program;
  backend.vertex_array = vertex_array;
  backend.vertex_buffer = vertex_buffer;

  const GLenum error = gl.glGetError();
  if (error != 0) return "OpenGL error " + hex(error) + " while setting up";
  slot.emplace(std::move(backend));
  return std::nullopt;
}

void gl_clear_buffers(GlideGlBackend& backend, u64 index, bool colour_on, u32 colour, bool depth_on, float depth) {
  const GlFunctions& gl = backend.gl;
  bind_for_drawing(backend, index);
  backend.last_drawn_state.reset();
  // The clip window doesn't limit a clear.
  gl.glDisable(GL_SCISSOR_TEST);
  GLbitfield mask = 0;
  if (colour_on) {
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glClearColor(static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                    static_cast<float>((colour >> 8) & 0xFF) / 255.0f, static_cast<float>(colour & 0xFF) / 255.0f,
                    1.0f);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (depth_on) {
    gl.glDepthMask(GL_TRUE);
    // Written so that a value that is not a number clears to the far end.
    gl.glClearDepth(depth > 0.0f ? (depth < 1.0f ? depth : 1.0) : 0.0);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (mask != 0) gl.glClear(mask);
}

void gl_draw_lfb(GlideGlBackend& backend, u64 index, const std::uint16_t* pixels, std::size_t count) {
  const GlFunctions& gl = backend.gl;
  bind_for_drawing(backend, index);
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glBindTexture(GL_TEXTURE_2D, backend.lfb_texture);
  gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kLfbWidth, kLfbHeight, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels);
  gl.glDisable(GL_BLEND);
  backend.stats.bytes_sent += 2 * static_cast<u64>(count);
  backend.last_drawn_state.reset();

  // Pure magenta is cut out by the picture program's key: only what the
  // guest wrote reaches the buffer.
  const PictureProgram& p = backend.picture_program;
  gl.glUseProgram(p.program);
  gl.glUniform1i(p.u_turn, 0);
  gl.glUniform1i(p.u_key, 1);
  gl.glBindVertexArray(p.vertex_array);
  gl.glBindTexture(GL_TEXTURE_2D, backend.lfb_texture);
  gl.glDisable(GL_DEPTH_TEST);
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.glDepthMask(GL_FALSE);
  gl.glDrawArrays(GL_TRIANGLES, 0, 3);
}

void gl_read_lfb(GlideGlBackend& backend, u64 index, std::uint16_t* pixels, std::size_t /*count*/) {
  const GlFunctions& gl = backend.gl;
  backend.stats.reads += 1;
  // Reduced on the card first: only 640 x 480 pixels cross to the processor.
  blit(backend, index, kReadBackBuffer, 0, 0, static_cast<GLint>(backend.scaled_width),
       static_cast<GLint>(backend.scaled_height), 0, 0, kLfbWidth, kLfbHeight);
  gl.glBindFramebuffer(kReadFramebuffer, backend.buffers[kReadBackBuffer].framebuffer);
  gl.glReadPixels(0, 0, kLfbWidth, kLfbHeight, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels);
}

PixelView gl_read_picture(GlideGlBackend& backend, u64 index) {
  const GlFunctions& gl = backend.gl;
  backend.read_back.assign(static_cast<std::size_t>(backend.scaled_width) * backend.scaled_height, 0);
  gl.glBindFramebuffer(kReadFramebuffer, backend.buffers[index].framebuffer);
  gl.glReadPixels(0, 0, static_cast<GLsizei>(backend.scaled_width), static_cast<GLsizei>(backend.scaled_height),
                  GL_BGRA, GL_UNSIGNED_BYTE, backend.read_back.data());
  PixelView view;
  view.width = backend.scaled_width;
  view.height = backend.scaled_height;
  view.pitch = backend.scaled_width * 4;
  view.bytes_per_pixel = 4;
  view.pixels = reinterpret_cast<const std::uint8_t*>(backend.read_back.data());
  return view;
}

void gl_save_cursor_area(GlideGlBackend& backend, u64 index, const GlCursorSave& area) {
  const GLint x = static_cast<GLint>(area.x0), y = static_cast<GLint>(area.y0);
  const GLint w = static_cast<GLint>(area.width), h = static_cast<GLint>(area.height);
  blit(backend, index, kCursorAreaBuffer, x, y, x + w, y + h, 0, 0, w, h);
}

void gl_compose_background(GlideGlBackend& backend, u64 index, const GlCursorSave& area) {
  blit_whole(backend, index, kCompositionBuffer);
  if (area.present == 0) return;
  const GLint x = static_cast<GLint>(area.x0), y = static_cast<GLint>(area.y0);
  const GLint w = static_cast<GLint>(area.width), h = static_cast<GLint>(area.height);
  blit(backend, kCursorAreaBuffer, kCompositionBuffer, 0, 0, w, h, x, y, x + w, y + h);
}

void gl_copy_composed(GlideGlBackend& backend, u64 index) { blit_whole(backend, kCompositionBuffer, index); }

std::uint32_t gl_buffer_texture(const GlideGlBackend& backend, u64 index) {
  return backend.buffers[index].colour_texture;
}

GlFrameStats gl_take_frame_stats(GlideGlBackend& backend) { return std::exchange(backend.stats, GlFrameStats{}); }

}  // namespace host::glide_gl
