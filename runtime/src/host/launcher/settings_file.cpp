#include "host/launcher/settings_file.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "disc/src/lib/disc.h"
#include "host/hotkeys/hotkeys.h"
#include "host/launcher/game_status.h"
#include "host/launcher/program_paths.h"
#include "loader/path_text.h"
#include "sys/fatal.h"
#include "loader/run_log.h"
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

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

void apply_scale(std::string_view value, std::uint32_t& scale, std::vector<std::string>& notes) {
  // Empty, "+" and "-" keep the scale, as does anything but digits.
  const std::optional<std::uint32_t> n = loader::parse_option_number(value);
  if (!n) {
    notes.push_back("scale " + in_quotes(value) + " isn't a number; " + std::to_string(scale) + " kept");
    return;
  }
  scale = *n == 0 ? 1 : (*n > 6 ? 6 : *n);
  if (*n != scale) notes.push_back("scale " + std::string(value) + " is outside 1 to 6; " + std::to_string(scale) + " used");
}

// A flag is on for "1" only; other texts than "0" are noted.
bool flag_of(std::string_view key, std::string_view value, std::vector<std::string>& notes) {
  if (value != "1" && value != "0") notes.push_back(std::string(key) + " " + in_quotes(value) + " read as off");
  return value == "1";
}

}  // namespace

SettingsPlace running_settings_place(std::string_view app_name) {
  const std::string title(app_name);
  return {program_folder(), program_stem(), [title] { return settings_path_per_user(title); }};
}

SettingsPlace running_settings_place(const loader::GameTable& game) { return running_settings_place(game.title); }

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
  if (!sdl) {
    const std::optional<fs::path> folder = per_user_data_folder(app_name);
    if (!folder) return std::nullopt;
    return *folder / "launcher.ini";
  }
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

std::vector<std::string> apply_settings(const loader::GameTable& game, std::string_view text,
                                        std::span<const std::string> option_arguments, bool folder_given,
                                        loader::LaunchOptions& options) {
  std::vector<std::string> notes;
  for (const auto& [key, value] : settings_lines(text)) {
    if (key == "scale") {
      apply_scale(value, options.scale, notes);
    } else if (key == "folder") {
      if (!folder_given && !value.empty()) options.folder = folder_of_value(value);
    } else if (key == "fullscreen") {
      options.fullscreen = flag_of(key, value, notes);
    } else if (key == "skip_launcher") {
      options.skip_launcher = flag_of(key, value, notes);
    } else if (key == "language-disc") {
      if (!any_argument_starts(option_arguments, "--language-disc=")) options.language_disc = value;
    } else if (key == "language-pack") {
      if (!any_argument_starts(option_arguments, "--language-pack=")) options.language_pack = upper_ascii(value);
    } else if (key == "renderer" || key == "language") {
      const bool renderer = key == "renderer";
      if (any_argument_starts(option_arguments, renderer ? "--renderer=" : "--language=")) continue;
      const auto index = loader::named_choice_index(renderer ? game.renderers : game.languages, value);
      if (index) {
        (renderer ? options.renderer : options.language) = *index;
      } else {
        notes.push_back(key + " " + in_quotes(value) + " isn't one of the game's; skipped");
      }
    } else if (key == "drawing") {
      if (any_argument_starts(option_arguments, "--drawing=")) continue;
      if (value != "processor" && value != "card") notes.push_back("drawing " + in_quotes(value) + " read as card");
      options.drawing_on_processor = value == "processor";
    } else if (key.starts_with("hotkey.")) {
      // Read by load_hotkey_settings.
    } else if (key.starts_with("mod.")) {
      const std::string_view option_key = std::string_view(key).substr(4);
      bool known = false;
      for (std::size_t i = 0; i < game.patch_options.size() && i < options.choice_indexes.size(); ++i) {
        const loader::PatchOption& option = game.patch_options[i];
        if (option.key != option_key) continue;
        known = true;
        if (loader::mod_choice_from_command_line(option, option_arguments)) break;  // the command line chose
        const std::optional<std::uint64_t> choice = loader::parse_mod_choice(option, value);
        if (!choice) notes.push_back(key + " " + in_quotes(value) + " isn't one of its choices; the default used");
        options.choice_indexes[i] = choice.value_or(option.default_choice);
        break;
      }
      if (!known) notes.push_back("unknown setting " + in_quotes(key) + " skipped");
    } else {
      bool is_switch = false;
      for (std::size_t i = 0; i < game.guest_flags.size() && i < options.guest_flags.size(); ++i) {
        if (game.guest_flags[i].option_text != key) continue;
        options.guest_flags[i] = flag_of(key, value, notes);
        is_switch = true;
        break;
      }
      if (!is_switch) notes.push_back("unknown setting " + in_quotes(key) + " skipped");
    }
  }
  return notes;
}

void load_settings(const loader::GameTable& game, const SettingsPlace& place,
                   std::span<const std::string> option_arguments, bool folder_given,
                   loader::LaunchOptions& options) {
  if (place.program_folder && !settings_path_beside_program(place))
    loader::write_log_line("launcher: settings: " +
                   loader::path_text(*place.program_folder / loader::path_from_text(place.stem + ".settings.ini")) +
                   " isn't a settings file of this program; it is left alone");
  const std::optional<std::string> text = read_settings_text(place);
  if (!text) return;
  for (const std::string& note : apply_settings(game, *text, option_arguments, folder_given, options))
    loader::write_log_line("launcher: settings: " + note);
}

void load_hotkey_settings(const SettingsPlace& place) {
  const std::optional<std::string> text = read_settings_text(place);
  if (!text) return;
  for (const auto& [key, value] : settings_lines(*text)) parse_hotkey_setting(key, value);
}

void load_hotkey_settings(const loader::GameTable& game) { load_hotkey_settings(running_settings_place(game)); }

std::string settings_text_at_start(const loader::GameTable& game, const loader::LaunchOptions& s) {
  auto flag = [](bool on) { return on ? "1" : "0"; };
  std::string text = std::string(kSettingsHeader) + "\n";
  text += "folder=" + display_path(s.folder) + "\n";
  text += "scale=" + std::to_string(s.scale) + "\n";
  text += std::string("fullscreen=") + flag(s.fullscreen) + "\n";
  text += std::string("drawing=") + (s.drawing_on_processor ? "processor" : "card") + "\n";
  if (s.renderer < game.renderers.size()) text += "renderer=" + std::string(game.renderers[s.renderer].command_word) + "\n";
  if (s.language < game.languages.size()) text += "language=" + std::string(game.languages[s.language].command_word) + "\n";
  text += "language-disc=" + s.language_disc + "\n";
  text += "language-pack=" + s.language_pack + "\n";
  for (std::size_t i = 0; i < std::min(s.guest_flags.size(), game.guest_flags.size()); ++i)
    text += std::string(game.guest_flags[i].option_text) + "=" + flag(s.guest_flags[i]) + "\n";
  for (std::size_t i = 0; i < std::min(s.choice_indexes.size(), game.patch_options.size()); ++i)
    text += "mod." + std::string(game.patch_options[i].key) + "=" + std::to_string(s.choice_indexes[i]) + "\n";
  text += std::string("skip_launcher=") + flag(s.skip_launcher) + "\n";
  text += join_hotkey_texts(current_hotkeys());
  return text;
}

bool replace_file_text(const fs::path& path, std::string_view text) {
  fs::path temporary = path;
  temporary += ".writing";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(temporary, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    // Where a rename won't replace, make room first.
    fs::remove(path, ec);
    fs::rename(temporary, path, ec);
  }
  if (ec) {
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

namespace {

bool write_per_user(const SettingsPlace& place, std::string_view text) {
  if (!place.per_user_file) return false;
  const std::optional<fs::path> path = place.per_user_file();
  if (!path) return false;
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);  // SDL makes it; the system's data folder may not have it
  return replace_file_text(*path, text);
}

}  // namespace

bool save_settings_text(const SettingsPlace& place, std::string_view text) {
  if (auto beside = settings_path_beside_program(place))
    if (replace_file_text(*beside, text)) return true;
  return write_per_user(place, text);
}

void settings_set(const SettingsPlace& place, std::string_view key, std::uint64_t index) {
  std::optional<fs::path> path = settings_path_beside_program(place);
  std::error_code ec;
  if (path && !fs::exists(*path, ec)) path.reset();
  if (!path && place.per_user_file) path = place.per_user_file();
  if (!path) return;
  const std::string text = read_text(*path).value_or(std::string(kSettingsHeader) + "\n");

  const std::string wanted = "mod." + std::string(key);
  const std::string line_of_choice = wanted + "=" + std::to_string(index);
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
  }
  bool matched = false;
  for (std::string& line : lines) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos && trimmed(std::string_view(line).substr(0, equals)) == wanted) {
      line = line_of_choice;
      matched = true;
    }
  }
  if (!matched) lines.push_back(line_of_choice);
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  fs::create_directories(path->parent_path(), ec);
  replace_file_text(*path, joined);
}

void settings_set(std::string_view app_name, std::string_view key, std::uint64_t index) {
  settings_set(running_settings_place(app_name), key, index);
}

}  // namespace host
