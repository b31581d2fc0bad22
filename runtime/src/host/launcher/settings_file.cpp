#include "host/launcher/settings_file.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "disc/src/lib/disc.h"
#include "host/hotkeys/hotkeys.h"
#include "host/launcher/program_paths.h"
#include "loader/path_text.h"
#include "sys/fatal.h"
#include "sys/sdl_library.h"

namespace host {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_text(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

bool starts_with_header(std::string_view text) {
  return text.size() > kSettingsHeader.size() && text.starts_with(kSettingsHeader) &&
         text[kSettingsHeader.size()] == '\n';
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

bool any_argument_starts(std::span<const std::string> arguments, std::string_view prefix) {
  for (const std::string& argument : arguments)
    if (argument.starts_with(prefix)) return true;
  return false;
}

std::string upper_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The folder a settings value stands for: a file that is not a disc image
// stands for its folder.
std::string folder_of_value(const std::string& value) {
  const fs::path path = loader::path_from_text(value);
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!ec && fs::exists(status) && !fs::is_directory(status) && path.has_parent_path() &&
      !path.parent_path().empty() && !disc::disc_is_image_path(path))
    return loader::path_text(path.parent_path());
  return value;
}

void apply_scale(std::string_view value, std::uint32_t& scale) {
  // Empty, "+" and "-" keep the scale, as does anything but digits.
  const std::optional<std::uint32_t> n = loader::parse_option_number(value);
  if (!n) return;
  scale = *n == 0 ? 1 : (*n > 6 ? 6 : *n);
}

}  // namespace

SettingsPlace running_settings_place(const loader::GameTable& game) {
  const std::string title(game.title);
  return {program_folder(), program_stem(), [title] { return settings_path_per_user(title); }};
}

std::optional<fs::path> settings_path_beside_program(const SettingsPlace& place) {
  if (!place.program_folder) return std::nullopt;
  const fs::path path = *place.program_folder / loader::path_from_text(place.stem + ".settings.ini");
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return path;  // created there by the first save
  const std::optional<std::string> text = read_text(path);
  if (text && starts_with_header(*text)) return path;
  return std::nullopt;
}

std::optional<fs::path> settings_path_per_user(std::string_view app_name) {
  void* sdl = sys::sdl_library();
  if (!sdl) return std::nullopt;
  using GetPrefPath = char* (*)(const char* org, const char* app);
  using Free = void (*)(void* memory);
  auto get_pref_path = reinterpret_cast<GetPrefPath>(sys::sdl_symbol(sdl, "SDL_GetPrefPath"));
  if (!get_pref_path) sys::fatal_error("this SDL3 has no SDL_GetPrefPath");
  auto sdl_free = reinterpret_cast<Free>(sys::sdl_symbol(sdl, "SDL_free"));
  if (!sdl_free) sys::fatal_error("this SDL3 has no SDL_free");
  char* folder = get_pref_path(kPerUserOrganisation, std::string(app_name).c_str());
  if (!folder) return std::nullopt;
  const fs::path path = loader::path_from_text(folder) / "launcher.ini";
  sdl_free(folder);
  return path;
}

std::optional<std::string> settings_text_beside_program(const SettingsPlace& place) {
  const std::optional<fs::path> path = settings_path_beside_program(place);
  if (!path) return std::nullopt;
  if (auto text = read_text(*path)) return text;
  std::optional<std::string> fallback = read_text(path->parent_path() / "settings.ini");
  if (fallback && starts_with_header(*fallback)) return fallback;
  return std::nullopt;
}

std::optional<std::string> read_settings_text(const SettingsPlace& place) {
  if (auto text = settings_text_beside_program(place)) return text;
  if (!place.per_user_file) return std::nullopt;
  const std::optional<fs::path> per_user = place.per_user_file();
  if (!per_user) return std::nullopt;
  return read_text(*per_user);
}

std::vector<std::pair<std::string, std::string>> settings_lines(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    lines.emplace_back(std::string(trimmed(line.substr(0, equals))), std::string(trimmed(line.substr(equals + 1))));
  }
  return lines;
}

void apply_settings(const loader::GameTable& game, std::string_view text,
                    std::span<const std::string> option_arguments, bool folder_given,
                    loader::LaunchOptions& options) {
  for (const auto& [key, value] : settings_lines(text)) {
    if (key == "scale") {
      apply_scale(value, options.scale);
    } else if (key == "folder") {
      if (!folder_given && !value.empty()) options.folder = folder_of_value(value);
    } else if (key == "fullscreen") {
      options.fullscreen = value == "1";
    } else if (key == "skip_launcher") {
      options.skip_launcher = value == "1";
    } else if (key == "language-disc") {
      if (!any_argument_starts(option_arguments, "--language-disc=")) options.language_disc = value;
    } else if (key == "language-pack") {
      if (!any_argument_starts(option_arguments, "--language-pack=")) options.language_pack = upper_ascii(value);
    } else if (key == "renderer") {
      if (!any_argument_starts(option_arguments, "--renderer="))
        if (auto index = loader::named_choice_index(game.renderers, value)) options.renderer = *index;
    } else if (key == "language") {
      if (!any_argument_starts(option_arguments, "--language="))
        if (auto index = loader::named_choice_index(game.languages, value)) options.language = *index;
    } else if (key == "drawing") {
      if (!any_argument_starts(option_arguments, "--drawing=")) options.drawing_on_processor = value == "processor";
    } else if (key.starts_with("mod.")) {
      const std::string_view option_key = std::string_view(key).substr(4);
      for (std::size_t i = 0; i < game.patch_options.size() && i < options.choice_indexes.size(); ++i) {
        const loader::PatchOption& option = game.patch_options[i];
        if (option.key != option_key) continue;
        if (loader::mod_choice_from_command_line(option, option_arguments)) break;  // the command line chose
        options.choice_indexes[i] = loader::parse_mod_choice(option, value).value_or(option.default_choice);
        break;
      }
    }
    // Hotkey lines are read by load_hotkey_settings; unknown keys are ignored.
  }
}

void load_settings(const loader::GameTable& game, const SettingsPlace& place,
                   std::span<const std::string> option_arguments, bool folder_given,
                   loader::LaunchOptions& options) {
  if (auto text = read_settings_text(place)) apply_settings(game, *text, option_arguments, folder_given, options);
}

void load_hotkey_settings(const SettingsPlace& place) {
  const std::optional<std::string> text = read_settings_text(place);
  if (!text) return;
  for (const auto& [key, value] : settings_lines(*text)) parse_hotkey_setting(key, value);
}

void load_hotkey_settings(const loader::GameTable& game) { load_hotkey_settings(running_settings_place(game)); }

}  // namespace host
