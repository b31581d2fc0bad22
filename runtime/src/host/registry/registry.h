// The emulated registry: one small store of values per game run, seeded by
// the game table and by the text file "recomp-registry.txt" in the game
// folder, and written back to that file after every change. The host's own
// registry is never touched.
//
// Names: a key path is lower-case text with backslash-separated parts; all
// root handles, and every handle that is not open, stand for one common
// root. A full value name is the key path, a backslash and the lower-cased
// value name ("software\talmora\zyra2\path").
//
// The file: UTF-8, one value per line "<name>=<type>:<hex data>", lines in
// byte order of the names, each ended by a line feed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cpu/machine_state.h"
#include "host/mod/host_state.h"

namespace host {

inline constexpr std::string_view kRegistryFileName = "recomp-registry.txt";

struct RegistryValue {
  std::uint32_t type = 0;  // as the game passed it; never interpreted
  std::vector<std::uint8_t> data;
  bool operator==(const RegistryValue&) const = default;
};

// A value the game table seeds: the full value name and a text stored as
// REG_SZ with its terminating zero.
struct RegistrySeed {
  std::string path;
  std::string value;
};

struct Registry {
  std::vector<std::string> created_keys;  // this run only, never saved
  std::filesystem::path file_path;
  std::unordered_map<std::uint32_t, std::string> open_handles;  // handle -> key path
  std::map<std::string, RegistryValue> values;                  // byte order of the names
};

// The seeds, then every well-formed line of the file over them.
Registry load_registry(const std::filesystem::path& game_folder, std::span<const RegistrySeed> seeds);

// Stores the well-formed lines of `text` into `registry`, later lines
// replacing earlier ones.
void read_registry_text(std::string_view text, Registry& registry);

// The whole file text. A name holding a line feed cannot be written as a
// line: it is left out and listed in `left_out`.
std::string registry_file_text(const Registry& registry, std::vector<std::string>* left_out = nullptr);

// Writes the file through a temporary file that replaces it, so a failure
// part-way leaves the old file whole. None on success, else what failed.
std::optional<std::string> save_registry(const Registry& registry);

// Bytes from hexadecimal digit pairs (either case); a last odd digit is
// ignored; none when a pair is not two hexadecimal digits.
std::optional<std::vector<std::uint8_t>> decode_hex_pairs(std::string_view text);

// Lower case as the names are stored: A-Z and the Latin-1 capitals.
std::string lower_registry_name(std::string_view text);

bool registry_key_exists(const Registry& registry, std::string_view key_path);
std::string registry_key_path(const cpu::MachineState& m, const Registry& registry, std::uint32_t key,
                              cpu::GuestAddress subkey);
std::string registry_value_name(const cpu::MachineState& m, const Registry& registry, std::uint32_t key,
                                cpu::GuestAddress value_name);

// The run's registry; loaded from the game folder (no seeds) when the game
// run has not installed one, so the file is never replaced unread.
Registry& registry_of(::HostState& host);

}  // namespace host
