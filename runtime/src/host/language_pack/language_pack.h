// Language packs: another language's "pak1.pk3" for the run, taken from a
// language source (a copy of the CD, a disc image or a CD drive). A pack
// inside an image is copied out once into the data folder; the game then
// reads the pack in place of its own "zyra/pak1.pk3". The game folder is
// never changed.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/language_pack/language_table.h"

namespace host {

struct LanguageSource {
  enum class Kind { None, Folder, Image };
  Kind kind = Kind::None;
  std::filesystem::path path;
};

// What a path is as a language source: a disc image (also the one picked
// in a folder of images), a folder of the CD's files, or nothing usable.
LanguageSource language_source_of(const std::filesystem::path& path);

// The existing regular file that `relative` ("/"-separated) names below
// `base` when the letter case of each part is ignored.
std::optional<std::filesystem::path> find_file_ignoring_case(const std::filesystem::path& base,
                                                             std::string_view relative);

// A pack code becomes part of paths: 1 to 8 ASCII letters or digits.
bool is_usable_language_code(std::string_view code);

// Finds the pack of `code` on the source and publishes its path for the
// run, copying it out of an image into <data folder>/language-packs/<CODE>/
// first (kept between runs while its size matches). Prints the
// "language: ..." line. None on success, else why the pack is not used.
std::optional<std::string> language_pack_install(const std::filesystem::path& source, std::string_view code,
                                                 const std::filesystem::path& data_folder);

// Start-up's step: nothing when no pack was asked for; otherwise the
// install above, with the code checked first.
std::optional<std::string> prepare_language_pack(std::string_view language_disc, std::string_view language_pack,
                                                 const std::filesystem::path& data_folder);

// The codes of the language table, in its order, whose pack the disc at
// `path` holds; empty when none does or the disc can't be read.
std::vector<std::string> languages_on_disc(const std::filesystem::path& path);

// The same for a disc image's listed file paths.
std::vector<std::string> languages_in_listing(std::span<const std::string> paths);

}  // namespace host
