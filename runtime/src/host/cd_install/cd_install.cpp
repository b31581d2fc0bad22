#include "host/cd_install/cd_install.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "disc/src/lib/archive_text.h"
#include "host/cd_install/install_files.h"
#include "host/language_pack/language_table.h"
#include "loader/game_table.h"
#include "sys/disc_drive.h"
#include "sys/platform.h"
#include "sys/sha256.h"

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyBuffer = 1u << 20;

struct CdCopyRow {
  std::string_view source;  // empty: the chosen language's pack
  std::string_view target;
};
constexpr CdCopyRow CD_COPY_TABLE[] = {
    {"INSTALL/ZYRA/PAK0.PK3", "zyra/pak0.pk3"},
    {"INSTALL/ZYRA/AUTOEXEC.CFG", "zyra/autoexec.cfg"},
    {"INSTALL/ZYRA/DEFAULT.CFG", "zyra/default.cfg"},
    {"", "zyra/pak1.pk3"},
};

struct InstallFile {
  std::string path;
  Bytes bytes;
};

struct CdCopyJob {
  const CdFile* source;
  std::string target;
};

const CdFile* find_cd_file(const GameCd& cd, std::string_view name) {
  for (const CdFile& file : cd.files)
    if (disc::names_equal_ignoring_ascii_case(file.name, name)) return &file;
  return nullptr;
}

std::optional<Bytes> setup_module_data(const GameCd& cd, const loader::ModuleFileEntry& module) {
  const std::string_view name = module_file_name(module);
  for (const disc::SetupFileEntry& record : cd.setup_files) {
    if (!disc::names_equal_ignoring_ascii_case(record.name, name) || record.data_offset == 0) continue;
    if (record.volume < 1 || record.volume > cd.cabinets.size()) continue;
    auto extracted = disc::setup_extract_file(record, cd.cabinets[record.volume - 1]);
    auto* bytes = std::get_if<Bytes>(&extracted);
    if (bytes && digest_is_accepted(module, *bytes)) return std::move(*bytes);
  }
  return std::nullopt;
}

class HostFileReader final : public CdFileReader {
 public:
  explicit HostFileReader(sys::FileHandle file) : file_(file) {}
  ~HostFileReader() override { sys::close_file(file_); }
  std::variant<std::size_t, std::string> read(std::span<std::uint8_t> buffer) override {
    const std::optional<std::size_t> count = sys::file_read(file_, buffer.data(), buffer.size());
    if (!count) return sys::last_error_text();
    return *count;
  }

 private:
  sys::FileHandle file_;
};

class ImageFileReader final : public CdFileReader {
 public:
  explicit ImageFileReader(disc::DiscFile file) : file_(std::move(file)) {}
  // The disc gives a sector at a time; the caller's buffer is filled.
  std::variant<std::size_t, std::string> read(std::span<std::uint8_t> buffer) override {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      auto read = file_.read(buffer.subspan(filled));
      if (auto* error = std::get_if<std::string>(&read)) {
        if (filled == 0) return std::move(*error);
        break;  // told on the next read
      }
      const std::size_t count = std::get<std::size_t>(read);
      if (count == 0) break;
      filled += count;
    }
    return filled;
  }

 private:
  disc::DiscFile file_;
};

// Whether `inner` is `outer` or lies below it, once both are made absolute
// and links are resolved as far as they exist.
bool lies_inside(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(fs::absolute(inner, ec), ec);
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(fs::absolute(outer, ec), ec);
  if (ec) return false;
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // a trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

// The nearest folder at or above `path` that exists.
fs::path existing_ancestor(fs::path path) {
  std::error_code ec;
  path = fs::absolute(path, ec);
  while (!path.empty()) {
    if (sys::file_kind(path) != sys::FileKind::Missing) return path;
    if (!path.has_relative_path()) break;
    path = path.parent_path();
  }
  return path;
}

// Problems with the destination, found before anything is written.
std::optional<std::string> destination_problem(const GameCd& cd, const fs::path& destination) {
  const std::string where = "The game can't be installed into " + path_text_of(destination);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(destination, ec))) return where + ": something is there already";
  if (sys::file_kind(cd.path) == sys::FileKind::Folder && lies_inside(destination, cd.path))
    return where + ": it lies inside the CD";
  const fs::path parent = existing_ancestor(destination.parent_path().empty() ? fs::path(".") : destination.parent_path());
  if (sys::file_kind(parent) != sys::FileKind::Folder || !disc::disc_probe_writable(parent))
    return where + ": " + path_text_of(parent) + " can't be written to";
  return std::nullopt;
}

}  // namespace

bool cd_needs_patch(const GameCd& cd) {
  return std::any_of(cd.modules.begin(), cd.modules.end(), [](const auto& module) { return !module; });
}

void list_folder_files(const fs::path& folder, const std::string& prefix, int depth, std::vector<CdFile>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (auto end = fs::directory_iterator(); it != end; it.increment(ec)) {
    if (ec) return;
    const fs::path path = it->path();
    const std::string own = valid_utf8(path_text_of(path.filename()));
    const std::string name = prefix.empty() ? own : prefix + "/" + own;
    std::error_code status_error;
    const fs::file_status status = fs::status(path, status_error);
    if (status_error) continue;
    if (fs::is_directory(status)) {
      if (!sys::is_link(path) && depth <= 3) list_folder_files(path, name, depth + 1, out);
      continue;
    }
    // Pipes and devices would stall a read; only files are offered.
    if (!fs::is_regular_file(status)) continue;
    const std::uintmax_t size = fs::file_size(path, status_error);
    if (status_error) continue;
    out.push_back({name, path, size});
  }
}

std::variant<std::unique_ptr<CdFileReader>, std::string> cd_open_file(const fs::path& cd_path, const CdFile& file) {
  const std::string cant = file.name + " on the CD can't be read: ";
  if (file.host_path) {
    std::string why;
    std::optional<sys::FileHandle> handle = sys::open_regular_file(*file.host_path, &why);
    if (!handle) return cant + why;
    return std::make_unique<HostFileReader>(*handle);
  }
  auto opened = disc::disc_open_image(cd_path);
  if (auto* message = std::get_if<std::string>(&opened)) return cant + *message;
  disc::DiscImage& image = std::get<disc::DiscImage>(opened);
  for (const disc::DiscEntry& entry : disc::disc_list_files(image))
    if (entry.path == file.name) return std::make_unique<ImageFileReader>(disc::disc_open_file(std::move(image), entry));
  return cant + "it's gone";
}

std::variant<Bytes, std::string> cd_read_file(const GameCd& cd, std::string_view name) {
  const CdFile* file = find_cd_file(cd, name);
  if (!file) return "The CD has no " + std::string(name);
  if (file->size > kInstallReadLimit) return file->name + " on the CD is too big";
  auto opened = cd_open_file(cd.path, *file);
  if (auto* message = std::get_if<std::string>(&opened)) return std::move(*message);
  CdFileReader& reader = *std::get<std::unique_ptr<CdFileReader>>(opened);
  Bytes bytes;
  // One byte past the limit tells a file that grew since it was listed.
  std::vector<std::uint8_t> buffer(64 * 1024);
  while (bytes.size() <= kInstallReadLimit) {
    const std::size_t want = std::min<std::uint64_t>(buffer.size(), kInstallReadLimit + 1 - bytes.size());
    auto read = reader.read(std::span(buffer.data(), want));
    if (auto* error = std::get_if<std::string>(&read)) return file->name + " on the CD can't be read: " + *error;
    const std::size_t count = std::get<std::size_t>(read);
    if (count == 0) return bytes;
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return file->name + " on the CD is too big";
}

CdProbe open_game_cd(const loader::GameTable& game, const fs::path& path) {
  GameCd cd;
  cd.path = path;
  if (disc::disc_is_image_path(path)) {
    auto opened = disc::disc_open_image(path);
    if (!std::holds_alternative<disc::DiscImage>(opened)) return NotGameCd{};
    for (const disc::DiscEntry& entry : disc::disc_list_files(std::get<disc::DiscImage>(opened)))
      cd.files.push_back({entry.path, std::nullopt, entry.size});
  } else if (sys::file_kind(path) == sys::FileKind::Folder) {
    list_folder_files(path, "", 0, cd.files);
  } else {
    return NotGameCd{};
  }
  if (!find_cd_file(cd, kSetupHeaderOnCd)) return NotGameCd{};

  auto header = cd_read_file(cd, kSetupHeaderOnCd);
  if (auto* message = std::get_if<std::string>(&header)) return std::move(*message);
  auto records = disc::setup_read_header(std::get<Bytes>(header));
  if (auto* message = std::get_if<std::string>(&records)) return "The CD's setup can't be read: " + *message;
  cd.setup_files = std::move(std::get<std::vector<disc::SetupFileEntry>>(records));

  if (game.module_files.empty()) return NotGameCd{};
  const std::string_view engine = module_file_name(game.module_files.front());
  if (std::none_of(cd.setup_files.begin(), cd.setup_files.end(),
                   [&](const auto& record) { return disc::names_equal_ignoring_ascii_case(record.name, engine); }))
    return "The CD's setup has no " + std::string(engine) + ": it isn't this game's";

  std::size_t volumes = 0;
  for (const disc::SetupFileEntry& record : cd.setup_files) volumes = std::max<std::size_t>(volumes, record.volume);
  volumes = std::min(volumes, kCabinetVolumes);
  cd.cabinets.resize(volumes);
  for (std::size_t j = 1; j <= volumes; ++j) {
    const std::string name = "INSTALL/DATA" + std::to_string(j) + ".CAB";
    if (!find_cd_file(cd, name)) continue;
    auto cabinet = cd_read_file(cd, name);
    if (auto* message = std::get_if<std::string>(&cabinet)) return std::move(*message);
    cd.cabinets[j - 1] = std::move(std::get<Bytes>(cabinet));
  }
  for (const loader::ModuleFileEntry& module : game.module_files) cd.modules.push_back(setup_module_data(cd, module));
  return cd;
}

bool cd_has_language_pack(const GameCd& cd, std::string_view code) {
  return find_cd_file(cd, language_pack_path_on_cd(code)) != nullptr;
}

std::vector<std::string> cd_languages(const GameCd& cd) {
  std::vector<std::string> codes;
  for (const LanguagePackEntry& entry : LANGUAGE_PACKS)
    if (cd_has_language_pack(cd, entry.code)) codes.emplace_back(entry.code);
  return codes;
}

std::optional<std::string> choose_install_language(const GameCd& cd, std::string_view requested) {
  const std::vector<std::string> codes = cd_languages(cd);
  for (const std::string& code : codes)
    if (codes_equal(code, requested)) return code;
  for (const std::string& code : codes)
    if (code == "ENU") return code;
  if (!codes.empty()) return codes.front();
  return std::nullopt;
}

std::optional<std::string> install_game(const loader::GameTable& game, const GameCd& cd, const UkPatch* patch,
                                        std::string_view language, const fs::path& destination,
                                        const disc::Progress& progress, const InstalledFileNote& note) {
  const std::optional<std::string> code = choose_install_language(cd, language);
  if (!code) return std::string("The CD has no language pack (INSTALL/ZYRA/<language>/PAK1.PK3)");

  std::vector<InstallFile> files;
  for (std::size_t i = 0; i < game.module_files.size(); ++i) {
    const loader::ModuleFileEntry& module = game.module_files[i];
    const std::optional<Bytes>* from_cd = i < cd.modules.size() ? &cd.modules[i] : nullptr;
    if (patch && i < patch->modules.size()) {
      files.push_back({std::string(module.path), patch->modules[i]});
    } else if (from_cd && *from_cd) {
      files.push_back({std::string(module.path), **from_cd});
    } else {
      return "The CD's " + std::string(module_file_name(module)) + " isn't 1.02: add the " + std::string(kPatchName);
    }
  }

  for (std::string_view miles : MILES_FILES) {
    const auto record = std::find_if(cd.setup_files.begin(), cd.setup_files.end(), [&](const auto& r) {
      return disc::names_equal_ignoring_ascii_case(r.name, miles) && r.data_offset != 0;
    });
    if (record == cd.setup_files.end() || record->volume == 0 || record->volume > cd.cabinets.size()) continue;
    auto extracted = disc::setup_extract_file(*record, cd.cabinets[record->volume - 1]);
    if (auto* message = std::get_if<std::string>(&extracted)) return std::move(*message);
    files.push_back({"snddrivers/" + std::string(miles), std::move(std::get<Bytes>(extracted))});
  }

  std::vector<CdCopyJob> copies;
  for (const CdCopyRow& row : CD_COPY_TABLE) {
    const std::string source = row.source.empty() ? language_pack_path_on_cd(*code) : std::string(row.source);
    const CdFile* file = find_cd_file(cd, source);
    if (!file) {
      if (source.ends_with(".CFG")) continue;
      return "The CD has no " + source;
    }
    copies.push_back({file, std::string(row.target)});
  }

  if (patch) {
    for (const PatchFile& extra : patch->files) {
      std::erase_if(copies, [&](const CdCopyJob& job) { return job.target == extra.target; });
      std::erase_if(files, [&](const InstallFile& file) { return file.path == extra.target; });
      files.push_back({extra.target, extra.bytes});
    }
  }

  if (auto problem = destination_problem(cd, destination)) return problem;

  std::uint64_t total = 0;
  for (const InstallFile& file : files) total += file.bytes.size();
  for (const CdCopyJob& job : copies) total += job.source->size;
  std::uint64_t done = 0;

  const fs::path staging = disc::staging_folder(destination, "installing");
  remove_tree_without_links(staging);
  const std::string cant = "The game couldn't be installed into " + path_text_of(destination) + ": ";
  const std::string stopped = "The install was stopped";
  auto stop = [&]() {
    remove_tree_without_links(staging);
    return stopped;
  };
  auto go_on = [&]() { return !progress || progress(done, total); };

  for (const InstallFile& file : files) {
    if (auto error = write_whole_file(staging / path_of_text(file.path), file.bytes)) return cant + *error;
    if (note) note(file.path, file.bytes.size());
    done += file.bytes.size();
    if (!go_on()) return stop();
  }

  std::vector<std::uint8_t> buffer(kCopyBuffer);
  for (const CdCopyJob& job : copies) {
    const fs::path target = staging / path_of_text(job.target);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return cant + ec.message();
    std::optional<sys::FileHandle> out = sys::open_file(target, {.write = true, .create = true, .truncate = true});
    if (!out) return cant + sys::last_error_text();
    OpenFile closer(*out);
    auto opened = cd_open_file(cd.path, *job.source);
    if (auto* message = std::get_if<std::string>(&opened)) return std::move(*message);
    CdFileReader& reader = *std::get<std::unique_ptr<CdFileReader>>(opened);
    std::uint64_t left = job.source->size;
    while (left > 0) {
      auto read = reader.read(std::span(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left))));
      if (auto* error = std::get_if<std::string>(&read)) return job.source->name + " on the CD can't be read: " + *error;
      const std::size_t count = std::get<std::size_t>(read);
      if (count == 0) return job.source->name + " on the CD ends early";
      if (sys::file_write(*out, buffer.data(), count) != count) return cant + sys::last_error_text();
      left -= count;
      done += count;
      if (!go_on()) {
        closer.close();
        return stop();
      }
    }
    if (note) note(job.target, job.source->size);
  }

  std::error_code ec;
  fs::rename(staging, destination, ec);
  if (ec) return cant + ec.message();
  std::printf("installed from %s (%s%s) into %s\n", path_text_of(cd.path).c_str(), code->c_str(),
              patch ? ", with the patch" : "", path_text_of(destination).c_str());
  std::fflush(stdout);
  return std::nullopt;
}

}  // namespace host
