// The launcher's window: SDL3's 2D renderer on a logical canvas of 320 x
// 240, drawn with filled and outlined rectangles and SDL's 8 x 8 debug
// font. Every SDL function is looked up by name in the SDL3 loaded at run
// time; one that is missing stops the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/launcher/launcher_style.h"
#include "loader/game_table.h"
#include "sys/sdl3_api.h"

namespace host {

// The word that names this port in the window title and the title bar.
inline constexpr std::string_view kPortName = "Native";

struct LauncherVideo {
  bool(RECOMP_SDLCALL* SDL_SetRenderDrawColor)(sdl3::SDL_Renderer*, std::uint8_t, std::uint8_t, std::uint8_t,
                                               std::uint8_t) = nullptr;
  bool(RECOMP_SDLCALL* SDL_RenderClear)(sdl3::SDL_Renderer*) = nullptr;
  bool(RECOMP_SDLCALL* SDL_RenderFillRect)(sdl3::SDL_Renderer*, const sdl3::SDL_FRect*) = nullptr;
  bool(RECOMP_SDLCALL* SDL_RenderRect)(sdl3::SDL_Renderer*, const sdl3::SDL_FRect*) = nullptr;
  bool(RECOMP_SDLCALL* SDL_RenderDebugText)(sdl3::SDL_Renderer*, float, float, const char*) = nullptr;
  bool(RECOMP_SDLCALL* SDL_RenderPresent)(sdl3::SDL_Renderer*) = nullptr;
  bool(RECOMP_SDLCALL* SDL_PollEvent)(sdl3::SDL_Event*) = nullptr;
  bool(RECOMP_SDLCALL* SDL_ConvertEventToRenderCoordinates)(sdl3::SDL_Renderer*, sdl3::SDL_Event*) = nullptr;
  void(RECOMP_SDLCALL* SDL_ShowOpenFolderDialog)(sdl3::SDL_DialogFileCallback, void*, sdl3::SDL_Window*, const char*,
                                                 bool) = nullptr;
  void(RECOMP_SDLCALL* SDL_ShowOpenFileDialog)(sdl3::SDL_DialogFileCallback, void*, sdl3::SDL_Window*,
                                               const sdl3::SDL_DialogFileFilter*, int, const char*, bool) = nullptr;
  bool(RECOMP_SDLCALL* SDL_SetRenderScale)(sdl3::SDL_Renderer*, float, float) = nullptr;
  sdl3::SDL_Gamepad*(RECOMP_SDLCALL* SDL_OpenGamepad)(sdl3::SDL_JoystickID) = nullptr;
  void(RECOMP_SDLCALL* SDL_Delay)(std::uint32_t) = nullptr;
  void(RECOMP_SDLCALL* SDL_DestroyRenderer)(sdl3::SDL_Renderer*) = nullptr;
  void(RECOMP_SDLCALL* SDL_DestroyWindow)(sdl3::SDL_Window*) = nullptr;
  sdl3::SDL_Surface*(RECOMP_SDLCALL* SDL_RenderReadPixels)(sdl3::SDL_Renderer*, const sdl3::SDL_Rect*) = nullptr;
  sdl3::SDL_Surface*(RECOMP_SDLCALL* SDL_ConvertSurface)(sdl3::SDL_Surface*, sdl3::SDL_PixelFormat) = nullptr;
  void(RECOMP_SDLCALL* SDL_DestroySurface)(sdl3::SDL_Surface*) = nullptr;
  sdl3::SDL_Window* window = nullptr;
  sdl3::SDL_Renderer* renderer = nullptr;
};

struct FRect {
  float x = 0, y = 0, w = 0, h = 0;
};

// The window's scale from the display's usable area: 1 to 4, 2 when the
// area is unknown.
int launcher_window_scale(std::optional<sdl3::SDL_Rect> usable_area);

// "<title> - <port> - <version> - Launcher".
std::string launcher_window_title(const loader::GameTable& game);

// Opens the window and its renderer; none without SDL3, without video or
// when the window or renderer can't be made. `why` (when given) receives
// "SDL3 couldn't be loaded" or SDL's error text.
std::optional<LauncherVideo> launcher_video_open(const loader::GameTable& game, std::string* why = nullptr);
void launcher_video_close(const LauncherVideo& video);

void launcher_rect(const LauncherVideo& video, FRect rect, Rgb colour, bool filled);
// One line of text with its top-left corner at x, y; characters outside
// printable ASCII are drawn as "?".
void launcher_text(const LauncherVideo& video, float x, float y, std::string_view text, Rgb colour);
// The same at three quarters of the size, x and y still on the canvas.
void launcher_small_text(const LauncherVideo& video, float x, float y, std::string_view text, Rgb colour);

// Every character of the UTF-8 text as one byte: 32 to 126 stay, any
// other character becomes "?".
std::string printable_ascii(std::string_view text);
// The number of characters (code points) of a UTF-8 text.
std::size_t character_count(std::string_view text);
// The text in capital letters (ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic letters).
std::string upper_case(std::string_view text);
// The first `count` characters and what follows them, by characters.
std::string_view first_characters(std::string_view text, std::size_t count);
std::string_view last_characters(std::string_view text, std::size_t count);

// The picture shown while the installer works: the label, the percentage
// and a bar. Redrawn only when the whole percentage changes.
struct ProgressScreen {
  const LauncherVideo& video;
  const loader::GameTable& game;
  std::string label;
  std::uint64_t last_percentage = UINT64_MAX;
};
void launcher_progress(ProgressScreen& screen, std::uint64_t done, std::uint64_t total);

// Where the dialogs open for a path: its folder (a file's parent folder),
// else the program's folder, in full and ending in the separator.
std::string dialog_start_folder(std::string_view path);

}  // namespace host
