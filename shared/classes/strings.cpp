// Shared strings (a handle on a counted buffer, copied on write) and the
// text helpers and comparisons built beside them.
#include <string>

#include "shared/classes/classes.h"
#include "shared/crt/strings.h"

namespace classes {

using SB = StringBuffer;

namespace {

Ptr buffer_of(const Machine& m, Ptr string) { return m.u32(string); }

// Frees the block and the record when the count falls below 0; true then.
bool release_record(Machine& m, const Profile& p, Address caller, Ptr record) {
  const i32 count = get(m, record, SB::references) - 1;
  set(m, record, SB::references, count);
  if (count >= 0) return false;
  const Ptr characters = get(m, record, SB::characters);
  if (characters != 0) heap_delete(m, p, caller, characters);
  heap_delete(m, p, caller, record);
  return true;
}

Ptr new_record(Machine& m, const Profile& p, Address caller) {
  const Ptr record = heap_new(m, p, caller, SB::size);
  for (u32 i = 0; i < SB::size; i += 4) m.set_u32(record + i, 0);
  return record;
}

void write_bytes(Machine& m, Ptr at, const std::string& bytes) {
  crt::write_text(m, at, bytes, true);
}

// Appends host bytes as the text append does: the string grows to hold
// them and they go in at the old text's terminator.
void append_bytes(Machine& m, const Profile& p, Ptr string, const std::string& bytes) {
  const Ptr record = buffer_of(m, string);
  const i32 length = (record != 0 ? get(m, record, SB::length) : 0) + i32(bytes.size());
  string_reserve(m, p, string, length + 1, 1);
  const Ptr r = buffer_of(m, string);
  const Ptr characters = get(m, r, SB::characters);
  const u32 end = crt::text_length(m, characters, u32(get(m, r, SB::capacity)));
  write_bytes(m, characters + end, bytes);
  set(m, r, SB::length, length);
}

// Concatenation into `result`: `temp` holds the first operand, the second
// (`bytes`, unless `second` is false) goes at its end, and the result takes
// its buffer.
Ptr finish_concat(Machine& m, const Profile& p, Address caller, Ptr result, Ptr temp, const std::string* second) {
  if (second != nullptr) {
    const i32 length = string_length(m, temp);
    const i32 total = length + i32(second->size());
    string_reserve(m, p, temp, total + 1, 1);
    const Ptr r = buffer_of(m, temp);
    write_bytes(m, get(m, r, SB::characters) + u32(length), *second);
    set(m, r, SB::length, total);
  }
  const Ptr r = buffer_of(m, temp);
  m.set_u32(result, r);
  if (r != 0) set(m, r, SB::references, get(m, r, SB::references) + 1);
  if (r != 0) release_record(m, p, caller, r);
  return result;
}

Ptr share_into(Machine& m, Ptr handle, Ptr source) {
  const Ptr r = buffer_of(m, source);
  m.set_u32(handle, r);
  if (r != 0) set(m, r, SB::references, get(m, r, SB::references) + 1);
  return handle;
}

}  // namespace

Ptr string_chars(const Machine& m, Ptr string) {
  const Ptr r = buffer_of(m, string);
  return r != 0 ? get(m, r, SB::characters) : 0;
}

i32 string_length(const Machine& m, Ptr string) {
  const Ptr r = buffer_of(m, string);
  return r != 0 ? get(m, r, SB::length) : 0;
}

u32 text_length(const Machine& m, Ptr text) { return crt::text_length(m, text); }

void owned_buffer_free(Machine& m, const Profile& p, Ptr buffer) {
  const Ptr characters = get(m, buffer, SB::characters);
  if (characters != 0) heap_delete(m, p, p.at.owned_buffer_free, characters);
}

u32 buffer_release(Machine& m, const Profile& p, Ptr buffer) {
  return release_record(m, p, p.at.buffer_release, buffer) ? 1 : 0;
}

Ptr buffer_destroy(Machine& m, const Profile& p, Ptr buffer, u32 flags) {
  owned_buffer_free(m, p, buffer);
  if (flags & 1) heap_delete(m, p, p.at.buffer_destroy, buffer);
  return buffer;
}

void string_reserve(Machine& m, const Profile& p, Ptr string, i32 size, i32 keep) {
  const Address self = p.at.string_reserve;
  if (buffer_of(m, string) == 0) m.set_u32(string, new_record(m, p, self));
  string_make_unique(m, p, string);
  const Ptr record = buffer_of(m, string);
  const i32 capacity = get(m, record, SB::capacity);
  if (size < capacity) return;
  const u32 wanted = size == 1 ? 1u : (u32(size) + 19) / 20 * 20;
  set(m, record, SB::capacity, i32(wanted));
  const Ptr block = heap_new(m, p, self, wanted);
  const Ptr old = get(m, record, SB::characters);
  if (capacity != 0 && keep != 0 && old != 0) {
    // The old text with its terminator, never more than the new block holds.
    const u32 n = crt::text_length(m, old, wanted - 1);
    for (u32 i = 0; i < n; ++i) m.set_u8(block + i, m.u8(old + i));
    m.set_u8(block + n, 0);
  }
  if (old != 0) heap_delete(m, p, self, old);
  set(m, record, SB::characters, block);
}

void string_make_unique(Machine& m, const Profile& p, Ptr string) {
  const Address self = p.at.string_make_unique;
  const Ptr old = buffer_of(m, string);
  if (old == 0 || get(m, old, SB::references) == 0) return;
  m.set_u32(string, new_record(m, p, self));
  const i32 length = get(m, old, SB::length);
  string_reserve(m, p, string, length + 1, 0);
  const Ptr record = buffer_of(m, string);
  call_runtime(m, p.sv.strncpy, self, get(m, record, SB::characters), get(m, old, SB::characters), u32(length + 1));
  set(m, record, SB::length, length);
  release_record(m, p, self, old);
}

void string_truncate(Machine& m, const Profile& p, Ptr string, i32 n) {
  if (string_length(m, string) <= n) return;
  string_make_unique(m, p, string);
  const Ptr record = buffer_of(m, string);
  m.set_u8(get(m, record, SB::characters) + u32(n), 0);
  set(m, record, SB::length, n);
}

Ptr string_construct_empty(Machine& m, const Profile& p, Ptr string) {
  m.set_u32(string, 0);
  string_reserve(m, p, string, 1, 1);
  m.set_u8(string_chars(m, string), 0);
  return string;
}

Ptr string_construct_from_text(Machine& m, const Profile& p, Ptr string, Ptr text) {
  if (text == 0) return string_construct_empty(m, p, string);
  m.set_u32(string, 0);
  const std::string bytes = crt::read_text(m, text);
  string_reserve(m, p, string, i32(bytes.size()) + 1, 1);
  write_bytes(m, string_chars(m, string), bytes);
  set(m, buffer_of(m, string), SB::length, i32(bytes.size()));
  return string;
}

Ptr string_construct_substring(Machine& m, const Profile& p, Ptr string, Ptr source, i32 start, i32 end) {
  m.set_u32(string, 0);
  const i32 length = string_length(m, source);
  const Ptr from = string_chars(m, source);
  end = std::min(end, length);
  start = std::min(start, length);
  const i32 count = std::max(i32(u32(end) - u32(start)), 0);  // the guest's 32-bit difference
  string_reserve(m, p, string, count + 1, 1);
  const Ptr to = string_chars(m, string);
  for (i32 i = 0; i < count; ++i) {
    const i64 at = i64(start) + i;
    m.set_u8(to + u32(i), from != 0 && at >= 0 && at < length ? m.u8(from + u32(at)) : 0);
  }
  m.set_u8(to + u32(count), 0);
  set(m, buffer_of(m, string), SB::length, count);
  string_destroy(m, p, source);
  return string;
}

void string_destroy(Machine& m, const Profile& p, Ptr string) {
  const Ptr record = buffer_of(m, string);
  if (record == 0) return;
  release_record(m, p, p.at.string_destroy, record);
  m.set_u32(string, 0);
}

void string_assign_shared(Machine& m, const Profile& p, Ptr string, Ptr source) {
  const Ptr shared = buffer_of(m, source);
  if (shared != 0) set(m, shared, SB::references, get(m, shared, SB::references) + 1);
  const Ptr own = buffer_of(m, string);
  if (own != 0) release_record(m, p, p.at.string_assign_shared, own);
  m.set_u32(string, shared);
}

void string_assign_text(Machine& m, const Profile& p, Ptr string, Ptr text) {
  if (text == 0) {
    string_reserve(m, p, string, 1, 0);
    m.set_u8(string_chars(m, string), 0);
    set(m, buffer_of(m, string), SB::length, 0);
    return;
  }
  if (text == string_chars(m, string)) return;
  string_make_unique(m, p, string);
  const Ptr characters = string_chars(m, string);
  const i32 length = string_length(m, string);
  if (characters != 0 && text >= characters && text <= characters + u32(length)) {
    // A tail of the string's own text moves to the front.
    u32 i = 0;
    for (u8 c; (c = m.u8(text + i)) != 0; ++i) m.set_u8(characters + i, c);
    m.set_u8(characters + i, 0);
    set(m, buffer_of(m, string), SB::length, length - i32(text - characters));
    return;
  }
  const std::string bytes = crt::read_text(m, text);
  string_reserve(m, p, string, i32(bytes.size()) + 1, 0);
  write_bytes(m, string_chars(m, string), bytes);
  set(m, buffer_of(m, string), SB::length, i32(bytes.size()));
}

void string_append_text(Machine& m, const Profile& p, Ptr string, Ptr text) {
  if (text == 0) return;
  append_bytes(m, p, string, crt::read_text(m, text));
}

void string_append_string(Machine& m, const Profile& p, Ptr string, Ptr other) {
  const i32 own = string_length(m, string);
  const i32 total = own + string_length(m, other);
  string_reserve(m, p, string, total + 1, 1);
  // Read after the reserve: a string appended to itself reads its new block.
  const Ptr from = string_chars(m, other);
  const std::string bytes = from != 0 ? crt::read_text(m, from, u32(total - own)) : std::string();
  write_bytes(m, string_chars(m, string) + u32(own), bytes);
  set(m, buffer_of(m, string), SB::length, total);
}

void string_add_char(Machine& m, const Profile& p, Ptr string, u8 c) {
  append_bytes(m, p, string, c != 0 ? std::string(1, char(c)) : std::string());
}

void string_add_bool(Machine& m, const Profile& p, Ptr string, u8 flag) {
  string_append_text(m, p, string, flag != 0 ? p.tx.bool_true : p.tx.bool_false);
}

void string_add_formatted(Machine& m, const Profile& p, Address caller, Ptr string, Ptr format, u32 low, u32 high) {
  // Room for any number the formats make, so the guest stack is never overrun.
  const StackBuffer buffer(m, 512);
  const StackBuffer values(m, 8);
  m.set_u32(values, low);
  m.set_u32(values + 4, high);
  format_bounded(m, p, caller, buffer, 512, format, values.address());
  string_append_text(m, p, string, buffer);
}

void string_backslashes_to_slashes(Machine& m, const Profile& p, Ptr string) {
  string_make_unique(m, p, string);
  const Ptr characters = string_chars(m, string);
  const i32 length = string_length(m, string);
  for (i32 i = 0; i < length; ++i)
    if (m.u8(characters + u32(i)) == '\\') m.set_u8(characters + u32(i), '/');
}

Ptr string_concat(Machine& m, const Profile& p, Ptr result, Ptr a, Ptr b) {
  const StackBuffer temp(m, 4);
  share_into(m, temp, a);
  const Ptr from = string_chars(m, b);
  const std::string second = from != 0 ? crt::read_text(m, from) : std::string();
  return finish_concat(m, p, p.at.string_concat, result, temp, &second);
}

Ptr string_concat_text(Machine& m, const Profile& p, Ptr result, Ptr a, Ptr text) {
  const StackBuffer temp(m, 4);
  share_into(m, temp, a);
  if (text == 0) return finish_concat(m, p, p.at.string_concat_text, result, temp, nullptr);
  const std::string second = crt::read_text(m, text);
  return finish_concat(m, p, p.at.string_concat_text, result, temp, &second);
}

Ptr text_concat_string(Machine& m, const Profile& p, Ptr result, Ptr text, Ptr b) {
  const StackBuffer temp(m, 4);
  string_construct_from_text(m, p, temp, text);
  const Ptr from = string_chars(m, b);
  const std::string second = from != 0 ? crt::read_text(m, from) : std::string();
  return finish_concat(m, p, p.at.text_concat_string, result, temp, &second);
}

Ptr string_concat_char(Machine& m, const Profile& p, Ptr result, Ptr a, u8 c) {
  const StackBuffer temp(m, 4);
  share_into(m, temp, a);
  const std::string second = c != 0 ? std::string(1, char(c)) : std::string();
  return finish_concat(m, p, p.at.string_concat_char, result, temp, &second);
}

u32 string_equals_text(Machine& m, Ptr string, Ptr text) {
  const Ptr characters = string_chars(m, string);
  if (text == 0 || characters == 0) return 0;
  for (u64 i = 0; characters + i < crt::kSpaceTop && text + i < crt::kSpaceTop; ++i) {
    const u8 a = m.u8(characters + u32(i)), b = m.u8(text + u32(i));
    if (a != b) return 0;
    if (a == 0) return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Texts

namespace {

template <class Change>
Ptr change_each(Machine& m, Ptr text, Change change) {
  for (Ptr at = text; at != 0; ++at) {
    const u8 c = m.u8(at);
    if (c == 0) break;
    if (c < 0x80) m.set_u8(at, u8(change(c)));
  }
  return text;
}

i32 fold_upper(i32 c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

template <bool Fold>
i32 compare(const Machine& m, Ptr a, Ptr b, i32 n) {
  i64 left = n;  // negative: no bound
  for (u32 i = 0;; ++i) {
    if (n >= 0) {
      if (left == 0) return 0;
      --left;
    }
    i32 ca = i8(m.u8(a + i)), cb = i8(m.u8(b + i));
    if (ca == cb) {
      if (ca == 0) return 0;
      continue;
    }
    if (Fold) {
      ca = fold_upper(ca);
      cb = fold_upper(cb);
    }
    if (ca < cb) return -1;
    if (ca > cb) return 1;
  }
}

}  // namespace

Ptr text_to_lower(Machine& m, Ptr text) { return change_each(m, text, crt::lower_case); }

Ptr text_to_upper(Machine& m, Ptr text) {
  return change_each(m, text, [](i32 c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
}

i32 text_compare_nocase_n(const Machine& m, Ptr a, Ptr b, i32 n) { return compare<true>(m, a, b, n); }

i32 text_compare_n(const Machine& m, Ptr a, Ptr b, i32 n) { return compare<false>(m, a, b, n); }

u8 text_is_numeric(const Machine& m, Ptr text) {
  Ptr at = text;
  if (m.u8(at) == '-') ++at;
  bool point = false;
  for (u8 c; (c = m.u8(at)) != 0; ++at) {
    if (c == '.') {
      if (point) return 0;
      point = true;
    } else if (!crt::is_digit(c)) {
      return 0;
    }
  }
  return 1;
}

void text_format_bounded(Machine& m, const Profile& p, Ptr destination, i32 size, Ptr format, VarArgs values) {
  if (size < 1) return;  // no room even for the terminator
  const Address self = p.at.text_format_bounded;
  const StackBuffer buffer(m, 65536);
  format_bounded(m, p, self, buffer, 65536, format, values.address());
  call_runtime(m, p.sv.strncpy, self, destination, buffer.address(), u32(size - 1));
  m.set_u8(destination + u32(size - 1), 0);
}

i32 stricmp(Machine& m, const Profile& p, Address caller, Ptr a, Ptr b) {
  return i32(call_runtime(m, p.sv.stricmp, caller, a, b));
}

}  // namespace classes
