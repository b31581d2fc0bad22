// The console's commands over console variables, and the writer of the
// persistent variables' configuration lines.
#include "engine/common/core.h"
#include "engine/common/core_neighbours.h"
#include "engine/common/core_services.h"
#include "engine/common/engine_routines.h"
#include "engine/common/text_helpers.h"
#include "engine/crt/crt.h"
#include "engine/memory/tagged_memory.h"
#include "engine/text/strings.h"

namespace engine {

namespace {

namespace t = core_text;
using R = CvarRecord;

const Literal kToggleUsage{"toggle <variable> : switches a variable between 0 and 1\n"};
const Literal kSetUsage{"set <variable> <value>\n"};
const Literal kSetFlagUsage{"%s <variable> <value>\n"};
const Literal kResetUsage{"reset <variable> : sets a variable back to its default\n"};
const Literal kArithmeticUsage{"%s <variable> <amount>\n"};
const Literal kIntegerFormat{"%i"};
const Literal kBlank{" "};
const Literal kListLine{" %s \"%s\"\n"};
const Literal kListCount{"\n%i console variables\n"};
const Literal kPersistLine{"%s %s \"%s\"\n"};
const Literal kWriteLine{"%s"};
const Literal kMarkers[7] = {Literal{"S"}, Literal{"U"}, Literal{"R"}, Literal{"I"},
                             Literal{"A"}, Literal{"L"}, Literal{"C"}};

constexpr Address kSetPersistWord = 0x4e4d34;
constexpr u32 kSetBufferSize = 256;
constexpr u32 kSetLimit = 254;

i32 argc(const Machine& m) { return m.i32(kCommandArgc); }
Ptr argv(const Machine& m, i32 i) { return i < argc(m) ? m.u32(kCommandArgv + 4 * u32(i)) : kTextEmpty; }

// `set` on the current line, then the command's flag on the variable,
// whatever became of the assignment.
void set_with_flag(Machine& m, Address caller, u32 flag) {
  if (argc(m) != 3) {
    engine_print(m, caller, kSetFlagUsage.address(), argv(m, 0));
    return;
  }
  routines::call_direct(m, caller, cvar_cmd_set);
  const Ptr record = routines::call_direct(m, caller, cvar_lookup, argv(m, 1));
  if (record != 0) set(m, record, R::flags, get(m, record, R::flags) | flag);
}

enum class Operation { add, subtract, multiply };

void arithmetic(Machine& m, Address caller, Operation operation) {
  if (argc(m) < 3) {
    engine_print(m, caller, kArithmeticUsage.address(), argv(m, 0));
    return;
  }
  const double amount = to_f32(routines::call_direct(m, caller, crt_atof, argv(m, 2)));
  const double current = routines::call_direct(m, caller, cvar_float_of, argv(m, 1));
  const double result = operation == Operation::add        ? current + amount
                        : operation == Operation::subtract ? current - amount
                                                           : current * amount;
  const StackBuffer text(m, 32);
  cvar_format_number(m, caller, text, result);
  routines::call_direct(m, caller, cvar_assign, argv(m, 1), Ptr(text), i32{0});
}

}  // namespace

GUEST_CDECL(0x42fb20, cvar_register_commands, void, ()) {
  for (u32 i = 0; i < kCvarSlots * R::size; i += 4) m.set_u32(kCvarTable + i, 0);
  m.set_u32(kCvarListHead, 0);
  m.set_u32(kCvarGate, 0);
  m.set_u32(kCvarGate, call(m, cvar_declare, Ptr{kTextGateName}, Ptr{kTextOne}, kCvarLocked | kCvarSyncInfo));
  const std::pair<Address, Address> commands[] = {
      {0x4e4d4c, cvar_cmd_toggle().address},         {kSetWord, cvar_cmd_set().address},
      {0x4e4d44, cvar_cmd_set_host_info().address},  {0x4e4d3c, cvar_cmd_set_player_info().address},
      {kSetPersistWord, cvar_cmd_set_persist().address}, {0x4e4d2c, cvar_cmd_reset().address},
      {0x4e4d20, cvar_cmd_list().address},           {0x4e4340, cvar_cmd_restart().address},
      {0x4e4d1c, cvar_cmd_add().address},            {0x4e4d10, cvar_cmd_subtract().address},
      {0x4dee60, cvar_cmd_multiply().address},
  };
  for (const auto& [word, handler] : commands) call(m, command_register, Ptr{word}, Ptr{handler});
}

GUEST_CDECL(0x42f400, cvar_cmd_toggle, void, ()) {
  if (argc(m) != 2) {
    engine_print(m, self, kToggleUsage.address());
    return;
  }
  const i32 current = ftol(call(m, cvar_float_of, argv(m, 1)));
  const Ptr text = call(m, string_format_rotating, kIntegerFormat.address(), current == 0 ? 1 : 0);
  call(m, cvar_assign, argv(m, 1), text, 0);
}

GUEST_CDECL(0x42f460, cvar_cmd_set, void, ()) {
  if (argc(m) < 3) {
    engine_print(m, self, kSetUsage.address());
    return;
  }
  const StackBuffer text(m, kSetBufferSize);
  m.set_u8(text, 0);
  u32 total = 0;
  const i32 count = argc(m);
  for (i32 i = 2; i < count; ++i) {
    total += crt::text_length(m, argv(m, i)) + 1;
    if (total >= kSetLimit) break;
    t::append_cut(m, text, argv(m, i), kSetBufferSize);
    if (i != count - 1) t::append_cut(m, text, kBlank.address(), kSetBufferSize);
  }
  call(m, cvar_assign, argv(m, 1), Ptr(text), 0);
}

GUEST_CDECL(0x42f560, cvar_cmd_set_player_info, void, ()) { set_with_flag(m, self, kCvarPlayerInfo); }
GUEST_CDECL(0x42f5a0, cvar_cmd_set_host_info, void, ()) { set_with_flag(m, self, kCvarHostInfo); }
GUEST_CDECL(0x42f5e0, cvar_cmd_set_persist, void, ()) { set_with_flag(m, self, kCvarPersist); }

GUEST_CDECL(0x42f620, cvar_cmd_reset, void, ()) {
  if (argc(m) != 2) {
    engine_print(m, self, kResetUsage.address());
    return;
  }
  call(m, cvar_reset_to_default, argv(m, 1));
}

GUEST_CDECL(0x42f650, cvar_cmd_add, void, ()) { arithmetic(m, self, Operation::add); }
GUEST_CDECL(0x42f700, cvar_cmd_subtract, void, ()) { arithmetic(m, self, Operation::subtract); }
GUEST_CDECL(0x42f7b0, cvar_cmd_multiply, void, ()) { arithmetic(m, self, Operation::multiply); }

GUEST_CDECL(0x42f900, cvar_cmd_list, void, ()) {
  const Ptr filter = argc(m) >= 2 ? argv(m, 1) : 0;
  const u32 columns[7] = {kCvarHostInfo, kCvarPlayerInfo, kCvarLocked, kCvarStartupOnly,
                          kCvarPersist,  kCvarDeferred | kCvarDeferredAlt, kCvarGated};
  i32 count = 0;
  for (Ptr record = m.u32(kCvarListHead); record != 0; record = get(m, record, R::next)) {
    ++count;
    const Ptr name = get(m, record, R::name);
    if (filter != 0 && call(m, string_wildcard_match, filter, name, 0) == 0) continue;
    const u32 flags = get(m, record, R::flags);
    for (u32 c = 0; c < 7; ++c)
      engine_print(m, self, (flags & columns[c]) != 0 ? kMarkers[c].address() : kBlank.address());
    engine_print(m, self, kListLine.address(), name, get(m, record, R::text));
  }
  engine_print(m, self, kListCount.address(), count);
}

GUEST_CDECL(0x42fa40, cvar_cmd_restart, void, ()) {
  for (Address link = kCvarListHead; m.u32(link) != 0;) {
    const Ptr record = m.u32(link);
    const u32 flags = get(m, record, R::flags);
    if ((flags & (kCvarStartupOnly | kCvarLocked | kCvarKeepOnRestart)) != 0) {
      link = R::next.at(record);
      continue;
    }
    if ((flags & kCvarConsoleMade) != 0) {
      m.set_u32(link, get(m, record, R::next));
      for (const u32 offset : {R::name.offset, R::text.offset, R::deferred_text.offset, R::default_text.offset})
        if (const Ptr text = m.u32(record + offset); text != 0) call(m, tagmem_free, text);
      set(m, record, R::name, 0u);
      continue;
    }
    call(m, cvar_store_text, get(m, record, R::name), get(m, record, R::default_text));
    link = R::next.at(record);
  }
}

GUEST_CDECL(0x42f860, cvar_write_archived, void, (i32 file)) {
  const StackBuffer line(m, 1024);
  for (Ptr record = m.u32(kCvarListHead); record != 0; record = get(m, record, R::next)) {
    if ((get(m, record, R::flags) & kCvarPersist) == 0) continue;
    const Ptr deferred = get(m, record, R::deferred_text);
    const Ptr saved = deferred != 0 ? deferred : get(m, record, R::text);
    if (t::equal(m, saved, get(m, record, R::default_text))) continue;
    call(m, string_format_bounded, Ptr(line), i32{1024}, kPersistLine.address(), Ptr{kSetPersistWord},
         get(m, record, R::name), saved);
    call_address<Cdecl, void>(m, kVfsWriteFormatted, file, kWriteLine.address(), Ptr(line));
  }
}

}  // namespace engine
