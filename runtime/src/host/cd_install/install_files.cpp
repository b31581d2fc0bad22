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

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2, lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, lowest = 0x10000;
    }
    bool good = length != 0 && i + length <= text.size();
    std::uint32_t code = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    for (std::size_t k = 1; good && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) good = false;
      code = code << 6 | (next & 0x3F);
    }
    if (good && (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) good = false;
    if (good) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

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

void remove_tree_without_links(const fs::path& path) {
  if (sys::is_link(path)) {
    sys::remove_link(path);
    return;
  }
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return;
  if (fs::is_directory(status)) {
    std::vector<fs::path> inside;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) inside.push_back(it->path());
    for (const fs::path& entry : inside) remove_tree_without_links(entry);
  }
  fs::remove(path, ec);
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
