#include "host/video/desktop_size.h"

#include <string>

#include "sys/fatal.h"
#include "sys/sdl_library.h"

namespace host {

namespace {

constexpr std::uint32_t kInitVideo = 0x20;

// The start of SDL3's SDL_DisplayMode: display id, pixel format, w, h.
struct DisplayModeHead {
  std::uint32_t display;
  std::uint32_t format;
  int w;
  int h;
};

using Init = bool (*)(std::uint32_t flags);
using GetPrimaryDisplay = std::uint32_t (*)();
using GetDesktopDisplayMode = const DisplayModeHead* (*)(std::uint32_t display);

template <typename F>
F needed(void* sdl, const char* name) {
  void* f = sys::sdl_symbol(sdl, name);
  if (!f) sys::fatal_error(std::string("this SDL3 has no ") + name);
  return reinterpret_cast<F>(f);
}

}  // namespace

std::optional<DesktopSize> query_desktop_size() {
  void* sdl = sys::sdl_library();
  if (!sdl) return std::nullopt;
  if (!needed<Init>(sdl, "SDL_Init")(kInitVideo)) return std::nullopt;
  auto primary = needed<GetPrimaryDisplay>(sdl, "SDL_GetPrimaryDisplay");
  auto desktop_mode = needed<GetDesktopDisplayMode>(sdl, "SDL_GetDesktopDisplayMode");
  const DisplayModeHead* mode = desktop_mode(primary());
  if (!mode || mode->w < 1 || mode->h < 1) return std::nullopt;
  return DesktopSize{mode->w, mode->h};
}

}  // namespace host
