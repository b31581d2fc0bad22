// The command buffer, the argument table, the command table with its line
// runner, command macros and the built-in commands.
#include <algorithm>

#include "engine/common/core.h"
#include "engine/common/core_neighbours.h"
#include "engine/common/core_services.h"
#include "engine/common/engine_routines.h"
#include "engine/common/text_helpers.h"
#include "engine/crt/crt.h"
#include "engine/memory/tagged_memory.h"
#include "engine/messages/message_buffer.h"
#include "engine/text/strings.h"

namespace engine {

namespace {

namespace n = neighbours;
namespace t = core_text;
using C = CommandRecord;
using M = CommandMacro;

const Literal kAppendOverflow{"The command buffer is full; the text was not added.\n"};
const Literal kPrependOverflow{"The command buffer is full; the text was not inserted.\n"};
const Literal kBadSubmitMode{"Commands were submitted with an unknown mode."};
const Literal kAlreadyRegistered{"The command %s is already registered.\n"};
const Literal kMacroLoop{"Macro expansion stopped: too many expansions in one run.\n"};
const Literal kVariableLine{"\"%s\" is \"%s\", default \"%s\"\n"};
const Literal kVariableDeferredLine{"deferred: \"%s\"\n"};
const Literal kSeparator{" "};
const Literal kLineEnd{"\n"};
const Literal kMacroNameTooLong{"A macro name must be shorter than 32 characters.\n"};
const Literal kMacroListHeader{"Macros:\n"};
const Literal kMacroListLine{"%s : %s"};
const Literal kMacroDefinition{"%s %s \"%s\"\n"};
const Literal kWriteLine{"%s"};
const Literal kExecUsage{"exec <file> : runs a file of commands\n"};
const Literal kExecNotFound{"Couldn't exec %s\n"};
const Literal kExecExecuting{"execing %s\n"};
const Literal kRunVariableUsage{"vstr <variable> : runs the text of a variable\n"};
const Literal kArgumentFormat{"%s "};
const Literal kNameLine{"%s\n"};
const Literal kCommandCount{"%i commands\n"};
const Literal kExecLoop{"Stopped: too many files or variables executed in one run.\n"};

// Files and variable texts executed in the current run of the command
// buffer. A file that executes itself, or a variable whose text runs it
// twice, would otherwise keep one run going for ever: the queue stays full
// or never grows, so the overflow never ends it.
thread_local i32 insertions_in_run = 0;
constexpr i32 kInsertionLimit = 64;

bool may_insert(Machine& m, Address caller) {
  if (++insertions_in_run <= kInsertionLimit) return true;
  if (insertions_in_run == kInsertionLimit + 1) engine_print(m, caller, kExecLoop.address());
  return false;
}

constexpr Address kMacroCommandWord = 0x4e41cc;

i32 queued(const Machine& m) { return get(m, kCmdQueueBuffer, MessageBuffer::size_written); }
i32 capacity(const Machine& m) { return get(m, kCmdQueueBuffer, MessageBuffer::capacity); }
Ptr queue_data(const Machine& m) { return get(m, kCmdQueueBuffer, MessageBuffer::data); }

i32 argc(const Machine& m) { return m.i32(kCommandArgc); }
Ptr argv(const Machine& m, i32 i) { return i < argc(m) ? m.u32(kCommandArgv + 4 * u32(i)) : kTextEmpty; }

Ptr find_macro(const Machine& m, Ptr name) {
  for (Ptr macro = m.u32(kCommandMacroListHead); macro != 0; macro = get(m, macro, M::next))
    if (t::equal(m, M::name.at(macro), name)) return macro;
  return 0;
}

// The macro of that name (case-sensitive), made and put at the head of the
// list when there is none; an old text is released.
Ptr macro_for(Machine& m, Address caller, Ptr name) {
  Ptr macro = find_macro(m, name);
  if (macro != 0) {
    routines::call_direct(m, caller, tagmem_free, get(m, macro, M::text));
  } else {
    macro = routines::call_direct(m, caller, tagmem_alloc, i32(M::size), kTagCommands);
    set(m, macro, M::next, m.u32(kCommandMacroListHead));
    m.set_u32(kCommandMacroListHead, macro);
  }
  t::copy_cut(m, M::name.at(macro), name, kMacroNameSize);
  return macro;
}

void mark_config_changed(Machine& m) { m.set_u32(kCvarChangedFlags, m.u32(kCvarChangedFlags) | kCvarPersist); }

}  // namespace

Address cmdqueue_append_overflow_message() { return kAppendOverflow.address(); }
Address cmdqueue_prepend_overflow_message() { return kPrependOverflow.address(); }
Address command_macro_loop_message() { return kMacroLoop.address(); }
Address command_already_registered_message() { return kAlreadyRegistered.address(); }
Address command_exec_loop_message() { return kExecLoop.address(); }

// ---------------------------------------------------------------------------
// Command buffer

GUEST_CDECL(0x42c440, cmdqueue_init, void, ()) {
  call(m, bitbuf_init, Ptr{kCmdQueueBuffer}, Ptr{kCmdQueueData}, kCmdQueueSize);
}

GUEST_CDECL(0x42c460, cmdqueue_append, void, (Ptr text)) {
  const u32 length = crt::text_length(m, text);
  if (i64(queued(m)) + length >= capacity(m)) {
    engine_print(m, self, kAppendOverflow.address());
    return;
  }
  call(m, bitbuf_put_bytes, Ptr{kCmdQueueBuffer}, text, i32(length));
}

GUEST_CDECL(0x42c4b0, cmdqueue_prepend, void, (Ptr text)) {
  const u32 length = crt::text_length(m, text);
  const i32 size = queued(m);
  if (i64(size) + length + 1 > capacity(m)) {
    engine_print(m, self, kPrependOverflow.address());
    return;
  }
  const Ptr data = queue_data(m);
  crt::memmove(m, data + length + 1, data, u32(size));
  crt::memmove(m, data, text, length);
  m.set_u8(data + length, '\n');
  set(m, kCmdQueueBuffer, MessageBuffer::size_written, size + i32(length) + 1);
}

GUEST_CDECL(0x42c540, cmdqueue_submit, void, (i32 when, Ptr text)) {
  switch (when) {
    case 0:
      call(m, command_run_line, text);
      return;
    case 1:
      call(m, cmdqueue_prepend, text);
      return;
    case 2:
      call(m, cmdqueue_append, text);
      return;
    default:
      com_error(m, self, kErrorFatal, kBadSubmitMode.address());
  }
}

GUEST_CDECL(0x42c590, cmdqueue_run, void, (i32 elapsed)) {
  const StackBuffer line(m, u32(kCmdQueueSize));
  m.set_i32(kCommandMacroExpansions, 0);
  insertions_in_run = 0;
  for (;;) {
    const i32 size = queued(m);
    if (size == 0) return;

    if (const i32 wait = m.i32(kCmdQueueWait); wait != 0) {
      if (wait == 1) {
        m.set_i32(kCmdQueueWait, 0);
        return;
      }
      const i32 left = i32(u32(wait) - u32(elapsed));
      m.set_i32(kCmdQueueWait, left);
      if (left > 0) return;
      m.set_i32(kCmdQueueWait, 0);
    }

    const Ptr data = queue_data(m);
    i32 end = 0, quotes = 0;
    for (; end < size; ++end) {
      const u8 c = m.u8(data + u32(end));
      if (c == '"') ++quotes;
      if ((quotes & 1) == 0 && c == ';') break;
      if (c == '\n' || c == '\r') break;
    }
    const u32 kept = std::min<u32>(u32(end), u32(kCmdQueueSize) - 1);
    crt::memmove(m, line, data, kept);
    m.set_u8(line + kept, 0);

    if (end == size) {
      set(m, kCmdQueueBuffer, MessageBuffer::size_written, 0);
    } else {
      const i32 rest = size - end - 1;
      crt::memmove(m, data, data + u32(end) + 1, u32(rest));
      set(m, kCmdQueueBuffer, MessageBuffer::size_written, rest);
    }
    call(m, command_run_line, Ptr(line));
  }
}

GUEST_CDECL(0x42c410, cmdqueue_cmd_wait, void, ()) {
  m.set_i32(kCmdQueueWait, argc(m) == 2 ? call(m, crt_atoi, argv(m, 1)) : 1);
}

// ---------------------------------------------------------------------------
// Arguments

GUEST_CDECL(0x42cb50, command_argument_count, i32, ()) { return argc(m); }

GUEST_CDECL(0x42cb60, command_argument, Ptr, (u32 index)) {
  return index < u32(argc(m)) ? m.u32(kCommandArgv + 4 * index) : kTextEmpty;
}

GUEST_CDECL(0x42cb80, command_arguments_joined, Ptr, ()) {
  const Ptr joined = kCommandJoinedBuffer;
  m.set_u8(joined, 0);
  const i32 count = argc(m);
  for (i32 i = 1; i < count; ++i) {
    t::append_cut(m, joined, argv(m, i), kCommandJoinedSize);
    if (i != count - 1) t::append_cut(m, joined, kSeparator.address(), kCommandJoinedSize);
  }
  return joined;
}

GUEST_CDECL(0x42cc30, command_split_line, void, (Ptr text)) {
  m.set_i32(kCommandArgc, 0);
  if (text == 0) return;
  // Arguments that don't fit the token buffer end the split there.
  const Ptr end = kCommandTokenBuffer + kCommandTokenBufferSize;
  Ptr w = kCommandTokenBuffer, p = text;
  const auto at = [&](Ptr q) { return m.u8(q); };
  for (;;) {
    if (argc(m) == kMaxArguments) return;
    for (;;) {
      while (at(p) != 0 && i8(at(p)) <= 32) ++p;
      if (at(p) == 0) return;
      if (at(p) == '/' && at(p + 1) == '/') return;
      if (at(p) != '/' || at(p + 1) != '*') break;
      Ptr q = p + 1;
      while (at(q) != 0 && !(at(q) == '*' && at(q + 1) == '/')) ++q;
      if (at(q) == 0) return;
      p = q + 2;
    }
    if (w >= end) return;
    m.set_u32(kCommandArgv + 4 * u32(argc(m)), w);
    m.set_i32(kCommandArgc, argc(m) + 1);

    const auto put = [&](u8 c) {
      if (w + 1 >= end) return false;
      m.set_u8(w++, c);
      return true;
    };
    const auto finish = [&] { m.set_u8(w++, 0); };
    if (at(p) == '"') {
      ++p;
      while (at(p) != 0 && at(p) != '"') {
        if (!put(at(p))) return finish();
        ++p;
      }
      finish();
      if (at(p) == 0) return;
      ++p;
      continue;
    }
    while (i8(at(p)) > 32 && at(p) != '"' && !(at(p) == '/' && (at(p + 1) == '/' || at(p + 1) == '*'))) {
      if (!put(at(p))) return finish();
      ++p;
    }
    finish();
    if (at(p) == 0) return;
  }
}

// ---------------------------------------------------------------------------
// Command table

GUEST_CDECL(0x42cd30, command_register, void, (Ptr name, Ptr handler)) {
  for (Ptr record = m.u32(kCommandListHead); record != 0; record = get(m, record, C::next)) {
    if (!t::equal(m, get(m, record, C::name), name)) continue;
    if (handler != 0) engine_print(m, self, kAlreadyRegistered.address(), name);
    return;
  }
  const Ptr record = call(m, tagmem_alloc, i32(C::size), kTagCommands);
  set(m, record, C::name, call(m, engine_duplicate_string, name));
  set(m, record, C::handler, handler);
  set(m, record, C::next, m.u32(kCommandListHead));
  m.set_u32(kCommandListHead, record);
}

GUEST_CDECL(0x42cdd0, command_unregister, void, (Ptr name)) {
  for (Address link = kCommandListHead; m.u32(link) != 0; link = C::next.at(m.u32(link))) {
    const Ptr record = m.u32(link);
    if (!t::equal(m, get(m, record, C::name), name)) continue;
    m.set_u32(link, get(m, record, C::next));
    call(m, tagmem_free, get(m, record, C::name));
    call(m, tagmem_free, record);
    return;
  }
}

GUEST_CDECL(0x42ce30, command_complete_name, Ptr, (Ptr prefix, i32 n)) {
  const u32 length = crt::text_length(m, prefix);
  if (length == 0) return 0;
  for (Ptr record = m.u32(kCommandListHead); record != 0; record = get(m, record, C::next)) {
    if (!t::starts_with(m, get(m, record, C::name), prefix, length)) continue;
    if (n == 0) return get(m, record, C::name);
    --n;
  }
  for (Ptr macro = m.u32(kCommandMacroListHead); macro != 0; macro = get(m, macro, M::next)) {
    if (!t::starts_with(m, M::name.at(macro), prefix, length)) continue;
    if (n == 0) return M::name.at(macro);
    --n;
  }
  return 0;
}

GUEST_CDECL(0x42cec0, command_run_line, void, (Ptr text)) {
  call(m, command_split_line, text);
  if (argc(m) == 0) return;
  const Ptr word = argv(m, 0);

  for (Address link = kCommandListHead; m.u32(link) != 0; link = C::next.at(m.u32(link))) {
    const Ptr record = m.u32(link);
    if (call(m, string_icompare, word, get(m, record, C::name)) != 0) continue;
    m.set_u32(link, get(m, record, C::next));
    set(m, record, C::next, m.u32(kCommandListHead));
    m.set_u32(kCommandListHead, record);
    if (const Ptr handler = get(m, record, C::handler); handler != 0) {
      call_address<Cdecl, void>(m, handler);
      return;
    }
    break;
  }

  for (Ptr macro = m.u32(kCommandMacroListHead); macro != 0; macro = get(m, macro, M::next)) {
    if (call(m, string_icompare, word, Ptr{M::name.at(macro)}) != 0) continue;
    // Every expansion from the limit on is refused, so a macro that names
    // itself more than once can't keep a run busy.
    const i32 expansions = m.i32(kCommandMacroExpansions) + 1;
    m.set_i32(kCommandMacroExpansions, expansions);
    if (expansions >= kMacroExpansionLimit) {
      if (expansions == kMacroExpansionLimit) engine_print(m, self, kMacroLoop.address());
      return;
    }
    call(m, cmdqueue_prepend, get(m, macro, M::text));
    return;
  }

  if (call(m, cvar_handle_console_line) != 0) return;
  if (core_cvar_integer(m, kCvarClientRunning) != 0 && call_address<Cdecl, i32>(m, n::kClientCgameConsoleCommand) != 0)
    return;
  if (core_cvar_integer(m, kCvarServerRunning) != 0 && call_address<Cdecl, i32>(m, n::kServerGameConsoleCommand) != 0)
    return;
  call_address<Cdecl, void>(m, n::kClientForwardCommand);
}

GUEST_CDECL(0x42f380, cvar_handle_console_line, i32, ()) {
  const Ptr record = call(m, cvar_lookup, argv(m, 0));
  if (record == 0) return 0;
  if (argc(m) == 1) {
    engine_print(m, self, kVariableLine.address(), get(m, record, CvarRecord::name), get(m, record, CvarRecord::text),
                 get(m, record, CvarRecord::default_text));
    if (const Ptr deferred = get(m, record, CvarRecord::deferred_text); deferred != 0)
      engine_print(m, self, kVariableDeferredLine.address(), deferred);
    return 1;
  }
  call(m, cvar_assign, get(m, record, CvarRecord::name), argv(m, 1), 0);
  return 1;
}

// ---------------------------------------------------------------------------
// Macros

GUEST_CDECL(0x42c7c0, command_macro_set, void, (Ptr name, Ptr text)) {
  if (crt::text_length(m, name, kMacroNameSize) >= kMacroNameSize) {
    engine_print(m, self, kMacroNameTooLong.address());
    return;
  }
  const Ptr macro = macro_for(m, self, name);
  set(m, macro, M::text, call(m, engine_duplicate_string, text));
  mark_config_changed(m);
}

GUEST_CDECL(0x42c8a0, command_cmd_macro, void, ()) {
  if (argc(m) == 1) {
    engine_print(m, self, kMacroListHeader.address());
    for (Ptr macro = m.u32(kCommandMacroListHead); macro != 0; macro = get(m, macro, M::next))
      engine_print(m, self, kMacroListLine.address(), Ptr{M::name.at(macro)}, get(m, macro, M::text));
    return;
  }
  const Ptr name = argv(m, 1);
  if (crt::text_length(m, name, kMacroNameSize) >= kMacroNameSize) {
    engine_print(m, self, kMacroNameTooLong.address());
    return;
  }
  // Text past the buffer is cut; the line end always stays.
  const StackBuffer text(m, 1024);
  m.set_u8(text, 0);
  const i32 count = argc(m);
  for (i32 i = 2; i < count; ++i) {
    t::append_cut(m, text, argv(m, i), 1023);
    if (i != count - 1) t::append_cut(m, text, kSeparator.address(), 1023);
  }
  t::append_cut(m, text, kLineEnd.address(), 1024);
  const Ptr macro = macro_for(m, self, name);
  set(m, macro, M::text, call(m, engine_duplicate_string, Ptr(text)));
  mark_config_changed(m);
}

GUEST_CDECL(0x42cab0, command_write_entries, void, (i32 file)) {
  const StackBuffer text(m, 1024), line(m, 1024);
  for (Ptr macro = m.u32(kCommandMacroListHead); macro != 0; macro = get(m, macro, M::next)) {
    const u32 length = t::copy_cut(m, text, get(m, macro, M::text), 1024);
    if (length != 0) m.set_u8(text + length - 1, 0);
    call(m, string_format_bounded, Ptr(line), i32{1024}, kMacroDefinition.address(), Ptr{kMacroCommandWord},
         Ptr{M::name.at(macro)}, Ptr(text));
    call_address<Cdecl, void>(m, kVfsWriteFormatted, file, kWriteLine.address(), Ptr(line));
  }
}

// ---------------------------------------------------------------------------
// Built-in commands

GUEST_CDECL(0x42c690, command_cmd_exec, void, ()) {
  if (argc(m) != 2) {
    engine_print(m, self, kExecUsage.address());
    return;
  }
  const StackBuffer name(m, 64), loaded(m, 4);
  call(m, string_copy_bounded, Ptr(name), argv(m, 1), i32{64});
  call(m, path_add_missing_extension, Ptr(name), i32{64}, Ptr{kConfigExtension});
  m.set_u32(loaded, 0);
  call_address<Cdecl, i32>(m, kVfsLoadFileDefault, Ptr(name), Ptr(loaded));
  const Ptr file = m.u32(loaded);
  if (file == 0) {
    engine_print(m, self, kExecNotFound.address(), argv(m, 1));
    return;
  }
  if (may_insert(m, self)) {
    engine_print(m, self, kExecExecuting.address(), argv(m, 1));
    call(m, cmdqueue_prepend, file);
  }
  call_address<Cdecl, void>(m, kVfsReleaseLoadedFile, file);
}

GUEST_CDECL(0x42c740, command_cmd_run_variable, void, ()) {
  if (argc(m) != 2) {
    engine_print(m, self, kRunVariableUsage.address());
    return;
  }
  const Ptr text = call(m, cvar_text_of, argv(m, 1));
  if (may_insert(m, self)) call(m, cmdqueue_prepend, call(m, string_format_rotating, kNameLine.address(), text));
}

GUEST_CDECL(0x42c780, command_cmd_echo, void, ()) {
  for (i32 i = 1; i < argc(m); ++i) engine_print(m, self, kArgumentFormat.address(), argv(m, i));
  engine_print(m, self, kLineEnd.address());
}

GUEST_CDECL(0x42cfd0, command_cmd_list, void, ()) {
  const Ptr filter = argc(m) > 1 ? argv(m, 1) : 0;
  i32 shown = 0;
  for (Ptr record = m.u32(kCommandListHead); record != 0; record = get(m, record, C::next)) {
    const Ptr name = get(m, record, C::name);
    if (filter != 0 && call(m, string_wildcard_match, filter, name, 0) == 0) continue;
    engine_print(m, self, kNameLine.address(), name);
    ++shown;
  }
  engine_print(m, self, kCommandCount.address(), shown);
}

GUEST_CDECL(0x42d040, command_register_builtins, void, ()) {
  // Command word, handler.
  const std::pair<Address, Address> builtins[] = {
      {0x4e41ec, command_cmd_list().address},  {0x4e41e4, command_cmd_exec().address},
      {0x4e41dc, command_cmd_run_variable().address}, {0x4e27e4, command_cmd_echo().address},
      {0x4e41d4, cmdqueue_cmd_wait().address}, {0x4e41cc, command_cmd_macro().address},
  };
  for (const auto& [word, handler] : builtins) call(m, command_register, Ptr{word}, Ptr{handler});
}

}  // namespace engine
