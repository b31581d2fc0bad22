#include "loader/game_folder.h"

#include <mutex>
#include <system_error>
#include <unordered_set>

#include "loader/path_text.h"
#include "loader/run_log.h"
#include "sys/platform.h"
#include "sys/sha256.h"

namespace loader {

namespace fs = std::filesystem;

namespace {

bool equal_ignoring_ascii_case(std::u8string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::optional<fs::path> find_entry(const fs::path& folder, std::string_view piece) {
  if (piece.empty()) return std::nullopt;
  std::error_code ec;
  // Stepped with an error code: a folder that fails part-way through its
  // listing (a scratched CD) is a failed listing, not an exception.
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (equal_ignoring_ascii_case(it->path().filename().u8string(), piece)) return it->path();
  }
  return std::nullopt;
}

template <typename Text>
std::string joined(const std::vector<Text>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) text += ", ";
    text += items[i];
  }
  return text;
}

// The found path and digest of every "checked" line written so far.
struct CheckedKeys {
  std::mutex lock;
  std::unordered_set<std::string> keys;
};

CheckedKeys& checked_keys() {
  static CheckedKeys* keys = new CheckedKeys;  // never destroyed: checks may run during exit
  return *keys;
}

}  // namespace

std::optional<fs::path> find_file_nocase(const fs::path& folder, std::string_view relative_path) {
  fs::path current = folder;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relative_path.find('/', start);
    const std::string_view piece = relative_path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    std::optional<fs::path> found = find_entry(current, piece);
    if (!found) return std::nullopt;
    current = std::move(*found);
    if (slash == std::string_view::npos) return current;
    start = slash + 1;
  }
}

std::vector<fs::path> game_folder_candidates(const std::optional<fs::path>& program_folder,
                                             const std::optional<fs::path>& base_folder) {
  std::vector<fs::path> candidates;
  candidates.emplace_back("game");
  if (program_folder) candidates.push_back(*program_folder / "game");
  if (base_folder) candidates.push_back(*base_folder / "game");
  candidates.emplace_back(".");
  if (program_folder) candidates.push_back(*program_folder);
  return candidates;
}

std::string discover_game_folder_among(const GameTable& game, std::span<const fs::path> candidates) {
  if (!game.module_files.empty()) {
    for (const fs::path& candidate : candidates) {
      if (find_file_nocase(candidate, game.module_files.front().path)) return path_text(candidate);
    }
  }
  return "game";
}

std::string discover_game_folder(const GameTable& game, const std::optional<fs::path>& base_folder) {
  std::optional<fs::path> program_folder;
  if (auto program = sys::running_program_path()) {
    fs::path parent = path_from_text(*program).parent_path();
    if (!parent.empty()) program_folder = std::move(parent);
  }
  const std::vector<fs::path> candidates = game_folder_candidates(program_folder, base_folder);
  return discover_game_folder_among(game, candidates);
}

bool digest_accepted(const ModuleFileEntry& entry, std::string_view digest) {
  std::string_view rest = entry.accepted_digests;
  while (true) {
    const std::size_t blank = rest.find(' ');
    if (rest.substr(0, blank) == digest) return true;
    if (blank == std::string_view::npos) return false;
    rest.remove_prefix(blank + 1);
  }
}

void log_module_check(const ModuleFileEntry& entry, std::string_view found_path, std::uint64_t size,
                      std::string_view digest) {
  std::string key;
  key.append(found_path).append(" ").append(digest);
  CheckedKeys& checked = checked_keys();
  // Held through the write, so two threads checking the same file write one line.
  std::lock_guard<std::mutex> guard(checked.lock);
  if (checked.keys.contains(key)) return;
  std::string line = "checked ";
  line.append(entry.path).append(" (").append(found_path).append("): ");
  line.append(std::to_string(size)).append(" bytes, sha256 ").append(digest).append(", ");
  line.append(digest_accepted(entry, digest) ? "supported" : "different version");
  write_log_line(line);
  checked.keys.insert(std::move(key));
}

void log_unreadable_module(const ModuleFileEntry& entry, std::string_view found_path, std::string_view reason) {
  std::string key;
  key.append(found_path).append(" can't be read: ").append(reason);
  CheckedKeys& checked = checked_keys();
  std::lock_guard<std::mutex> guard(checked.lock);
  if (checked.keys.contains(key)) return;
  std::string line = "checked ";
  line.append(entry.path).append(" (").append(found_path).append("): can't be read: ").append(reason);
  write_log_line(line);
  checked.keys.insert(std::move(key));
}

std::optional<std::vector<std::uint8_t>> read_whole_file(const fs::path& path, std::string* error) {
  std::string why;
  const std::optional<sys::FileHandle> file = sys::open_regular_file(path, &why);
  if (!file) {
    if (error) *error = why;
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  if (auto length = sys::file_length(*file); length && *length < (std::uint64_t{1} << 32)) bytes.reserve(*length);
  std::uint8_t buffer[1 << 16];
  while (true) {
    const std::optional<std::size_t> got = sys::file_read(*file, buffer, sizeof buffer);
    if (!got) {
      if (error) *error = sys::last_error_text();
      sys::close_file(*file);
      return std::nullopt;
    }
    if (*got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + *got);
  }
  sys::close_file(*file);
  return bytes;
}

std::optional<std::string> check_game_folder(const GameTable& game, const fs::path& folder) {
  std::vector<std::string_view> missing, different;
  std::vector<std::string> unreadable;
  for (const ModuleFileEntry& entry : game.module_files) {
    const std::optional<fs::path> found = find_file_nocase(folder, entry.path);
    if (!found) {
      missing.push_back(entry.path);
      continue;
    }
    std::string why;
    const std::optional<std::vector<std::uint8_t>> bytes = read_whole_file(*found, &why);
    if (!bytes) {
      log_unreadable_module(entry, path_text(*found), why);
      unreadable.push_back(std::string(entry.path) + " (" + why + ")");
      continue;
    }
    const std::string digest = sys::sha256_hex(*bytes);
    log_module_check(entry, path_text(*found), bytes->size(), digest);
    if (!digest_accepted(entry, digest)) different.push_back(entry.path);
  }
  if (missing.empty() && unreadable.empty() && different.empty()) return std::nullopt;

  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  std::string report;
  report.append(game.title).append(" can't start, because of the files in this folder:\n");
  report.append(path_text(ec ? folder : canonical)).append("\n");
  if (!missing.empty()) report.append("\nMissing: ").append(joined(missing)).append("\n");
  if (!unreadable.empty())
    report.append("\nCan't be read: ").append(joined(unreadable)).append("\n");
  if (!different.empty())
    report.append("\nFrom a different version: ").append(joined(different)).append("\n");
  report.append("\n").append(game.title).append(" needs ").append(game.needs_text);
  report.append(
      ".\n\nPut this program in the game's folder, or put the game's files in a folder named game "
      "beside it, or start it with the folder as its argument.");
  return report;
}

}  // namespace loader
