#include "host/glide_gl/glide_gl_draw.h"

#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string>

#include "host/opengl/gl_texture_parameters.h"

namespace host::glide_gl {

namespace {

using namespace gl;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr GLenum kNever = 0x0200, kLess = 0x0201, kEqual = 0x0202, kLequal = 0x0203, kGreater = 0x0204,
                 kNotEqual = 0x0205, kGequal = 0x0206, kAlways = 0x0207;
constexpr GLenum kSrcColor = 0x0300, kOneMinusSrcColor = 0x0301, kDstColor = 0x0306, kOneMinusDstColor = 0x0307;
constexpr GLenum kNearestMipmapNearest = 0x2700;
constexpr GLenum kTextureLodBias = 0x8501;
constexpr GLenum kStreamDraw = 0x88E0;
constexpr std::size_t kFloatsPerVertex = 9;

// Chosen once per run, under the lock; read without it once set.
std::mutex anisotropy_lock;
std::atomic<bool> anisotropy_chosen{false};
float chosen_anisotropy = 1.0f;
std::atomic<LogLine> anisotropy_log{nullptr};

std::string float_text(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

float channel(u32 word, int shift) { return static_cast<float>((word >> shift) & 0xFFu); }

// A copy of the vertex in the upload order: x, y, oow, r, g, b, a, sow, tow.
void stage(std::vector<float>& out, const DrawVertex& v) {
  const float floats[kFloatsPerVertex] = {v.x, v.y, v.oow, v.r, v.g, v.b, v.a, v.sow, v.tow};
  out.insert(out.end(), floats, floats + kFloatsPerVertex);
}

// Twice the signed area, differences in single and products in double
// precision, as the processor's set-up has it.
double twice_area(const QueuedTriangle& t) {
  const DrawVertex &a = t.vertices[0], &b = t.vertices[1], &c = t.vertices[2];
  const float bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
  return static_cast<double>(bx) * static_cast<double>(cy) - static_cast<double>(by) * static_cast<double>(cx);
}

// A level the driver can take whole: power-of-two sides and every texel.
bool uploadable(const MipLevel& level) {
  return level.width > 0 && level.height > 0 && level.width <= (1u << 16) && level.height <= (1u << 16) &&
         std::has_single_bit(level.width) && std::has_single_bit(level.height) &&
         level.texels.size() >= level.width * level.height;
}

GLuint upload_texture(GlideGlBackend& backend, const DecodedTexture& texture) {
  const GlFunctions& gl = backend.gl;
  GLuint name = 0;
  gl.glGenTextures(1, &name);
  gl.glBindTexture(GL_TEXTURE_2D, name);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  backend.stats.textures_sent += 1;
  // A level the driver can't take ends the chain there.
  GLint levels = 0;
  for (const MipLevel& level : texture.levels) {
    if (!uploadable(level)) break;
    backend.stats.bytes_sent += level.width * level.height * 4;
    // 0xAARRGGBB words in little-endian memory: blue, green, red, alpha.
    gl.glTexImage2D(GL_TEXTURE_2D, levels, GL_RGBA8, static_cast<GLsizei>(level.width),
                    static_cast<GLsizei>(level.height), 0, GL_BGRA, GL_UNSIGNED_BYTE, level.texels.data());
    ++levels;
  }
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels > 0 ? levels - 1 : 0);
  gl.glTexParameterf(GL_TEXTURE_2D, kTextureLodBias, -0.5f);
  return name;
}

void set_depth(const GlFunctions& gl, const GlideRenderState& r) {
  if (r.depth_mode != 0) {
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(depth_function_for(r.depth_function));
    gl.glDepthMask(r.depth_mask ? GL_TRUE : GL_FALSE);
  } else if (r.depth_mask) {
    // Written without being tested.
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(kAlways);
    gl.glDepthMask(GL_TRUE);
  } else {
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDepthMask(GL_FALSE);
  }
}

void set_blending(const GlFunctions& gl, const GlideRenderState& r) {
  if (r.blend_src == 4 && r.blend_dst == 0) {
    gl.glDisable(GL_BLEND);
    return;
  }
  gl.glEnable(GL_BLEND);
  const BlendFactors factors = blend_factors_for(r.blend_src, r.blend_dst);
  gl.glBlendFunc(factors.source, factors.destination);
}

void set_uniforms(const GlideGlBackend& backend, const GlideRenderState& r, bool textured) {
  const GlFunctions& gl = backend.gl;
  const GlideUniforms& u = backend.uniforms;
  gl.glUniform4i(u.color, r.colour_function, r.colour_factor, r.colour_local, r.colour_other);
  gl.glUniform1i(u.color_invert, r.colour_invert ? 1 : 0);
  gl.glUniform4i(u.alpha, r.alpha_function, r.alpha_factor, r.alpha_local, r.alpha_other);
  gl.glUniform1i(u.alpha_invert, r.alpha_invert ? 1 : 0);
  gl.glUniform4f(u.constant, channel(r.constant_colour, 16), channel(r.constant_colour, 8),
                 channel(r.constant_colour, 0), channel(r.constant_colour, 24));
  gl.glUniform1i(u.chroma, r.chroma_key_on ? 1 : 0);
  gl.glUniform3f(u.chroma_value, channel(r.chroma_key_value, 16), channel(r.chroma_key_value, 8),
                 channel(r.chroma_key_value, 0));
  gl.glUniform1i(u.alpha_test, r.alpha_test_function);
  gl.glUniform1f(u.alpha_reference, r.alpha_reference);
  gl.glUniform1i(u.fog_mode, r.fog_mode);
  gl.glUniform3f(u.fog_color, channel(r.fog_colour, 16), channel(r.fog_colour, 8), channel(r.fog_colour, 0));
  // Only table fog reads the table.
  if ((r.fog_mode & 3) == 2) {
    float table[64];
    for (std::size_t i = 0; i < 64; ++i) table[i] = static_cast<float>(r.fog_table[i]);
    gl.glUniform1fv(u.fog_table, 64, table);
  }
  gl.glUniform1i(u.textured, textured ? 1 : 0);
}

void set_sampling(GlideGlBackend& backend, const DecodedTexture& texture, GLuint name, const GlideRenderState& r) {
  const GlFunctions& gl = backend.gl;
  gl.glBindTexture(GL_TEXTURE_2D, name);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, r.bilinear ? GL_LINEAR : GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                     static_cast<GLint>(r.bilinear ? GL_LINEAR_MIPMAP_LINEAR : kNearestMipmapNearest));
  const float level = choose_anisotropy(gl, anisotropy_log.load());
  if (level > 1.0f) gl.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, r.bilinear ? level : 1.0f);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, r.clamp_s ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, r.clamp_t ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  gl.glUniform2f(backend.uniforms.texture_scale, 1.0f / (texture.extent_s * 256.0f),
                 1.0f / (texture.extent_t * 256.0f));
}

struct Batch {
  u32 state_index = 0;
  u32 first_vertex = 0;
  u32 vertex_count = 0;
};

}  // namespace

GLenum depth_function_for(std::int32_t glide_function) {
  static constexpr GLenum kMirrored[] = {kNever, kGreater, kEqual, kGequal, kLess, kNotEqual, kLequal};
  const u32 function = static_cast<u32>(glide_function);
  return function < 7 ? kMirrored[function] : kAlways;
}

BlendFactors blend_factors_for(std::int32_t glide_source, std::int32_t glide_destination) {
  const auto source = [](u32 v) -> GLenum {
    switch (v) {
      case 0: case 7: return GL_ZERO;
      case 1: return GL_SRC_ALPHA;
      case 2: return kDstColor;
      case 5: return GL_ONE_MINUS_SRC_ALPHA;
      case 6: return kOneMinusDstColor;
      default: return GL_ONE;  // 3, 4, 8 and above: no usable destination alpha counts as 1
    }
  };
  const auto destination = [](u32 v) -> GLenum {
    switch (v) {
      case 0: case 7: return GL_ZERO;
      case 1: return GL_SRC_ALPHA;
      case 2: return kSrcColor;
      case 5: return GL_ONE_MINUS_SRC_ALPHA;
      case 6: return kOneMinusSrcColor;
      case 15: return kSrcColor;
      default: return GL_ONE;
    }
  };
  return {source(static_cast<u32>(glide_source)), destination(static_cast<u32>(glide_destination))};
}

void gl_draw_queue(GlideGlBackend& backend, u64 index, const std::vector<DrawState>& states,
                   const std::vector<QueuedTriangle>& triangles) {
  std::vector<float>& staged = backend.staging_vertices;
  staged.clear();
  std::vector<Batch> batches;
  for (const QueuedTriangle& triangle : triangles) {
    const DrawState& state = states[triangle.state_index];
    const double d = twice_area(triangle);
    if (d == 0.0 || !std::isfinite(d)) continue;
    if (state.render.cull_mode == 1 && d < 0.0) continue;
    if (state.render.cull_mode == 2 && d > 0.0) continue;
    const u32 first = static_cast<u32>(staged.size() / kFloatsPerVertex);
    for (const DrawVertex& v : triangle.vertices) stage(staged, v);
    if (!batches.empty() && batches.back().state_index == triangle.state_index)
      batches.back().vertex_count += 3;
    else
      batches.push_back({triangle.state_index, first, 3});
  }
  if (batches.empty()) return;

  const GlFunctions& gl = backend.gl;
  gl.glBindFramebuffer(GL_FRAMEBUFFER, backend.buffers[index].framebuffer);
  gl.glViewport(0, 0, static_cast<GLsizei>(backend.scaled_width), static_cast<GLsizei>(backend.scaled_height));
  gl.glUseProgram(backend.program);
  gl.glBindVertexArray(backend.vertex_array);
  gl.glBindBuffer(GL_ARRAY_BUFFER, backend.vertex_buffer);
  const u64 bytes = staged.size() * sizeof(float);
  gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), staged.data(), kStreamDraw);
  gl.glActiveTexture(GL_TEXTURE0);
  backend.stats.bytes_sent += bytes;

  const u64 s = backend.scale;
  for (const Batch& batch : batches) {
    const DrawState& state = states[batch.state_index];
    const GlideRenderState& r = state.render;
    const DecodedTexture* texture = state.texture.get();
    // A chain without a level the driver can take has nothing to sample:
    // like the processor, the batch is left out.
    if (texture != nullptr && (texture->levels.empty() || !uploadable(texture->levels.front()))) continue;
    backend.stats.draw_calls += 1;
    backend.stats.triangles += batch.vertex_count / 3;
    if (backend.last_drawn_state && backend.last_drawn_state->render == r &&
        backend.last_drawn_state->texture == texture)
      backend.stats.same_state_draws += 1;
    backend.last_drawn_state = DrawnState{r, texture};

    GLuint name = 0;
    if (texture != nullptr) {
      auto cached = backend.texture_cache.find(texture);
      if (cached == backend.texture_cache.end())
        cached = backend.texture_cache.emplace(texture, CachedTexture{state.texture, upload_texture(backend, *texture)})
                     .first;
      name = cached->second.name;
    }

    // Glide row y is frame-buffer row y x s: nothing is flipped.
    const auto at_least_zero = [](std::int32_t v) { return static_cast<std::int64_t>(v < 0 ? 0 : v); };
    const std::int64_t x0 = at_least_zero(r.clip_min_x), y0 = at_least_zero(r.clip_min_y);
    const std::int64_t x1 = at_least_zero(r.clip_max_x), y1 = at_least_zero(r.clip_max_y);
    const auto scaled = [&](std::int64_t v) {
      const std::int64_t value = v * static_cast<std::int64_t>(s);
      return static_cast<GLint>(value > INT32_MAX ? INT32_MAX : value);
    };
    gl.glEnable(GL_SCISSOR_TEST);
    gl.glScissor(scaled(x0), scaled(y0), scaled(std::max<std::int64_t>(x1 - x0, 0)),
                 scaled(std::max<std::int64_t>(y1 - y0, 0)));
    const GLboolean colour = r.colour_mask ? GL_TRUE : GL_FALSE;
    gl.glColorMask(colour, colour, colour, colour);
    set_depth(gl, r);
    set_blending(gl, r);
    set_uniforms(backend, r, texture != nullptr);
    if (texture != nullptr) set_sampling(backend, *texture, name, r);
    gl.glDrawArrays(GL_TRIANGLES, static_cast<GLint>(batch.first_vertex), static_cast<GLsizei>(batch.vertex_count));
  }
}

void gl_evict_unused_textures(GlideGlBackend& backend) {
  for (auto it = backend.texture_cache.begin(); it != backend.texture_cache.end();) {
    if (it->second.texture.use_count() < 2) {
      backend.gl.glDeleteTextures(1, &it->second.name);
      it = backend.texture_cache.erase(it);
    } else {
      ++it;
    }
  }
}

float choose_anisotropy(const GlFunctions& gl, LogLine log) {
  if (anisotropy_chosen.load(std::memory_order_acquire)) return chosen_anisotropy;
  const std::lock_guard guard(anisotropy_lock);
  if (anisotropy_chosen.load(std::memory_order_relaxed)) return chosen_anisotropy;
  float offered = 0.0f;
  gl.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &offered);
  // A driver without the extension raises an error here. A lost context may
  // repeat its error for good, so the drain is bounded.
  for (int i = 0; i < 64 && gl.glGetError() != 0; ++i) {
  }
  float level = 1.0f;
  if (offered >= 1.0f && !opengl::is_software_renderer(gl_string(gl, GL_RENDERER))) {
    const float setting = opengl::anisotropy_setting();
    level = std::isnan(setting) || offered < setting ? offered : setting;
  }
  if (log) log("anisotropic filtering " + float_text(level) + "x (driver offers " + float_text(offered) + "x)");
  chosen_anisotropy = level;
  anisotropy_chosen.store(true, std::memory_order_release);
  return level;
}

void forget_glide_anisotropy() {
  const std::lock_guard guard(anisotropy_lock);
  anisotropy_chosen.store(false, std::memory_order_release);
  chosen_anisotropy = 1.0f;
}

void set_anisotropy_log(LogLine log) { anisotropy_log.store(log); }

}  // namespace host::glide_gl
