#include "host/launcher/launcher_video.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/launcher/launcher_decor.h"
#include "host/launcher/program_paths.h"
#include "host/launcher/game_status.h"
#include "loader/path_text.h"
#include "sys/fatal.h"
#include "sys/sdl_library.h"

namespace host {

namespace fs = std::filesystem;

namespace {

template <class F>
void look_up(void* library, F& slot, const char* name) {
  void* address = sys::sdl_symbol(library, name);
  if (!address) sys::fatal_error(std::string("this SDL3 has no ") + name);
  slot = reinterpret_cast<F>(address);
}

// Decodes one UTF-8 character at `at`; an invalid byte counts as one
// character of its own.
char32_t next_character(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || at + length > text.size()) {
    ++at;
    return 0xFFFD;
  }
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return 0xFFFD;
    }
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  at += length;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void set_colour(const LauncherVideo& video, Rgb colour) {
  video.SDL_SetRenderDrawColor(video.renderer, colour.r, colour.g, colour.b, 255);
}

}  // namespace

std::string printable_ascii(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_character(text, at);
    out += c >= 32 && c <= 126 ? static_cast<char>(c) : '?';
  }
  return out;
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) next_character(text, at);
  return count;
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < count && at < text.size(); ++i) next_character(text, at);
  return text.substr(0, at);
}

std::string_view last_characters(std::string_view text, std::size_t count) {
  const std::size_t total = character_count(text);
  if (count >= total) return text;
  return text.substr(first_characters(text, total - count).size());
}

std::string upper_case(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = next_character(text, at);
    if (c >= 'a' && c <= 'z') {
      c -= 32;
    } else if (c == 0xDF) {  // sharp s
      out += "SS";
      continue;
    } else if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
      c -= 32;
    } else if (c == 0xFF) {
      c = 0x178;
    } else if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
      if (c & 1) c -= 1;  // capital even, small odd
    } else if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
      if (!(c & 1)) c -= 1;  // capital odd, small even
    } else if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) {
      c -= 32;
    } else if (c == 0x3C2) {
      c = 0x3A3;
    } else if (c >= 0x430 && c <= 0x44F) {
      c -= 32;
    } else if (c >= 0x450 && c <= 0x45F) {
      c -= 80;
    }
    append_utf8(out, c);
  }
  return out;
}

int launcher_window_scale(std::optional<sdl3::SDL_Rect> usable) {
  if (!usable || usable->w <= 0 || usable->h <= 0) return 2;
  return std::max(1, std::min({4, usable->w / 320, (usable->h - 48) / 240}));
}

std::string launcher_window_title(const loader::GameTable& game) {
  return std::string(game.title) + " - " + std::string(kPortName) + " - " + std::string(game.version) + " - Launcher";
}

std::optional<LauncherVideo> launcher_video_open(const loader::GameTable& game, std::string* why) {
  void* library = sys::sdl_library();
  if (!library) {
    if (why) *why = "SDL3 couldn't be loaded";
    return std::nullopt;
  }
  using namespace sdl3;
  bool(RECOMP_SDLCALL * init)(SDL_InitFlags) = nullptr;
  const char*(RECOMP_SDLCALL * get_error)() = nullptr;
  look_up(library, init, "SDL_Init");
  look_up(library, get_error, "SDL_GetError");
  auto fail = [&]() -> std::optional<LauncherVideo> {
    if (why) *why = get_error() ? get_error() : "";
    return std::nullopt;
  };
  if (!init(SDL_INIT_VIDEO)) return fail();
  init(SDL_INIT_GAMEPAD);

  SDL_DisplayID(RECOMP_SDLCALL * primary_display)() = nullptr;
  bool(RECOMP_SDLCALL * usable_bounds)(SDL_DisplayID, SDL_Rect*) = nullptr;
  look_up(library, primary_display, "SDL_GetPrimaryDisplay");
  look_up(library, usable_bounds, "SDL_GetDisplayUsableBounds");
  SDL_Rect area{};
  std::optional<SDL_Rect> usable;
  if (usable_bounds(primary_display(), &area)) usable = area;
  const int scale = launcher_window_scale(usable);

  SDL_Window*(RECOMP_SDLCALL * create_window)(const char*, int, int, SDL_WindowFlags) = nullptr;
  look_up(library, create_window, "SDL_CreateWindow");
  const std::string title = launcher_window_title(game);
  SDL_Window* window = create_window(title.c_str(), 320 * scale, 240 * scale, SDL_WINDOW_RESIZABLE);
  if (!window) return fail();

  LauncherVideo video;
  look_up(library, video.SDL_DestroyWindow, "SDL_DestroyWindow");
  if (game.window_icon.size() == loader::kWindowIconBytes) {
    SDL_Surface*(RECOMP_SDLCALL * surface_from)(int, int, SDL_PixelFormat, void*, int) = nullptr;
    bool(RECOMP_SDLCALL * set_icon)(SDL_Window*, SDL_Surface*) = nullptr;
    void(RECOMP_SDLCALL * destroy_surface)(SDL_Surface*) = nullptr;
    look_up(library, surface_from, "SDL_CreateSurfaceFrom");
    look_up(library, set_icon, "SDL_SetWindowIcon");
    look_up(library, destroy_surface, "SDL_DestroySurface");
    // SDL reads the pixels only while the icon is set; it copies them.
    std::vector<std::uint8_t> pixels(game.window_icon.begin(), game.window_icon.end());
    if (SDL_Surface* icon = surface_from(64, 64, SDL_PIXELFORMAT_ABGR8888, pixels.data(), 256)) {
      set_icon(window, icon);
      destroy_surface(icon);
    }
  }

  SDL_Renderer*(RECOMP_SDLCALL * create_renderer)(SDL_Window*, const char*) = nullptr;
  look_up(library, create_renderer, "SDL_CreateRenderer");
  SDL_Renderer* renderer = create_renderer(window, nullptr);
  if (!renderer) {
    std::optional<LauncherVideo> none = fail();
    video.SDL_DestroyWindow(window);
    return none;
  }
  bool(RECOMP_SDLCALL * logical)(SDL_Renderer*, int, int, SDL_RendererLogicalPresentation) = nullptr;
  look_up(library, logical, "SDL_SetRenderLogicalPresentation");
  logical(renderer, 320, 240, SDL_LOGICAL_PRESENTATION_LETTERBOX);

  look_up(library, video.SDL_SetRenderDrawColor, "SDL_SetRenderDrawColor");
  look_up(library, video.SDL_RenderClear, "SDL_RenderClear");
  look_up(library, video.SDL_RenderFillRect, "SDL_RenderFillRect");
  look_up(library, video.SDL_RenderRect, "SDL_RenderRect");
  look_up(library, video.SDL_RenderDebugText, "SDL_RenderDebugText");
  look_up(library, video.SDL_RenderPresent, "SDL_RenderPresent");
  look_up(library, video.SDL_PollEvent, "SDL_PollEvent");
  look_up(library, video.SDL_ConvertEventToRenderCoordinates, "SDL_ConvertEventToRenderCoordinates");
  look_up(library, video.SDL_ShowOpenFolderDialog, "SDL_ShowOpenFolderDialog");
  look_up(library, video.SDL_ShowOpenFileDialog, "SDL_ShowOpenFileDialog");
  look_up(library, video.SDL_SetRenderScale, "SDL_SetRenderScale");
  look_up(library, video.SDL_OpenGamepad, "SDL_OpenGamepad");
  look_up(library, video.SDL_Delay, "SDL_Delay");
  look_up(library, video.SDL_DestroyRenderer, "SDL_DestroyRenderer");
  look_up(library, video.SDL_RenderReadPixels, "SDL_RenderReadPixels");
  look_up(library, video.SDL_ConvertSurface, "SDL_ConvertSurface");
  look_up(library, video.SDL_DestroySurface, "SDL_DestroySurface");
  video.window = window;
  video.renderer = renderer;
  return video;
}

void launcher_video_close(const LauncherVideo& video) {
  video.SDL_DestroyRenderer(video.renderer);
  video.SDL_DestroyWindow(video.window);
}

void launcher_rect(const LauncherVideo& video, FRect rect, Rgb colour, bool filled) {
  set_colour(video, colour);
  const sdl3::SDL_FRect r{rect.x, rect.y, rect.w, rect.h};
  if (filled) {
    video.SDL_RenderFillRect(video.renderer, &r);
  } else {
    video.SDL_RenderRect(video.renderer, &r);
  }
}

void launcher_text(const LauncherVideo& video, float x, float y, std::string_view text, Rgb colour) {
  set_colour(video, colour);
  const std::string line = printable_ascii(text);
  if (current_launcher_style().kind == StyleKind::Ferrane) {
    video.SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, 255);
    video.SDL_RenderDebugText(video.renderer, x + 0.5f, y + 0.5f, line.c_str());
    set_colour(video, colour);
  }
  video.SDL_RenderDebugText(video.renderer, x, y, line.c_str());
}

void launcher_small_text(const LauncherVideo& video, float x, float y, std::string_view text, Rgb colour) {
  video.SDL_SetRenderScale(video.renderer, 0.75f, 0.75f);
  launcher_text(video, x / 0.75f, y / 0.75f, text, colour);
  video.SDL_SetRenderScale(video.renderer, 1.0f, 1.0f);
}

void launcher_progress(ProgressScreen& screen, std::uint64_t done, std::uint64_t total) {
  const std::uint64_t percentage = done * 100 / std::max<std::uint64_t>(total, 1);
  if (percentage == screen.last_percentage) return;
  screen.last_percentage = percentage;
  const LauncherVideo& video = screen.video;
  sdl3::SDL_Event event;
  while (video.SDL_PollEvent(&event)) {
  }
  const LauncherStyle style = current_launcher_style();
  launcher_background(video);
  launcher_title_bar(video, upper_case(screen.game.title), screen.game.version);
  const std::string line = screen.label + ": " + std::to_string(percentage) + "%";
  launcher_text(video, (320.0f - 8.0f * static_cast<float>(character_count(line))) / 2.0f, 108, line, style.text);
  launcher_rect(video, {12, 124, 296, 10}, style.panel, true);
  launcher_rect(video, {12, 124, 296.0f * static_cast<float>(percentage) / 100.0f, 10}, style.border, true);
  video.SDL_RenderPresent(video.renderer);
}

std::string dialog_start_folder(std::string_view path) {
  const fs::path given = loader::path_from_text(path);
  std::error_code ec;
  std::optional<fs::path> folder;
  if (!path.empty() && fs::is_directory(given, ec)) {
    folder = given;
  } else if (!path.empty() && fs::exists(given, ec) && given.has_parent_path() && !given.parent_path().empty()) {
    folder = given.parent_path();
  } else {
    folder = program_folder();
  }
  std::string text = folder ? display_path(loader::path_text(*folder)) : std::string();
  const char separator = static_cast<char>(fs::path::preferred_separator);
  if (text.empty() || text.back() != separator) text += separator;
  if (text.find('\0') != std::string::npos) return {};
  return text;
}

}  // namespace host
