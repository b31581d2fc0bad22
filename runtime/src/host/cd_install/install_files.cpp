#include "host/cd_install/install_files.h"

#include <system_error>
#include <vector>

#include "loader/game_table.h"
#include "sys/disc_drive.h"
#include "sys/sha256.h"

namespace host {

namespace fs = std::filesystem;

std::string path_text_of(const fs::path& path) {
  try {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::exception&) {
    return "\xEF\xBF\xBD";  // a name that no UTF-8 can spell
  }
}

fs::path path_of_text(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string_view module_file_name(const loader::ModuleFileEntry& module) {
  const std::size_t slash = module.path.rfind('/');
  return slash == std::string_view::npos ? module.path : module.path.substr(slash + 1);
}

bool digest_is_accepted(const loader::ModuleFileEntry& module, std::span<const std::uint8_t> bytes) {
  const std::string digest = sys::sha256_hex(bytes);
  std::string_view accepted = module.accepted_digests;
  while (true) {
    const std::size_t blank = accepted.find(' ');
    if (accepted.substr(0, blank) == digest) return true;
    if (blank == std::string_view::npos) return false;
    accepted.remove_prefix(blank + 1);
  }
}

std::optional<std::string> write_whole_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return ec.message();
  std::optional<sys::FileHandle> file = sys::open_file(path, {.write = true, .create = true, .truncate = true});
  if (!file) return sys::last_error_text();
  OpenFile closer(*file);
  if (sys::file_write(*file, bytes.data(), bytes.size()) != bytes.size()) return sys::last_error_text();
  return std::nullopt;
}

}  // namespace host
