// Tokenizers. A blank is any byte from 1 to 32 or from 0x80 up (signed
// below 33); only NUL ends the text, and only a line feed breaks a line.
#include "engine/text/tokenizer.h"

namespace engine {

namespace {

const Literal kEmptyToken{""};

constexpr u32 kLongestQuoted = kTokenBufferSize - 1;

bool blank_or_end(u8 c) { return i8(c) <= 32; }

// The token being built in the shared buffer.
class Token {
 public:
  explicit Token(Machine& m) : m_(m) { m.set_u8(kTokenBuffer, 0); }
  u32 length() const { return length_; }
  // Stores c while fewer than `limit` characters are held; false when dropped.
  bool add(u8 c, u32 limit) {
    if (length_ >= limit) return false;
    m_.set_u8(kTokenBuffer + length_++, c);
    return true;
  }
  // A word that filled the whole buffer has no room for its terminator and
  // comes back empty.
  Ptr finish() {
    if (length_ == kTokenBufferSize) length_ = 0;
    m_.set_u8(kTokenBuffer + length_, 0);
    return kTokenBuffer;
  }

 private:
  Machine& m_;
  u32 length_ = 0;
};

Ptr skip_to_line_end(const Machine& m, Ptr p) {
  while (m.u8(p) != 0 && m.u8(p) != '\n') ++p;
  return p;
}

}  // namespace

Address empty_token() { return kEmptyToken.address(); }

GUEST_CDECL(0x43d660, text_read_token_ext, Ptr, (Ptr position, i32 line_breaks)) {
  Token token(m);
  Ptr p = m.u32(position);
  if (p == 0) {
    m.set_u32(position, 0);
    return kEmptyToken.address();
  }

  for (;;) {
    u8 c;
    while (blank_or_end(c = m.u8(p))) {
      if (c == 0) {
        m.set_u32(position, 0);
        return kEmptyToken.address();
      }
      if (c == '\n' && line_breaks == 0) {
        m.set_u32(position, p);
        return kEmptyToken.address();
      }
      ++p;
    }
    if (c == '/' && m.u8(p + 1) == '/') {
      p = skip_to_line_end(m, p);
    } else if (c == '/' && m.u8(p + 1) == '*') {
      ++p;  // onto the '*', so "/*/" closes itself
      while (m.u8(p) != 0 && !(m.u8(p) == '/' && m.u8(p - 1) == '*')) ++p;
      // The rest of the line after the comment goes with it.
      p = skip_to_line_end(m, p);
    } else {
      break;
    }
  }

  if (m.u8(p) == '"') {
    ++p;
    for (;;) {
      const u8 c = m.u8(p++);
      if (c == '\\' && m.u8(p) == '"') {
        token.add('"', kLongestQuoted);
        ++p;
        continue;
      }
      if (c == 0) {
        --p;  // an unterminated string leaves the position on the NUL
        break;
      }
      if (c == '"') break;
      if (c == '\\' && m.u8(p) == 'n') {
        token.add('\n', kLongestQuoted);
        ++p;
      } else {
        token.add(c, kLongestQuoted);
      }
    }
    token.finish();
    m.set_u32(position, p);
    return kTokenBuffer;
  }

  for (u8 c; !blank_or_end(c = m.u8(p)); ++p) token.add(c, kTokenBufferSize);
  m.set_u32(position, p);
  return token.finish();
}

GUEST_CDECL(0x43dc50, text_read_token, Ptr, (Ptr position)) { return call(m, text_read_token_ext, position, 1); }

GUEST_CDECL(0x43dc00, text_skip_blanks, Ptr, (Ptr p, Ptr line_passed)) {
  for (u8 c; blank_or_end(c = m.u8(p)); ++p) {
    if (c == 0) return 0;
    if (c == '\n') m.set_i32(line_passed, 1);
  }
  return p;
}

GUEST_CDECL(0x43d990, text_read_token_counted, Ptr, (Ptr position, i32 line_breaks)) {
  Token token(m);
  StackBuffer line_passed(m, 4);
  m.set_i32(line_passed, 0);
  Ptr p = m.u32(position);
  if (p == 0) {
    m.set_u32(position, 0);
    return kTokenBuffer;
  }

  for (;;) {
    p = call(m, text_skip_blanks, p, line_passed);
    if (p == 0) {
      m.set_u32(position, 0);
      return kTokenBuffer;
    }
    if (m.i32(line_passed) != 0 && line_breaks == 0) {
      m.set_u32(position, p);
      return kTokenBuffer;
    }
    const u8 c = m.u8(p);
    if (c == '/' && m.u8(p + 1) == '/') {
      p = skip_to_line_end(m, p);
    } else if (c == '/' && m.u8(p + 1) == '*') {
      while (m.u8(p) != 0 && !(m.u8(p) == '*' && m.u8(p + 1) == '/')) ++p;
      if (m.u8(p) != 0) p += 2;
    } else {
      break;
    }
  }

  if (m.u8(p) == '"') {
    ++p;
    for (;;) {
      const u8 c = m.u8(p++);
      if (c == 0) {
        --p;
        break;
      }
      if (c == '"') break;
      token.add(c, kLongestQuoted);
    }
    token.finish();
    m.set_u32(position, p);
    return kTokenBuffer;
  }

  // A word; a brace ends it, and a brace at its start is a token alone.
  for (u8 c = m.u8(p);;) {
    const bool brace = c == '{' || c == '}';
    if (token.length() > 0 && brace) break;
    ++p;
    if (token.length() < kTokenBufferSize) {
      if (c == '\\' && m.u8(p) == 'n') {
        token.add('\n', kTokenBufferSize);
        ++p;
      } else {
        token.add(c, kTokenBufferSize);
      }
      if (token.length() == 1 && brace) break;
    }
    c = m.u8(p);
    if (blank_or_end(c)) break;
  }
  m.set_u32(position, p);
  return token.finish();
}

GUEST_CDECL(0x43d8d0, text_skip_rest_of_line, void, (Ptr position)) {
  Ptr p = m.u32(position);
  if (p == 0) return;
  for (;;) {
    const u8 c = m.u8(p);
    if (c == 0) break;  // stays on the NUL
    ++p;
    if (c == '\n') break;
  }
  m.set_u32(position, p);
}

GUEST_CDECL(0x43d920, text_skip_braced_section, void, (Ptr position)) {
  i32 depth = 0;
  do {
    const Ptr token = call(m, text_read_token_counted, position, 1);
    if (m.u8(token) != 0 && m.u8(token + 1) == 0) {
      if (m.u8(token) == '{') ++depth;
      if (m.u8(token) == '}') --depth;
    }
  } while (depth != 0 && m.u32(position) != 0);
}

}  // namespace engine
