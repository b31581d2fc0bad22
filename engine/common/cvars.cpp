// Console variables: a fixed table of records handed out in order, kept in
// one list newest first, each holding its text and the number forms derived
// from it. Unforced changes obey the protection and deferral flags.
#include "engine/common/core.h"
#include "engine/common/core_services.h"
#include "engine/common/engine_routines.h"
#include "engine/common/text_helpers.h"
#include "engine/crt/crt.h"
#include "engine/memory/tagged_memory.h"
#include "engine/text/info_string.h"
#include "engine/text/strings.h"

namespace engine {

namespace {

namespace t = core_text;
using R = CvarRecord;

const Literal kNullDeclaration{"A console variable was declared without a name or a default text."};
const Literal kTableFull{"There is no room for another console variable."};
const Literal kInvalidName{"Invalid console variable name: %s\n"};
const Literal kPlaceholderName{"BADNAME"};
const Literal kDefaultMismatch{"Console variable %s keeps its default \"%s\", not \"%s\".\n"};
const Literal kAssignTrace{"Console variable %s set to \"%s\".\n"};
const Literal kLocked{"%s is read only.\n"};
const Literal kStartupOnly{"%s can only be set on the command line.\n"};
const Literal kDeferred{"%s will be changed when it is next started.\n"};
const Literal kGated{"%s can't be changed on this server.\n"};
const Literal kIntegerFormat{"%i"};
const Literal kFractionFormat{"%f"};
const Literal kEmpty{""};

bool developer_traces(const Machine& m) { return core_cvar_integer(m, kCvarDeveloper) == 2; }

Ptr duplicate(Machine& m, Address caller, Ptr text) { return routines::call_direct(m, caller, engine_duplicate_string, text); }
void release(Machine& m, Address caller, Ptr block) { routines::call_direct(m, caller, tagmem_free, block); }

// Takes `value` and `integer` from the record's text.
void derive_numbers(Machine& m, Address caller, Ptr record) {
  const Ptr text = get(m, record, R::text);
  set(m, record, R::value, to_f32(routines::call_direct(m, caller, crt_atof, text)));
  set(m, record, R::integer, routines::call_direct(m, caller, crt_atoi, text));
}

void mark_changed(Machine& m, u32 flags) { m.set_u32(kCvarChangedFlags, m.u32(kCvarChangedFlags) | flags); }

Ptr valid_name(Machine& m, Address caller, Ptr name) {
  if (routines::call_direct(m, caller, cvar_name_is_valid, name) != 0) return name;
  engine_print(m, caller, kInvalidName.address(), name);
  return kPlaceholderName.address();
}

// The number as the engine writes it into a variable's text: an integer
// when it is one, else the fraction format.
void format_number(Machine& m, Address caller, Ptr buffer, double number) {
  const i32 whole = i32(u32(u64(ftol64(number))));
  if (double(whole) == number)
    routines::call_direct(m, caller, string_format_bounded, buffer, i32{32}, kIntegerFormat.address(), whole);
  else
    routines::call_direct(m, caller, string_format_bounded, buffer, i32{32}, kFractionFormat.address(), number);
}

}  // namespace

Address cvar_locked_message() { return kLocked.address(); }
Address cvar_deferred_message() { return kDeferred.address(); }

GUEST_CDECL(0x42ed20, cvar_lookup, Ptr, (Ptr name)) {
  for (Ptr record = m.u32(kCvarListHead); record != 0; record = get(m, record, R::next))
    if (call(m, string_icompare, name, get(m, record, R::name)) == 0) return record;
  return 0;
}

GUEST_CDECL(0x42ed60, cvar_float_of, float, (Ptr name)) {
  const Ptr record = call(m, cvar_lookup, name);
  return record == 0 ? 0.0f : get(m, record, R::value);
}

GUEST_CDECL(0x42ed80, cvar_text_of, Ptr, (Ptr name)) {
  const Ptr record = call(m, cvar_lookup, name);
  return record == 0 ? kEmpty.address() : get(m, record, R::text);
}

GUEST_CDECL(0x42eda0, cvar_complete_name, Ptr, (Ptr prefix, i32 n)) {
  const i32 length = i32(crt::text_length(m, prefix));
  if (length == 0) return 0;
  for (Ptr record = m.u32(kCvarListHead); record != 0; record = get(m, record, R::next)) {
    if (call(m, string_icompare_n, prefix, get(m, record, R::name), length) != 0) continue;
    if (n == 0) return get(m, record, R::name);
    --n;
  }
  return 0;
}

GUEST_CDECL(0x42efe0, cvar_name_is_valid, i32, (Ptr name)) {
  if (name == 0) return 0;
  for (Ptr p = name;; ++p) {
    const u8 c = m.u8(p);
    if (c == 0) return 1;
    if (c == '\\' || c == '"' || c == ';') return 0;
  }
}

GUEST_CDECL(0x42ee00, cvar_declare, Ptr, (Ptr name, Ptr default_text, u32 flags)) {
  if (name == 0 || default_text == 0) com_error(m, self, kErrorFatal, kNullDeclaration.address());
  name = valid_name(m, self, name);

  const bool has_default = m.u8(default_text) != 0;
  if (const Ptr record = call(m, cvar_lookup, name); record != 0) {
    const u32 held = get(m, record, R::flags);
    const bool replaces = (flags & kCvarNewDefault) != 0 ||
                          ((held & kCvarConsoleMade) != 0 && (flags & kCvarConsoleMade) == 0);
    if (replaces && has_default) {
      set(m, record, R::flags, get(m, record, R::flags) & ~kCvarConsoleMade);
      release(m, self, get(m, record, R::default_text));
      set(m, record, R::default_text, duplicate(m, self, default_text));
      mark_changed(m, flags);
    }
    set(m, record, R::flags, get(m, record, R::flags) | flags);
    const Ptr kept = get(m, record, R::default_text);
    if (m.u8(kept) == 0) {
      release(m, self, kept);
      set(m, record, R::default_text, duplicate(m, self, default_text));
    } else if (has_default && !t::equal(m, default_text, kept) && developer_traces(m)) {
      engine_print_developer(m, self, kDefaultMismatch.address(), name, kept, default_text);
    }
    if (const Ptr deferred = get(m, record, R::deferred_text); deferred != 0) {
      set(m, record, R::deferred_text, 0u);
      call(m, cvar_assign, name, deferred, 1);
      release(m, self, deferred);
    }
    return record;
  }

  const u32 count = m.u32(kCvarCount);
  if (count >= kCvarSlots) com_error(m, self, kErrorFatal, kTableFull.address());
  const Ptr record = kCvarTable + R::size * count;
  m.set_u32(kCvarCount, count + 1);
  set(m, record, R::name, duplicate(m, self, name));
  set(m, record, R::text, duplicate(m, self, default_text));
  set(m, record, R::modified, 1);
  set(m, record, R::modification_count, 1);
  derive_numbers(m, self, record);
  set(m, record, R::default_text, duplicate(m, self, default_text));
  set(m, record, R::next, m.u32(kCvarListHead));
  set(m, record, R::flags, flags);
  m.set_u32(kCvarListHead, record);
  return record;
}

GUEST_CDECL(0x42f030, cvar_assign, Ptr, (Ptr name, Ptr text, i32 force)) {
  if (developer_traces(m)) engine_print_developer(m, self, kAssignTrace.address(), name, text);
  name = valid_name(m, self, name);

  const Ptr record = call(m, cvar_lookup, name);
  if (record == 0) {
    if (text == 0) return 0;
    return call(m, cvar_declare, name, text, force != 0 ? 0u : kCvarConsoleMade);
  }
  if (text == 0) text = get(m, record, R::default_text);

  const u32 flags = get(m, record, R::flags);
  mark_changed(m, flags);

  if (force == 0) {
    if (flags & kCvarLocked) {
      engine_print(m, self, kLocked.address(), name);
      return record;
    }
    if (flags & kCvarStartupOnly) {
      engine_print(m, self, kStartupOnly.address(), name);
      return record;
    }
    if (flags & (kCvarDeferred | kCvarDeferredAlt)) {
      const Ptr deferred = get(m, record, R::deferred_text);
      if (deferred != 0) {
        if (t::equal(m, deferred, text)) return record;
        set(m, record, R::deferred_text, 0u);
        release(m, self, deferred);
      } else if (t::equal(m, text, get(m, record, R::text))) {
        return record;
      }
      engine_print(m, self, kDeferred.address(), name);
      set(m, record, R::deferred_text, duplicate(m, self, text));
      set(m, record, R::modification_count, get(m, record, R::modification_count) + 1);
      set(m, record, R::modified, 1);
      return record;
    }
    const Ptr gate = m.u32(kCvarGate);
    if ((flags & kCvarGated) && (gate == 0 || get(m, gate, R::integer) == 0)) {
      engine_print(m, self, kGated.address(), name);
      return record;
    }
  } else if (const Ptr deferred = get(m, record, R::deferred_text); deferred != 0) {
    set(m, record, R::deferred_text, 0u);
    release(m, self, deferred);
  }

  const Ptr old = get(m, record, R::text);
  if (t::equal(m, text, old)) return record;
  set(m, record, R::modification_count, get(m, record, R::modification_count) + 1);
  set(m, record, R::modified, 1);
  // The copy first: the new text may lie inside the old one.
  set(m, record, R::text, duplicate(m, self, text));
  release(m, self, old);
  derive_numbers(m, self, record);
  return record;
}

GUEST_CDECL(0x42f2a0, cvar_store_text, Ptr, (Ptr name, Ptr text)) { return call(m, cvar_assign, name, text, 1); }

GUEST_CDECL(0x42f2c0, cvar_store_number, Ptr, (Ptr name, float number)) {
  const StackBuffer text(m, 32);
  format_number(m, self, text, number);
  return call(m, cvar_store_text, name, Ptr(text));
}

GUEST_CDECL(0x42f330, cvar_reset_to_default, Ptr, (Ptr name)) { return call(m, cvar_assign, name, Ptr{0}, 0); }

GUEST_CDECL(0x42f350, cvar_reset_gated, void, ()) {
  for (Ptr record = m.u32(kCvarListHead); record != 0; record = get(m, record, R::next))
    if (get(m, record, R::flags) & kCvarGated)
      call(m, cvar_store_text, get(m, record, R::name), get(m, record, R::default_text));
}

GUEST_CDECL(0x42fad0, cvar_collect_info_string, Ptr, (u32 mask)) {
  m.set_u8(kCvarInfoBuffer, 0);
  for (Ptr record = m.u32(kCvarListHead); record != 0; record = get(m, record, R::next))
    if (get(m, record, R::flags) & mask)
      call(m, infostring_set, Ptr{kCvarInfoBuffer}, get(m, record, R::name), get(m, record, R::text));
  return kCvarInfoBuffer;
}

// The number formats, for the variable commands' arithmetic.
void cvar_format_number(Machine& m, Address caller, Ptr buffer, double number) {
  format_number(m, caller, buffer, number);
}

}  // namespace engine
