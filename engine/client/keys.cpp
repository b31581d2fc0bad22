// The key module: the state of every key, the three binding tables, key
// names, and what one key press or release does (console keys, Escape, the
// widget desktop, or the bound command line); then the character event and
// the lookups the user interface makes through its service table.
#include "engine/client/internal.h"
#include "engine/common/core.h"
#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/memory/tagged_memory.h"
#include "engine/text/strings.h"

namespace engine {

using namespace client_detail;
namespace nb = client_neighbours;

namespace {

constexpr Address kTextNoKey = 0x4e1e0c;        // the name of key -1
constexpr Address kTextBadKey = 0x4e1dfc;       // the name of a number outside 0..255
constexpr Address kTextUnboundKey = 0x4e2058;   // (key name)
constexpr Address kTextPressLine = 0x4e2084;    // (binding, key, time)
constexpr Address kTextReleaseLine = 0x4e2090;  // (binding after its "+", key, time)
constexpr Address kTextEscapeCommand = 0x4e209c;
constexpr Address kTextNoKeyForCommand = 0x4e1e1c;

constexpr Address kUiDesktopDispatchKey = 0x497f30;  // thiscall desktop, (key, time)
constexpr Address kUiDesktopDispatchChar = 0x497f10; // thiscall desktop, (character)
constexpr Address kClientUiEscapeMenu = 0x40bf90;    // (menu name)
constexpr Address kInputCatcherKeyHandler = 0x41eec0; // (key)

constexpr u32 kLineSize = 0x400;
constexpr i32 kEscapeRepeatMsec = 1000;
constexpr i32 kFirstLoudUnboundKey = 200;

bool valid_key(i32 key) { return key >= 0 && key < i32(kKeyCount); }

i32 hex_digit(u8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

char hex_char(u32 d) { return char(d < 10 ? '0' + d : 'a' + d - 10); }

// Whether an enabling variable is on; an undeclared one is off.
bool switch_on(const Machine& m, Address pointer) {
  const Ptr record = m.u32(pointer);
  return record != 0 && m.i32(record + kCvarInteger) != 0;
}

Ptr binding_of(const Machine& m, Address table, i32 key) { return get(m, key_record(table, key), KeyState::binding); }

void set_binding_in(Machine& m, Address caller, Address table, i32 key, Ptr command) {
  // Key numbers come from names and the user interface; none may reach
  // outside the table.
  if (!valid_key(key)) return;
  const Ptr record = key_record(table, key);
  if (get(m, record, KeyState::binding) != 0)
    routines::call_direct(m, caller, tagmem_free, get(m, record, KeyState::binding));
  set(m, record, KeyState::binding, routines::call_direct(m, caller, engine_duplicate_string, command));
  m.set_u32(kCvarChangedFlags, m.u32(kCvarChangedFlags) | 1u);
}

// A "+" binding's press or release line, formatted with the key and time.
void queue_button_line(Machine& m, Address caller, Address format, Ptr text, i32 key, i32 time) {
  const StackBuffer line(m, kLineSize);
  perform_call<Cdecl, void>(m, caller, [&] { string_format_bounded().entry(m); }, Ptr(line), i32(kLineSize), format,
                            text, key, time);
  routines::call_direct(m, caller, cmdqueue_append, Ptr(line));
}

// What a press does with the binding chosen for it.
void run_press_binding(Machine& m, Address caller, Ptr binding, i32 key, i32 time) {
  if (binding == 0) {
    if (key >= kFirstLoudUnboundKey) {
      const Ptr name = routines::call_direct(m, caller, keys_keynum_to_string, key);
      engine_print(m, caller, kTextUnboundKey, name);
    }
    return;
  }
  if (m.u8(binding) == '+') {
    queue_button_line(m, caller, kTextPressLine, binding, key, time);
    return;
  }
  routines::call_direct(m, caller, cmdqueue_append, binding);
  routines::call_direct(m, caller, cmdqueue_append, Ptr(kTextLineEnd));
}

void send_release_line(Machine& m, Address caller, Ptr binding, i32 key, i32 time) {
  if (binding != 0 && m.u8(binding) == '+') queue_button_line(m, caller, kTextReleaseLine, binding + 1, key, time);
}

// The key whose non-zero plain binding equals `command` without regard to
// case, from `from` on; -1 when none.
i32 next_key_bound_to(Machine& m, Address caller, Ptr command, i32 from) {
  for (i32 k = from; k < i32(kKeyCount); ++k) {
    const Ptr binding = binding_of(m, kKeysPlain, k);
    if (binding != 0 && routines::call_direct(m, caller, crt_stricmp, command, binding) == 0)
      return k;
  }
  return -1;
}

}  // namespace

GUEST_CDECL(0x41eef0, keys_string_to_keynum, i32, (Ptr name)) {
  if (name == 0 || m.u8(name) == 0) return -1;
  // A one-character name is its character's code. Codes above 127 are taken
  // unsigned: a signed code would be a negative key number.
  if (m.u8(name + 1) == 0) return m.u8(name);
  if (m.u8(name) == '0' && m.u8(name + 1) == 'x' && m.u8(name + 2) != 0 && m.u8(name + 3) != 0 &&
      m.u8(name + 4) == 0)
    return 16 * hex_digit(m.u8(name + 2)) + hex_digit(m.u8(name + 3));
  for (Address entry = kKeyNameTable; m.u32(entry) != 0; entry += 8)
    if (call(m, string_icompare, name, m.u32(entry)) == 0) return m.i32(entry + 4);
  return -1;
}

GUEST_CDECL(0x41efd0, keys_keynum_to_string, Ptr, (i32 key)) {
  if (key == -1) return kTextNoKey;
  if (!valid_key(key)) return kTextBadKey;
  if (key >= 33 && key <= 126 && key != 34 && key != 59) {
    m.set_u8(kKeysNameBuffer, u8(key));
    m.set_u8(kKeysNameBuffer + 1, 0);
    return kKeysNameBuffer;
  }
  for (Address entry = kKeyNameTable; m.u32(entry) != 0; entry += 8)
    if (m.i32(entry + 4) == key) return m.u32(entry);
  m.set_u8(kKeysNameBuffer, '0');
  m.set_u8(kKeysNameBuffer + 1, 'x');
  m.set_u8(kKeysNameBuffer + 2, u8(hex_char(u32(key) >> 4)));
  m.set_u8(kKeysNameBuffer + 3, u8(hex_char(u32(key) & 15)));
  m.set_u8(kKeysNameBuffer + 4, 0);
  return kKeysNameBuffer;
}

GUEST_CDECL(0x41f090, keys_set_binding, void, (i32 key, Ptr command)) {
  set_binding_in(m, self, kKeysPlain, key, command);
}
GUEST_CDECL(0x41f0e0, keys_set_binding_mod_a, void, (i32 key, Ptr command)) {
  set_binding_in(m, self, kKeysModA, key, command);
}
GUEST_CDECL(0x41f130, keys_set_binding_mod_b, void, (i32 key, Ptr command)) {
  set_binding_in(m, self, kKeysModB, key, command);
}

GUEST_CDECL(0x41f9c0, keys_key_event, void, (i32 key, i32 down, i32 time)) {
  // The event pump's key map gives 0..255; anything else has no record.
  if (!valid_key(key)) return;
  const Ptr plain = key_record(kKeysPlain, key);
  set(m, plain, KeyState::down, down);
  if (down != 0) {
    const i32 repeats = get(m, plain, KeyState::repeats) + 1;
    set(m, plain, KeyState::repeats, repeats);
    if (repeats == 1) m.set_i32(kKeysDownCount, m.i32(kKeysDownCount) + 1);
  } else {
    set(m, plain, KeyState::repeats, 0);
    const i32 count = m.i32(kKeysDownCount) - 1;
    m.set_i32(kKeysDownCount, count < 0 ? 0 : count);
  }

  if (key == kKeyModA) {
    if (switch_on(m, kKeysModACvar)) m.set_i32(kKeysModADown, down);
  } else if (key == kKeyModB) {
    if (switch_on(m, kKeysModBCvar)) m.set_i32(kKeysModBDown, down);
  } else if (key == kKeyConsole || key == kKeyConsoleAlt) {
    if (down != 0) call_address<Cdecl, void>(m, nb::kUiShowMainWidget);
    return;
  }

  if (down != 0) {
    if (m.i32(kKeysModADown) != 0 && key != kKeyModA) set(m, key_record(kKeysModA, key), KeyState::down, down);
    if (m.i32(kKeysModBDown) != 0 && key != kKeyModB) set(m, key_record(kKeysModB, key), KeyState::down, down);
  }

  if (key >= kKeyFirstPointerButton && key < kKeyFirstPointerButton + 5) {
    const u32 bit = 1u << u32(key - kKeyFirstPointerButton);
    const u32 buttons = m.u32(kClientMouseButtons);
    m.set_u32(kClientMouseButtons, down != 0 ? buttons | bit : buttons & ~bit);
    if (m.i32(kClientCursorMode) != 0) return;
  }

  if (down != 0 && (key < 128 || key == kKeyFirstPointerButton) &&
      (m.i32(kClientDemoPlaying) != 0 || m.i32(kClientConnectionState) == kCinematic) &&
      m.i32(kClientKeyCatchers) == 0) {
    call(m, cvar_store_text, Ptr(kNameNextDemo), Ptr(kTextEmpty));
    key = kKeyEscape;
  }

  if (down != 0 && key == kKeyEscape) {
    const bool window_shown = call_address<Thiscall, u32>(m, nb::kUiFourPointersSet, Ptr(kUiWindowStack)) != 0;
    const i32 now = m.i32(kClientTime);
    const i32 since = i32(u32(now) - m.u32(kKeysLastEscapeTime));
    if (since < kEscapeRepeatMsec) {
      call_address<Cdecl, void>(m, kClientUiEscapeMenu, Ptr(kTextMainMenu));
      return;
    }
    m.set_i32(kKeysLastEscapeTime, now);
    const i32 state = m.i32(kClientConnectionState);
    if (window_shown) {
      call_address<Cdecl, void>(m, kClientUiEscapeMenu, Ptr(kTextMainMenu));
    } else if ((m.u8(kClientModeFlags) & 1) != 0 && state == kActive) {
      call(m, cmdqueue_append, Ptr(kTextEscapeCommand));
    } else if (state <= kDisconnected || state == kActive) {
      call_address<Cdecl, void>(m, kClientUiEscapeMenu, Ptr(kTextMainMenu));
    }
    return;
  }

  if (down == 0) {
    for (const Address table : {kKeysModA, kKeysModB}) {
      const Ptr record = key_record(table, key);
      if (get(m, record, KeyState::down) == 0) continue;
      set(m, record, KeyState::down, 0);
      send_release_line(m, self, get(m, record, KeyState::binding), key, time);
    }
    send_release_line(m, self, binding_of(m, kKeysPlain, key), key, time);
    return;
  }

  const i32 catchers = m.i32(kClientKeyCatchers);
  const bool bypass = m.i32(kKeysBypassUi + 4 * u32(key)) != 0;
  if (((catchers & 2) != 0 && !bypass) || m.u32(kUiKeyCaptureWidget) != 0) {
    call_address<Thiscall, void>(m, kUiDesktopDispatchKey, Ptr(kUiDesktop), key, time);
    return;
  }
  if ((catchers & 4) != 0) {
    call_address<Cdecl, void>(m, kInputCatcherKeyHandler, key);
    return;
  }
  if (m.i32(kClientConnectionState) == kDisconnected && !bypass) return;

  Ptr binding = 0;
  for (const Address table : {kKeysModA, kKeysModB}) {
    const Ptr record = key_record(table, key);
    if (get(m, record, KeyState::binding) != 0 && get(m, record, KeyState::down) != 0) {
      binding = get(m, record, KeyState::binding);
      break;
    }
  }
  if (binding == 0) binding = binding_of(m, kKeysPlain, key);
  run_press_binding(m, self, binding, key, time);
}

GUEST_CDECL(0x41fef0, keys_release_all, void, ()) {
  m.set_i32(kKeysDownCount, 0);
  for (i32 k = 0; k < i32(kKeyCount); ++k) {
    if (get(m, key_record(kKeysPlain, k), KeyState::down) != 0) call(m, keys_key_event, k, 0, 0);
    set(m, key_record(kKeysPlain, k), KeyState::down, 0);
    set(m, key_record(kKeysPlain, k), KeyState::repeats, 0);
    set(m, key_record(kKeysModA, k), KeyState::down, 0);
    set(m, key_record(kKeysModB, k), KeyState::down, 0);
  }
}

GUEST_CDECL(0x41fec0, keys_char_event, void, (i32 character)) {
  if (character == kKeyConsole || character == kKeyConsoleAlt) return;
  const i32 catchers = m.i32(kClientKeyCatchers);
  if ((catchers & 1) != 0) return;
  if ((catchers & 2) != 0) call_address<Thiscall, void>(m, kUiDesktopDispatchChar, Ptr(kUiDesktop), character);
}

GUEST_CDECL(0x41f180, keys_get_binding, Ptr, (i32 key)) {
  if (key == -1) return kTextEmpty;
  // Callers pass 0..255; a number outside has no binding.
  if (!valid_key(key)) return 0;
  return binding_of(m, kKeysPlain, key);
}

GUEST_CDECL(0x41f1a0, keys_key_name_for_command, Ptr, (Ptr command)) {
  const i32 key = next_key_bound_to(m, self, command, 0);
  if (key < 0) return kTextNoKeyForCommand;
  return call(m, keys_keynum_to_string, key);
}

GUEST_CDECL(0x41f1f0, keys_find_keys_for_command, void, (Ptr command, Ptr first, Ptr second)) {
  m.set_i32(first, -1);
  m.set_i32(second, -1);
  const i32 a = next_key_bound_to(m, self, command, 0);
  if (a < 0) return;
  m.set_i32(first, a);
  const i32 b = next_key_bound_to(m, self, command, a + 1);
  if (b >= 0) m.set_i32(second, b);
}

GUEST_CDECL(0x41fe20, keys_run_binding, void, (i32 key, i32 time)) {
  if (m.i32(kClientConnectionState) == kDisconnected) return;
  if (!valid_key(key)) return;
  run_press_binding(m, self, binding_of(m, kKeysPlain, key), key, time);
}

}  // namespace engine
