// The console commands that show, set, remove and list key bindings, their
// registration, and the bindings' lines in the configuration file.
#include "engine/client/internal.h"
#include "engine/common/core.h"
#include "engine/common/core_neighbours.h"
#include "engine/common/engine_routines.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace client_detail;

namespace {

constexpr Address kTextNotAKey = 0x4e1e2c;      // (name as typed)
constexpr Address kTextShowBinding = 0x4e1ee4;  // (name as typed, binding)
constexpr Address kTextNoBinding = 0x4e1ed0;    // (name as typed)
constexpr Address kTextListLine = 0x4e1fdc;     // (key name, binding)
constexpr Address kTextBindingsHeader = 0x4e1fd0;
constexpr Address kTextWritePlain = 0x4e1fc0;  // (key name, binding)
constexpr Address kTextWriteModA = 0x4e1fac;
constexpr Address kTextWriteModB = 0x4e1f98;

constexpr u32 kBindingSize = 1024;
constexpr i32 kFirstBypassKey = 145, kLastBypassKey = 156;

const Literal kBindingTooLong{"That command line is too long for a key: it can hold 1,023 characters.\n"};

// One binding table as the commands see it.
struct Family {
  Address table;
  Address usage;
  cpu::TranslatedFunction set_binding;
};

const Family kPlain{kKeysPlain, 0x4e1ef4, guest_0x41f090};
const Family kModA{kKeysModA, 0x4e1f28, guest_0x41f0e0};
const Family kModB{kKeysModB, 0x4e1f60, guest_0x41f130};
const Family kPlainUnbind{kKeysPlain, 0x4e1e44, guest_0x41f090};
const Family kModAUnbind{kKeysModA, 0x4e1e70, guest_0x41f0e0};
const Family kModBUnbind{kKeysModB, 0x4e1ea0, guest_0x41f130};

i32 argument_count(Machine& m, Address caller) {
  return routines::call_routine<i32>(m, caller, kCommandArgumentCount);
}

void set_binding(Machine& m, Address caller, const Family& f, i32 key, Ptr command) {
  perform_call<Cdecl, void>(m, caller, [&] { f.set_binding(m); }, key, command);
}

// The key named by argument 1, or -1 after saying it is none.
i32 named_key(Machine& m, Address caller) {
  const Ptr name = command_argument(m, caller, 1);
  const i32 key = routines::call_direct(m, caller, keys_string_to_keynum, name);
  if (key == -1) engine_print(m, caller, kTextNotAKey, name);
  return key;
}

Ptr binding_of(const Machine& m, Address table, i32 key) { return get(m, key_record(table, key), KeyState::binding); }

// Bound to a command line that is not the empty text.
bool listed(const Machine& m, Ptr binding) { return binding != 0 && m.u8(binding) != 0; }

void bind_command(Machine& m, Address caller, const Family& f) {
  const i32 count = argument_count(m, caller);
  if (count < 2) {
    engine_print(m, caller, f.usage);
    return;
  }
  const i32 key = named_key(m, caller);
  if (key == -1) return;
  if (count == 2) {
    const Ptr binding = binding_of(m, f.table, key);
    if (binding != 0) {
      engine_print(m, caller, kTextShowBinding, command_argument(m, caller, 1), binding);
    } else {
      engine_print(m, caller, kTextNoBinding, command_argument(m, caller, 1));
    }
    return;
  }
  const StackBuffer line(m, kBindingSize);
  u32 used = 0;
  const auto append = [&](Ptr text) {
    const u32 n = crt::text_length(m, text);
    if (used + n >= kBindingSize) return false;
    for (u32 i = 0; i < n; ++i) m.set_u8(line + used + i, m.u8(text + i));
    used += n;
    return true;
  };
  for (i32 i = 2; i < count; ++i) {
    if (!append(command_argument(m, caller, i)) || (i != count - 1 && !append(kTextSeparator))) {
      engine_print(m, caller, kBindingTooLong.address());
      return;
    }
  }
  m.set_u8(line + used, 0);
  set_binding(m, caller, f, key, line);
}

void unbind_command(Machine& m, Address caller, const Family& f) {
  if (argument_count(m, caller) != 2) {
    engine_print(m, caller, f.usage);
    return;
  }
  const i32 key = named_key(m, caller);
  if (key == -1) return;
  set_binding(m, caller, f, key, kTextEmpty);
}

void list_command(Machine& m, Address caller, Address table) {
  for (i32 k = 0; k < i32(kKeyCount); ++k) {
    const Ptr binding = binding_of(m, table, k);
    if (!listed(m, binding)) continue;
    engine_print(m, caller, kTextListLine, routines::call_direct(m, caller, keys_keynum_to_string, k), binding);
  }
}

}  // namespace

GUEST_CDECL(0x41f3a0, keys_cmd_bind, void, ()) { bind_command(m, self, kPlain); }
GUEST_CDECL(0x41f4f0, keys_cmd_bind_mod_a, void, ()) { bind_command(m, self, kModA); }
GUEST_CDECL(0x41f640, keys_cmd_bind_mod_b, void, ()) { bind_command(m, self, kModB); }
GUEST_CDECL(0x41f250, keys_cmd_unbind, void, ()) { unbind_command(m, self, kPlainUnbind); }
GUEST_CDECL(0x41f2b0, keys_cmd_unbind_mod_a, void, ()) { unbind_command(m, self, kModAUnbind); }
GUEST_CDECL(0x41f310, keys_cmd_unbind_mod_b, void, ()) { unbind_command(m, self, kModBUnbind); }

GUEST_CDECL(0x41f370, keys_cmd_unbind_all, void, ()) {
  for (i32 k = 0; k < i32(kKeyCount); ++k)
    if (binding_of(m, kKeysPlain, k) != 0) call(m, keys_set_binding, k, Ptr(kTextEmpty));
}

GUEST_CDECL(0x41f840, keys_cmd_list_bindings, void, ()) { list_command(m, self, kKeysPlain); }
GUEST_CDECL(0x41f880, keys_cmd_list_bindings_mod_a, void, ()) { list_command(m, self, kKeysModA); }
GUEST_CDECL(0x41f8c0, keys_cmd_list_bindings_mod_b, void, ()) { list_command(m, self, kKeysModB); }

GUEST_CDECL(0x41f900, keys_init, void, ()) {
  const std::pair<Address, Address> commands[] = {
      {0x4e2050, 0x41f3a0}, {0x4e2048, 0x41f250}, {0x4e2040, 0x41f4f0}, {0x4e2034, 0x41f2b0}, {0x4e2028, 0x41f640},
      {0x4e201c, 0x41f310}, {0x4e2010, 0x41f370}, {0x4e2004, 0x41f840}, {0x4e1ff8, 0x41f880}, {0x4e1fe8, 0x41f8c0},
  };
  for (const auto& [name, handler] : commands) call_address<Cdecl, void>(m, kCommandRegister, name, handler);
  for (i32 k = 0; k < i32(kKeyCount); ++k) m.set_i32(kKeysBypassUi + 4 * u32(k), 0);
  for (i32 k = kFirstBypassKey; k <= kLastBypassKey; ++k) m.set_i32(kKeysBypassUi + 4 * u32(k), 1);
}

GUEST_CDECL(0x41f790, keys_write_bindings, void, (i32 file)) {
  call_address<Cdecl, void>(m, kVfsWriteFormatted, file, Ptr(kTextBindingsHeader));
  const std::pair<Address, Address> tables[] = {
      {kKeysPlain, kTextWritePlain}, {kKeysModA, kTextWriteModA}, {kKeysModB, kTextWriteModB}};
  for (i32 k = 0; k < i32(kKeyCount); ++k) {
    for (const auto& [table, format] : tables) {
      const Ptr binding = binding_of(m, table, k);
      if (!listed(m, binding)) continue;
      const Ptr name = call(m, keys_keynum_to_string, k);
      call_address<Cdecl, void>(m, kVfsWriteFormatted, file, format, name, binding);
    }
  }
}

}  // namespace engine
