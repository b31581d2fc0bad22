// Named alias lists. Entries are kept on a chain and, after a lazy selection
// sort, in an ascending array that queries search by prefix. All memory is
// tagged memory of the alias-list tag, reached through the dispatcher (so
// whatever is registered at its entries answers).
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/utilities/choice_list.h"

#include "engine/common/core_services.h"
#include "engine/crt/crt.h"
#include "engine/memory/tagged_memory.h"
#include "engine/text/tokenizer.h"
#include "shared/crt/strings.h"
#include "sys/fatal.h"

namespace engine {

namespace {

// Data of the engine image.
constexpr Address kSharedKeyword = kTextSharedKeyword;
constexpr Address kOnceKeyword = 0x4e0f0c;
constexpr Address kDelayKeyword = 0x4e0f04;
constexpr Address kLimitKeyword = 0x4e0ed4;
constexpr Address kDuplicateAliasMessage = 0x4e0f68;  // (alias, list)
constexpr Address kOutOfMemoryMessage = 0x4e0f48;
constexpr Address kBadDelayMessage = 0x4e0edc;     // (entry)
constexpr Address kBadLimitMessage = 0x4e0ea8;     // (entry)
constexpr Address kBadWeightMessage = 0x4e0e78;    // (entry)
constexpr Address kUnknownWordMessage = 0x4e0e58;  // (entry)
constexpr Address kDuplicateKeyMessage = 0x4e0f1c;  // (key, entry)
constexpr Address kPrintTitle = 0x4e0fd8;          // (list)
constexpr Address kPrintHeader = 0x4e0fb4;
constexpr Address kPrintLine = 0x4e0fa4;           // (entry, weight as double, target)
constexpr Address kPrintClosing = 0x4e0f90;        // (count)
const ImageF32 kZero{kZeroF};
const ImageF64 kSecondsPerMillisecond{kMsToSecondsD};
const ImageF64 kHalf{kHalfD};
const ImageF32 kRandScale{0x4d5690};

constexpr u32 kLongestName = 31;
constexpr u32 kLongestTarget = 127;
constexpr i32 kMostGathered = 64;

Ptr tag_alloc(Machine& m, Address caller, i32 size) {
  return perform_call<Cdecl, Ptr>(m, caller, [&] { cpu::dispatch(m, tagmem_alloc().address); }, size, kChoiceMemoryTag);
}

void tag_free(Machine& m, Address caller, Ptr block) {
  perform_call<Cdecl, void>(m, caller, [&] { cpu::dispatch(m, tagmem_free().address); }, block);
}

i32 now_ms(Machine& m, Address caller) {
  return perform_call<Cdecl, i32>(m, caller, [&] { cpu::dispatch(m, routines::kSysTimeMs); });
}

// A zero-filled block of the alias-list tag, or 0.
Ptr zeroed_block(Machine& m, Address caller, u32 size) {
  const Ptr block = tag_alloc(m, caller, i32(size));
  if (block != 0)
    for (u32 i = 0; i < size; ++i) m.set_u8(block + i, 0);
  return block;
}

// C strncmp of a over its own length: 0 when a is a prefix of b or equal.
i32 prefix_order(const Machine& m, Ptr a, Ptr b) { return crt::strncmp(m, a, b, crt::text_length(m, a)); }

bool same_text(const Machine& m, Ptr a, Ptr b) { return crt::strncmp(m, a, b, 0xffffffffu) == 0; }

Ptr sorted_entry(const Machine& m, Ptr list, i32 index) {
  return m.u32(get(m, list, ChoiceList::sorted) + 4 * u32(index));
}

// An entry and every usage record it holds.
void free_entry(Machine& m, Address caller, Ptr entry) {
  for (Ptr record = get(m, entry, ChoiceEntry::key_usage); record != 0;) {
    const Ptr next = get(m, record, ChoiceKeyUsage::next);
    tag_free(m, caller, record);
    record = next;
  }
  tag_free(m, caller, entry);
}

// The name lower-cased into `lowered` (32 bytes).
void lower_into(Machine& m, Ptr name, u32 length, Ptr lowered) {
  for (u32 i = 0; i < length; ++i) m.set_u8(lowered + i, u8(crt::lower_case(m.u8(name + i))));
  m.set_u8(lowered + length, 0);
}

// Binary search of the sorted array for an entry that begins with `query`
// (its first n characters); its index, or -1.
i32 search(const Machine& m, Ptr list, Ptr query, u32 n) {
  i32 low = 0, high = get(m, list, ChoiceList::count) - 1;
  while (low <= high) {
    const i32 mid = (low + high) >> 1;
    const i32 c = crt::strncmp(m, query, sorted_entry(m, list, mid), n);
    if (c < 0) {
      high = mid - 1;
    } else if (c > 0) {
      low = mid + 1;
    } else {
      return mid;
    }
  }
  return -1;
}

// The usage state of an entry for a key: in the entry itself when shared,
// else in the key's record (which may not exist).
struct Usage {
  Ptr used = 0, use_count = 0, last_use = 0;  // field addresses; used = 0 when there is no state
  explicit operator bool() const { return used != 0; }
};

Usage entry_usage(Ptr entry) {
  return {ChoiceEntry::used.at(entry), ChoiceEntry::use_count.at(entry), ChoiceEntry::last_use.at(entry)};
}
Usage record_usage(Ptr record) {
  if (record == 0) return {};
  return {ChoiceKeyUsage::used.at(record), ChoiceKeyUsage::use_count.at(record), ChoiceKeyUsage::last_use.at(record)};
}

}  // namespace

GUEST_CDECL(0x41b450, choicelist_create, Ptr, (Ptr name)) {
  const Ptr list = zeroed_block(m, self, ChoiceList::size);
  if (list != 0 && name != 0) crt::strncpy(m, list, name, kLongestName);
  return list;
}

GUEST_CDECL(0x41b400, choicelist_entry_create, Ptr, ()) {
  const Ptr entry = zeroed_block(m, self, ChoiceEntry::size);
  if (entry != 0) set(m, entry, ChoiceEntry::weight, 1.0f);
  return entry;
}

GUEST_CDECL(0x41b700, choicelist_usage_create, Ptr, ()) { return zeroed_block(m, self, ChoiceKeyUsage::size); }

GUEST_CDECL(0x41b730, choicelist_usage_find, Ptr, (Ptr entry, i32 key)) {
  for (Ptr record = get(m, entry, ChoiceEntry::key_usage); record != 0; record = get(m, record, ChoiceKeyUsage::next))
    if (get(m, record, ChoiceKeyUsage::key) == key) return record;
  return 0;
}

GUEST_CDECL(0x41b760, choicelist_usage_add, Ptr, (Ptr entry, i32 key)) {
  if (entry == 0 || key == kNoUsageKey) return 0;
  if (call(m, choicelist_usage_find, entry, key) != 0) {
    engine_print(m, self, kDuplicateKeyMessage, key, entry);
    return 0;
  }
  const Ptr record = call(m, choicelist_usage_create);
  if (record == 0) return 0;
  set(m, record, ChoiceKeyUsage::key, key);
  set(m, record, ChoiceKeyUsage::next, get(m, entry, ChoiceEntry::key_usage));
  set(m, entry, ChoiceEntry::key_usage, record);
  return record;
}

GUEST_CDECL(0x41b4a0, choicelist_free_key_usage, void, (Ptr list)) {
  if (list == 0) return;
  for (Ptr entry = get(m, list, ChoiceList::chain); entry != 0; entry = get(m, entry, ChoiceEntry::next)) {
    for (Ptr record = get(m, entry, ChoiceEntry::key_usage); record != 0;) {
      const Ptr next = get(m, record, ChoiceKeyUsage::next);
      tag_free(m, self, record);
      record = next;
    }
    set(m, entry, ChoiceEntry::key_usage, 0u);
  }
}

GUEST_CDECL(0x41b4e0, choicelist_clear, void, (Ptr list)) {
  if (list == 0) return;
  call(m, choicelist_free_key_usage, list);
  if (const Ptr sorted = get(m, list, ChoiceList::sorted); sorted != 0) tag_free(m, self, sorted);
  for (Ptr entry = get(m, list, ChoiceList::chain); entry != 0;) {
    const Ptr next = get(m, entry, ChoiceEntry::next);
    tag_free(m, self, entry);
    entry = next;
  }
  set(m, list, ChoiceList::count, 0);
  set(m, list, ChoiceList::unsorted, 0);
  set(m, list, ChoiceList::sorted, 0u);
  set(m, list, ChoiceList::chain, 0u);
}

GUEST_CDECL(0x41b530, choicelist_destroy, void, (Ptr list)) {
  if (list == 0) return;
  call(m, choicelist_clear, list);
  tag_free(m, self, list);
}

GUEST_CDECL(0x41b550, choicelist_parse_parameters, void, (Ptr entry, Ptr text)) {
  if (entry == 0 || text == 0) return;
  StackBuffer position(m, 4);
  m.set_u32(position, text);
  // The next word, or 0 at the end of the text.
  auto next_word = [&]() -> Ptr {
    const Ptr word = call(m, text_read_token_ext, position, 1);
    return word != 0 && m.u8(word) != 0 ? word : 0;
  };
  auto is = [&](Ptr word, Address keyword) { return call(m, crt_stricmp, word, keyword) == 0; };

  for (Ptr word; (word = next_word()) != 0;) {
    if (is(word, kSharedKeyword)) {
      set(m, entry, ChoiceEntry::shared_usage, u8(1));
    } else if (is(word, kOnceKeyword)) {
      set(m, entry, ChoiceEntry::once_only, u8(1));
    } else if (is(word, kDelayKeyword)) {
      const Ptr value = next_word();
      if (value == 0) return;
      const double delay = call(m, crt_atof, value);
      if (greater_ordered(delay, kZero(m))) {
        set(m, entry, ChoiceEntry::rearm_delay, to_f32(delay));
      } else {
        engine_print(m, self, kBadDelayMessage, entry);
      }
    } else if (is(word, kLimitKeyword)) {
      const Ptr value = next_word();
      if (value == 0) return;
      const i32 limit = call(m, crt_atoi, value);
      if (limit > 0) {
        set(m, entry, ChoiceEntry::use_limit, limit);
      } else {
        engine_print(m, self, kBadLimitMessage, entry);
      }
    } else if (is(word, kTextWeight)) {
      const Ptr value = next_word();
      if (value == 0) return;
      const double weight = call(m, crt_atof, value);
      if (greater_ordered(weight, kZero(m))) {
        set(m, entry, ChoiceEntry::weight, to_f32(weight));
      } else {
        engine_print(m, self, kBadWeightMessage, entry);
      }
    } else {
      engine_print(m, self, kUnknownWordMessage, entry);
    }
  }
}

GUEST_CDECL(0x41b7c0, choicelist_add, i32, (Ptr list, Ptr name, Ptr target, Ptr parameters)) {
  if (list == 0) return 0;
  if (name == 0 || target == 0) return 1;  // nothing to add
  if (get(m, list, ChoiceList::unsorted) == 0) {
    const Ptr existing = call(m, choicelist_lookup_prefix, list, name);
    if (existing != 0) {
      if (!same_text(m, ChoiceEntry::target.at(existing), target))
        engine_print_developer(m, self, kDuplicateAliasMessage, name, list);
      return 1;
    }
  } else {
    // Before a sort, an entry whose name begins the new one refuses it.
    for (Ptr entry = get(m, list, ChoiceList::chain); entry != 0; entry = get(m, entry, ChoiceEntry::next))
      if (prefix_order(m, entry, name) == 0) return 1;
  }

  const Ptr entry = call(m, choicelist_entry_create);
  if (entry == 0) {
    call_address<Cdecl, void>(m, routines::kSysFatalError, kOutOfMemoryMessage);
    sys::fatal_error("The engine's fatal-error routine returned to its caller.");
  }
  crt::strncpy(m, ChoiceEntry::name.at(entry), name, kLongestName);
  for (u32 i = 0; i < ChoiceEntry::name.count; ++i)
    m.set_u8(ChoiceEntry::name.at(entry, i), u8(crt::lower_case(m.u8(ChoiceEntry::name.at(entry, i)))));
  crt::strncpy(m, ChoiceEntry::target.at(entry), target, kLongestTarget);
  set(m, entry, ChoiceEntry::shared_usage, u8(0));
  set(m, entry, ChoiceEntry::once_only, u8(0));
  set(m, entry, ChoiceEntry::rearm_delay, 0.0f);
  set(m, entry, ChoiceEntry::use_limit, -1);
  set(m, entry, ChoiceEntry::use_count, 0);
  set(m, entry, ChoiceEntry::used, u8(0));
  set(m, entry, ChoiceEntry::last_use, 0);
  call(m, choicelist_parse_parameters, entry, parameters);

  set(m, list, ChoiceList::count, get(m, list, ChoiceList::count) + 1);
  set(m, list, ChoiceList::unsorted, 1);
  set(m, entry, ChoiceEntry::next, get(m, list, ChoiceList::chain));
  set(m, list, ChoiceList::chain, entry);
  return 1;
}

GUEST_CDECL(0x41b920, choicelist_sort, void, (Ptr list)) {
  if (list == 0 || get(m, list, ChoiceList::unsorted) == 0) return;
  if (const Ptr old = get(m, list, ChoiceList::sorted); old != 0) tag_free(m, self, old);
  Ptr remaining = get(m, list, ChoiceList::chain);
  set(m, list, ChoiceList::chain, 0u);
  set(m, list, ChoiceList::sorted, 0u);

  const i32 count = get(m, list, ChoiceList::count);
  // More entries than fit a 32-bit size can't be held (nor chained).
  const Ptr sorted = count > 0 && count <= 0x3fffffff ? zeroed_block(m, self, u32(count) * 4) : 0;
  i32 placed = 0;
  Ptr previous = 0;
  for (i32 round = 0; sorted != 0 && round < count && remaining != 0; ++round) {
    Ptr best = remaining, before_best = 0;
    for (Ptr before = remaining, entry = get(m, remaining, ChoiceEntry::next); entry != 0;
         before = entry, entry = get(m, entry, ChoiceEntry::next)) {
      if (prefix_order(m, entry, best) < 0) {
        best = entry;
        before_best = before;
      }
    }
    const Ptr after_best = get(m, best, ChoiceEntry::next);
    if (before_best != 0) {
      set(m, before_best, ChoiceEntry::next, after_best);
    } else {
      remaining = after_best;
    }

    if (previous != 0 && prefix_order(m, previous, best) == 0) {
      if (!same_text(m, ChoiceEntry::target.at(previous), ChoiceEntry::target.at(best)))
        engine_print_developer(m, self, kDuplicateAliasMessage, previous, list);
      free_entry(m, self, best);
      continue;
    }
    m.set_u32(sorted + 4 * u32(placed++), best);
    set(m, best, ChoiceEntry::next, get(m, list, ChoiceList::chain));
    set(m, list, ChoiceList::chain, best);
    previous = best;
  }
  // Entries the count did not account for stay owned by the chain.
  while (remaining != 0) {
    const Ptr next = get(m, remaining, ChoiceEntry::next);
    set(m, remaining, ChoiceEntry::next, get(m, list, ChoiceList::chain));
    set(m, list, ChoiceList::chain, remaining);
    remaining = next;
  }
  set(m, list, ChoiceList::sorted, sorted);
  set(m, list, ChoiceList::unsorted, 0);
  set(m, list, ChoiceList::count, placed);
}

GUEST_CDECL(0x41c0a0, choicelist_lookup_prefix, Ptr, (Ptr list, Ptr name)) {
  if (list == 0 || name == 0) return 0;
  if (get(m, list, ChoiceList::unsorted) != 0) call(m, choicelist_sort, list);
  const u32 length = crt::text_length(m, name, kLongestName + 1);
  if (length > kLongestName) return 0;
  StackBuffer lowered(m, 32);
  lower_into(m, name, length, lowered);
  const i32 index = search(m, list, lowered, length);
  return index < 0 ? 0 : sorted_entry(m, list, index);
}

GUEST_CDECL(0x41c240, choicelist_find_range, void, (Ptr list, Ptr name, Ptr first_out, Ptr last_out, Ptr total_out)) {
  m.set_i32(first_out, -1);
  m.set_i32(last_out, -1);
  if (list == 0 || name == 0) return;
  if (get(m, list, ChoiceList::unsorted) != 0) call(m, choicelist_sort, list);
  const u32 length = crt::text_length(m, name, kLongestName + 1);
  if (length > kLongestName) return;
  StackBuffer lowered(m, 32);
  lower_into(m, name, length, lowered);
  const i32 mid = search(m, list, lowered, length);
  if (mid < 0) return;

  // Walk out from the match; a name that goes on with '_' right after the
  // query is another alias, not a variant, and is not gathered.
  i32 first = mid, last = mid, gathered = 0;
  float sum = 0.0f;
  auto gather = [&](Ptr entry) {
    if (gathered >= kMostGathered || m.u8(ChoiceEntry::name.at(entry, length)) == '_') return false;
    ++gathered;
    sum = to_f32(double(sum) + get(m, entry, ChoiceEntry::weight));
    return true;
  };
  auto matches = [&](Ptr entry) { return crt::strncmp(m, lowered, entry, length) == 0; };
  for (i32 k = mid; k >= 0 && matches(sorted_entry(m, list, k)); --k)
    if (gather(sorted_entry(m, list, k))) first = k;
  const i32 count = get(m, list, ChoiceList::count);
  for (i32 k = mid + 1; k < count && matches(sorted_entry(m, list, k)); ++k)
    if (gather(sorted_entry(m, list, k))) last = k;

  if (gathered == 0) return;
  m.set_i32(first_out, first);
  m.set_i32(last_out, last);
  m.set_f32(total_out, sum);
}

GUEST_CDECL(0x41c170, choicelist_random_fraction, double, ()) {
  return double(call(m, crt_rand)) * kRandScale(m);
}

GUEST_CDECL(0x41c190, choicelist_pick, Ptr, (Ptr list, Ptr name)) {
  StackBuffer range(m, 12);
  const Ptr first_at = range, last_at = range + 4, total_at = range + 8;
  call(m, choicelist_find_range, list, name, first_at, last_at, total_at);
  const i32 first = m.i32(first_at), last = m.i32(last_at);
  if (first == -1 || last == -1) return 0;
  const float target = to_f32(call(m, choicelist_random_fraction) * m.f32(total_at));
  double sum = 0.0;
  for (i32 i = first; i <= last; ++i) {
    const Ptr entry = sorted_entry(m, list, i);
    sum += get(m, entry, ChoiceEntry::weight);
    if (less_ordered(target, sum)) return ChoiceEntry::target.at(entry);
  }
  return 0;
}

GUEST_CDECL(0x41bc00, choicelist_entry_shared, i32, (Ptr entry, i32 key)) {
  return key == kNoUsageKey || get(m, entry, ChoiceEntry::shared_usage) != 0 ? 1 : 0;
}

GUEST_CDECL(0x41bc20, choicelist_count_available, i32, (Ptr list, i32 first, i32 last, i32 key)) {
  if (first == -1 || last == -1 || last < first) return 0;
  i32 available = 0;
  for (i32 i = first; i <= last; ++i) {
    const Ptr entry = sorted_entry(m, list, i);
    if (call(m, choicelist_entry_shared, entry, key) != 0) {
      if (get(m, entry, ChoiceEntry::used) == 0) ++available;
      continue;
    }
    Ptr record = call(m, choicelist_usage_find, entry, key);
    if (record == 0) record = call(m, choicelist_usage_add, entry, key);
    if (record != 0 && get(m, record, ChoiceKeyUsage::used) == 0) ++available;
  }
  return available;
}

GUEST_CDECL(0x41bad0, choicelist_rearm_range, void, (Ptr list, i32 first, i32 last, i32 key)) {
  if (first == -1 || last == -1 || last < first) return;
  for (i32 i = first; i <= last; ++i) {
    const Ptr entry = sorted_entry(m, list, i);
    const Usage usage = call(m, choicelist_entry_shared, entry, key) != 0
                            ? entry_usage(entry)
                            : record_usage(call(m, choicelist_usage_find, entry, key));
    if (!usage || get(m, entry, ChoiceEntry::once_only) != 0) continue;
    const i32 since = i32(u32(now_ms(m, self)) - m.u32(usage.last_use));
    const double elapsed = double(since) * kSecondsPerMillisecond(m);
    const i32 limit = get(m, entry, ChoiceEntry::use_limit);
    if (less_ordered(get(m, entry, ChoiceEntry::rearm_delay), elapsed) && (limit == -1 || m.i32(usage.use_count) < limit))
      m.set_u8(usage.used, 0);
  }
}

GUEST_CDECL(0x41bdc0, choicelist_find, Ptr, (Ptr list, Ptr name, i32 random, i32 key)) {
  if (list == 0) return 0;
  StackBuffer range(m, 12);
  const Ptr first_at = range, last_at = range + 4, total_at = range + 8;
  call(m, choicelist_find_range, list, name, first_at, last_at, total_at);
  const i32 first = m.i32(first_at), last = m.i32(last_at);
  if (first == -1 || last == -1) return 0;

  i32 available = call(m, choicelist_count_available, list, first, last, key);
  if (available == 0) {
    call(m, choicelist_rearm_range, list, first, last, key);
    available = call(m, choicelist_count_available, list, first, last, key);
    if (available == 0) return 0;
  }
  i32 target = 0;
  if (random != 0) {
    target = ftol(call(m, choicelist_random_fraction) * available + kHalf(m));
    if (target > available - 1) target = available - 1;
  }

  i32 number = 0;
  for (i32 i = first; i <= last; ++i) {
    const Ptr entry = sorted_entry(m, list, i);
    const Usage usage = call(m, choicelist_entry_shared, entry, key) != 0
                            ? entry_usage(entry)
                            : record_usage(call(m, choicelist_usage_find, entry, key));
    if (!usage || m.u8(usage.used) != 0) continue;
    if (number++ != target) continue;
    m.set_u8(usage.used, 1);
    m.set_i32(usage.last_use, now_ms(m, self));
    m.set_i32(usage.use_count, m.i32(usage.use_count) + 1);
    return ChoiceEntry::target.at(entry);
  }
  return 0;
}

GUEST_CDECL(0x41bcd0, choicelist_set_entry_usage, void, (Ptr list, Ptr name, i32 use_count, i32 used, i32 last_use)) {
  StackBuffer range(m, 12);
  call(m, choicelist_find_range, list, name, Ptr(range), range + 4, range + 8);
  const i32 first = m.i32(range), last = m.i32(range + 4);
  if (first == -1 || first != last) return;
  const Ptr entry = sorted_entry(m, list, first);
  set(m, entry, ChoiceEntry::used, u8(used));
  set(m, entry, ChoiceEntry::last_use, last_use);
  set(m, entry, ChoiceEntry::use_count, use_count);
}

GUEST_CDECL(0x41bd40, choicelist_set_key_usage, void,
            (Ptr list, Ptr name, i32 key, i32 use_count, i32 used, i32 last_use)) {
  StackBuffer range(m, 12);
  call(m, choicelist_find_range, list, name, Ptr(range), range + 4, range + 8);
  const i32 first = m.i32(range), last = m.i32(range + 4);
  if (first == -1 || first != last) return;
  const Ptr entry = sorted_entry(m, list, first);
  Ptr record = call(m, choicelist_usage_find, entry, key);
  if (record == 0) record = call(m, choicelist_usage_add, entry, key);
  if (record == 0) return;
  set(m, record, ChoiceKeyUsage::used, u8(used));
  set(m, record, ChoiceKeyUsage::key, key);
  set(m, record, ChoiceKeyUsage::last_use, last_use);
  set(m, record, ChoiceKeyUsage::use_count, use_count);
}

GUEST_CDECL(0x41c460, choicelist_print, void, (Ptr list)) {
  if (list == 0) return;
  if (get(m, list, ChoiceList::unsorted) != 0) call(m, choicelist_sort, list);
  engine_print_developer(m, self, kPrintTitle, list);
  engine_print_developer(m, self, kPrintHeader);
  const i32 count = get(m, list, ChoiceList::count);
  for (i32 i = 0; i < count; ++i) {
    const Ptr entry = sorted_entry(m, list, i);
    engine_print_developer(m, self, kPrintLine, entry, double(get(m, entry, ChoiceEntry::weight)),
                           ChoiceEntry::target.at(entry));
  }
  engine_print_developer(m, self, kPrintClosing, count);
}

namespace {

// The global list, made on first use and kept for the whole run.
template <Address Caller>
Ptr global_list(Machine& m) {
  if (m.u32(kGlobalChoiceList) == 0)
    m.set_u32(kGlobalChoiceList, Calls<Caller>::call(m, choicelist_create, kGlobalChoiceListName));
  return m.u32(kGlobalChoiceList);
}

}  // namespace

GUEST_CDECL(0x41c4e0, global_choices_add, i32, (Ptr name, Ptr target, Ptr parameters)) {
  return call(m, choicelist_add, global_list<self>(m), name, target, parameters);
}

GUEST_CDECL(0x41c520, global_choices_pick, Ptr, (Ptr name)) {
  return call(m, choicelist_pick, global_list<self>(m), name);
}

GUEST_CDECL(0x41c550, global_choices_print, void, ()) { call(m, choicelist_print, global_list<self>(m)); }

GUEST_CDECL(0x41c580, global_choices_clear, void, ()) { call(m, choicelist_clear, global_list<self>(m)); }

}  // namespace engine
