// The part of SDL3's public interface the runtime calls, declared from SDL3's
// documentation, in this one place for every caller. SDL3 is never linked: every function is looked up by name in
// the library opened at run time (sys/sdl_library.h), so only the types,
// constants and function signatures are needed here. Record layouts that the
// runtime reads by field are pinned with static_asserts.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define RECOMP_SDLCALL __cdecl
#else
#define RECOMP_SDLCALL
#endif

namespace sdl3 {

// --- opaque objects -------------------------------------------------------

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Gamepad;
struct SDL_GLContextState;
struct SDL_AudioStream;
using SDL_GLContext = SDL_GLContextState*;
using SDL_FunctionPointer = void (RECOMP_SDLCALL*)(void);

// --- scalar types ---------------------------------------------------------

using SDL_InitFlags = std::uint32_t;
using SDL_WindowFlags = std::uint64_t;
using SDL_DisplayID = std::uint32_t;
using SDL_WindowID = std::uint32_t;
using SDL_JoystickID = std::uint32_t;
using SDL_KeyboardID = std::uint32_t;
using SDL_MouseID = std::uint32_t;
using SDL_Keycode = std::uint32_t;
using SDL_Keymod = std::uint16_t;
using SDL_MouseButtonFlags = std::uint32_t;
using SDL_PixelFormat = std::uint32_t;    // an enum in SDL3, 32 bits
using SDL_GLAttr = int;                   // enum
using SDL_TextureAccess = int;            // enum
using SDL_RendererLogicalPresentation = int;  // enum
using SDL_BlendMode = std::uint32_t;
using SDL_Scancode = int;                 // enum
using SDL_MouseWheelDirection = int;      // enum
using SDL_SurfaceFlags = std::uint32_t;

// --- constants --------------------------------------------------------------

inline constexpr std::uint32_t SDL_MESSAGEBOX_ERROR = 0x10;

inline constexpr SDL_InitFlags SDL_INIT_VIDEO = 0x00000020u;
inline constexpr SDL_InitFlags SDL_INIT_GAMEPAD = 0x00002000u;
inline constexpr SDL_InitFlags SDL_INIT_AUDIO = 0x00000010u;

inline constexpr SDL_WindowFlags SDL_WINDOW_FULLSCREEN = 0x1;
inline constexpr SDL_WindowFlags SDL_WINDOW_OPENGL = 0x2;
inline constexpr SDL_WindowFlags SDL_WINDOW_RESIZABLE = 0x20;

inline constexpr SDL_GLAttr SDL_GL_DEPTH_SIZE = 6;
inline constexpr SDL_GLAttr SDL_GL_STENCIL_SIZE = 7;
inline constexpr SDL_GLAttr SDL_GL_CONTEXT_MAJOR_VERSION = 17;
inline constexpr SDL_GLAttr SDL_GL_CONTEXT_MINOR_VERSION = 18;
inline constexpr SDL_GLAttr SDL_GL_CONTEXT_PROFILE_MASK = 20;
inline constexpr int SDL_GL_CONTEXT_PROFILE_CORE = 0x1;
inline constexpr int SDL_GL_CONTEXT_PROFILE_COMPATIBILITY = 0x2;

inline constexpr SDL_PixelFormat SDL_PIXELFORMAT_RGB565 = 0x15151002u;
// A packed format: bytes R, G, B, A in memory on a little-endian host (SDL's
// RGBA32 there), which is every host the runtime is built for.
inline constexpr SDL_PixelFormat SDL_PIXELFORMAT_ABGR8888 = 0x16762004u;
inline constexpr SDL_PixelFormat SDL_PIXELFORMAT_RGB24 = 0x17101803u;  // bytes R, G, B

inline constexpr SDL_TextureAccess SDL_TEXTUREACCESS_STATIC = 0;
inline constexpr SDL_TextureAccess SDL_TEXTUREACCESS_STREAMING = 1;

inline constexpr SDL_RendererLogicalPresentation SDL_LOGICAL_PRESENTATION_DISABLED = 0;
inline constexpr SDL_RendererLogicalPresentation SDL_LOGICAL_PRESENTATION_STRETCH = 1;
inline constexpr SDL_RendererLogicalPresentation SDL_LOGICAL_PRESENTATION_LETTERBOX = 2;

inline constexpr SDL_BlendMode SDL_BLENDMODE_NONE = 0x00000000u;
inline constexpr SDL_BlendMode SDL_BLENDMODE_BLEND = 0x00000001u;

inline constexpr const char* SDL_HINT_MOUSE_RELATIVE_SYSTEM_SCALE = "SDL_MOUSE_RELATIVE_SYSTEM_SCALE";

// Event types (SDL_EventType).
inline constexpr std::uint32_t SDL_EVENT_QUIT = 0x100;
inline constexpr std::uint32_t SDL_EVENT_KEY_DOWN = 0x300;
inline constexpr std::uint32_t SDL_EVENT_KEY_UP = 0x301;
inline constexpr std::uint32_t SDL_EVENT_MOUSE_MOTION = 0x400;
inline constexpr std::uint32_t SDL_EVENT_MOUSE_BUTTON_DOWN = 0x401;
inline constexpr std::uint32_t SDL_EVENT_MOUSE_BUTTON_UP = 0x402;
inline constexpr std::uint32_t SDL_EVENT_MOUSE_WHEEL = 0x403;
inline constexpr std::uint32_t SDL_EVENT_GAMEPAD_AXIS_MOTION = 0x650;
inline constexpr std::uint32_t SDL_EVENT_GAMEPAD_BUTTON_DOWN = 0x651;
inline constexpr std::uint32_t SDL_EVENT_GAMEPAD_BUTTON_UP = 0x652;
inline constexpr std::uint32_t SDL_EVENT_GAMEPAD_ADDED = 0x653;
inline constexpr std::uint32_t SDL_EVENT_GAMEPAD_REMOVED = 0x654;
inline constexpr std::uint32_t SDL_EVENT_DROP_FILE = 0x1000;

// --- records ------------------------------------------------------------------

struct SDL_Rect {
  int x, y, w, h;
};

struct SDL_FRect {
  float x, y, w, h;
};

// The public head of a surface; SDL keeps more behind it.
struct SDL_Surface {
  SDL_SurfaceFlags flags;
  SDL_PixelFormat format;
  int w;
  int h;
  int pitch;
  void* pixels;
  int refcount;
  void* reserved;
};

struct SDL_DisplayMode {
  SDL_DisplayID displayID;
  SDL_PixelFormat format;
  int w;
  int h;
  float pixel_density;
  float refresh_rate;
  int refresh_rate_numerator;
  int refresh_rate_denominator;
  void* internal;
};

// --- events -------------------------------------------------------------------

struct SDL_CommonEvent {
  std::uint32_t type;
  std::uint32_t reserved;
  std::uint64_t timestamp;
};

struct SDL_QuitEvent {
  std::uint32_t type;
  std::uint32_t reserved;
  std::uint64_t timestamp;
};

struct SDL_KeyboardEvent {
  std::uint32_t type;
  std::uint32_t reserved;
  std::uint64_t timestamp;
  SDL_WindowID windowID;
  SDL_KeyboardID which;
  SDL_Scancode scancode;
  SDL_Keycode key;
  SDL_Keymod mod;
  std::uint16_t raw;
  bool down;
  bool repeat;
};

struct SDL_MouseMotionEvent {
  std::uint32_t type;
  std::uint32_t reserved;
  std::uint64_t timestamp;
  SDL_WindowID windowID;
  SDL_MouseID which;
  SDL_MouseButtonFlags state;
  float x;
  float y;
  float xrel;
  float yrel;
};

struct SDL_MouseButtonEvent {
  std::uint32_t type;
  std::uint32_t reserved;
  std::uint64_t timestamp;
  SDL_WindowID windowID;
  SDL_MouseID which;
  std::uint8_t button;
  bool down;
  std::uint8_t clicks;
  std::uint8_t padding;
  float x;
  float y;
};

struct SDL_MouseWheelEvent {
  std::uint32_t type;
  std::uint32_t reserved;
  std::uint64_t timestamp;
  SDL_WindowID windowID;
  SDL_MouseID which;
  float x;
  float y;
  SDL_MouseWheelDirection direction;
  float mouse_x;
  float mouse_y;
};

struct SDL_GamepadDeviceEvent {
  std::uint32_t type;
  std::uint32_t reserved;
  std::uint64_t timestamp;
  SDL_JoystickID which;
};

struct SDL_GamepadAxisEvent {
  std::uint32_t type;
  std::uint32_t reserved;
  std::uint64_t timestamp;
  SDL_JoystickID which;
  std::uint8_t axis;
  std::uint8_t padding1;
  std::uint8_t padding2;
  std::uint8_t padding3;
  std::int16_t value;
  std::uint16_t padding4;
};

struct SDL_GamepadButtonEvent {
  std::uint32_t type;
  std::uint32_t reserved;
  std::uint64_t timestamp;
  SDL_JoystickID which;
  std::uint8_t button;
  bool down;
  std::uint8_t padding1;
  std::uint8_t padding2;
};

struct SDL_DropEvent {
  std::uint32_t type;
  std::uint32_t reserved;
  std::uint64_t timestamp;
  SDL_WindowID windowID;
  float x;
  float y;
  const char* source;
  const char* data;  // the dropped path, UTF-8
};

// Every event record fits in SDL's 128-byte union.
union SDL_Event {
  std::uint32_t type;
  SDL_CommonEvent common;
  SDL_QuitEvent quit;
  SDL_KeyboardEvent key;
  SDL_MouseMotionEvent motion;
  SDL_MouseButtonEvent button;
  SDL_MouseWheelEvent wheel;
  SDL_GamepadDeviceEvent gdevice;
  SDL_GamepadAxisEvent gaxis;
  SDL_GamepadButtonEvent gbutton;
  SDL_DropEvent drop;
  std::uint8_t padding[128];
};

static_assert(sizeof(SDL_Event) == 128);
static_assert(offsetof(SDL_KeyboardEvent, windowID) == 16);
static_assert(offsetof(SDL_KeyboardEvent, scancode) == 24);
static_assert(offsetof(SDL_KeyboardEvent, key) == 28);
static_assert(offsetof(SDL_KeyboardEvent, mod) == 32);
static_assert(offsetof(SDL_KeyboardEvent, down) == 36);
static_assert(offsetof(SDL_KeyboardEvent, repeat) == 37);
static_assert(offsetof(SDL_MouseMotionEvent, state) == 24);
static_assert(offsetof(SDL_MouseMotionEvent, x) == 28);
static_assert(offsetof(SDL_MouseMotionEvent, y) == 32);
static_assert(offsetof(SDL_MouseMotionEvent, xrel) == 36);
static_assert(offsetof(SDL_MouseMotionEvent, yrel) == 40);
static_assert(offsetof(SDL_MouseButtonEvent, button) == 24);
static_assert(offsetof(SDL_MouseButtonEvent, down) == 25);
static_assert(offsetof(SDL_MouseButtonEvent, x) == 28);
static_assert(offsetof(SDL_MouseButtonEvent, y) == 32);
static_assert(offsetof(SDL_MouseWheelEvent, x) == 24);
static_assert(offsetof(SDL_MouseWheelEvent, y) == 28);
static_assert(offsetof(SDL_GamepadDeviceEvent, which) == 16);
static_assert(offsetof(SDL_GamepadAxisEvent, which) == 16);
static_assert(offsetof(SDL_GamepadAxisEvent, axis) == 20);
static_assert(offsetof(SDL_GamepadAxisEvent, value) == 24);
static_assert(offsetof(SDL_GamepadButtonEvent, which) == 16);
static_assert(offsetof(SDL_GamepadButtonEvent, button) == 20);
static_assert(offsetof(SDL_GamepadButtonEvent, down) == 21);
static_assert(offsetof(SDL_DropEvent, x) == 20);
static_assert(offsetof(SDL_DropEvent, source) == (sizeof(void*) == 8 ? 32 : 28));
static_assert(offsetof(SDL_DisplayMode, w) == 8);
static_assert(offsetof(SDL_DisplayMode, h) == 12);
static_assert(offsetof(SDL_DisplayMode, refresh_rate) == 20);
static_assert(offsetof(SDL_Surface, w) == 8);
static_assert(offsetof(SDL_Surface, pitch) == 16);
static_assert(offsetof(SDL_Surface, pixels) == (sizeof(void*) == 8 ? 24 : 20));

// --- functions ------------------------------------------------------------------
// X(name, result, parameters): every SDL3 function the video set-up, the
// presentation and the input code call through the video record.

#define RECOMP_SDL_VIDEO_FUNCTIONS(X)                                                           \
  X(SDL_Init, bool, (SDL_InitFlags))                                                            \
  X(SDL_SetHint, bool, (const char*, const char*))                                              \
  X(SDL_CreateWindow, SDL_Window*, (const char*, int, int, SDL_WindowFlags))                    \
  X(SDL_DestroyWindow, void, (SDL_Window*))                                                     \
  X(SDL_GL_SetAttribute, bool, (SDL_GLAttr, int))                                               \
  X(SDL_GL_CreateContext, SDL_GLContext, (SDL_Window*))                                         \
  X(SDL_GL_DestroyContext, bool, (SDL_GLContext))                                               \
  X(SDL_GL_GetProcAddress, SDL_FunctionPointer, (const char*))                                  \
  X(SDL_GL_SetSwapInterval, bool, (int))                                                        \
  X(SDL_GL_SwapWindow, bool, (SDL_Window*))                                                     \
  X(SDL_GetWindowSize, bool, (SDL_Window*, int*, int*))                                         \
  X(SDL_GetWindowSizeInPixels, bool, (SDL_Window*, int*, int*))                                 \
  X(SDL_CreateSurface, SDL_Surface*, (int, int, SDL_PixelFormat))                               \
  X(SDL_DestroySurface, void, (SDL_Surface*))                                                   \
  X(SDL_CreateSoftwareRenderer, SDL_Renderer*, (SDL_Surface*))                                  \
  X(SDL_FlushRenderer, bool, (SDL_Renderer*))                                                   \
  X(SDL_CreateRenderer, SDL_Renderer*, (SDL_Window*, const char*))                              \
  X(SDL_SetRenderLogicalPresentation, bool,                                                     \
    (SDL_Renderer*, int, int, SDL_RendererLogicalPresentation))                                 \
  X(SDL_SetRenderVSync, bool, (SDL_Renderer*, int))                                             \
  X(SDL_CreateTexture, SDL_Texture*,                                                            \
    (SDL_Renderer*, SDL_PixelFormat, SDL_TextureAccess, int, int))                              \
  X(SDL_CreateSurfaceFrom, SDL_Surface*, (int, int, SDL_PixelFormat, void*, int))               \
  X(SDL_SetWindowIcon, bool, (SDL_Window*, SDL_Surface*))                                       \
  X(SDL_HideCursor, bool, ())                                                                   \
  X(SDL_ShowCursor, bool, ())                                                                   \
  X(SDL_SetWindowFullscreen, bool, (SDL_Window*, bool))                                         \
  X(SDL_SetWindowSize, bool, (SDL_Window*, int, int))                                           \
  X(SDL_GetDisplayForWindow, SDL_DisplayID, (SDL_Window*))                                      \
  X(SDL_GetCurrentDisplayMode, const SDL_DisplayMode*, (SDL_DisplayID))                         \
  X(SDL_SetWindowRelativeMouseMode, bool, (SDL_Window*, bool))                                  \
  X(SDL_WarpMouseInWindow, void, (SDL_Window*, float, float))                                   \
  X(SDL_RenderCoordinatesToWindow, bool, (SDL_Renderer*, float, float, float*, float*))         \
  X(SDL_ConvertEventToRenderCoordinates, bool, (SDL_Renderer*, SDL_Event*))                     \
  X(SDL_PollEvent, bool, (SDL_Event*))                                                          \
  X(SDL_OpenGamepad, SDL_Gamepad*, (SDL_JoystickID))                                            \
  X(SDL_UpdateTexture, bool, (SDL_Texture*, const SDL_Rect*, const void*, int))                 \
  X(SDL_RenderClear, bool, (SDL_Renderer*))                                                     \
  X(SDL_RenderTexture, bool, (SDL_Renderer*, SDL_Texture*, const SDL_FRect*, const SDL_FRect*)) \
  X(SDL_RenderPresent, bool, (SDL_Renderer*))                                                   \
  X(SDL_SetTextureBlendMode, bool, (SDL_Texture*, SDL_BlendMode))                               \
  X(SDL_DestroyTexture, void, (SDL_Texture*))                                                   \
  X(SDL_SetRenderDrawBlendMode, bool, (SDL_Renderer*, SDL_BlendMode))                           \
  X(SDL_SetRenderDrawColor, bool,                                                               \
    (SDL_Renderer*, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t))                    \
  X(SDL_RenderFillRect, bool, (SDL_Renderer*, const SDL_FRect*))                                \
  X(SDL_RenderLine, bool, (SDL_Renderer*, float, float, float, float))                          \
  X(SDL_RenderDebugText, bool, (SDL_Renderer*, float, float, const char*))                      \
  X(SDL_SetRenderScale, bool, (SDL_Renderer*, float, float))

// The error box of the crash report.
using SDL_ShowSimpleMessageBox_fn = bool(RECOMP_SDLCALL*)(std::uint32_t flags, const char* title,
                                                          const char* message, SDL_Window* window);

// The launcher's file dialogs: the chosen paths (null on failure, an empty
// list when cancelled) reach the callback, possibly on another thread.
using SDL_DialogFileCallback = void(RECOMP_SDLCALL*)(void* userdata, const char* const* filelist, int filter);
struct SDL_DialogFileFilter {
  const char* name;
  const char* pattern;
};

// The player's name of a key, for the hotkey texts.
using SDL_GetKeyName_fn = const char*(RECOMP_SDLCALL*)(SDL_Keycode key);

// Used by the desktop size question of start-up.
using SDL_GetPrimaryDisplay_fn = SDL_DisplayID(RECOMP_SDLCALL*)();
using SDL_GetDesktopDisplayMode_fn = const SDL_DisplayMode*(RECOMP_SDLCALL*)(SDL_DisplayID);

// --- audio ------------------------------------------------------------------

using SDL_AudioFormat = int;  // enum
using SDL_AudioDeviceID = std::uint32_t;
inline constexpr SDL_AudioFormat SDL_AUDIO_F32 = 0x8120;  // little-endian 32-bit float
inline constexpr SDL_AudioDeviceID SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK = 0xFFFFFFFFu;

struct SDL_AudioSpec {
  SDL_AudioFormat format;
  int channels;
  int freq;
};
static_assert(sizeof(SDL_AudioSpec) == 12);

using SDL_AudioStreamCallback = void(RECOMP_SDLCALL*)(void* userdata, SDL_AudioStream* stream,
                                                      int additional_amount, int total_amount);
using SDL_InitSubSystem_fn = bool(RECOMP_SDLCALL*)(SDL_InitFlags flags);
using SDL_OpenAudioDeviceStream_fn = SDL_AudioStream*(RECOMP_SDLCALL*)(SDL_AudioDeviceID device,
                                                                        const SDL_AudioSpec* spec,
                                                                        SDL_AudioStreamCallback callback,
                                                                        void* userdata);
using SDL_ResumeAudioStreamDevice_fn = bool(RECOMP_SDLCALL*)(SDL_AudioStream* stream);
using SDL_PutAudioStreamData_fn = bool(RECOMP_SDLCALL*)(SDL_AudioStream* stream, const void* data, int bytes);

// One slot per function, null until looked up.
struct VideoFunctions {
#define RECOMP_SDL_SLOT(name, result, params) result(RECOMP_SDLCALL* name) params = nullptr;
  RECOMP_SDL_VIDEO_FUNCTIONS(RECOMP_SDL_SLOT)
#undef RECOMP_SDL_SLOT
};

}  // namespace sdl3
