#include "keys_fixture.h"

#include "engine/memory/tagged_memory.h"
#include "shared/crt/strings.h"

namespace engine::testing {

namespace {

UiRecord* ui_record = nullptr;

void note(const std::string& what) { ui_record->calls.push_back(what); }

}  // namespace

namespace ui_fakes {

GUEST_THISCALL(0x4a2c40, ui_four_pointers_set, u32, (Ptr stack)) {
  (void)m;
  EXPECT_EQ(stack, kUiWindowStack);
  return ui_record->window_shown;
}
GUEST_THISCALL(0x497f30, ui_desktop_dispatch_key, void, (Ptr desktop, i32 key, i32 time)) {
  (void)m;
  EXPECT_EQ(desktop, kUiDesktop);
  note("key " + std::to_string(key) + " " + std::to_string(time));
}
GUEST_THISCALL(0x497f10, ui_desktop_dispatch_char, void, (Ptr desktop, i32 character)) {
  (void)m;
  EXPECT_EQ(desktop, kUiDesktop);
  note("char " + std::to_string(character));
}
GUEST_CDECL(0x40ac80, client_ui_show_main_widget, void, ()) {
  (void)m;
  note("main widget");
}
GUEST_CDECL(0x40bf90, client_ui_escape_menu, void, (Ptr name)) { note("menu " + crt::read_text(m, name)); }
GUEST_CDECL(0x41eec0, input_catcher_key_handler, void, (i32 key)) {
  (void)m;
  note("catcher " + std::to_string(key));
}

}  // namespace ui_fakes

KeysFixture::KeysFixture() {
  ui_record = &ui;
  start_core();
  namespace f = ui_fakes;
  const std::pair<Address, cpu::DispatchMap::Function> planted[] = {
      {0x4a2c40, f::guest_0x4a2c40}, {0x497f30, f::guest_0x497f30}, {0x497f10, f::guest_0x497f10},
      {0x40ac80, f::guest_0x40ac80}, {0x40bf90, f::guest_0x40bf90}, {0x41eec0, f::guest_0x41eec0},
      // the key module itself, where the core fixture planted fakes
      {0x41f790, guest_0x41f790}, {0x41f900, guest_0x41f900}, {0x41f9c0, guest_0x41f9c0},
      {0x41fec0, guest_0x41fec0},
  };
  for (const auto& [address, function] : planted) m.dispatch_map.insert(address, function);

  const std::pair<Address, const char*> texts[] = {
      {0x4e1e0c, "<no key>"}, {0x4e1dfc, "<out of range>"}, {0x4e1e1c, "???"},
      {0x4e2058, "%s is unbound.\n"}, {0x4e2084, "%s %i %i\n"}, {0x4e2090, "-%s %i %i\n"}, {0x4e0864, "\n"},
      {0x4e20ac, "escape_pressed"}, {0x4df7fc, "main"}, {0x4e209c, "ingame_menu\n"},
      {0x500a98, ""}, {0x4df728, " "},
      // binding commands
      {0x4e2050, "bind"}, {0x4e2048, "unbind"}, {0x4e2040, "bind_a"}, {0x4e2034, "unbind_a"},
      {0x4e2028, "bind_b"}, {0x4e201c, "unbind_b"}, {0x4e2010, "unbindall"}, {0x4e2004, "bindlist"},
      {0x4e1ff8, "bindlist_a"}, {0x4e1fe8, "bindlist_b"},
      {0x4e1ef4, "usage: bind <key> [command]\n"}, {0x4e1f28, "usage: bind_a <key> [command]\n"},
      {0x4e1f60, "usage: bind_b <key> [command]\n"}, {0x4e1e44, "usage: unbind <key>\n"},
      {0x4e1e70, "usage: unbind_a <key>\n"}, {0x4e1ea0, "usage: unbind_b <key>\n"},
      {0x4e1e2c, "\"%s\" isn't a valid key\n"}, {0x4e1ee4, "\"%s\" = \"%s\"\n"}, {0x4e1ed0, "\"%s\" is not bound\n"},
      {0x4e1fdc, "%s %s\n"}, {0x4e1fd0, "unbindall\n"}, {0x4e1fc0, "bind %s \"%s\"\n"},
      {0x4e1fac, "bind_a %s \"%s\"\n"}, {0x4e1f98, "bind_b %s \"%s\"\n"},
  };
  for (const auto& [address, t] : texts) plant_text(address, t);

  const std::pair<const char*, i32> names[] = {
      {"TAB", kKeyTab}, {"ENTER", kKeyEnter}, {"ESCAPE", 27}, {"SPACE", 32}, {"SEMICOLON", 59},
      {"UPARROW", kKeyUpArrow}, {"ALT", kKeyModA}, {"CTRL", kKeyModB}, {"F1", kKeyF1},
      {"MOUSE1", kKeyMouse1}, {"MOUSE2", kKeyMouse2}, {"TAB_AGAIN", kKeyTab},
  };
  Address entry = kKeyNameTable;
  for (const auto& [name, number] : names) {
    m.set_u32(entry, text(name));
    m.set_i32(entry + 4, number);
    entry += 8;
  }
  m.set_u32(entry, 0);
  m.set_i32(kClientConnectionState, kActive);
  m.set_i32(kClientTime, 100000);
}

KeysFixture::~KeysFixture() { ui_record = nullptr; }

std::string KeysFixture::binding(Address table, i32 k) const {
  const Ptr b = get(m, key_record(table, k), KeyState::binding);
  return b == 0 ? "(none)" : text_at(b);
}

std::string KeysFixture::take_queued() {
  std::string q = queued_text();
  invoke(cmdqueue_init);
  return q;
}

std::string KeysFixture::take_console() {
  std::string c = world.console;
  world.console.clear();
  return c;
}

void KeysFixture::enable_modifier(Address pointer, const std::string& value) {
  m.set_u32(pointer, declare(pointer == kKeysModACvar ? "mod_a_on" : "mod_b_on", value, 1));
}

}  // namespace engine::testing
