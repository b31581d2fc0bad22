// Disc paths and drives, and writing a disc or a folder into a new folder.
#include "disc/src/lib/disc.h"

#include <algorithm>
#include <system_error>

#include "disc/src/lib/disc_text.h"
#include "disc/src/lib/iso_listing.h"
#include "sys/disc_drive.h"
#include "sys/platform.h"

namespace disc {

namespace fs = std::filesystem;

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

struct FolderEntry {
  fs::path path;
  std::uint64_t size = 0;
};

constexpr int kDeepestFolder = 15;

// Every regular file below `folder`. Links are neither followed nor
// copied, nor are devices, pipes and the like.
std::optional<std::error_code> list_files(const fs::path& folder, int depth, std::vector<FolderEntry>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return ec;
  for (auto end = fs::directory_iterator(); it != end; it.increment(ec)) {
    if (ec) return ec;
    const fs::directory_entry& entry = *it;
    const fs::file_status status = entry.symlink_status(ec);
    if (ec) return ec;
    if (sys::is_link(entry.path())) continue;
    if (fs::is_directory(status)) {
      if (depth <= kDeepestFolder)
        if (auto error = list_files(entry.path(), depth + 1, out)) return error;
      continue;
    }
    if (!fs::is_regular_file(status)) continue;
    const std::uint64_t size = entry.file_size(ec);
    if (ec) return ec;
    out.push_back({entry.path(), size});
  }
  if (ec) return ec;
  return std::nullopt;
}

// Writes `file` of the image to `target` a bounded run of sectors at a
// time; the target is made once the first run was read. None, or why not.
struct CopyFailure {
  bool reading;  // else writing
  std::string text;
};

constexpr std::uint64_t kBytesAtOnce = 1u << 20;

std::optional<CopyFailure> write_disc_file(DiscImage& image, const DiscEntry& file, const fs::path& target) {
  std::optional<sys::FileHandle> out;
  std::optional<CopyFailure> failure;
  std::uint64_t done = 0;
  do {
    const std::uint64_t count = std::min(kBytesAtOnce, file.size - done);
    auto bytes = disc_read_sectors(image, file.extent + done / kSectorBytes, count);
    if (auto* error = std::get_if<std::string>(&bytes)) {
      failure = CopyFailure{true, std::move(*error)};
      break;
    }
    if (!out) out = sys::open_file(target, {.write = true, .create = true, .truncate = true});
    if (!out) {
      failure = CopyFailure{false, sys::last_error_text()};
      break;
    }
    const auto& data = std::get<std::vector<std::uint8_t>>(bytes);
    if (sys::file_write(*out, data.data(), data.size()) != data.size()) {
      failure = CopyFailure{false, sys::last_error_text()};
      break;
    }
    done += count;
  } while (done < file.size);
  if (out) sys::close_file(*out);
  return failure;
}

// Whether a listed path is a plain relative path of clean names, which
// stays inside any folder it is appended to.
bool stays_inside(std::string_view path) {
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    if (!is_clean_disc_name(name)) return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
  return false;
}

}  // namespace

bool is_raw_drive_path(std::string_view path) {
  if (path.size() != 6) return false;
  const std::string_view prefix = path.substr(0, 4);
  return (prefix == "\\\\.\\" || prefix == "//./") && is_ascii_letter(path[4]) && path[5] == ':';
}

bool disc_is_image_path(const fs::path& path) {
  if (is_raw_drive_path(text_of(path))) return true;
  if (sys::file_kind(path) != sys::FileKind::Regular) return false;
  const std::string extension = extension_of(path);
  for (const char* known : {"iso", "bin", "img", "mdf", "cue", "ccd"})
    if (extension == known) return true;
  return false;
}

std::optional<std::string> disc_drive_of_path(const fs::path& path) {
  std::string text = text_of(path);
  if (text.starts_with("\\\\?\\")) text.erase(0, 4);
  if (text.size() < 2 || !is_ascii_letter(text[0]) || text[1] != ':') return std::nullopt;
  if (!std::all_of(text.begin() + 2, text.end(), [](char c) { return c == '\\' || c == '/'; })) return std::nullopt;
  if (!sys::is_cd_drive(text[0])) return std::nullopt;
  const std::string device = std::string("\\\\.\\") + text[0] + ":";
  if (!std::holds_alternative<DiscImage>(disc_open_image(path_of(device)))) return std::nullopt;
  return device;
}

bool disc_probe_writable(const fs::path& folder) {
  const fs::path probe = folder / ".recomp-write-test";
  const std::optional<sys::FileHandle> file = sys::open_file(probe, {.write = true, .create = true, .truncate = true});
  if (!file) return false;
  sys::close_file(*file);
  std::error_code ec;
  fs::remove(probe, ec);
  return true;
}

std::optional<fs::path> disc_find_images(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::vector<std::pair<std::string, fs::path>> images;  // by name
  for (auto end = fs::directory_iterator(); it != end; it.increment(ec)) {
    if (ec) return std::nullopt;
    const fs::path& path = it->path();
    if (!disc_is_image_path(path) || !std::holds_alternative<DiscImage>(disc_open_image(path))) continue;
    images.emplace_back(text_of(path.filename()), path);
  }
  if (ec) return std::nullopt;
  std::sort(images.begin(), images.end());
  for (const char* preferred : {"cue", "ccd"})
    for (const auto& [name, path] : images)
      if (extension_of(path) == preferred) return path;
  if (images.size() == 1) return images.front().second;
  return std::nullopt;
}

std::optional<std::string> disc_unpack(const fs::path& image_path, const fs::path& destination,
                                       const Progress& progress) {
  auto opened = disc_open_image(image_path);
  if (auto* message = std::get_if<std::string>(&opened)) return std::move(*message);
  DiscImage& image = std::get<DiscImage>(opened);
  const std::string ends_early = "The image ends early or can't be read at ";
  IsoListing listing = list_iso_files(image);
  // Files left out would make a game folder that seems whole but is not.
  if (listing.left_out) return ends_early + listing.left_out->first + ": " + listing.left_out->second;
  std::uint64_t total = 0;
  for (const DiscEntry& file : listing.files) total += file.size;

  const fs::path staging = staging_folder(destination, "unpacking");
  remove_tree_without_links(staging);  // left over from an attempt that failed

  const std::string cant_unpack = "The disc couldn't be unpacked into " + text_of(destination) + ": ";
  std::error_code ec;
  fs::create_directories(staging, ec);  // a disc without files still gives a folder
  if (ec) return cant_unpack + ec.message();
  std::uint64_t done = 0;
  for (const DiscEntry& file : listing.files) {
    if (!stays_inside(file.path)) return ends_early + file.path + ": the name can't be a file name";
    const fs::path target = staging / path_of(file.path);
    fs::create_directories(target.parent_path(), ec);
    if (ec) return cant_unpack + ec.message();
    if (auto failure = write_disc_file(image, file, target))
      return (failure->reading ? ends_early + file.path + ": " : cant_unpack) + failure->text;
    done += file.size;
    if (progress) progress(done, total);
  }
  fs::rename(staging, destination, ec);
  if (ec) return cant_unpack + ec.message();
  return std::nullopt;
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
  remove_tree_without_links(staging);  // left over from an attempt that failed

  const std::string cant_copy = "The game couldn't be copied into " + text_of(destination) + ": ";
  std::error_code ec;
  fs::create_directories(staging, ec);  // an empty source still gives a folder
  if (ec) return cant_copy + ec.message();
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
  fs::rename(staging, destination, ec);
  if (ec) return cant_copy + ec.message();
  return std::nullopt;
}

void remove_tree_without_links(const fs::path& path) {
  std::error_code ec;
  if (sys::is_link(path)) {
    sys::remove_link(path);
    return;
  }
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return;
  if (fs::is_directory(status)) {
    std::vector<fs::path> inside;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) inside.push_back(it->path());
    for (const fs::path& entry : inside) remove_tree_without_links(entry);
  }
  fs::remove(path, ec);
}

}  // namespace disc
