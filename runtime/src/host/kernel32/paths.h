// Guest paths and the game folder.
//
// The game names files as a Windows program of its time installed in
// "C:\GAME": drive letters, backslashes, any case. Every path the kernel32
// file, folder and search functions get is turned into a host path below
// the game folder here, with names looked up without regard to ASCII case.
// A mapped path never leaves the folder it starts at: two-dot components
// are resolved by name and stop at that folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/machine_state.h"
#include "host/kernel32/pad_bind_file.h"
#include "host/mod/host_state.h"

namespace host {

// What the game is told about where it runs.
inline constexpr std::string_view kGuestGameFolder = "C:\\GAME";
inline constexpr std::string_view kGuestSystemFolder = "C:\\WINDOWS\\SYSTEM";

// The host path of the language pack's "pak1.pk3" when the run uses a
// pack. Set once, by the language-pack preparation before the game's first
// instruction; later calls change nothing.
void set_language_pack_archive_path(std::filesystem::path path);
std::optional<std::filesystem::path> language_pack_archive_path();

// Where the two redirected guest names lead; each is asked only when the
// game names its file.
struct GuestPathRedirects {
  using Target = std::optional<std::filesystem::path> (*)();
  Target language_pack = language_pack_archive_path;  // "zyra/pak1.pk3"
  Target pad_config = write_pad_bind_file;            // "zyra/zyra2-native-pad.cfg"
};

// The host path for a guest path (UTF-8 text, as read from the guest).
// Never fails: the result need not exist.
std::filesystem::path map_guest_path(const ::HostState& host, std::string_view guest,
                                     const GuestPathRedirects& redirects = {});
std::filesystem::path map_guest_path(cpu::MachineState& m, std::string_view guest);

// A mapped guest path and whether the game may change what it names. A
// drive D: path that fell back to the folder above the game folder stands
// for the game's CD, which is read-only: such a path is only read.
struct GuestTarget {
  std::filesystem::path path;
  bool read_only = false;
};
GuestTarget map_guest_target(const ::HostState& host, std::string_view guest,
                             const GuestPathRedirects& redirects = {});
GuestTarget map_guest_target(cpu::MachineState& m, std::string_view guest);
// For a change to a read-only target: sets the last error to 5 (access
// denied), as a change on a CD fails, and gives true.
bool refused_on_disc(::HostState& host, const GuestTarget& target);

// `relative` ('/'-separated, UTF-8) below `folder`, each component matched
// without regard to ASCII case against the names on disk. Empty, "." and
// drive ("X:") components are skipped; ".." goes back one component but
// never above `folder`. Several names differing only in case print a
// warning once per process and folder.
std::filesystem::path resolve_nocase(const std::filesystem::path& folder, std::string_view relative);

// --- host names ------------------------------------------------------------

// A UTF-8 text as a host path.
std::filesystem::path path_from_utf8(std::string_view text);
// A host path as UTF-8 text; what is not valid Unicode becomes U+FFFD.
std::string utf8_of(const std::filesystem::path& path);

struct FolderName {
  std::filesystem::path native;  // the name as the host spells it
  std::string utf8;              // its (lossy) UTF-8 form, for comparing
};
// The names in a folder, without "." and ".."; empty when it cannot be listed.
std::vector<FolderName> list_folder_names(const std::filesystem::path& folder);

char ascii_lower(char c);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace host
