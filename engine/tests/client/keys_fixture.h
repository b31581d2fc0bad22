// A fixture for the key module over the engine's real common core (command
// buffer, command table, console variables, tagged memory, configuration
// writing): the game's key texts and name table are planted with values of
// our choosing, and the widget library and user-interface glue the keys
// reach are fakes that record what reaches them.
#pragma once

#include <string>
#include <vector>

#include "../common/engine_core_fixture.h"
#include "engine/client/client.h"

namespace engine::testing {

struct UiRecord {
  std::vector<std::string> calls;  // "key 65 100", "char 97", "menu main", "main widget", "catcher 13"
  u32 window_shown = 0;            // what the window stack answers
};

class KeysFixture : public core_testing::CoreFixture {
 protected:
  KeysFixture();
  ~KeysFixture() override;

  UiRecord ui;

  void key(i32 k, i32 down, i32 time = 0) { invoke(keys_key_event, k, down, time); }
  void press_release(i32 k, i32 time = 0) {
    key(k, 1, time);
    key(k, 0, time);
  }
  void bind(i32 k, const std::string& command) { invoke(keys_set_binding, k, text(command)); }
  void bind_a(i32 k, const std::string& command) { invoke(keys_set_binding_mod_a, k, text(command)); }
  void bind_b(i32 k, const std::string& command) { invoke(keys_set_binding_mod_b, k, text(command)); }
  // The binding text of a key in a table, "(none)" for 0.
  std::string binding(Address table, i32 k) const;
  // Takes what the command buffer holds, emptying it.
  std::string take_queued();
  // Console output, emptied.
  std::string take_console();
  // Makes the enabling variable of a modifier with this value.
  void enable_modifier(Address pointer, const std::string& value);

  // Key names of the planted table.
  static constexpr i32 kKeyTab = 9, kKeyEnter = 13, kKeyUpArrow = 132, kKeyMouse1 = 178, kKeyMouse2 = 179,
                       kKeyF1 = 145, kKeyAux = 210;
};

}  // namespace engine::testing
