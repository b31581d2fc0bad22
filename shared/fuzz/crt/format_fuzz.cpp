// The guest C runtime's printf family. Input: sixteen argument words, a
// byte giving _vsnprintf's count, then the format text (a C string in
// guest memory). A double's 17 significant digits read back as the same
// double.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crt_machine.h"
#include "shared/crt/format.h"
#include "support/fuzz_support.h"

namespace {

using namespace crt;

constexpr Ptr kArguments = 0x00100000;
constexpr Ptr kFormat = 0x00200000;
constexpr Ptr kBuffer = 0x00400000;
constexpr std::size_t kArgumentWords = 16;

// Keeps the first kKept characters of a text; a longer one is cut there
// (huge widths and precisions are cheap to format, not to keep).
class Collected : public Destination {
 public:
  static constexpr std::size_t kKept = 1 << 20;
  bool put(const char* bytes, std::size_t n) override {
    const std::size_t room = kKept - text.size();
    text.append(bytes, std::min(n, room));
    cut = cut || n > room;
    return !cut;
  }
  std::string text;
  bool cut = false;
};

Collected formatted(const Machine& m) {
  Collected out;
  format_to(m, out, kFormat, VarArgs(kArguments));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  fuzz::CrtMachine machine;
  Machine& m = machine.m;
  for (std::size_t i = 0; i < kArgumentWords; ++i) {
    u32 word = input.word();
    // A %s that reads the buffer being written sees its own output (as the
    // runtime's copy loop does), so the texts below would differ by design.
    if (word >= kBuffer && word < kBuffer + 0x100000) word -= 0x100000;
    m.set_u32(kArguments + u32(4 * i), word);
  }
  const u32 count = input.byte();
  const std::string format = input.text_until('\0');
  machine.plant(kFormat, format);

  // Every double the arguments hold, with as many digits as it has.
  for (std::size_t i = 0; i + 1 < kArgumentWords; ++i) {
    const double value = m.f64(kArguments + u32(4 * i));
    if (!std::isfinite(value)) continue;
    const std::string text = format_double(value, 'e', 16);
    errno = 0;
    const double back = std::strtod(text.c_str(), nullptr);
    fuzz::check(back == value, "a double's 17 digits read back as another double");
  }

  // Marks past the end of _vsnprintf's text show whether it wrote further; set
  // before the first call, as a %s argument may point there.
  constexpr std::size_t kMarked = 0x101;
  std::memset(m.ptr(kBuffer), 0xAA, kMarked);

  const Collected first = formatted(m);
  const std::string& text = first.text;
  fuzz::check(formatted(m).text == text, "the same format gave another text");
  if (format.find('%') == std::string::npos) fuzz::check(text == format, "a text without conversions changed");

  // _vsnprintf: the whole text and its terminator, or `count` characters and no terminator.
  const i32 result = format_into_bounded(m, kBuffer, count, kFormat, VarArgs(kArguments));
  const char* written = reinterpret_cast<const char*>(m.ptr(kBuffer));
  if (text.size() < count) {
    fuzz::check(result == i32(text.size()), "_vsnprintf's count of a text that fits");
    fuzz::check(std::memcmp(written, text.data(), text.size()) == 0 && written[text.size()] == 0,
                "_vsnprintf's text that fits");
  } else {
    fuzz::check(result == (text.size() == count && !first.cut ? i32(count) : -1),
                "_vsnprintf's result for a cut text");
    fuzz::check(std::memcmp(written, text.data(), count) == 0, "_vsnprintf's cut text");
    fuzz::check(u8(written[count]) == 0xAA, "_vsnprintf wrote past its count");
  }
  return 0;
}
