// Presentation: the game draws with OpenGL 1.x into an off-screen frame
// buffer of exactly the size it asked for; every buffer swap draws that
// picture into the real window, fitted with black bars, through a shader that
// applies the game's gamma ramp. A 640x480 overlay drawn by an SDL 2D
// renderer (frame statistics, a short message) can lie over it. Pictures made
// by the processor are drawn into the OpenGL window here too, and the window
// or the game's own picture can be read back for scripted screenshots.
//
// Everything runs on the game thread, which holds the OpenGL context.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "host/video/video_state.h"

namespace host::video {

// A viewport rectangle in window pixels, OpenGL orientation (y from the bottom).
struct ViewRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ViewRect&) const = default;
};

// The picture of fw x fh fitted into a window of ww x wh pixels with its
// aspect kept, centred.
ViewRect fit_picture(std::uint32_t fw, std::uint32_t fh, int ww, int wh);
// The largest 4:3 area of the window, centred (processor-made pictures).
ViewRect fit_four_three_centred(int ww, int wh);
// The largest 4:3 area of the window against its top left corner (the
// overlay over the gamma picture).
ViewRect fit_four_three_top_left(int ww, int wh);

// What draw_picture draws.
struct Picture {
  enum class Kind { Texture, Pixels, Again };
  Kind kind = Kind::Again;
  std::uint32_t texture = 0;          // Texture: a texture the caller filled
  int width = 0, height = 0;          // Pixels: a processor-made picture,
  std::uint32_t format = 0, type = 0; // uploaded as GL_RGB8
  const void* data = nullptr;

  static Picture of_texture(std::uint32_t texture) { return {Kind::Texture, texture}; }
  static Picture of_pixels(int width, int height, std::uint32_t format, std::uint32_t type, const void* data) {
    return {Kind::Pixels, 0, width, height, format, type, data};
  }
  static Picture again() { return {}; }
};

// A picture read back: rows from the top down, three bytes R, G, B a pixel.
struct CapturedPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// The frame buffer target for the game's size; raises the mode to
// FrameBuffer, or leaves it at Window with a message when it can't be made.
void build_frame_buffer(VideoState& video, int width, int height);

// Fits the picture to the size the game gave its window: the frame buffer
// (OpenGL modes) and, unless fullscreen, the window itself.
void set_game_frame_size(VideoState& video, std::int32_t width, std::int32_t height);

// The end of a game frame: overlays, the gamma composite, the swap and the
// frame statistics.
void present_frame(VideoState& video);

// Draws a picture into the window at 4:3, without swapping (the caller swaps).
void draw_picture(VideoState& video, const Picture& picture, bool with_overlay);

// What the window shows now, overlay included; none in Processor mode or
// for a window without pixels.
std::optional<CapturedPicture> capture_window(VideoState& video);

// The game's own picture without overlay; none in Processor mode.
std::optional<CapturedPicture> read_game_frame(VideoState& video);

// 768 values: red, green, blue, each the 256 values v x 257.
std::vector<std::uint16_t> collect_identity_gamma_ramp();

// The game's gamma ramp (256 red, 256 green, 256 blue values) into the
// frame buffer's ramp texture. False, changing nothing, with fewer than 768
// values or outside FrameBuffer mode.
bool upload_gamma_ramp(VideoState& video, std::span<const std::uint16_t> ramp);

// The short on-screen message, shown for 3 seconds from now.
void set_video_message(VideoState& video, std::string_view text);

// The statistics panel is on, or a message is younger than 3 seconds.
bool overlay_active(const VideoState& video, std::uint64_t now_ns);

void draw_statistics_overlay(VideoState& video);
void draw_message_overlay(VideoState& video);

extern const std::string_view kGammaFragmentStage;

}  // namespace host::video
