#include "disc/src/lib/disc.h"

#include <fstream>
#include <system_error>

namespace disc {

namespace fs = std::filesystem;

namespace {

std::string text_of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

struct FolderEntry {
  fs::path path;
  std::uint64_t size = 0;
};

constexpr int kDeepestFolder = 15;

// Every file below `folder`; links count as files and are not followed.
std::optional<std::error_code> list_files(const fs::path& folder, int depth, std::vector<FolderEntry>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return ec;
  for (const fs::directory_entry& entry : it) {
    const fs::file_status status = entry.symlink_status(ec);
    if (ec) return ec;
    if (fs::is_directory(status)) {
      if (depth <= kDeepestFolder)
        if (auto error = list_files(entry.path(), depth + 1, out)) return error;
      continue;
    }
    const std::uint64_t size = fs::is_regular_file(status) ? entry.file_size(ec) : 0;
    if (ec) return ec;
    out.push_back({entry.path(), size});
  }
  return std::nullopt;
}

}  // namespace

bool is_raw_drive_path(std::string_view path) {
  if (path.size() != 6) return false;
  const std::string_view prefix = path.substr(0, 4);
  return (prefix == "\\\\.\\" || prefix == "//./") && is_ascii_letter(path[4]) && path[5] == ':';
}

bool disc_is_image_path(const fs::path& path) {
  if (is_raw_drive_path(text_of(path))) return true;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::string extension = text_of(path.extension());
  if (extension.empty()) return false;
  extension = lower_ascii(extension.substr(1));
  for (const char* known : {"iso", "bin", "img", "mdf", "cue", "ccd"})
    if (extension == known) return true;
  return false;
}

std::optional<std::string> disc_drive_of_path(const fs::path&) {
  return std::nullopt;  // no drive reads as a disc until images can be read
}

bool disc_probe_writable(const fs::path& folder) {
  const fs::path probe = folder / ".recomp-write-test";
  bool created;
  {
    std::ofstream file(probe, std::ios::binary | std::ios::trunc);
    created = file.is_open();
  }
  std::error_code ec;
  if (created) fs::remove(probe, ec);
  return created;
}

std::optional<fs::path> disc_find_images(const fs::path&) {
  return std::nullopt;  // no image opens yet, so none qualifies
}

std::variant<DiscImage, std::string> disc_open_image(const fs::path& path) {
  return text_of(path) + " isn't a CD image this can read";
}

std::vector<DiscEntry> disc_list_files(DiscImage&) { return {}; }

std::variant<std::vector<std::uint8_t>, std::string> disc_read_file(DiscImage&, const DiscEntry& entry) {
  return "no data for " + entry.path;
}

std::optional<std::string> disc_unpack(const fs::path& image, const fs::path&, const Progress&) {
  return text_of(image) + " isn't a CD image this can read";
}

fs::path staging_folder(const fs::path& destination, std::string_view extension) {
  fs::path folder = destination;
  while (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  return folder.replace_extension(fs::path(std::string(extension)));
}

std::optional<std::string> folder_copy(const fs::path& source, const fs::path& destination,
                                       const Progress& progress) {
  std::vector<FolderEntry> files;
  if (auto error = list_files(source, 0, files)) return text_of(source) + " can't be read: " + error->message();
  std::uint64_t total = 0;
  for (const FolderEntry& file : files) total += file.size;

  const fs::path staging = staging_folder(destination, "copying");
  std::error_code ec;
  fs::remove_all(staging, ec);  // left over from an attempt that failed

  const std::string cant_copy = "The game couldn't be copied into " + text_of(destination) + ": ";
  std::uint64_t done = 0;
  for (const FolderEntry& file : files) {
    fs::path relative = file.path.lexically_relative(source);
    if (relative.empty()) relative = file.path.relative_path();
    const fs::path target = staging / relative;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return cant_copy + ec.message();
    fs::copy_file(file.path, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return text_of(file.path) + " can't be read: " + ec.message();
    // Files copied from a CD arrive read-only.
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ec);
    done += file.size;
    if (progress) progress(done, total);
  }
  fs::create_directories(staging, ec);  // an empty source still gives a folder
  fs::rename(staging, destination, ec);
  if (ec) return cant_copy + ec.message();
  return std::nullopt;
}

}  // namespace disc
