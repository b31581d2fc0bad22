#include "host/video/presentation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace host::video {

using namespace gl;

const std::string_view kGammaFragmentStage =
    "#version 330 core\n"
    "uniform sampler2D u_picture;\n"
    "uniform sampler2D u_ramp;\n"
    "in vec2 v_at;\n"
    "out vec4 o_color;\n"
    "float look(float value, int channel) {\n"
    "  return texture(u_ramp, vec2(value * (255.0 / 256.0) + 0.5 / 256.0, 0.5))[channel];\n"
    "}\n"
    "void main() {\n"
    "  vec3 c = texture(u_picture, v_at).rgb;\n"
    "  o_color = vec4(look(c.r, 0), look(c.g, 1), look(c.b, 2), 1.0);\n"
    "}\n";

namespace {

constexpr std::uint64_t kMessageShownNs = 3'000'000'000ull;

double ms_between(std::uint64_t from_ns, std::uint64_t to_ns) {
  return to_ns >= from_ns ? double(to_ns - from_ns) / 1e6 : 0.0;
}

std::pair<int, int> window_pixels(const VideoState& video) {
  int w = 0, h = 0;
  video.sdl.SDL_GetWindowSizeInPixels(video.window, &w, &h);
  return {w, h};
}

// Red, green and blue values of each level next to each other, as the ramp
// texture holds them.
std::vector<std::uint16_t> interleave_ramp(std::span<const std::uint16_t> ramp) {
  std::vector<std::uint16_t> texels(768);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) texels[i * 3 + c] = ramp[c * 256 + i];
  return texels;
}

GLuint make_clamped_texture(const GlFunctions& gl) { return create_texture(gl, GL_LINEAR); }

void delete_target_objects(const GlFunctions& gl, const FrameBufferTarget& t) {
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.glDeleteFramebuffers(1, &t.framebuffer);
  gl.glDeleteRenderbuffers(1, &t.depth_stencil);
  gl.glDeleteTextures(1, &t.colour_texture);
  gl.glDeleteTextures(1, &t.ramp_texture);
}

// Draws `texture` over the whole viewport with the picture program.
void draw_with_picture_program(const VideoState& video, GLuint texture, int turn, int key) {
  const GlFunctions& gl = video.gl;
  const PictureProgram& p = video.picture_program;
  gl.glUseProgram(p.program);
  gl.glUniform1i(p.u_turn, turn);
  gl.glUniform1i(p.u_key, key);
  gl.glBindVertexArray(p.vertex_array);
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glBindTexture(GL_TEXTURE_2D, texture);
  gl.glDisable(GL_DEPTH_TEST);
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.glDepthMask(GL_FALSE);
  gl.glDrawArrays(GL_TRIANGLES, 0, 3);
}

// The overlay surface's pixels into `nearest_texture` (left bound on the active unit).
void upload_overlay(const VideoState& video) {
  const GlFunctions& gl = video.gl;
  gl.glBindTexture(GL_TEXTURE_2D, video.nearest_texture);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kOverlayWidth, kOverlayHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  video.overlay_surface->pixels);
}

void set_viewport(const GlFunctions& gl, const ViewRect& r) { gl.glViewport(r.x, r.y, r.width, r.height); }

// The game's picture through the gamma program into the window, with the
// overlay on top when asked; the game's OpenGL state is put back afterwards.
void composite(VideoState& video, int ww, int wh, bool with_overlay) {
  const GlFunctions& gl = video.gl;
  const FrameBufferTarget& t = video.target;

  GLint program = 0, vertex_array = 0, active_unit = 0, array_buffer = 0, unit0 = 0, unit1 = 0;
  gl.glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  gl.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array);
  gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &active_unit);
  gl.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer);
  gl.glPushAttrib(GL_ALL_ATTRIB_BITS);
  gl.glActiveTexture(GL_TEXTURE1);
  gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit1);
  gl.glBindTexture(GL_TEXTURE_2D, t.ramp_texture);
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit0);
  gl.glBindTexture(GL_TEXTURE_2D, t.colour_texture);

  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  for (GLenum cap : {GL_SCISSOR_TEST, GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_ALPHA_TEST, GL_STENCIL_TEST})
    gl.glDisable(cap);
  gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.glDepthMask(GL_FALSE);
  gl.glViewport(0, 0, ww, wh);
  gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  gl.glClear(GL_COLOR_BUFFER_BIT);

  set_viewport(gl, fit_picture(t.width, t.height, ww, wh));
  gl.glUseProgram(t.gamma_program);
  gl.glUniform1i(static_cast<GLint>(t.u_turn), 0);  // the frame buffer is already bottom-up
  gl.glUniform1i(static_cast<GLint>(t.u_picture), 0);
  gl.glUniform1i(static_cast<GLint>(t.u_ramp), 1);
  gl.glBindVertexArray(t.vertex_array);
  gl.glDrawArrays(GL_TRIANGLES, 0, 3);

  if (with_overlay) {
    set_viewport(gl, fit_four_three_top_left(ww, wh));
    upload_overlay(video);
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    draw_with_picture_program(video, video.nearest_texture, 1, 0);
  }

  gl.glBindVertexArray(static_cast<GLuint>(vertex_array));
  gl.glUseProgram(static_cast<GLuint>(program));
  gl.glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array_buffer));
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(unit0));
  gl.glActiveTexture(GL_TEXTURE1);
  gl.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(unit1));
  gl.glActiveTexture(static_cast<GLenum>(active_unit));
  gl.glPopAttrib();
  gl.glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
}

// Clears the overlay surface and draws the active overlays into it.
void draw_overlays(VideoState& video) {
  video.sdl.SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, 0);
  video.sdl.SDL_RenderClear(video.renderer);
  if (video.stats_overlay) draw_statistics_overlay(video);
  draw_message_overlay(video);
}

// Reads w x h pixels of the bound read frame buffer, rows turned to run from
// the top; the game's pack alignment is kept.
CapturedPicture read_pixels(const GlFunctions& gl, int w, int h) {
  CapturedPicture picture;
  picture.width = static_cast<std::uint32_t>(w);
  picture.height = static_cast<std::uint32_t>(h);
  std::vector<std::uint8_t> bottom_up(std::size_t(w) * h * 3);
  GLint alignment = 4;
  gl.glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
  gl.glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  picture.rgb.resize(bottom_up.size());
  const std::size_t row = std::size_t(w) * 3;
  for (int y = 0; y < h; ++y)
    std::memcpy(picture.rgb.data() + std::size_t(y) * row, bottom_up.data() + std::size_t(h - 1 - y) * row, row);
  return picture;
}

}  // namespace

ViewRect fit_picture(std::uint32_t fw, std::uint32_t fh, int ww, int wh) {
  const std::int64_t W = std::max(ww, 1), H = std::max(wh, 1);
  const std::int64_t w = std::max<std::uint32_t>(fw, 1), h = std::max<std::uint32_t>(fh, 1);
  std::int64_t width, height;
  if (h * W < w * H) {
    width = W;
    height = h * W / w;
  } else {
    width = w * H / h;
    height = H;
  }
  return {static_cast<int>((ww - width) / 2), static_cast<int>((wh - height) / 2), static_cast<int>(width),
          static_cast<int>(height)};
}

namespace {
std::pair<std::int64_t, std::int64_t> four_three_size(int ww, int wh) {
  const std::int64_t W = std::max(ww, 1), H = std::max(wh, 1);
  if (W * 480 < H * 640) return {W, W * 480 / 640};
  return {H * 640 / 480, H};
}
}  // namespace

ViewRect fit_four_three_centred(int ww, int wh) {
  const auto [width, height] = four_three_size(ww, wh);
  return {static_cast<int>((ww - width) / 2), static_cast<int>((wh - height) / 2), static_cast<int>(width),
          static_cast<int>(height)};
}

ViewRect fit_four_three_top_left(int ww, int wh) {
  const auto [width, height] = four_three_size(ww, wh);
  return {0, static_cast<int>(wh - height), static_cast<int>(width), static_cast<int>(height)};
}

std::vector<std::uint16_t> collect_identity_gamma_ramp() {
  std::vector<std::uint16_t> ramp(768);
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) ramp[c * 256 + v] = static_cast<std::uint16_t>(v * 257);
  return ramp;
}

void build_frame_buffer(VideoState& video, int width, int height) {
  const GlFunctions& gl = video.gl;
  if (video.mode == PresentMode::FrameBuffer) {
    if (video.target.width == std::uint32_t(width) && video.target.height == std::uint32_t(height)) return;
    video.mode = PresentMode::Window;
    delete_target_objects(gl, video.target);
  }
  video.mode = PresentMode::Window;

  const auto program = link_program(gl, kFullViewportVertexStage, kGammaFragmentStage, {});
  if (!program) {
    std::printf("no gamma program, so the game draws to the window: %s\n", program.error().c_str());
    std::fflush(stdout);
    return;
  }

  FrameBufferTarget t;
  t.width = static_cast<std::uint32_t>(width);
  t.height = static_cast<std::uint32_t>(height);
  t.gamma_program = *program;

  t.colour_texture = make_clamped_texture(gl);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

  gl.glGenRenderbuffers(1, &t.depth_stencil);
  gl.glBindRenderbuffer(GL_RENDERBUFFER, t.depth_stencil);
  gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);

  gl.glGenFramebuffers(1, &t.framebuffer);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.colour_texture, 0);
  gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth_stencil);

  t.ramp_texture = make_clamped_texture(gl);
  const auto identity = interleave_ramp(collect_identity_gamma_ramp());
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, 256, 1, 0, GL_RGB, GL_UNSIGNED_SHORT, identity.data());
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.glBindTexture(GL_TEXTURE_2D, 0);

  gl.glGenVertexArrays(1, &t.vertex_array);
  t.u_turn = static_cast<std::uint32_t>(gl.glGetUniformLocation(t.gamma_program, "u_turn"));
  t.u_picture = static_cast<std::uint32_t>(gl.glGetUniformLocation(t.gamma_program, "u_picture"));
  t.u_ramp = static_cast<std::uint32_t>(gl.glGetUniformLocation(t.gamma_program, "u_ramp"));

  if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    // Stays bound: from now on the game draws into it.
    video.target = t;
    video.mode = PresentMode::FrameBuffer;
    return;
  }
  std::printf("no %dx%d frame buffer, so the game draws to the window\n", width, height);
  std::fflush(stdout);
  delete_target_objects(gl, t);
}

void set_game_frame_size(VideoState& video, std::int32_t width, std::int32_t height) {
  if (width < 1 || height < 1) return;
  if (video.mode != PresentMode::Processor) build_frame_buffer(video, width, height);
  if (!video.fullscreen) video.sdl.SDL_SetWindowSize(video.window, width, height);
}

bool overlay_active(const VideoState& video, std::uint64_t now_ns) {
  if (video.stats_overlay) return true;
  return video.message && now_ns >= video.message->set_ns && now_ns - video.message->set_ns < kMessageShownNs;
}

void set_video_message(VideoState& video, std::string_view text) {
  video.message = VideoMessage{std::string(text), video.clock->monotonic_ns()};
}

void present_frame(VideoState& video) {
  const std::uint64_t t0 = video.clock->monotonic_ns();
  const bool overlay = overlay_active(video, t0);
  if (overlay) draw_overlays(video);

  if (video.mode != PresentMode::Processor) {
    if (video.mode == PresentMode::FrameBuffer) {
      const auto [ww, wh] = window_pixels(video);
      if (overlay) video.sdl.SDL_FlushRenderer(video.renderer);
      composite(video, ww, wh, overlay);
    }
    // In Window mode the game's own back buffer is shown as it is.
    video.sdl.SDL_GL_SwapWindow(video.window);
  }

  const std::uint64_t t1 = video.clock->monotonic_ns();
  video.present_ms = static_cast<float>(ms_between(t0, t1));
  video.last_present_ns = t1;
}

void draw_picture(VideoState& video, const Picture& picture, bool with_overlay) {
  if (video.mode == PresentMode::Processor) return;
  const GlFunctions& gl = video.gl;
  video.last_picture_overlay = with_overlay;

  GLuint texture = 0;
  switch (picture.kind) {
    case Picture::Kind::Texture:
      texture = picture.texture;
      video.last_picture_texture = texture;
      break;
    case Picture::Kind::Pixels:
      gl.glBindTexture(GL_TEXTURE_2D, video.linear_texture);
      gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, picture.width, picture.height, 0, picture.format, picture.type,
                      picture.data);
      texture = video.linear_texture;
      video.last_picture_texture = texture;
      break;
    case Picture::Kind::Again:
      texture = video.last_picture_texture;
      break;
  }

  const auto [ww, wh] = window_pixels(video);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.glViewport(0, 0, ww, wh);
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glDisable(GL_BLEND);
  gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  gl.glClear(GL_COLOR_BUFFER_BIT);

  set_viewport(gl, fit_four_three_centred(ww, wh));
  if (texture != 0) draw_with_picture_program(video, texture, 1, 0);

  if (with_overlay) {
    video.sdl.SDL_FlushRenderer(video.renderer);
    gl.glActiveTexture(GL_TEXTURE0);
    upload_overlay(video);
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    draw_with_picture_program(video, video.nearest_texture, 1, 0);
    gl.glDisable(GL_BLEND);
  }

  if (video.mode == PresentMode::FrameBuffer) gl.glBindFramebuffer(GL_FRAMEBUFFER, video.target.framebuffer);
}

std::optional<CapturedPicture> capture_window(VideoState& video) {
  const GlFunctions& gl = video.gl;
  switch (video.mode) {
    case PresentMode::Processor:
      return std::nullopt;
    case PresentMode::Window:
      draw_picture(video, Picture::again(), video.last_picture_overlay);
      break;
    case PresentMode::FrameBuffer: {
      const bool overlay = overlay_active(video, video.clock->monotonic_ns());
      if (overlay) {
        draw_overlays(video);
        video.sdl.SDL_FlushRenderer(video.renderer);
      }
      const auto [ww, wh] = window_pixels(video);
      composite(video, ww, wh, overlay);
      gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
      break;
    }
  }
  const auto [w, h] = window_pixels(video);
  std::optional<CapturedPicture> picture;
  // A minimised window has no pixels to read.
  if (w >= 1 && h >= 1) picture = read_pixels(gl, w, h);
  if (video.mode == PresentMode::FrameBuffer) gl.glBindFramebuffer(GL_FRAMEBUFFER, video.target.framebuffer);
  return picture;
}

std::optional<CapturedPicture> read_game_frame(VideoState& video) {
  if (video.mode == PresentMode::Processor) return std::nullopt;
  const auto [w, h] = game_frame_size(&video);
  if (w < 1 || h < 1) return std::nullopt;
  return read_pixels(video.gl, w, h);
}

bool upload_gamma_ramp(VideoState& video, std::span<const std::uint16_t> ramp) {
  if (ramp.size() < 768 || video.mode != PresentMode::FrameBuffer) return false;
  const GlFunctions& gl = video.gl;
  GLint bound = 0, alignment = 4;
  gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  gl.glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  gl.glBindTexture(GL_TEXTURE_2D, video.target.ramp_texture);
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  const auto texels = interleave_ramp(ramp);
  gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGB, GL_UNSIGNED_SHORT, texels.data());
  // The game's own unpack alignment, which its texture uploads rely on.
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  gl.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return true;
}

void draw_statistics_overlay(VideoState& video) {
  const auto& sdl = video.sdl;
  sdl3::SDL_Renderer* r = video.renderer;
  float sum = 0.0f, maximum = 0.0f;
  for (float t : video.frame_times) {
    sum += t;
    maximum = std::max(maximum, t);
  }
  const float count = video.frame_times.empty() ? 1.0f : static_cast<float>(video.frame_times.size());
  const float average = sum / count;
  const float rate = 1000.0f / std::max(average, 0.1f);

  char line1[96], line2[64];
  std::snprintf(line1, sizeof line1, "%.0f FPS %.1f ms max %.0f", std::round(rate), average, std::round(maximum));
  std::snprintf(line2, sizeof line2, "display %.1f ms", video.present_ms);

  sdl.SDL_SetRenderDrawBlendMode(r, sdl3::SDL_BLENDMODE_BLEND);
  sdl.SDL_SetRenderDrawColor(r, 0, 0, 0, 225);
  const sdl3::SDL_FRect panel{2.0f, 2.0f, 176.0f, 78.0f};
  sdl.SDL_RenderFillRect(r, &panel);

  float x = 4.0f;
  for (float t : video.frame_times) {
    if (t <= 36.333332f)
      sdl.SDL_SetRenderDrawColor(r, 60, 220, 60, 255);
    else if (t <= 50.0f)
      sdl.SDL_SetRenderDrawColor(r, 240, 200, 60, 255);
    else
      sdl.SDL_SetRenderDrawColor(r, 240, 50, 60, 255);
    sdl.SDL_RenderLine(r, x, 78.0f, x, 78.0f - std::min(t, 50.0f));
    x += 1.0f;
  }

  // The heights of 16.7 ms and 33.3 ms frames.
  sdl.SDL_SetRenderDrawColor(r, 255, 255, 255, 110);
  sdl.SDL_RenderLine(r, 4.0f, 61.333336f, 124.0f, 61.333336f);
  sdl.SDL_RenderLine(r, 4.0f, 44.666668f, 124.0f, 44.666668f);

  sdl.SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
  sdl.SDL_RenderDebugText(r, 4.0f, 4.0f, line1);
  sdl.SDL_RenderDebugText(r, 4.0f, 15.0f, line2);
  sdl.SDL_SetRenderDrawBlendMode(r, sdl3::SDL_BLENDMODE_NONE);
}

void draw_message_overlay(VideoState& video) {
  const std::uint64_t now = video.clock->monotonic_ns();
  if (!video.message || now < video.message->set_ns || now - video.message->set_ns >= kMessageShownNs) return;
  const auto& sdl = video.sdl;
  sdl3::SDL_Renderer* r = video.renderer;
  const std::string& text = video.message->text;
  const float y = video.stats_overlay ? 86.0f : 4.0f;
  // SDL takes a zero-terminated text: one with a zero byte inside draws as nothing.
  const char* shown = text.find('\0') == std::string::npos ? text.c_str() : "";

  sdl.SDL_SetRenderDrawBlendMode(r, sdl3::SDL_BLENDMODE_BLEND);
  sdl.SDL_SetRenderDrawColor(r, 0, 0, 0, 225);
  const sdl3::SDL_FRect box{2.0f, y - 2.0f, 8.0f * static_cast<float>(text.size()) + 4.0f, 12.0f};
  sdl.SDL_RenderFillRect(r, &box);
  sdl.SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
  sdl.SDL_RenderDebugText(r, 4.0f, y, shown);
  sdl.SDL_SetRenderDrawBlendMode(r, sdl3::SDL_BLENDMODE_NONE);
}

}  // namespace host::video
