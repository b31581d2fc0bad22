// The settings file's hotkey lines: whatever they bind, no two hotkeys
// share a key, and the lines written for the bindings read back as them.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/hotkeys/hotkeys.h"
#include "host/launcher/settings_file.h"
#include "support/fuzz_support.h"

namespace {

host::HotkeyValues defaults() {
  host::HotkeyValues values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = host::kHotkeyDefinitions[i].default_value;
  return values;
}

void read_lines(std::string_view text) {
  for (const auto& [key, value] : host::settings_lines(text)) {
    const bool taken = host::parse_hotkey_setting(key, value);
    fuzz::check(taken == key.starts_with("hotkey."), "a line taken or left by the wrong key");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  host::set_hotkeys(defaults());
  read_lines(std::string_view(reinterpret_cast<const char*>(data), size));
  const host::HotkeyValues bound = host::current_hotkeys();
  for (std::size_t i = 0; i < bound.size(); ++i)
    for (std::size_t j = i + 1; j < bound.size(); ++j)
      fuzz::check(bound[i] == 0 || bound[i] != bound[j], "two hotkeys share a key");

  const std::string written = host::join_hotkey_texts(bound);
  host::set_hotkeys(defaults());
  read_lines(written);
  fuzz::check(host::current_hotkeys() == bound, "the written hotkey lines read back as other bindings");
  return 0;
}
