// The game's one real window and how its picture reaches the screen.
//
// The game believes it opens a Win32 window and an OpenGL context of its
// own. The first time it creates its main window the runtime makes one SDL3
// window and decides how the picture is shown: through an OpenGL 3.3
// (compatibility profile) context with an off-screen frame buffer and a gamma
// shader, through the same context straight into the window, or by the
// processor through an SDL 2D renderer. The `VideoState` built here is what
// presentation, input and dialogs work on for the rest of the run; the host
// state holds it (absent until the window exists).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/gl/gl_functions.h"
#include "host/mod/clock.h"
#include "sys/sdl3_api.h"

namespace host::video {

enum class PresentMode : std::uint32_t { Window = 0, FrameBuffer = 1, Processor = 2 };

// The off-screen picture the game draws into while the mode is FrameBuffer.
struct FrameBufferTarget {
  std::uint32_t framebuffer = 0;
  std::uint32_t colour_texture = 0;   // GL_RGBA8, colour attachment 0
  std::uint32_t depth_stencil = 0;    // GL_DEPTH24_STENCIL8 renderbuffer
  std::uint32_t width = 0, height = 0;
  std::uint32_t gamma_program = 0;
  std::uint32_t u_turn = 0, u_picture = 0, u_ramp = 0;  // uniform locations
  std::uint32_t ramp_texture = 0;     // 256 x 1 GL_RGB16, the gamma ramp
  std::uint32_t vertex_array = 0;     // empty, for the gamma draw
};

// A short text shown over the picture for 3 seconds from `set_ns`.
struct VideoMessage {
  std::string text;
  std::uint64_t set_ns = 0;
};

inline constexpr std::size_t kFrameTimeCapacity = 120;
inline constexpr int kOverlayWidth = 640;
inline constexpr int kOverlayHeight = 480;

struct VideoState {
  std::deque<float> frame_times;      // ms per frame (frame ends, idle repaints), oldest first, at most 120
  std::optional<VideoMessage> message;
  PresentMode mode = PresentMode::Window;
  FrameBufferTarget target;           // valid only while mode is FrameBuffer
  gl::GlFunctions gl;                 // OpenGL modes only
  gl::PictureProgram picture_program; // OpenGL modes only
  sdl3::SDL_Surface* overlay_surface = nullptr;  // 640x480 R,G,B,A; OpenGL modes only
  // OpenGL modes: a software renderer into `overlay_surface`; Processor: the window's renderer.
  sdl3::SDL_Renderer* renderer = nullptr;
  std::uint32_t linear_texture = 0;   // processor-made pictures
  std::uint32_t nearest_texture = 0;  // the overlay picture
  std::uint32_t last_picture_texture = 0;
  bool last_picture_overlay = false;
  std::uint64_t last_present_ns = 0;
  std::uint8_t presented_source = 2;  // the event pump's last picture: 0 DirectDraw, 1 Glide, 2 none yet
  std::uint64_t presented_frame = 0;  // and its frame id
  sdl3::SDL_Window* window = nullptr;
  sdl3::SDL_Texture* processor_texture = nullptr;  // Processor mode only: 640x480 RGB565, or Glide's picture
  int processor_texture_width = 0, processor_texture_height = 0;
  float motion_remainder[2] = {0.0f, 0.0f};
  float present_ms = 0.0f;
  float present_average_ms = 0.0f;  // the event pump's presents, weighted 0.05
  std::uint32_t held_buttons = 0;
  float wheel_remainder = 0.0f;
  bool stats_overlay = false;
  bool fullscreen = false;
  bool vsync = false;
  bool relative_mouse = false;
  sdl3::VideoFunctions sdl;           // slots of the path not taken stay null
  std::shared_ptr<Clock> clock = system_clock();  // the host state's clock
};

// The environment variables the set-up reads.
struct VideoEnvironment {
  bool headless = false;    // RECOMP_HEADLESS set, to any value
  bool glide_cpu = false;   // RECOMP_GLIDE exactly "cpu"
  bool no_vsync = false;    // RECOMP_NO_VSYNC set, to any value
  bool fullscreen = false;  // RECOMP_FULLSCREEN exactly "1"
};

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
VideoEnvironment video_environment_from(const EnvironmentLookup& lookup);
VideoEnvironment video_environment();  // from the process environment

// Makes the window and the video record, or nothing: headless, no SDL3, no
// video subsystem or no window at all. A missing SDL3 function ends the run
// ("this SDL3 has no <name>"). `icon` is 64 x 64 R,G,B,A pixels (16,384
// bytes) or anything else for no icon.
std::unique_ptr<VideoState> load_sdl_video(std::string_view title, const std::vector<std::uint8_t>& icon,
                                           const VideoEnvironment& environment,
                                           std::shared_ptr<Clock> clock = system_clock());
std::unique_ptr<VideoState> load_sdl_video(std::string_view title, const std::vector<std::uint8_t>& icon);

// The size of the picture the game draws: 640 x 480 without a video record
// or in Processor mode, the frame buffer's size in FrameBuffer mode, the
// window's pixel size in Window mode.
std::pair<int, int> game_frame_size(const VideoState* video);

// The primary display's desktop size, for start-up; none without SDL3 or
// without a usable answer.
std::optional<std::pair<int, int>> query_desktop_size();

// Appends one frame time, dropping the oldest when 120 are kept.
void push_frame_time(VideoState& video, float ms);

}  // namespace host::video
