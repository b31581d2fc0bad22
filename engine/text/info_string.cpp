// Info strings. Keys match byte for byte; the first pair with a key wins;
// setting a key moves its pair to the end.
#include "engine/text/info_string.h"

#include <string>

#include "engine/common/core_services.h"
#include "engine/text/strings.h"
#include "shared/crt/strings.h"

namespace engine {

namespace {

const Literal kTooLong{"The info string is too long."};
const Literal kBadKey{"A key of an info string can't hold a backslash.\n"};
const Literal kBackslash{"Keys and values of an info string can't hold a backslash.\n"};
const Literal kSemicolon{"Keys and values of an info string can't hold a semicolon.\n"};
const Literal kQuote{"Keys and values of an info string can't hold a double quote.\n"};
const Literal kExceeded{"The info string is full; the setting was not added.\n"};
const Literal kMissing{""};
const Literal kPairFormat{"\\%s\\%s"};

const GlobalI32 kSelector{kInfoValueSelector};

// Keys and values longer than the engine's 512-byte temporaries are cut
// there, so that a lookup never writes past them.
constexpr u32 kLongestPart = kInfoValueSize - 1;

void check_length(Machine& m, Address caller, Ptr info) {
  if (crt::text_length(m, info, kInfoStringLimit) >= kInfoStringLimit)
    com_error(m, caller, kErrorDrop, kTooLong.address());
}

bool at_end(const Machine& m, Ptr p) { return m.u8(p) == 0; }

// The characters from p up to the next backslash or the end (at most
// `limit` of them kept); p is left on that backslash or NUL.
std::string take_part(const Machine& m, Ptr& p, u32 limit = kLongestPart) {
  std::string part;
  for (u8 c; (c = m.u8(p)) != 0 && c != '\\'; ++p)
    if (part.size() < limit) part.push_back(char(c));
  return part;
}

// Copies a part into guest memory at `to` and terminates it.
void copy_part(Machine& m, Ptr& p, Ptr to, u32 limit) {
  u32 n = 0;
  for (u8 c; (c = m.u8(p)) != 0 && c != '\\'; ++p)
    if (n < limit) m.set_u8(to + n++, c);
  m.set_u8(to + n, 0);
}

bool contains(const Machine& m, Ptr text, char c) { return text != 0 && crt::strchr(m, text, c) != 0; }

}  // namespace

Address info_too_long_message() { return kTooLong.address(); }
Address info_bad_key_message() { return kBadKey.address(); }
Address info_backslash_message() { return kBackslash.address(); }
Address info_semicolon_message() { return kSemicolon.address(); }
Address info_quote_message() { return kQuote.address(); }
Address info_exceeded_message() { return kExceeded.address(); }
Address info_missing_value() { return kMissing.address(); }

GUEST_CDECL(0x43dfa0, infostring_get, Ptr, (Ptr info, Ptr key)) {
  if (info == 0 || key == 0) return kMissing.address();
  check_length(m, self, info);
  const i32 selector = kSelector(m) ^ 1;
  kSelector.set(m, selector);
  const Ptr value = kInfoValueBuffers + kInfoValueSize * u32(selector & 1);
  const std::string wanted = crt::read_text(m, key);

  Ptr p = info;
  if (m.u8(p) == '\\') ++p;
  for (;;) {
    const std::string pair_key = take_part(m, p);
    if (at_end(m, p)) return kMissing.address();
    ++p;
    copy_part(m, p, value, kLongestPart);
    if (pair_key == wanted) return value;
    if (at_end(m, p)) return kMissing.address();
    ++p;
  }
}

GUEST_CDECL(0x43e1b0, infostring_remove, void, (Ptr info, Ptr key)) {
  if (info == 0 || key == 0) return;
  check_length(m, self, info);
  if (contains(m, key, '\\')) {
    engine_print(m, self, kBadKey.address());
    return;
  }
  const std::string wanted = crt::read_text(m, key);

  Ptr p = info;
  for (;;) {
    const Ptr pair_start = p;
    if (m.u8(p) == '\\') ++p;
    const std::string pair_key = take_part(m, p);
    if (at_end(m, p)) return;
    ++p;
    take_part(m, p);
    if (pair_key == wanted) {
      crt::memmove(m, pair_start, p, crt::text_length(m, p) + 1);
      return;
    }
    if (at_end(m, p)) return;
  }
}

GUEST_CDECL(0x43e3d0, infostring_set, void, (Ptr info, Ptr key, Ptr value)) {
  if (info == 0 || key == 0) return;
  check_length(m, self, info);
  const std::pair<char, const Literal*> refused[] = {{'\\', &kBackslash}, {';', &kSemicolon}, {'"', &kQuote}};
  for (const auto& [c, message] : refused) {
    if (contains(m, key, c) || contains(m, value, c)) {
      engine_print(m, self, message->address());
      return;
    }
  }
  call(m, infostring_remove, info, key);
  if (value == 0 || m.u8(value) == 0) return;

  StackBuffer pair(m, kInfoStringLimit);
  call(m, string_format_bounded, pair, i32(kInfoStringLimit), kPairFormat.address(), key, value);
  const u32 pair_length = crt::text_length(m, pair);
  const u32 length = crt::text_length(m, info);
  if (pair_length + length >= kInfoStringLimit) {
    engine_print(m, self, kExceeded.address());
    return;
  }
  crt::memmove(m, info + length, pair, pair_length + 1);
}

GUEST_CDECL(0x43e570, infostring_next_pair, void, (Ptr position, Ptr key, Ptr value)) {
  Ptr p = m.u32(position);
  m.set_u8(key, 0);
  m.set_u8(value, 0);
  if (p == 0) return;
  if (m.u8(p) == '\\') ++p;
  // The caller's buffers hold 1,024 bytes: an info string's parts always fit.
  copy_part(m, p, key, kInfoStringLimit - 1);
  if (at_end(m, p)) {
    m.set_u32(position, p);
    return;
  }
  ++p;
  copy_part(m, p, value, kInfoStringLimit - 1);
  m.set_u32(position, p);
}

}  // namespace engine
