#include "host/launcher/patch_choice_store.h"

#include "host/launcher/settings_file.h"
#include "host/script/script_state.h"

namespace host {

void save_patch_choice(const ::HostState& host, std::string_view key, std::uint64_t choice) {
  if (host.script && host.script->active) return;
  settings_set(host.game_title, key, choice);
}

}  // namespace host
