// The UK patch 1.02: its InstallShield 6 setup found in whatever form it
// was handed out in, and its modules and extra files taken out of it.
#include <algorithm>

#include "disc/src/lib/archive_text.h"
#include "disc/src/lib/cab_archive.h"
#include "disc/src/lib/disc_text.h"
#include "disc/src/lib/zip_archive.h"
#include "host/cd_install/cd_install.h"
#include "host/cd_install/install_files.h"
#include "loader/game_table.h"

namespace host {

namespace fs = std::filesystem;

namespace {

std::string not_the_patch() { return "This isn't the UK " + std::string(kPatchName); }

std::string volume_name(std::size_t j) { return "data" + std::to_string(j) + ".cab"; }

bool is_header_name(std::string_view name) { return disc::names_equal_ignoring_ascii_case(name, "data1.hdr"); }

std::string_view last_part(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// A host file's bytes; a file over the limit is no setup.
std::variant<Bytes, NoPatchSetup, std::string> read_setup_part(const fs::path& path) {
  auto read = read_host_file_limited(path);
  if (auto* bytes = std::get_if<Bytes>(&read)) return std::move(*bytes);
  if (auto* message = std::get_if<std::string>(&read)) return std::move(*message);
  return NoPatchSetup{};
}

PatchSetupSearch setup_in_folder(const fs::path& folder) {
  std::vector<CdFile> files;
  list_folder_files(folder, "", 1, files);
  auto first_named = [&](auto matches) -> const CdFile* {
    for (const CdFile& file : files)
      if (matches(last_part(file.name))) return &file;
    return nullptr;
  };
  const CdFile* header = first_named(is_header_name);
  if (!header) return NoPatchSetup{};
  PatchSetup setup;
  auto read = read_setup_part(*header->host_path);
  if (!std::holds_alternative<Bytes>(read)) {
    if (auto* message = std::get_if<std::string>(&read)) return std::move(*message);
    return NoPatchSetup{};
  }
  setup.header = std::move(std::get<Bytes>(read));
  setup.cabinets.resize(kCabinetVolumes);
  for (std::size_t j = 1; j <= kCabinetVolumes; ++j) {
    const std::string wanted = volume_name(j);
    const CdFile* volume =
        first_named([&](std::string_view name) { return disc::names_equal_ignoring_ascii_case(name, wanted); });
    if (!volume) continue;
    auto bytes = read_setup_part(*volume->host_path);
    if (auto* message = std::get_if<std::string>(&bytes)) return std::move(*message);
    if (std::holds_alternative<NoPatchSetup>(bytes)) return NoPatchSetup{};
    setup.cabinets[j - 1] = std::move(std::get<Bytes>(bytes));
  }
  return setup;
}

PatchSetupSearch setup_in_bytes(std::span<const std::uint8_t> bytes, bool first_pass) {
  disc::CabResult cabinet = disc::cab_read_files(bytes);
  if (auto* message = std::get_if<std::string>(&cabinet)) return std::move(*message);
  if (auto* files = std::get_if<std::vector<disc::CabFile>>(&cabinet)) {
    auto first_named = [&](std::string_view wanted) -> disc::CabFile* {
      for (disc::CabFile& file : *files)
        if (disc::names_equal_ignoring_ascii_case(file.name, wanted)) return &file;
      return nullptr;
    };
    if (disc::CabFile* header = first_named("data1.hdr")) {
      PatchSetup setup;
      setup.header = std::move(header->data);
      setup.cabinets.resize(kCabinetVolumes);
      for (std::size_t j = 1; j <= kCabinetVolumes; ++j)
        if (disc::CabFile* volume = first_named(volume_name(j))) setup.cabinets[j - 1] = std::move(volume->data);
      return setup;
    }
  }

  if (!disc::zip_find_end_record(bytes)) return NoPatchSetup{};
  disc::ZipMember header = disc::zip_read_entry(bytes, "data1.hdr", kInstallReadLimit);
  if (auto* header_bytes = std::get_if<Bytes>(&header)) {
    PatchSetup setup;
    setup.header = std::move(*header_bytes);
    setup.cabinets.resize(kCabinetVolumes);
    for (std::size_t j = 1; j <= kCabinetVolumes; ++j) {
      disc::ZipMember volume = disc::zip_read_entry(bytes, volume_name(j), kInstallReadLimit);
      if (auto* message = std::get_if<std::string>(&volume)) return std::move(*message);
      if (auto* volume_bytes = std::get_if<Bytes>(&volume)) setup.cabinets[j - 1] = std::move(*volume_bytes);
    }
    return setup;
  }
  if (!first_pass) return NoPatchSetup{};

  auto names = disc::zip_list_names(bytes);
  auto* list = std::get_if<std::vector<std::string>>(&names);
  if (!list) return NoPatchSetup{};
  for (const std::string& name : *list) {
    const std::string lower = disc::lower_ascii(name);
    if (!lower.ends_with(".exe") && !lower.ends_with(".zip")) continue;
    disc::ZipMember inner = disc::zip_read_entry(bytes, name, kInstallReadLimit);
    if (auto* message = std::get_if<std::string>(&inner)) return std::move(*message);
    if (!std::holds_alternative<Bytes>(inner)) return NoPatchSetup{};
    return setup_in_bytes(std::get<Bytes>(inner), false);
  }
  return NoPatchSetup{};
}

}  // namespace

std::variant<Bytes, std::string, TooBig> read_host_file_limited(const fs::path& path) {
  const std::string cant = path_text_of(path) + " can't be read: ";
  std::string why;
  std::optional<sys::FileHandle> file = sys::open_regular_file(path, &why);
  if (!file) return cant + why;
  OpenFile closer(*file);
  const std::optional<std::uint64_t> length = sys::file_length(*file);
  if (!length) return cant + sys::last_error_text();
  if (*length > kInstallReadLimit) return TooBig{};
  // The length may change while the file is read: never more than one byte
  // past the limit is read.
  Bytes bytes(static_cast<std::size_t>(std::min<std::uint64_t>(*length, kInstallReadLimit) + 1));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const std::optional<std::size_t> count = sys::file_read(*file, bytes.data() + filled, bytes.size() - filled);
    if (!count) return cant + sys::last_error_text();
    if (*count == 0) break;
    filled += *count;
  }
  if (filled > kInstallReadLimit) return TooBig{};
  if (filled == bytes.size()) {
    // It grew: read on, up to the limit and one byte.
    std::uint8_t more[64 * 1024];
    while (filled <= kInstallReadLimit) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof more, kInstallReadLimit + 1 - filled));
      const std::optional<std::size_t> count = sys::file_read(*file, more, want);
      if (!count) return cant + sys::last_error_text();
      if (*count == 0) break;
      bytes.insert(bytes.end(), more, more + *count);
      filled += *count;
    }
    if (filled > kInstallReadLimit) return TooBig{};
  }
  bytes.resize(filled);
  return bytes;
}

PatchSetupSearch find_patch_setup_in_bytes(std::span<const std::uint8_t> bytes) { return setup_in_bytes(bytes, true); }

PatchSetupSearch find_patch_setup(const fs::path& path) {
  const sys::FileKind kind = sys::file_kind(path);
  if (kind == sys::FileKind::Folder) return setup_in_folder(path);
  if (kind == sys::FileKind::Regular && is_header_name(path_text_of(path.filename())))
    return setup_in_folder(path.has_parent_path() ? path.parent_path() : fs::path("."));
  auto read = read_setup_part(path);
  if (auto* message = std::get_if<std::string>(&read)) return std::move(*message);
  if (std::holds_alternative<NoPatchSetup>(read)) return NoPatchSetup{};
  return find_patch_setup_in_bytes(std::get<Bytes>(read));
}

std::optional<Bytes> patch_module_data(std::span<const Bytes> cabinets, const loader::ModuleFileEntry& module,
                                       const disc::SetupFileEntry& record) {
  if (record.volume == 0 || record.volume > cabinets.size() || cabinets[record.volume - 1].empty()) return std::nullopt;
  auto extracted = disc::setup_extract_file(record, cabinets[record.volume - 1]);
  auto* bytes = std::get_if<Bytes>(&extracted);
  if (!bytes || !digest_is_accepted(module, *bytes)) return std::nullopt;
  return std::move(*bytes);
}

std::variant<UkPatch, std::string> open_uk_patch(const loader::GameTable& game, const fs::path& path) {
  PatchSetupSearch found = find_patch_setup(path);
  if (auto* message = std::get_if<std::string>(&found)) return std::move(*message);
  if (std::holds_alternative<NoPatchSetup>(found)) return not_the_patch();
  const PatchSetup& setup = std::get<PatchSetup>(found);

  auto records = disc::setup_read_header(setup.header);
  if (auto* message = std::get_if<std::string>(&records)) return "The patch's setup can't be read: " + *message;
  const auto& files = std::get<std::vector<disc::SetupFileEntry>>(records);

  UkPatch patch;
  for (const loader::ModuleFileEntry& module : game.module_files) {
    const std::string name(module_file_name(module));
    bool named = false;
    std::optional<Bytes> bytes;
    for (const disc::SetupFileEntry& record : files) {
      if (!disc::names_equal_ignoring_ascii_case(record.name, name) || record.data_offset == 0) continue;
      named = true;
      if ((bytes = patch_module_data(setup.cabinets, module, record))) break;
    }
    if (!named) return not_the_patch() + ": it has no " + name;
    if (!bytes) return "The patch's " + name + " is a different version: the port needs the UK " + std::string(kPatchName);
    patch.modules.push_back(std::move(*bytes));
  }

  for (const PatchExtraFile& extra : PATCH_EXTRA_FILES) {
    const auto record = std::find_if(files.begin(), files.end(), [&](const disc::SetupFileEntry& r) {
      return disc::names_equal_ignoring_ascii_case(r.name, extra.setup_name) && r.data_offset != 0;
    });
    if (record == files.end()) continue;
    if (record->volume == 0 || record->volume > setup.cabinets.size() || setup.cabinets[record->volume - 1].empty())
      return "The patch is missing the cabinet with " + std::string(extra.setup_name);
    auto extracted = disc::setup_extract_file(*record, setup.cabinets[record->volume - 1]);
    if (auto* message = std::get_if<std::string>(&extracted)) return std::move(*message);
    patch.files.push_back({std::string(extra.target), std::move(std::get<Bytes>(extracted))});
  }
  return patch;
}

}  // namespace host
