#include "host/language_pack/language_pack.h"

namespace host {

std::optional<std::string> prepare_language_pack(std::string_view language_disc, std::string_view language_pack,
                                                 const std::filesystem::path&) {
  if (language_disc.empty() && language_pack.empty()) return std::nullopt;
  return "this build can't install language packs yet";
}

}  // namespace host
