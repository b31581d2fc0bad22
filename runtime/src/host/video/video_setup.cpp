#include <cstdio>
#include <string>

#include "host/video/video_state.h"
#include "sys/fatal.h"
#include "sys/platform.h"
#include "sys/sdl_library.h"

namespace host::video {

namespace {

// Every lookup past the first few is required: a library without the
// function is not an SDL3 we can run on.
template <class F>
void require(void* library, const char* name, F& slot) {
  void* address = sys::sdl_symbol(library, name);
  if (!address) sys::fatal_error(std::string("this SDL3 has no ") + name);
  slot = reinterpret_cast<F>(address);
}

#define REQUIRE(name) require(library, #name, video->sdl.name)

constexpr int kFirstWidth = 1280;
constexpr int kFirstHeight = 960;
constexpr std::size_t kIconBytes = 64 * 64 * 4;

// Drops what the OpenGL attempt made, so the processor path starts clean.
void drop_opengl_attempt(VideoState& video, sdl3::SDL_GLContext context) {
  if (video.overlay_surface) video.sdl.SDL_DestroySurface(video.overlay_surface);
  if (context) video.sdl.SDL_GL_DestroyContext(context);
  if (video.window) video.sdl.SDL_DestroyWindow(video.window);
  video.window = nullptr;
  video.gl = gl::GlFunctions{};
  video.picture_program = gl::PictureProgram{};
  video.overlay_surface = nullptr;
  video.renderer = nullptr;
  video.sdl.SDL_GL_CreateContext = nullptr;
  video.sdl.SDL_GL_DestroyContext = nullptr;
  video.sdl.SDL_GL_GetProcAddress = nullptr;
  video.sdl.SDL_GL_SetSwapInterval = nullptr;
  video.sdl.SDL_CreateSurface = nullptr;
  video.sdl.SDL_DestroySurface = nullptr;
  video.sdl.SDL_CreateSoftwareRenderer = nullptr;
}

// The OpenGL path; false means fall back to the processor (what was made is
// already dropped).
bool try_opengl(void* library, VideoState* video, const std::string& title, const VideoEnvironment& environment) {
  REQUIRE(SDL_GL_SetAttribute);
  REQUIRE(SDL_DestroyWindow);
  auto& sdl = video->sdl;
  sdl.SDL_GL_SetAttribute(sdl3::SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  sdl.SDL_GL_SetAttribute(sdl3::SDL_GL_CONTEXT_MINOR_VERSION, 3);
  // Compatibility: the game's OpenGL 1.x calls go to the same context.
  sdl.SDL_GL_SetAttribute(sdl3::SDL_GL_CONTEXT_PROFILE_MASK, sdl3::SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  sdl.SDL_GL_SetAttribute(sdl3::SDL_GL_DEPTH_SIZE, 24);
  sdl.SDL_GL_SetAttribute(sdl3::SDL_GL_STENCIL_SIZE, 8);

  video->window = sdl.SDL_CreateWindow(title.c_str(), kFirstWidth, kFirstHeight,
                                       sdl3::SDL_WINDOW_OPENGL | sdl3::SDL_WINDOW_RESIZABLE);
  if (!video->window) return false;

  REQUIRE(SDL_GL_CreateContext);
  REQUIRE(SDL_GL_DestroyContext);
  REQUIRE(SDL_GL_GetProcAddress);
  REQUIRE(SDL_GL_SetSwapInterval);
  REQUIRE(SDL_CreateSurface);
  REQUIRE(SDL_DestroySurface);
  REQUIRE(SDL_CreateSoftwareRenderer);

  sdl3::SDL_GLContext context = sdl.SDL_GL_CreateContext(video->window);
  if (!context) {
    std::fputs("no OpenGL 3.3 here, so the processor draws\n", stdout);
    std::fflush(stdout);
    drop_opengl_attempt(*video, nullptr);
    return false;
  }

  auto get_address = sdl.SDL_GL_GetProcAddress;
  auto functions = gl::load_gl_functions(
      [get_address](const char* name) { return reinterpret_cast<void*>(get_address(name)); });
  if (!functions) {
    drop_opengl_attempt(*video, context);
    return false;
  }
  video->gl = *functions;

  std::printf("OpenGL %s on %s\n", gl::gl_string(video->gl, gl::GL_VERSION).c_str(),
              gl::gl_string(video->gl, gl::GL_RENDERER).c_str());
  std::fflush(stdout);

  const auto picture = gl::build_picture_program(video->gl);
  if (!picture) {
    std::printf("OpenGL can't be used, so the processor draws: %s\n", picture.error().c_str());
    std::fflush(stdout);
    drop_opengl_attempt(*video, context);
    return false;
  }
  video->picture_program = *picture;

  video->overlay_surface = sdl.SDL_CreateSurface(kOverlayWidth, kOverlayHeight, sdl3::SDL_PIXELFORMAT_ABGR8888);
  video->renderer = video->overlay_surface ? sdl.SDL_CreateSoftwareRenderer(video->overlay_surface) : nullptr;
  if (!video->renderer) {
    drop_opengl_attempt(*video, context);
    return false;
  }

  video->linear_texture = gl::create_texture(video->gl, gl::GL_LINEAR);
  video->nearest_texture = gl::create_texture(video->gl, gl::GL_NEAREST);

  REQUIRE(SDL_GL_SwapWindow);
  REQUIRE(SDL_GetWindowSize);
  REQUIRE(SDL_GetWindowSizeInPixels);
  REQUIRE(SDL_FlushRenderer);

  if (!environment.no_vsync) {
    video->vsync = sdl.SDL_GL_SetSwapInterval(1);
  } else {
    sdl.SDL_GL_SetSwapInterval(0);
    video->vsync = false;
  }
  // build_frame_buffer raises it to FrameBuffer once the game gives its size.
  video->mode = PresentMode::Window;
  return true;
}

void set_icon(void* library, VideoState* video, const std::vector<std::uint8_t>& icon) {
  if (icon.size() != kIconBytes) return;
  REQUIRE(SDL_CreateSurfaceFrom);
  REQUIRE(SDL_SetWindowIcon);
  // SDL only reads the pixels.
  auto* pixels = const_cast<std::uint8_t*>(icon.data());
  sdl3::SDL_Surface* surface = video->sdl.SDL_CreateSurfaceFrom(64, 64, sdl3::SDL_PIXELFORMAT_ABGR8888, pixels, 256);
  if (surface) video->sdl.SDL_SetWindowIcon(video->window, surface);
}

// The processor path; false means no video at all.
bool make_processor_window(void* library, VideoState* video, const std::string& title,
                           const std::vector<std::uint8_t>& icon, const VideoEnvironment& environment) {
  auto& sdl = video->sdl;
  video->window = sdl.SDL_CreateWindow(title.c_str(), kFirstWidth, kFirstHeight, sdl3::SDL_WINDOW_RESIZABLE);
  if (!video->window) return false;
  set_icon(library, video, icon);
  video->renderer = sdl.SDL_CreateRenderer(video->window, nullptr);
  if (!video->renderer) {
    // Every later game window tries again; leave no stray window behind.
    REQUIRE(SDL_DestroyWindow);
    sdl.SDL_DestroyWindow(video->window);
    video->window = nullptr;
    return false;
  }
  REQUIRE(SDL_SetRenderVSync);
  video->vsync = environment.no_vsync ? false : sdl.SDL_SetRenderVSync(video->renderer, 1);
  sdl.SDL_SetRenderLogicalPresentation(video->renderer, kOverlayWidth, kOverlayHeight,
                                       sdl3::SDL_LOGICAL_PRESENTATION_LETTERBOX);
  video->processor_texture = sdl.SDL_CreateTexture(video->renderer, sdl3::SDL_PIXELFORMAT_RGB565,
                                                   sdl3::SDL_TEXTUREACCESS_STREAMING, kOverlayWidth, kOverlayHeight);
  video->processor_texture_width = kOverlayWidth;
  video->processor_texture_height = kOverlayHeight;
  video->mode = PresentMode::Processor;
  return true;
}

}  // namespace

VideoEnvironment video_environment_from(const EnvironmentLookup& lookup) {
  VideoEnvironment e;
  e.headless = lookup("RECOMP_HEADLESS").has_value();
  e.glide_cpu = lookup("RECOMP_GLIDE") == std::optional<std::string>("cpu");
  e.no_vsync = lookup("RECOMP_NO_VSYNC").has_value();
  e.fullscreen = lookup("RECOMP_FULLSCREEN") == std::optional<std::string>("1");
  return e;
}

VideoEnvironment video_environment() {
  return video_environment_from([](const char* name) { return sys::environment(name); });
}

std::unique_ptr<VideoState> load_sdl_video(std::string_view title, const std::vector<std::uint8_t>& icon) {
  return load_sdl_video(title, icon, video_environment());
}

std::unique_ptr<VideoState> load_sdl_video(std::string_view title, const std::vector<std::uint8_t>& icon,
                                           const VideoEnvironment& environment, std::shared_ptr<Clock> clock) {
  if (environment.headless) return nullptr;
  void* library = sys::sdl_library();
  if (!library) return nullptr;

  auto video = std::make_unique<VideoState>();
  video->clock = std::move(clock);
  REQUIRE(SDL_Init);
  REQUIRE(SDL_CreateWindow);
  REQUIRE(SDL_CreateRenderer);
  REQUIRE(SDL_SetRenderLogicalPresentation);
  REQUIRE(SDL_CreateTexture);
  REQUIRE(SDL_HideCursor);
  REQUIRE(SDL_SetHint);
  auto& sdl = video->sdl;

  sdl.SDL_SetHint(sdl3::SDL_HINT_MOUSE_RELATIVE_SYSTEM_SCALE, "1");
  if (!sdl.SDL_Init(sdl3::SDL_INIT_VIDEO)) return nullptr;
  sdl.SDL_Init(sdl3::SDL_INIT_GAMEPAD);

  const std::string title_text(title);  // the game's title holds no zero byte

  const bool opengl = !environment.glide_cpu && try_opengl(library, video.get(), title_text, environment);
  if (opengl) {
    set_icon(library, video.get(), icon);
  } else if (!make_processor_window(library, video.get(), title_text, icon, environment)) {
    return nullptr;
  }

  sdl.SDL_HideCursor();

  REQUIRE(SDL_SetWindowFullscreen);
  if (environment.fullscreen) {
    sdl.SDL_SetWindowFullscreen(video->window, true);
    video->fullscreen = true;
  }

  REQUIRE(SDL_DestroyWindow);
  REQUIRE(SDL_ShowCursor);
  REQUIRE(SDL_SetWindowSize);
  REQUIRE(SDL_GetDisplayForWindow);
  REQUIRE(SDL_GetCurrentDisplayMode);
  REQUIRE(SDL_SetWindowRelativeMouseMode);
  REQUIRE(SDL_WarpMouseInWindow);
  REQUIRE(SDL_RenderCoordinatesToWindow);
  REQUIRE(SDL_ConvertEventToRenderCoordinates);
  REQUIRE(SDL_PollEvent);
  REQUIRE(SDL_OpenGamepad);
  REQUIRE(SDL_UpdateTexture);
  REQUIRE(SDL_RenderClear);
  REQUIRE(SDL_RenderTexture);
  REQUIRE(SDL_RenderPresent);
  REQUIRE(SDL_SetTextureBlendMode);
  REQUIRE(SDL_DestroyTexture);
  REQUIRE(SDL_SetRenderDrawBlendMode);
  REQUIRE(SDL_SetRenderDrawColor);
  REQUIRE(SDL_RenderFillRect);
  REQUIRE(SDL_RenderLine);
  REQUIRE(SDL_RenderDebugText);
  REQUIRE(SDL_SetRenderScale);

  video->last_present_ns = video->clock->monotonic_ns();
  return video;
}

std::pair<int, int> game_frame_size(const VideoState* video) {
  if (!video) return {kOverlayWidth, kOverlayHeight};
  switch (video->mode) {
    case PresentMode::Processor:
      return {kOverlayWidth, kOverlayHeight};
    case PresentMode::FrameBuffer:
      return {static_cast<int>(video->target.width), static_cast<int>(video->target.height)};
    case PresentMode::Window:
      break;
  }
  int w = 0, h = 0;
  video->sdl.SDL_GetWindowSizeInPixels(video->window, &w, &h);
  return {w, h};
}

std::optional<std::pair<int, int>> query_desktop_size() {
  void* library = sys::sdl_library();
  if (!library) return std::nullopt;
  sdl3::VideoFunctions sdl;
  require(library, "SDL_Init", sdl.SDL_Init);
  if (!sdl.SDL_Init(sdl3::SDL_INIT_VIDEO)) return std::nullopt;
  sdl3::SDL_GetPrimaryDisplay_fn primary = nullptr;
  sdl3::SDL_GetDesktopDisplayMode_fn desktop = nullptr;
  require(library, "SDL_GetPrimaryDisplay", primary);
  require(library, "SDL_GetDesktopDisplayMode", desktop);
  const sdl3::SDL_DisplayMode* mode = desktop(primary());
  if (!mode || mode->w < 1 || mode->h < 1) return std::nullopt;
  return std::make_pair(mode->w, mode->h);
}

void push_frame_time(VideoState& video, float ms) {
  if (video.frame_times.size() >= kFrameTimeCapacity) video.frame_times.pop_front();
  video.frame_times.push_back(ms);
}

}  // namespace host::video
