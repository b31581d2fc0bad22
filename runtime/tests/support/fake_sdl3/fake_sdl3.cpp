// An SDL3 stand-in for the tests, built as a shared library under SDL3's own
// file name so that the runtime opens it by name like the real one (a test
// loads it by full path first; the by-name open then finds it).
//
// It exports the SDL3 functions the runtime calls and records each call as a
// line of text. Windows are plain records; an OpenGL window gets a real
// OpenGL context from Mesa through EGL without any display server (a pbuffer
// of the window's pixel size stands in for the window's frame buffer). The
// 2D software renderer fills rectangles into its surface; other drawing is
// only recorded. Control functions (fake_sdl3_*) let a test inject events,
// set sizes, make chosen functions fail and hide OpenGL entry points. Built
// without EGL (for Windows) it makes no OpenGL context at all and says so
// (fake_sdl3_has_gl).
//
// Variants leave one function out: FAKE_SDL3_NO_BOX (SDL_ShowSimpleMessageBox),
// FAKE_SDL3_NO_GL_SWAP (SDL_GL_SwapWindow).

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sys/sdl3_api.h"

#include <stb_easy_font.h>

#ifdef FAKE_SDL3_HAS_EGL
#include <EGL/egl.h>
#include <EGL/eglext.h>
#endif

#ifdef _WIN32
#define EXPORT extern "C" __declspec(dllexport)
#else
#define EXPORT extern "C" __attribute__((visibility("default")))
#endif

using namespace sdl3;

namespace sdl3 {

struct SDL_GLContextState {
#ifdef FAKE_SDL3_HAS_EGL
  EGLContext context = EGL_NO_CONTEXT;
#endif
  SDL_Window* window = nullptr;
};

struct SDL_Window {
  std::string title;
  int w = 0, h = 0;
  SDL_WindowFlags flags = 0;
  SDL_GLContextState* context = nullptr;
#ifdef FAKE_SDL3_HAS_EGL
  EGLConfig config = nullptr;
  EGLSurface surface = EGL_NO_SURFACE;
#endif
};

struct SDL_Renderer {
  SDL_Window* window = nullptr;    // a window's renderer
  SDL_Surface* target = nullptr;   // a software renderer's surface
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  SDL_BlendMode blend = SDL_BLENDMODE_NONE;
  // A window renderer paints into a picture of the window's size, with its
  // logical size (0: none) and render scale.
  int canvas_w = 0, canvas_h = 0;
  std::vector<std::uint8_t> canvas;  // R, G, B, A
  int logical_w = 0, logical_h = 0;
  float scale_x = 1.0f, scale_y = 1.0f;
};

struct SDL_Texture {
  int w = 0, h = 0;
  SDL_PixelFormat format = 0;
};

struct SDL_Gamepad {
  SDL_JoystickID id = 0;
};

// A playback stream that keeps every byte put into it, for the tests to
// compare.
struct SDL_AudioStream {
  SDL_AudioSpec spec{};
  bool resumed = false;
  std::vector<unsigned char> data;
};

}  // namespace sdl3

namespace {

struct State {
  std::vector<std::string> calls;
  std::string calls_text;
  std::set<std::string> failing;
  std::set<std::string> hidden_gl;
  int shader_sources_left = -1;  // before sources are broken; -1 never
  int desktop_w = 1920, desktop_h = 1080;
  float refresh_rate = 60.0f;
  std::map<int, int> gl_attributes;
  std::deque<SDL_Event> events;
  SDL_DisplayMode desktop_mode{};
  SDL_DisplayMode current_mode{};

  std::vector<std::unique_ptr<SDL_Window>> windows;
  std::vector<std::unique_ptr<SDL_GLContextState>> contexts;
  std::vector<std::unique_ptr<SDL_Renderer>> renderers;
  std::vector<std::unique_ptr<SDL_Texture>> textures;
  std::vector<std::unique_ptr<SDL_Gamepad>> gamepads;
  std::vector<std::unique_ptr<SDL_AudioStream>> audio_streams;
  std::vector<SDL_Surface*> surfaces;
  SDL_Window* last_window = nullptr;

  // The launcher's side: draw calls with their rectangles and colours, the
  // dialogs' answers, the per-user folder and the idle frames counted.
  std::vector<std::string> draws;
  std::string draws_text;
  std::deque<std::optional<std::string>> dialog_answers;  // none: cancelled
  std::optional<std::string> pref_path;
  std::optional<SDL_Rect> usable_bounds;
  int idle_delays = 0;
  std::uint64_t delays = 0;
};

State& state() {
  static State s;
  return s;
}

void record(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  state().calls.emplace_back(line);
}

bool fails(const char* name) { return state().failing.count(name) != 0; }

#ifdef FAKE_SDL3_HAS_EGL

EGLDisplay egl_display() {
  static EGLDisplay display = EGL_NO_DISPLAY;
  static bool tried = false;
  if (tried) return display;
  tried = true;
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_platform_display) return display;
  EGLDisplay d = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (d == EGL_NO_DISPLAY) return display;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(d, &major, &minor)) return display;
  display = d;
  return display;
}

int attribute(int name, int fallback) {
  auto it = state().gl_attributes.find(name);
  return it == state().gl_attributes.end() ? fallback : it->second;
}

// The pbuffer that stands in for the window's frame buffer, remade at the
// window's size.
bool remake_surface(SDL_Window* window) {
  EGLDisplay d = egl_display();
  const EGLint size[] = {EGL_WIDTH, std::max(window->w, 1), EGL_HEIGHT, std::max(window->h, 1), EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(d, window->config, size);
  if (surface == EGL_NO_SURFACE) return false;
  if (window->context && !eglMakeCurrent(d, surface, surface, window->context->context)) {
    eglDestroySurface(d, surface);
    return false;
  }
  if (window->surface != EGL_NO_SURFACE) eglDestroySurface(d, window->surface);
  window->surface = surface;
  return true;
}

void destroy_context(SDL_GLContextState* context) {
  if (!context) return;
  EGLDisplay d = egl_display();
  if (eglGetCurrentContext() == context->context) eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context->context != EGL_NO_CONTEXT) eglDestroyContext(d, context->context);
  context->context = EGL_NO_CONTEXT;
  if (context->window) {
    if (context->window->surface != EGL_NO_SURFACE) eglDestroySurface(d, context->window->surface);
    context->window->surface = EGL_NO_SURFACE;
    context->window->context = nullptr;
  }
  context->window = nullptr;
}

// Wrappers that the controls put in place of driver entries.
using ShaderSourceFn = void (*)(unsigned, int, const char* const*, const int*);
using CheckStatusFn = unsigned (*)(unsigned);
ShaderSourceFn real_shader_source = nullptr;

void broken_shader_source(unsigned shader, int count, const char* const* strings, const int* lengths) {
  State& s = state();
  if (s.shader_sources_left > 0) {
    --s.shader_sources_left;
    real_shader_source(shader, count, strings, lengths);
    return;
  }
  static const char* const broken = "#version 330 core\nthis is not a shader;\n";
  real_shader_source(shader, 1, &broken, nullptr);
}

unsigned incomplete_framebuffer_status(unsigned) { return 0x8CDD; /* GL_FRAMEBUFFER_UNSUPPORTED */ }

#endif  // FAKE_SDL3_HAS_EGL

void fill_rect(SDL_Renderer* renderer, int x0, int y0, int x1, int y1) {
  SDL_Surface* s = renderer->target;
  if (!s) return;
  x0 = std::clamp(x0, 0, s->w);
  x1 = std::clamp(x1, 0, s->w);
  y0 = std::clamp(y0, 0, s->h);
  y1 = std::clamp(y1, 0, s->h);
  const bool blend = renderer->blend == SDL_BLENDMODE_BLEND;
  const float alpha = renderer->a / 255.0f;
  for (int y = y0; y < y1; ++y) {
    auto* row = static_cast<std::uint8_t*>(s->pixels) + std::size_t(y) * s->pitch;
    for (int x = x0; x < x1; ++x) {
      std::uint8_t* p = row + x * 4;  // R, G, B, A
      const std::uint8_t src[4] = {renderer->r, renderer->g, renderer->b, renderer->a};
      if (!blend) {
        std::memcpy(p, src, 4);
        continue;
      }
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<std::uint8_t>(std::lround(src[c] * alpha + p[c] * (1.0f - alpha)));
      p[3] = static_cast<std::uint8_t>(std::lround(src[3] + p[3] * (1.0f - alpha)));
    }
  }
}

void draw_record(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  state().draws.emplace_back(line);
}

// Canvas pixels from render coordinates: the render scale, then the
// logical presentation's letterbox.
struct Mapping {
  float sx, sy, ox, oy;
};
Mapping mapping(const SDL_Renderer* r) {
  float s = 1.0f, ox = 0.0f, oy = 0.0f;
  if (r->logical_w > 0 && r->logical_h > 0) {
    s = std::min(static_cast<float>(r->canvas_w) / r->logical_w, static_cast<float>(r->canvas_h) / r->logical_h);
    ox = (r->canvas_w - r->logical_w * s) / 2.0f;
    oy = (r->canvas_h - r->logical_h * s) / 2.0f;
  }
  return {s * r->scale_x, s * r->scale_y, ox, oy};
}

void paint(SDL_Renderer* r, float x, float y, float w, float h) {
  if (r->canvas.empty()) return;
  const Mapping m = mapping(r);
  const int x0 = std::clamp(static_cast<int>(std::lround(m.ox + x * m.sx)), 0, r->canvas_w);
  const int x1 = std::clamp(static_cast<int>(std::lround(m.ox + (x + w) * m.sx)), 0, r->canvas_w);
  const int y0 = std::clamp(static_cast<int>(std::lround(m.oy + y * m.sy)), 0, r->canvas_h);
  const int y1 = std::clamp(static_cast<int>(std::lround(m.oy + (y + h) * m.sy)), 0, r->canvas_h);
  for (int py = y0; py < y1; ++py)
    for (int px = x0; px < x1; ++px) {
      std::uint8_t* p = r->canvas.data() + (std::size_t(py) * r->canvas_w + px) * 4;
      p[0] = r->r, p[1] = r->g, p[2] = r->b, p[3] = 255;
    }
}

// Text in stb's small vector font, each character squeezed into the
// debug font's 8 x 8 cell, so that the pictures can be read.
void paint_text(SDL_Renderer* r, float x, float y, const char* text) {
  struct Vertex {
    float x, y, z;
    unsigned char colour[4];
  };
  for (int i = 0; text[i]; ++i) {
    char one[2] = {text[i], 0};
    Vertex quads[256];
    const int count = stb_easy_font_print(0, 0, one, nullptr, quads, sizeof quads);
    for (int q = 0; q < count; ++q) {
      const Vertex* v = quads + q * 4;
      const float left = std::min(v[0].x, v[2].x), top = std::min(v[0].y, v[2].y);
      const float w = std::abs(v[2].x - v[0].x), h = std::abs(v[2].y - v[0].y);
      paint(r, x + 8.0f * i + 1.0f + left, y + top * 0.7f, w, h * 0.7f);
    }
  }
}

void reset_state() {
  State& s = state();
#ifdef FAKE_SDL3_HAS_EGL
  for (auto& context : s.contexts) destroy_context(context.get());
  for (auto& window : s.windows)
    if (window->surface != EGL_NO_SURFACE) eglDestroySurface(egl_display(), window->surface);
#endif
  for (SDL_Surface* surface : s.surfaces) {
    if (surface->flags == 1) std::free(surface->pixels);  // the fake's own pixels
    delete surface;
  }
  s = State{};
}

}  // namespace

// --- controls ---------------------------------------------------------------

EXPORT void fake_sdl3_reset() { reset_state(); }

// Whether OpenGL windows get real contexts: only a build with EGL makes them
// (the Windows build, run under wine, has none).
EXPORT bool fake_sdl3_has_gl() {
#ifdef FAKE_SDL3_HAS_EGL
  return true;
#else
  return false;
#endif
}

EXPORT void fake_sdl3_forget_calls() { state().calls.clear(); }

EXPORT const char* fake_sdl3_calls() {
  State& s = state();
  s.calls_text.clear();
  for (const std::string& line : s.calls) s.calls_text += line + "\n";
  return s.calls_text.c_str();
}

EXPORT void fake_sdl3_fail(const char* name) { state().failing.insert(name); }
EXPORT void fake_sdl3_hide_gl(const char* name) { state().hidden_gl.insert(name); }
EXPORT void fake_sdl3_break_shaders_after(int good_sources) { state().shader_sources_left = good_sources; }
EXPORT void fake_sdl3_set_desktop(int w, int h) {
  state().desktop_w = w;
  state().desktop_h = h;
}
EXPORT void fake_sdl3_set_refresh_rate(float rate) { state().refresh_rate = rate; }

// A resize by the user: the last window made takes the new size.
EXPORT bool fake_sdl3_resize_window(int w, int h) {
  SDL_Window* window = state().last_window;
  if (!window) return false;
  window->w = w;
  window->h = h;
#ifdef FAKE_SDL3_HAS_EGL
  if (window->context) return remake_surface(window);
#endif
  return true;
}

// Every draw call of a window's renderer since the last reset: "fill",
// "rect" (an outline), "text" and "clear" lines with the rectangle or the
// place, the render scale of text, and the colour.
EXPORT const char* fake_sdl3_draws() {
  State& s = state();
  s.draws_text.clear();
  for (const std::string& line : s.draws) s.draws_text += line + "\n";
  return s.draws_text.c_str();
}
EXPORT void fake_sdl3_forget_draws() { state().draws.clear(); }
// The next dialog's answer: a path, or null for a cancelled dialog.
EXPORT void fake_sdl3_answer_dialog(const char* path) {
  state().dialog_answers.push_back(path ? std::optional<std::string>(path) : std::nullopt);
}
EXPORT void fake_sdl3_set_pref_path(const char* path) {
  state().pref_path = path ? std::optional<std::string>(path) : std::nullopt;
}
EXPORT void fake_sdl3_set_usable_bounds(int w, int h) { state().usable_bounds = SDL_Rect{0, 0, w, h}; }
EXPORT std::uint64_t fake_sdl3_delays() { return state().delays; }

EXPORT void fake_sdl3_push_event(const void* event) {
  SDL_Event e;
  std::memcpy(&e, event, sizeof e);
  state().events.push_back(e);
}

EXPORT int fake_sdl3_pending_events() { return static_cast<int>(state().events.size()); }
EXPORT int fake_sdl3_live_surfaces() { return static_cast<int>(state().surfaces.size()); }

// The bytes put into the last audio stream opened (none: 0 bytes).
EXPORT const void* fake_sdl3_audio_data(std::size_t* bytes) {
  const auto& streams = state().audio_streams;
  if (streams.empty()) {
    *bytes = 0;
    return nullptr;
  }
  *bytes = streams.back()->data.size();
  return streams.back()->data.data();
}

// --- initialisation and hints -----------------------------------------------------

EXPORT bool SDL_Init(SDL_InitFlags flags) {
  record("SDL_Init(0x%x)", flags);
  return !fails("SDL_Init") && !(flags == SDL_INIT_VIDEO && fails("SDL_Init(video)"));
}

EXPORT bool SDL_InitSubSystem(SDL_InitFlags flags) {
  record("SDL_InitSubSystem(0x%x)", flags);
  return !fails("SDL_InitSubSystem");
}

EXPORT bool SDL_SetHint(const char* name, const char* value) {
  record("SDL_SetHint(%s,%s)", name, value);
  return true;
}

EXPORT const char* SDL_GetError() { return "the fake SDL3 says no"; }

#ifndef FAKE_SDL3_NO_BOX
// Writes its arguments to the file named by FAKE_SDL_BOX_OUT.
EXPORT bool SDL_ShowSimpleMessageBox(std::uint32_t flags, const char* title, const char* message,
                                     SDL_Window* window) {
  const char* out = std::getenv("FAKE_SDL_BOX_OUT");
  FILE* f = out ? std::fopen(out, "wb") : nullptr;
  if (!f) return false;
  std::fprintf(f, "flags=0x%x\ntitle=%s\nwindow=%s\ntext=%s", flags, title, window ? "some" : "none", message);
  std::fclose(f);
  return true;
}
#endif

// --- displays -----------------------------------------------------------------

EXPORT SDL_DisplayID SDL_GetPrimaryDisplay() { return fails("SDL_GetPrimaryDisplay") ? 0 : 1; }

// The one display's mode (desktop and current are the same here).
static const SDL_DisplayMode* display_mode(SDL_DisplayMode& mode, const State& s) {
  mode = SDL_DisplayMode{};
  mode.displayID = 1;
  mode.w = s.desktop_w;
  mode.h = s.desktop_h;
  mode.refresh_rate = s.refresh_rate;
  return &mode;
}

EXPORT const SDL_DisplayMode* SDL_GetDesktopDisplayMode(SDL_DisplayID display) {
  State& s = state();
  if (display != 1 || fails("SDL_GetDesktopDisplayMode")) return nullptr;
  return display_mode(s.desktop_mode, s);
}

EXPORT SDL_DisplayID SDL_GetDisplayForWindow(SDL_Window*) { return 1; }

// The desktop less a task bar of 40, unless a test set the area.
EXPORT bool SDL_GetDisplayUsableBounds(SDL_DisplayID display, SDL_Rect* rect) {
  State& s = state();
  if (display != 1 || !rect || fails("SDL_GetDisplayUsableBounds")) return false;
  *rect = s.usable_bounds.value_or(SDL_Rect{0, 0, s.desktop_w, s.desktop_h - 40});
  return true;
}

EXPORT const SDL_DisplayMode* SDL_GetCurrentDisplayMode(SDL_DisplayID display) {
  State& s = state();
  if (display != 1 || fails("SDL_GetCurrentDisplayMode")) return nullptr;
  return display_mode(s.current_mode, s);
}

// --- windows ------------------------------------------------------------------

EXPORT SDL_Window* SDL_CreateWindow(const char* title, int w, int h, SDL_WindowFlags flags) {
  record("SDL_CreateWindow(%s,%d,%d,0x%llx)", title, w, h, static_cast<unsigned long long>(flags));
  if (fails("SDL_CreateWindow") || ((flags & SDL_WINDOW_OPENGL) && fails("SDL_CreateWindow(opengl)")))
    return nullptr;
  auto window = std::make_unique<SDL_Window>();
  window->title = title;
  window->w = w;
  window->h = h;
  window->flags = flags;
  state().last_window = window.get();
  state().windows.push_back(std::move(window));
  return state().last_window;
}

EXPORT void SDL_DestroyWindow(SDL_Window* window) {
  record("SDL_DestroyWindow");
  if (!window) return;
#ifdef FAKE_SDL3_HAS_EGL
  if (window->context) destroy_context(window->context);
  if (window->surface != EGL_NO_SURFACE) eglDestroySurface(egl_display(), window->surface);
  window->surface = EGL_NO_SURFACE;
#endif
  if (state().last_window == window) state().last_window = nullptr;
}

EXPORT bool SDL_GetWindowSize(SDL_Window* window, int* w, int* h) {
  if (!window) return false;
  if (w) *w = window->w;
  if (h) *h = window->h;
  return true;
}

EXPORT bool SDL_GetWindowSizeInPixels(SDL_Window* window, int* w, int* h) {
  return SDL_GetWindowSize(window, w, h);
}

EXPORT bool SDL_SetWindowSize(SDL_Window* window, int w, int h) {
  record("SDL_SetWindowSize(%d,%d)", w, h);
  if (!window) return false;
  window->w = w;
  window->h = h;
#ifdef FAKE_SDL3_HAS_EGL
  if (window->context) return remake_surface(window);
#endif
  return true;
}

EXPORT bool SDL_SetWindowFullscreen(SDL_Window*, bool on) {
  record("SDL_SetWindowFullscreen(%d)", on ? 1 : 0);
  return true;
}

EXPORT bool SDL_SetWindowIcon(SDL_Window*, SDL_Surface* icon) {
  record("SDL_SetWindowIcon(%dx%d)", icon ? icon->w : 0, icon ? icon->h : 0);
  return true;
}

EXPORT bool SDL_HideCursor() {
  record("SDL_HideCursor");
  return true;
}

EXPORT bool SDL_ShowCursor() {
  record("SDL_ShowCursor");
  return true;
}

// --- OpenGL -------------------------------------------------------------------

EXPORT bool SDL_GL_SetAttribute(SDL_GLAttr attr, int value) {
  record("SDL_GL_SetAttribute(%d,%d)", attr, value);
  state().gl_attributes[attr] = value;
  return true;
}

EXPORT SDL_GLContext SDL_GL_CreateContext(SDL_Window* window) {
  record("SDL_GL_CreateContext");
  if (fails("SDL_GL_CreateContext") || !window || !(window->flags & SDL_WINDOW_OPENGL)) return nullptr;
#ifdef FAKE_SDL3_HAS_EGL
  EGLDisplay d = egl_display();
  if (d == EGL_NO_DISPLAY) return nullptr;
  const EGLint config_wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                  EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                  EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                  EGL_DEPTH_SIZE, attribute(SDL_GL_DEPTH_SIZE, 16),
                                  EGL_STENCIL_SIZE, attribute(SDL_GL_STENCIL_SIZE, 0),
                                  EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(d, config_wanted, &config, 1, &count) || count < 1) return nullptr;
  if (!eglBindAPI(EGL_OPENGL_API)) return nullptr;
  const EGLint profile = attribute(SDL_GL_CONTEXT_PROFILE_MASK, 0) == SDL_GL_CONTEXT_PROFILE_CORE
                             ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT
                             : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT;
  const EGLint context_wanted[] = {EGL_CONTEXT_MAJOR_VERSION, attribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2),
                                   EGL_CONTEXT_MINOR_VERSION, attribute(SDL_GL_CONTEXT_MINOR_VERSION, 1),
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK, profile, EGL_NONE};
  EGLContext egl_context = eglCreateContext(d, config, EGL_NO_CONTEXT, context_wanted);
  if (egl_context == EGL_NO_CONTEXT) return nullptr;
  auto context = std::make_unique<SDL_GLContextState>();
  context->context = egl_context;
  context->window = window;
  window->config = config;
  window->context = context.get();
  if (!remake_surface(window)) {
    destroy_context(context.get());
    return nullptr;
  }
  state().contexts.push_back(std::move(context));
  return state().contexts.back().get();
#else
  return nullptr;
#endif
}

EXPORT bool SDL_GL_DestroyContext(SDL_GLContext context) {
  record("SDL_GL_DestroyContext");
#ifdef FAKE_SDL3_HAS_EGL
  destroy_context(context);
#endif
  return true;
}

EXPORT SDL_FunctionPointer SDL_GL_GetProcAddress(const char* name) {
#ifdef FAKE_SDL3_HAS_EGL
  State& s = state();
  if (s.hidden_gl.count(name)) return nullptr;
  auto address = eglGetProcAddress(name);
  if (!address) return nullptr;
  if (std::strcmp(name, "glShaderSource") == 0 && s.shader_sources_left >= 0) {
    real_shader_source = reinterpret_cast<ShaderSourceFn>(address);
    return reinterpret_cast<SDL_FunctionPointer>(&broken_shader_source);
  }
  if (std::strcmp(name, "glCheckFramebufferStatus") == 0 && fails("glCheckFramebufferStatus"))
    return reinterpret_cast<SDL_FunctionPointer>(&incomplete_framebuffer_status);
  return reinterpret_cast<SDL_FunctionPointer>(address);
#else
  (void)name;
  return nullptr;
#endif
}

EXPORT bool SDL_GL_SetSwapInterval(int interval) {
  record("SDL_GL_SetSwapInterval(%d)", interval);
  return !fails("SDL_GL_SetSwapInterval");
}

#ifndef FAKE_SDL3_NO_GL_SWAP
EXPORT bool SDL_GL_SwapWindow(SDL_Window* window) {
  record("SDL_GL_SwapWindow");
#ifdef FAKE_SDL3_HAS_EGL
  if (window && window->surface != EGL_NO_SURFACE) eglSwapBuffers(egl_display(), window->surface);
#endif
  return true;
}
#endif

// --- surfaces -------------------------------------------------------------------

EXPORT SDL_Surface* SDL_CreateSurface(int w, int h, SDL_PixelFormat format) {
  record("SDL_CreateSurface(%d,%d,0x%x)", w, h, format);
  if (fails("SDL_CreateSurface")) return nullptr;
  auto* surface = new SDL_Surface{};
  surface->flags = 1;
  surface->format = format;
  surface->w = w;
  surface->h = h;
  surface->pitch = w * 4;
  surface->pixels = std::calloc(std::size_t(w) * h, 4);
  surface->refcount = 1;
  state().surfaces.push_back(surface);
  return surface;
}

EXPORT SDL_Surface* SDL_CreateSurfaceFrom(int w, int h, SDL_PixelFormat format, void* pixels, int pitch) {
  record("SDL_CreateSurfaceFrom(%d,%d,0x%x,%d)", w, h, format, pitch);
  if (fails("SDL_CreateSurfaceFrom")) return nullptr;
  auto* surface = new SDL_Surface{};
  surface->format = format;
  surface->w = w;
  surface->h = h;
  surface->pitch = pitch;
  surface->pixels = pixels;
  surface->refcount = 1;
  state().surfaces.push_back(surface);
  return surface;
}

EXPORT void SDL_DestroySurface(SDL_Surface* surface) {
  record("SDL_DestroySurface");
  if (!surface) return;
  auto& surfaces = state().surfaces;
  const auto it = std::find(surfaces.begin(), surfaces.end(), surface);
  if (it == surfaces.end()) {
    std::fprintf(stderr, "SDL_DestroySurface: not a live surface\n");
    std::abort();
  }
  surfaces.erase(it);
  if (surface->flags == 1) std::free(surface->pixels);  // the fake's own pixels
  delete surface;
}

// --- renderers and textures -----------------------------------------------------------

EXPORT SDL_Renderer* SDL_CreateSoftwareRenderer(SDL_Surface* surface) {
  record("SDL_CreateSoftwareRenderer");
  if (fails("SDL_CreateSoftwareRenderer") || !surface) return nullptr;
  auto renderer = std::make_unique<SDL_Renderer>();
  renderer->target = surface;
  state().renderers.push_back(std::move(renderer));
  return state().renderers.back().get();
}

EXPORT SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, const char* name) {
  record("SDL_CreateRenderer(%s)", name ? name : "null");
  if (fails("SDL_CreateRenderer") || !window) return nullptr;
  auto renderer = std::make_unique<SDL_Renderer>();
  renderer->window = window;
  renderer->canvas_w = window->w;
  renderer->canvas_h = window->h;
  renderer->canvas.assign(std::size_t(std::max(window->w, 0)) * std::max(window->h, 0) * 4, 0);
  state().renderers.push_back(std::move(renderer));
  return state().renderers.back().get();
}

EXPORT bool SDL_FlushRenderer(SDL_Renderer*) {
  record("SDL_FlushRenderer");
  return true;
}

EXPORT bool SDL_SetRenderLogicalPresentation(SDL_Renderer* renderer, int w, int h,
                                             SDL_RendererLogicalPresentation mode) {
  record("SDL_SetRenderLogicalPresentation(%d,%d,%d)", w, h, mode);
  if (renderer && mode != SDL_LOGICAL_PRESENTATION_DISABLED) {
    renderer->logical_w = w;
    renderer->logical_h = h;
  }
  return true;
}

EXPORT void SDL_DestroyRenderer(SDL_Renderer* renderer) {
  record("SDL_DestroyRenderer");
  if (renderer) renderer->canvas.clear();
}

EXPORT bool SDL_SetRenderVSync(SDL_Renderer*, int vsync) {
  record("SDL_SetRenderVSync(%d)", vsync);
  return !fails("SDL_SetRenderVSync");
}

EXPORT SDL_Texture* SDL_CreateTexture(SDL_Renderer*, SDL_PixelFormat format, SDL_TextureAccess access, int w, int h) {
  record("SDL_CreateTexture(0x%x,%d,%d,%d)", format, access, w, h);
  if (fails("SDL_CreateTexture")) return nullptr;
  auto texture = std::make_unique<SDL_Texture>();
  texture->w = w;
  texture->h = h;
  texture->format = format;
  state().textures.push_back(std::move(texture));
  return state().textures.back().get();
}

EXPORT bool SDL_UpdateTexture(SDL_Texture*, const SDL_Rect*, const void*, int pitch) {
  record("SDL_UpdateTexture(%d)", pitch);
  return true;
}

EXPORT bool SDL_SetTextureBlendMode(SDL_Texture*, SDL_BlendMode mode) {
  record("SDL_SetTextureBlendMode(%u)", mode);
  return true;
}

EXPORT void SDL_DestroyTexture(SDL_Texture*) { record("SDL_DestroyTexture"); }

EXPORT bool SDL_RenderTexture(SDL_Renderer*, SDL_Texture*, const SDL_FRect*, const SDL_FRect*) {
  record("SDL_RenderTexture");
  return true;
}

EXPORT bool SDL_RenderPresent(SDL_Renderer*) {
  record("SDL_RenderPresent");
  return true;
}

EXPORT bool SDL_SetRenderDrawBlendMode(SDL_Renderer* renderer, SDL_BlendMode mode) {
  record("SDL_SetRenderDrawBlendMode(%u)", mode);
  if (renderer) renderer->blend = mode;
  return true;
}

EXPORT bool SDL_SetRenderDrawColor(SDL_Renderer* renderer, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                   std::uint8_t a) {
  record("SDL_SetRenderDrawColor(%d,%d,%d,%d)", r, g, b, a);
  if (!renderer) return false;
  renderer->r = r;
  renderer->g = g;
  renderer->b = b;
  renderer->a = a;
  return true;
}

EXPORT bool SDL_RenderClear(SDL_Renderer* renderer) {
  record("SDL_RenderClear");
  if (!renderer) return false;
  const SDL_BlendMode blend = renderer->blend;
  renderer->blend = SDL_BLENDMODE_NONE;  // clearing never blends
  if (renderer->target) fill_rect(renderer, 0, 0, renderer->target->w, renderer->target->h);
  renderer->blend = blend;
  if (renderer->window) {
    draw_record("clear %d,%d,%d,%d", renderer->r, renderer->g, renderer->b, renderer->a);
    for (std::size_t i = 0; i + 3 < renderer->canvas.size(); i += 4) {
      renderer->canvas[i] = renderer->r, renderer->canvas[i + 1] = renderer->g;
      renderer->canvas[i + 2] = renderer->b, renderer->canvas[i + 3] = 255;
    }
  }
  return true;
}

EXPORT bool SDL_RenderFillRect(SDL_Renderer* renderer, const SDL_FRect* rect) {
  if (!renderer || !rect) return false;
  record("SDL_RenderFillRect(%g,%g,%g,%g)", rect->x, rect->y, rect->w, rect->h);
  if (renderer->window) {
    draw_record("fill %g,%g,%g,%g %d,%d,%d,%d", rect->x, rect->y, rect->w, rect->h, renderer->r, renderer->g,
                renderer->b, renderer->a);
    paint(renderer, rect->x, rect->y, rect->w, rect->h);
  }
  fill_rect(renderer, static_cast<int>(std::lround(rect->x)), static_cast<int>(std::lround(rect->y)),
            static_cast<int>(std::lround(rect->x + rect->w)), static_cast<int>(std::lround(rect->y + rect->h)));
  return true;
}

// A one-pixel outline, as SDL draws it.
EXPORT bool SDL_RenderRect(SDL_Renderer* renderer, const SDL_FRect* rect) {
  if (!renderer || !rect) return false;
  draw_record("rect %g,%g,%g,%g %d,%d,%d,%d", rect->x, rect->y, rect->w, rect->h, renderer->r, renderer->g,
              renderer->b, renderer->a);
  paint(renderer, rect->x, rect->y, rect->w, 1);
  paint(renderer, rect->x, rect->y + rect->h - 1, rect->w, 1);
  paint(renderer, rect->x, rect->y, 1, rect->h);
  paint(renderer, rect->x + rect->w - 1, rect->y, 1, rect->h);
  return true;
}

EXPORT bool SDL_RenderLine(SDL_Renderer*, float x1, float y1, float x2, float y2) {
  record("SDL_RenderLine(%g,%g,%g,%g)", x1, y1, x2, y2);
  return true;
}

EXPORT bool SDL_RenderDebugText(SDL_Renderer* renderer, float x, float y, const char* text) {
  record("SDL_RenderDebugText(%g,%g,%s)", x, y, text);
  if (renderer && renderer->window) {
    draw_record("text %g,%g %g %d,%d,%d,%d %s", x, y, renderer->scale_x, renderer->r, renderer->g, renderer->b,
                renderer->a, text);
    paint_text(renderer, x, y, text);
  }
  return true;
}

EXPORT bool SDL_SetRenderScale(SDL_Renderer* renderer, float sx, float sy) {
  record("SDL_SetRenderScale(%g,%g)", sx, sy);
  if (renderer) {
    renderer->scale_x = sx;
    renderer->scale_y = sy;
  }
  return true;
}

// The window renderer's whole picture, in bytes R, G, B, A.
EXPORT SDL_Surface* SDL_RenderReadPixels(SDL_Renderer* renderer, const SDL_Rect* rect) {
  record("SDL_RenderReadPixels");
  if (!renderer || rect || fails("SDL_RenderReadPixels") || renderer->canvas.empty()) return nullptr;
  SDL_Surface* surface = SDL_CreateSurface(renderer->canvas_w, renderer->canvas_h, SDL_PIXELFORMAT_ABGR8888);
  if (surface) std::memcpy(surface->pixels, renderer->canvas.data(), renderer->canvas.size());
  return surface;
}

// From R, G, B, A bytes to R, G, B bytes (rows padded to 4 bytes, as SDL may).
EXPORT SDL_Surface* SDL_ConvertSurface(SDL_Surface* from, SDL_PixelFormat format) {
  record("SDL_ConvertSurface(0x%x)", format);
  if (!from || fails("SDL_ConvertSurface") || from->format != SDL_PIXELFORMAT_ABGR8888 ||
      format != SDL_PIXELFORMAT_RGB24)
    return nullptr;
  auto* surface = new SDL_Surface{};
  surface->flags = 1;
  surface->format = format;
  surface->w = from->w;
  surface->h = from->h;
  surface->pitch = (from->w * 3 + 3) / 4 * 4;
  surface->pixels = std::calloc(std::size_t(surface->pitch) * from->h, 1);
  surface->refcount = 1;
  for (int y = 0; y < from->h; ++y)
    for (int x = 0; x < from->w; ++x) {
      const auto* in = static_cast<const std::uint8_t*>(from->pixels) + std::size_t(y) * from->pitch + x * 4;
      auto* out = static_cast<std::uint8_t*>(surface->pixels) + std::size_t(y) * surface->pitch + x * 3;
      out[0] = in[0], out[1] = in[1], out[2] = in[2];
    }
  state().surfaces.push_back(surface);
  return surface;
}

EXPORT bool SDL_RenderCoordinatesToWindow(SDL_Renderer*, float x, float y, float* wx, float* wy) {
  if (wx) *wx = x;
  if (wy) *wy = y;
  return true;
}

EXPORT bool SDL_ConvertEventToRenderCoordinates(SDL_Renderer*, SDL_Event*) {
  record("SDL_ConvertEventToRenderCoordinates");
  return true;
}

// --- input --------------------------------------------------------------------

EXPORT bool SDL_PollEvent(SDL_Event* event) {
  State& s = state();
  if (s.events.empty()) return false;
  s.idle_delays = 0;
  if (event) *event = s.events.front();
  s.events.pop_front();
  return true;
}

EXPORT bool SDL_SetWindowRelativeMouseMode(SDL_Window*, bool on) {
  record("SDL_SetWindowRelativeMouseMode(%d)", on ? 1 : 0);
  return true;
}

EXPORT void SDL_WarpMouseInWindow(SDL_Window*, float x, float y) { record("SDL_WarpMouseInWindow(%g,%g)", x, y); }

EXPORT SDL_Gamepad* SDL_OpenGamepad(SDL_JoystickID id) {
  record("SDL_OpenGamepad(%u)", id);
  auto pad = std::make_unique<SDL_Gamepad>();
  pad->id = id;
  state().gamepads.push_back(std::move(pad));
  return state().gamepads.back().get();
}

// Does not wait. A program that waits on and on with no event to come
// would hang its test: that ends the process instead.
EXPORT void SDL_Delay(std::uint32_t) {
  State& s = state();
  ++s.delays;
  if (s.events.empty() && ++s.idle_delays > 500) {
    std::fprintf(stderr, "fake SDL3: 500 waits in a row with no event to come\n");
    std::abort();
  }
}

using DialogCallback = void (*)(void*, const char* const*, int);

void answer_dialog(DialogCallback callback, void* userdata) {
  State& s = state();
  if (s.dialog_answers.empty() || !callback) return;  // the dialog stays open
  const std::optional<std::string> answer = s.dialog_answers.front();
  s.dialog_answers.pop_front();
  const char* list[2] = {answer ? answer->c_str() : nullptr, nullptr};
  callback(userdata, list, -1);
}

EXPORT void SDL_ShowOpenFolderDialog(DialogCallback callback, void* userdata, SDL_Window*, const char* location,
                                     bool many) {
  record("SDL_ShowOpenFolderDialog(%s,%d)", location ? location : "null", many ? 1 : 0);
  answer_dialog(callback, userdata);
}

EXPORT void SDL_ShowOpenFileDialog(DialogCallback callback, void* userdata, SDL_Window*, const void* filters,
                                   int count, const char* location, bool many) {
  record("SDL_ShowOpenFileDialog(%s,%d,%s,%d)", filters ? "filters" : "null", count, location ? location : "null",
         many ? 1 : 0);
  answer_dialog(callback, userdata);
}

// Made on each call, as SDL does; freed with SDL_free.
EXPORT char* SDL_GetPrefPath(const char* org, const char* app) {
  record("SDL_GetPrefPath(%s,%s)", org, app);
  const std::optional<std::string>& path = state().pref_path;
  if (!path) return nullptr;
  char* copy = static_cast<char*>(std::malloc(path->size() + 1));
  std::memcpy(copy, path->c_str(), path->size() + 1);
  return copy;
}

EXPORT void SDL_free(void* memory) { std::free(memory); }

// Names only the keys the tests ask about; others have none.
EXPORT const char* SDL_GetKeyName(SDL_Keycode key) {
  if (key == 0x4000004Au) return "Home";
  return "";
}

// --- audio ----------------------------------------------------------------------

EXPORT SDL_AudioStream* SDL_OpenAudioDeviceStream(SDL_AudioDeviceID device, const SDL_AudioSpec* spec,
                                                  SDL_AudioStreamCallback callback, void* userdata) {
  record("SDL_OpenAudioDeviceStream(0x%x,%s,%s,%s)", device,
         spec ? (std::to_string(spec->format) + ":" + std::to_string(spec->channels) + ":" +
                 std::to_string(spec->freq)).c_str()
              : "null",
         callback ? "callback" : "null", userdata ? "data" : "null");
  if (fails("SDL_OpenAudioDeviceStream") || !spec) return nullptr;
  auto stream = std::make_unique<SDL_AudioStream>();
  stream->spec = *spec;
  state().audio_streams.push_back(std::move(stream));
  return state().audio_streams.back().get();
}

EXPORT bool SDL_ResumeAudioStreamDevice(SDL_AudioStream* stream) {
  record("SDL_ResumeAudioStreamDevice");
  if (!stream) return false;
  stream->resumed = true;
  return true;
}

EXPORT bool SDL_PutAudioStreamData(SDL_AudioStream* stream, const void* data, int bytes) {
  if (!stream || !data || bytes < 0) return false;
  const auto* begin = static_cast<const unsigned char*>(data);
  stream->data.insert(stream->data.end(), begin, begin + bytes);
  return !fails("SDL_PutAudioStreamData");
}
