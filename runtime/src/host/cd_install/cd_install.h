// Installing the game from its CD: recognising the CD (a folder, a disc
// image or a drive) by its InstallShield 6 setup, reading the UK patch 1.02
// in the forms it is handed out in, and building a new game folder from
// them through a staging folder that is renamed into place at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "disc/src/lib/disc.h"
#include "disc/src/lib/installshield.h"

namespace loader {
struct GameTable;
struct ModuleFileEntry;
}  // namespace loader

namespace host {

using Bytes = std::vector<std::uint8_t>;

// Every whole file the installer reads is at most this long.
inline constexpr std::uint64_t kInstallReadLimit = 64ull << 20;
inline constexpr std::size_t kCabinetVolumes = 8;
inline constexpr std::string_view kPatchName = "patch 1.02 (zyr2uk102.zip)";
inline constexpr std::string_view kSetupHeaderOnCd = "INSTALL/DATA1.HDR";

// Sound-system files taken from the setup, each installed under "snddrivers/".
inline constexpr std::string_view MILES_FILES[] = {
    "Mss32.dll",    "Mp3dec.asi",   "Lowpass.flt", "Reverb3.flt", "Mssa3d.m3d",
    "Mssa3d2.m3d",  "Mssdolby.m3d", "Msseax.m3d",  "Msseax2.m3d", "Mssfast.m3d",
};

// One file of the source, "/"-separated from its root; a host path only
// for a file of a folder source.
struct CdFile {
  std::string name;
  std::optional<std::filesystem::path> host_path;
  std::uint64_t size = 0;
};

struct GameCd {
  std::filesystem::path path;
  std::vector<CdFile> files;
  std::vector<disc::SetupFileEntry> setup_files;
  std::vector<Bytes> cabinets;  // volume n at n - 1; empty when not on the CD
  // One per module of the game table: its bytes when the setup holds an
  // accepted version, else none (the CD needs the patch).
  std::vector<std::optional<Bytes>> modules;
};

// True when some module of the CD is not an accepted version.
bool cd_needs_patch(const GameCd& cd);

struct NotGameCd {};
// Not the game's CD, a message, or the CD. Reads only.
using CdProbe = std::variant<NotGameCd, std::string, GameCd>;
CdProbe open_game_cd(const loader::GameTable& game, const std::filesystem::path& path);

// Appends every file below `folder` (entering folders while `depth` is at
// most 3), named `prefix` + "/" + its relative path.
void list_folder_files(const std::filesystem::path& folder, const std::string& prefix, int depth,
                       std::vector<CdFile>& out);

// Reads a whole file of the CD (at most kInstallReadLimit bytes), or a message.
std::variant<Bytes, std::string> cd_read_file(const GameCd& cd, std::string_view name);

// Reads a CD file in pieces: up to buffer.size() bytes, 0 at its end, or
// the system's error text.
class CdFileReader {
 public:
  virtual ~CdFileReader() = default;
  virtual std::variant<std::size_t, std::string> read(std::span<std::uint8_t> buffer) = 0;
};
std::variant<std::unique_ptr<CdFileReader>, std::string> cd_open_file(const std::filesystem::path& cd_path,
                                                                     const CdFile& file);

// The language codes whose pack is on the CD, in the language table's order.
std::vector<std::string> cd_languages(const GameCd& cd);
bool cd_has_language_pack(const GameCd& cd, std::string_view code);
// The CD's pack that matches `requested` (any case), else English, else
// the first one; spelled as in the language table.
std::optional<std::string> choose_install_language(const GameCd& cd, std::string_view requested);

// The UK patch 1.02's modules (one per game-table module) and extra files.
struct PatchFile {
  std::string target;  // relative to the game folder
  Bytes bytes;
};
struct UkPatch {
  std::vector<Bytes> modules;
  std::vector<PatchFile> files;
};

struct PatchExtraFile {
  std::string_view setup_name;
  std::string_view target;
};
inline constexpr PatchExtraFile PATCH_EXTRA_FILES[] = {
    {"pak2.pk3", "zyra/pak2.pk3"},
    {"autoexec.cfg", "zyra/autoexec.cfg"},
};

// The patch in any of its forms: the unpacked setup's folder or its
// "data1.hdr", a cabinet or a program file holding one, or a zip archive
// holding the setup or a program or zip file that does.
std::variant<UkPatch, std::string> open_uk_patch(const loader::GameTable& game, const std::filesystem::path& path);

// The setup's header and its cabinet volumes 1 to 8, as found in one of the
// patch's forms.
struct PatchSetup {
  Bytes header;
  std::vector<Bytes> cabinets;  // kCabinetVolumes entries, empty when not found
};
struct NoPatchSetup {};
using PatchSetupSearch = std::variant<PatchSetup, NoPatchSetup, std::string>;
PatchSetupSearch find_patch_setup(const std::filesystem::path& path);
// The search over the bytes of a file given as the patch (a cabinet, a
// program file or a zip archive).
PatchSetupSearch find_patch_setup_in_bytes(std::span<const std::uint8_t> bytes);

struct TooBig {};
// A regular file's bytes when it holds at most kInstallReadLimit of them;
// reads at most one byte more than that.
std::variant<Bytes, std::string, TooBig> read_host_file_limited(const std::filesystem::path& path);

// The record's bytes when they are an accepted version of the module.
std::optional<Bytes> patch_module_data(std::span<const Bytes> cabinets, const loader::ModuleFileEntry& module,
                                       const disc::SetupFileEntry& record);

// Told the path (relative to the game folder) and size of each file as it
// is written.
using InstalledFileNote = std::function<void(std::string_view path, std::uint64_t size)>;

// Installs the game from the CD (with the patch when given) into
// `destination`, which must not exist yet. Everything is written into a
// staging folder beside it first. None, or a message. `progress` answering
// false stops the install.
std::optional<std::string> install_game(const loader::GameTable& game, const GameCd& cd, const UkPatch* patch,
                                        std::string_view language, const std::filesystem::path& destination,
                                        const disc::Progress& progress, const InstalledFileNote& note = {});

}  // namespace host
