#include "host/launcher/launcher_picture.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/launcher/launcher_pages.h"
#include "host/launcher/launcher_video.h"
#include "host/script/png_writer.h"
#include "host/script/script_state.h"
#include "sys/platform.h"

namespace host {

namespace {

void print_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The renderer's whole output as packed RGB rows, top row first.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

std::optional<Picture> read_back(const LauncherVideo& video) {
  sdl3::SDL_Surface* read = video.SDL_RenderReadPixels(video.renderer, nullptr);
  if (!read) return std::nullopt;
  std::optional<Picture> picture;
  if (sdl3::SDL_Surface* rgb = video.SDL_ConvertSurface(read, sdl3::SDL_PIXELFORMAT_RGB24)) {
    if (rgb->w > 0 && rgb->h > 0 && rgb->pixels && rgb->pitch >= rgb->w * 3) {
      Picture p{rgb->w, rgb->h, {}};
      const std::size_t row = static_cast<std::size_t>(rgb->w) * 3;
      p.rgb.resize(row * static_cast<std::size_t>(rgb->h));
      for (int y = 0; y < rgb->h; ++y)
        std::memcpy(p.rgb.data() + row * static_cast<std::size_t>(y),
                    static_cast<const std::uint8_t*>(rgb->pixels) + static_cast<std::size_t>(rgb->pitch) * y, row);
      picture = std::move(p);
    }
    video.SDL_DestroySurface(rgb);
  }
  video.SDL_DestroySurface(read);
  return picture;
}

}  // namespace

std::optional<std::string> launcher_picture_name(std::string_view script) {
  const ScriptState parsed = parse_script_text(std::string(script), std::nullopt);
  for (const std::string& token : parsed.tokens)
    if (token.size() > 8 && token.starts_with("launcher:")) return token.substr(9);
  return std::nullopt;
}

void launcher_picture(const loader::GameTable& game, const loader::LaunchOptions& settings,
                      const LauncherServices& services, const std::optional<std::string>& script,
                      const std::optional<std::string>& output_folder) {
  if (!script) return;
  const std::optional<std::string> name = launcher_picture_name(*script);
  if (!name) return;

  const GameStatus status = game_status(services, game, settings.folder, settings.add_patch);
  std::optional<LauncherNote> warning;
  if (status.text == kNeedsPatchStatus) {
    warning = needs_patch_note();
  } else if (auto note = probe_note(game, settings)) {
    warning = note;
  } else {
    warning = duplicate_files_warning(settings.folder);
  }
  print_line("launcher status: " + status.text);
  if (warning) print_line("launcher warning: " + warning->first + " / " + warning->second);

  set_launcher_style_once(game.launcher_style);
  const std::optional<LauncherVideo> video = launcher_video_open(game);
  if (!video) {
    print_line("no window for the launcher's picture");
    return;
  }
  const std::vector<LauncherRow> rows = page_rows(services, game, settings, false);
  std::size_t focus = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].kind == RowKind::Start) {
      focus = i;
      break;
    }
  set_picture_capture(true);
  draw_page(*video, services, game, settings, status, warning, rows, focus, false);
  set_picture_capture(false);

  if (std::optional<Picture> picture = read_back(*video)) {
    // An empty RECOMP_OUT names no folder: the current one, as when unset.
    const ScriptState out = parse_script_text(std::nullopt, output_folder);
    const std::string folder = out.output_folder.empty() ? "." : out.output_folder;
    write_png(folder + "/" + *name + ".png", static_cast<std::uint32_t>(picture->width),
              static_cast<std::uint32_t>(picture->height), picture->rgb);
    print_line("launcher saved as " + *name + ".png");
  }
  launcher_video_close(*video);
}

void launcher_picture(const loader::GameTable& game, const loader::LaunchOptions& settings,
                      const LauncherServices& services) {
  launcher_picture(game, settings, services, sys::environment("RECOMP_SCRIPT"), sys::environment("RECOMP_OUT"));
}

}  // namespace host
