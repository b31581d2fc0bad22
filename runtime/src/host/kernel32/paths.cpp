#include "host/kernel32/paths.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>

#include "host/mod/guest_strings.h"

namespace host {

namespace fs = std::filesystem;

namespace {
constexpr std::uint32_t kErrorAccessDenied = 5;
}  // namespace

// --- host names ------------------------------------------------------------

fs::path path_from_utf8(std::string_view text) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

namespace {

// Discarded branches of `if constexpr` are only skipped inside a template.
template <class Native>
std::string utf8_of_native(const Native& native) {
  std::string text;
  if constexpr (sizeof(typename Native::value_type) == 2) {
    // UTF-16 by hand: the library's conversion throws on a lone surrogate.
    for (std::size_t i = 0; i < native.size(); ++i) {
      const char32_t unit = static_cast<char16_t>(native[i]);
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < native.size()) {
        const char32_t low = static_cast<char16_t>(native[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          ++i;
          continue;
        }
      }
      append_utf8(text, unit >= 0xD800 && unit <= 0xDFFF ? U'\uFFFD' : unit);
    }
  } else {
    if (is_valid_utf8(native)) return native;
    for (char32_t c : decode_utf8(native)) append_utf8(text, c);
  }
  return text;
}

}  // namespace

std::string utf8_of(const fs::path& path) { return utf8_of_native(path.native()); }

std::vector<FolderName> list_folder_names(const fs::path& folder) {
  std::vector<FolderName> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return names;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    fs::path name = it->path().filename();
    std::string utf8 = utf8_of(name);
    names.push_back(FolderName{std::move(name), std::move(utf8)});
  }
  return names;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// --- the language pack's archive --------------------------------------------

std::mutex language_pack_lock;
std::optional<fs::path> language_pack_path;
bool language_pack_set = false;

// --- case warnings ----------------------------------------------------------

std::mutex case_warned_lock;
std::set<std::string>& case_warned_paths() {
  static std::set<std::string> paths;
  return paths;
}

void warn_once_about_case(const fs::path& folder, std::string_view component,
                          const std::vector<const FolderName*>& matches) {
  const std::string key = utf8_of(folder) + "/" + lowered(component);
  std::lock_guard lock(case_warned_lock);
  if (!case_warned_paths().insert(key).second) return;
  std::string line = "warning: " + utf8_of(folder) + " has files that differ only in case: ";
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (i != 0) line += ", ";
    line += matches[i]->utf8;
  }
  line += "; keep one of them\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Components made only of dots and spaces. Windows drops trailing dots and
// spaces from names, so ". " and ".. " would act as "." and ".." there;
// they count as such on every host.
enum class DotKind { none, stay, climb };
DotKind dot_kind(std::string_view component) {
  std::size_t dots = 0;
  for (char c : component) {
    if (c == '.') {
      ++dots;
    } else if (c != ' ') {
      return DotKind::none;
    }
  }
  return dots == 0 ? DotKind::none : dots == 1 ? DotKind::stay : DotKind::climb;
}

// `path` with one more component. Concatenated rather than joined: on
// Windows joining a name like "x:y" would start a path on drive X.
fs::path with_component(const fs::path& path, const fs::path& name) {
  fs::path out = path;
  if (!out.empty() && out.has_filename()) out += fs::path::preferred_separator;
  out += name;
  return out;
}

bool is_separator(char c) {
  if (c == '/') return true;
  return fs::path::preferred_separator == '\\' && c == '\\';
}

bool path_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// The redirect's text with "./" prefixes removed, compared whole.
bool names_redirect(std::string_view rest, std::string_view name) {
  std::string text(rest);
  std::replace(text.begin(), text.end(), '\\', '/');
  std::string_view view = text;
  while (view.starts_with("./")) view.remove_prefix(2);
  return equal_ignoring_ascii_case(view, name);
}

}  // namespace

void set_language_pack_archive_path(fs::path path) {
  std::lock_guard lock(language_pack_lock);
  if (language_pack_set) return;
  language_pack_set = true;
  language_pack_path = std::move(path);
}

std::optional<fs::path> language_pack_archive_path() {
  std::lock_guard lock(language_pack_lock);
  return language_pack_path;
}

fs::path resolve_nocase(const fs::path& folder, std::string_view relative) {
  // Each step's path, so that ".." goes back exactly one component and
  // never past the start.
  std::vector<fs::path> trail{folder};
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = start;
    while (end < relative.size() && !is_separator(relative[end])) ++end;
    const std::string_view component = relative.substr(start, end - start);
    start = end + 1;

    if (component.empty() || component.back() == ':') continue;
    const DotKind dots = dot_kind(component);
    if (dots == DotKind::stay) continue;
    if (dots == DotKind::climb) {
      if (trail.size() > 1) trail.pop_back();
      continue;
    }

    const fs::path& current = trail.back();
    const std::vector<FolderName> names = list_folder_names(current);
    std::vector<const FolderName*> matches;
    for (const FolderName& name : names)
      if (equal_ignoring_ascii_case(name.utf8, component)) matches.push_back(&name);

    if (matches.empty()) {
      trail.push_back(with_component(current, path_from_utf8(component)));
      continue;
    }
    if (matches.size() == 1) {
      trail.push_back(with_component(current, matches[0]->native));
      continue;
    }
    std::sort(matches.begin(), matches.end(),
              [](const FolderName* a, const FolderName* b) { return a->utf8 < b->utf8; });
    warn_once_about_case(current, component, matches);
    const FolderName* chosen = matches[0];
    for (const FolderName* match : matches)
      if (match->utf8 == component) chosen = match;
    trail.push_back(with_component(current, chosen->native));
  }
  return trail.back();
}

GuestTarget map_guest_target(const ::HostState& host, std::string_view guest, const GuestPathRedirects& redirects) {
  std::string path(guest);
  std::replace(path.begin(), path.end(), '\\', '/');
  const std::string lower = lowered(path);

  std::string_view rest = path;
  if (lower.starts_with("c:/game/")) {
    rest.remove_prefix(8);
  } else if (lower.starts_with("c:/game")) {
    rest.remove_prefix(7);
  } else if (rest.starts_with("./")) {
    rest.remove_prefix(2);
  }
  while (rest.starts_with('/')) rest.remove_prefix(1);

  if (names_redirect(rest, "zyra/pak1.pk3") && redirects.language_pack != nullptr) {
    if (std::optional<fs::path> target = redirects.language_pack()) return {*target};
  }
  if (names_redirect(rest, "zyra/zyra2-native-pad.cfg") && redirects.pad_config != nullptr) {
    if (std::optional<fs::path> target = redirects.pad_config()) return {*target};
  }

  fs::path mapped = resolve_nocase(host.game_folder, rest);
  if (lower.starts_with("d:") && !host.disc_fallback.empty() && !path_exists(mapped)) {
    // The folder above the game folder, as the disc's root.
    fs::path game = host.game_folder;
    if (!game.has_filename()) game = game.parent_path();
    const fs::path parent = game.parent_path();
    if (!parent.empty() && parent != game) {
      fs::path on_disc = resolve_nocase(parent, rest);
      if (path_exists(on_disc)) return {std::move(on_disc), true};
    }
  }
  return {std::move(mapped)};
}

GuestTarget map_guest_target(cpu::MachineState& m, std::string_view guest) {
  return map_guest_target(host_of(m), guest);
}

bool refused_on_disc(::HostState& host, const GuestTarget& target) {
  if (!target.read_only) return false;
  host.last_error = kErrorAccessDenied;
  return true;
}

fs::path map_guest_path(const ::HostState& host, std::string_view guest, const GuestPathRedirects& redirects) {
  return map_guest_target(host, guest, redirects).path;
}

fs::path map_guest_path(cpu::MachineState& m, std::string_view guest) {
  return map_guest_path(host_of(m), guest);
}

}  // namespace host
