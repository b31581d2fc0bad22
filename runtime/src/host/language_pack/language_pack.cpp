#include "host/language_pack/language_pack.h"

#include <cstdio>
#include <system_error>

#include "disc/src/lib/archive_text.h"
#include "disc/src/lib/disc.h"
#include "host/cd_install/install_files.h"
#include "host/kernel32/paths.h"
#include "sys/platform.h"

namespace host {

namespace fs = std::filesystem;

namespace {

bool names_match(const fs::path& entry, std::string_view wanted) {
  return disc::names_equal_ignoring_ascii_case(path_text_of(entry.filename()), wanted);
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The pack copied out of an image into the data folder, or why not.
std::variant<fs::path, std::string> extract_from_image(const fs::path& image_path, std::string_view code,
                                                       const std::string& inner, const fs::path& data_folder) {
  auto opened = disc::disc_open_image(image_path);
  if (auto* message = std::get_if<std::string>(&opened)) return std::move(*message);
  disc::DiscImage& image = std::get<disc::DiscImage>(opened);
  const std::vector<disc::DiscEntry> files = disc::disc_list_files(image);
  const disc::DiscEntry* entry = nullptr;
  for (const disc::DiscEntry& file : files) {
    if (disc::names_equal_ignoring_ascii_case(file.path, inner)) {
      entry = &file;
      break;
    }
  }
  if (!entry) return path_text_of(image_path) + " has no " + inner;

  const fs::path target = data_folder / "language-packs" / path_of_text(upper_ascii(code)) / "pak1.pk3";
  std::error_code ec;
  if (sys::file_kind(target) == sys::FileKind::Regular && fs::file_size(target, ec) == entry->size && !ec)
    return target;

  auto bytes = disc::disc_read_file(image, *entry);
  if (auto* error = std::get_if<std::string>(&bytes)) return inner + " can't be read: " + *error;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return ec.message();
  if (auto error = write_whole_file(target, std::get<std::vector<std::uint8_t>>(bytes)))
    return path_text_of(target) + " can't be written: " + *error;
  return target;
}

}  // namespace

std::optional<fs::path> find_file_ignoring_case(const fs::path& base, std::string_view relative) {
  fs::path current = base;
  while (true) {
    const std::size_t slash = relative.find('/');
    const std::string_view part = relative.substr(0, slash);
    std::error_code ec;
    fs::directory_iterator it(current, ec);
    if (ec) return std::nullopt;
    std::optional<fs::path> found;
    for (auto end = fs::directory_iterator(); it != end; it.increment(ec)) {
      if (ec) return std::nullopt;
      if (names_match(it->path(), part)) {
        found = it->path();
        break;
      }
    }
    if (!found) return std::nullopt;
    current = *found;
    if (slash == std::string_view::npos) break;
    relative.remove_prefix(slash + 1);
  }
  if (sys::file_kind(current) != sys::FileKind::Regular) return std::nullopt;
  return current;
}

LanguageSource language_source_of(const fs::path& path) {
  if (path.empty()) return {};
  if (disc::disc_is_image_path(path)) return {LanguageSource::Kind::Image, path};
  if (sys::file_kind(path) != sys::FileKind::Folder) return {};
  // A copy of the CD holds its INSTALL folder; a folder without one may
  // hold an image of the CD.
  std::error_code ec;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
    if (names_match(it->path(), "INSTALL")) return {LanguageSource::Kind::Folder, path};
  if (std::optional<fs::path> image = disc::disc_find_images(path)) return {LanguageSource::Kind::Image, *image};
  return {LanguageSource::Kind::Folder, path};
}

bool is_usable_language_code(std::string_view code) {
  if (code.empty() || code.size() > 8) return false;
  for (char c : code)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

std::optional<std::string> language_pack_install(const fs::path& source, std::string_view code,
                                                 const fs::path& data_folder) {
  if (code.empty()) return std::nullopt;
  // The code becomes a folder name and part of a path on the disc.
  if (!is_usable_language_code(code))
    return "the language pack code \"" + valid_utf8(code) + "\" can't be used: a code is 1 to 8 letters or digits";
  const std::string inner = language_pack_path_on_cd(code);
  const LanguageSource kind = language_source_of(source);
  fs::path pack;
  switch (kind.kind) {
    case LanguageSource::Kind::None:
      if (source.empty()) return std::string("no language disc was given");
      return "no language disc at " + path_text_of(source);
    case LanguageSource::Kind::Folder: {
      std::optional<fs::path> found = find_file_ignoring_case(kind.path, inner);
      if (!found) return path_text_of(source) + " has no " + inner;
      pack = *found;
      break;
    }
    case LanguageSource::Kind::Image: {
      auto extracted = extract_from_image(kind.path, code, inner, data_folder);
      if (auto* message = std::get_if<std::string>(&extracted)) return std::move(*message);
      pack = std::get<fs::path>(extracted);
      break;
    }
  }
  std::printf("language: %s from %s\n", std::string(language_name(code)).c_str(), path_text_of(pack).c_str());
  std::fflush(stdout);
  set_language_pack_archive_path(pack);
  return std::nullopt;
}

std::optional<std::string> prepare_language_pack(std::string_view language_disc, std::string_view language_pack,
                                                 const fs::path& data_folder) {
  return language_pack_install(path_of_text(language_disc), language_pack, data_folder);
}

std::vector<std::string> languages_in_listing(std::span<const std::string> paths) {
  std::vector<std::string> codes;
  for (const LanguagePackEntry& entry : LANGUAGE_PACKS) {
    const std::string wanted = lower_ascii(language_pack_path_on_cd(entry.code));
    for (const std::string& path : paths) {
      if (lower_ascii(path) == wanted) {
        codes.emplace_back(entry.code);
        break;
      }
    }
  }
  return codes;
}

std::vector<std::string> languages_on_disc(const fs::path& path) {
  const LanguageSource source = language_source_of(path);
  if (source.kind == LanguageSource::Kind::Image) {
    auto opened = disc::disc_open_image(source.path);
    if (!std::holds_alternative<disc::DiscImage>(opened)) return {};
    std::vector<std::string> paths;
    for (const disc::DiscEntry& entry : disc::disc_list_files(std::get<disc::DiscImage>(opened)))
      paths.push_back(entry.path);
    return languages_in_listing(paths);
  }
  std::vector<std::string> codes;
  if (source.kind == LanguageSource::Kind::Folder)
    for (const LanguagePackEntry& entry : LANGUAGE_PACKS)
      if (find_file_ignoring_case(source.path, language_pack_path_on_cd(entry.code))) codes.emplace_back(entry.code);
  return codes;
}

}  // namespace host
