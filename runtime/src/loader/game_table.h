// The built-in description of the game the runtime runs: its texts, its
// module files with the digests of the supported versions and their guest
// bases, the translated functions, the patch options, the window icon and
// the registry values the game expects. One constant table per program;
// start-up hands the same read-only reference to everything else.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/dispatch.h"

namespace loader {

struct ModuleFileEntry {
  std::string_view path;              // relative to the game folder, components separated by "/"
  std::string_view accepted_digests;  // lower-case hex SHA-256 digests, separated by single blanks
  std::string_view version_label;     // may be empty
  std::uint64_t base = 0;             // guest address the image is mapped at
};

struct PatchOption {
  std::string_view key;
  std::string_view label;
  std::span<const std::string_view> choices;
  std::uint64_t default_choice = 0;  // index into choices
  // The launcher lists an option on one of its two option pages (chosen by
  // `page`) unless `unlisted` is 1.
  std::uint8_t page = 0;
  std::uint8_t unlisted = 0;
};

struct RegistrySeed {
  std::string_view path;  // key path and value name joined by a backslash
  std::string_view value;
};

// A command-line option that makes the game run set a guest word to 1.
struct GuestFlagEntry {
  std::string_view option_text;  // a whole option, matched without regard to ASCII case
  std::uint32_t address = 0;
};

struct NamedChoice {
  std::string_view command_word;  // a word of the guest command line
  std::string_view name;
};

struct CdAudioSource {
  std::string_view path;  // relative to the game folder
  std::uint32_t address = 0;
  std::uint32_t expected = 0;
};

// Given the game folder and a language name; a report for the launcher, or none.
using FolderCheck = std::optional<std::string> (*)(std::string_view game_folder,
                                                   std::string_view language);

inline constexpr std::size_t kWindowIconSide = 64;
inline constexpr std::size_t kWindowIconBytes = kWindowIconSide * kWindowIconSide * 4;  // RGBA

struct GameTable {
  std::string_view title;
  std::string_view version;
  std::string_view needs_text;
  std::string_view command_line;
  std::span<const GuestFlagEntry> guest_flags;
  std::span<const NamedChoice> renderers;
  std::span<const NamedChoice> languages;
  std::span<const PatchOption> patch_options;
  std::span<const FolderCheck> folder_checks;
  // The engine executable comes first: discovery looks for it and the game
  // run calls its entry point.
  std::span<const ModuleFileEntry> module_files;
  cpu::DispatchTable dispatch_table;
  std::span<const std::uint8_t> window_icon;  // 64 x 64 pixels, red, green, blue, alpha
  std::span<const CdAudioSource> cd_audio_table;
  std::span<const RegistrySeed> registry_seeds;
  std::string_view short_name;
  std::string_view launcher_style;
};

// One dispatch table made of the tables of several translated modules, one
// after another. Keep it alive as long as the table it gives is used.
class CombinedDispatchTable {
 public:
  explicit CombinedDispatchTable(std::initializer_list<cpu::DispatchTable> parts);
  cpu::DispatchTable table() const { return {entries_.data(), entries_.size()}; }

 private:
  std::vector<cpu::DispatchEntry> entries_;
};

}  // namespace loader
