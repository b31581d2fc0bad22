// The client user interface's lookups of its listed configuration strings,
// and the client glue object's destructor.
#include "engine/classes/class_system.h"
#include "engine/client/client_state.h"
#include "engine/common/engine_routines.h"

namespace engine {

namespace {

constexpr Address kListedTable = 0xb12ab4;
constexpr Address kLookupTable = 0xb12b34;
constexpr Address kLookupFirstWords = 0xb12bb4;
constexpr Address kLookupSecondWords = 0xb12c34;
constexpr u32 kTableEntries = 32;
constexpr i32 kFirstListedString = 896;

// The first entry of a table whose configuration string equals the text,
// or -1.
i32 find_entry(Machine& m, Address caller, Address table, Ptr text) {
  for (u32 k = 0; k < kTableEntries; ++k) {
    const i32 v = m.i32(table + 4 * k);
    if (v == 0) continue;
    const Ptr listed = routines::call_dispatched(m, caller, client_configuration_text, kFirstListedString + v);
    if (classes::text_compare_nocase_n(m, text, listed, -1) == 0) return i32(k);
  }
  return -1;
}

}  // namespace

GUEST_CDECL(0x4070b0, ui_config_text_listed, u32, (Ptr text)) { return find_entry(m, self, kListedTable, text) >= 0; }

GUEST_CDECL(0x407200, ui_config_text_lookup, u32, (Ptr text, Ptr first, Ptr second)) {
  m.set_u32(first, 0);
  m.set_u32(second, 0);
  const i32 k = find_entry(m, self, kLookupTable, text);
  if (k < 0) return 0;
  m.set_u32(first, m.u32(kLookupFirstWords + 4 * u32(k)));
  m.set_u32(second, m.u32(kLookupSecondWords + 4 * u32(k)));
  return 1;
}

GUEST_THISCALL(0x407b30, ui_client_glue_destroy, void, (Ptr glue)) { classes::receiver_destroy(m, kClassSystem, glue); }

}  // namespace engine
