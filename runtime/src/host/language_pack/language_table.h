// The languages whose packs the game's CD carries, with the name each is
// shown by. Codes compare without regard to ASCII case.
#pragma once

#include <string>
#include <string_view>

namespace host {

struct LanguagePackEntry {
  std::string_view code;
  std::string_view name;
};

inline constexpr LanguagePackEntry LANGUAGE_PACKS[] = {
    {"ENU", "English"}, {"DEU", "Deutsch"}, {"FRA", "Francais"}, {"ESP", "Espanol"}, {"ITA", "Italiano"},
};

inline bool codes_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The display name of a three-letter code of the table; empty otherwise.
inline std::string_view language_name(std::string_view code) {
  if (code.size() != 3) return {};
  for (const LanguagePackEntry& entry : LANGUAGE_PACKS)
    if (codes_equal(entry.code, code)) return entry.name;
  return {};
}

// Where a language's pack lies on the CD (the code as given).
inline std::string language_pack_path_on_cd(std::string_view code) {
  return "INSTALL/ZYRA/" + std::string(code) + "/PAK1.PK3";
}

}  // namespace host
