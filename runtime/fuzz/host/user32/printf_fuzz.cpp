// wsprintfA's formatter over guest arguments. Input: a byte choosing the
// length limit, sixteen argument words, then the format text. The format
// is in guest memory too, so that a %s argument may point into it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "cpu/machine_state.h"
#include "host/user32/printf.h"
#include "support/fuzz_support.h"

namespace {

constexpr cpu::GuestAddress kArguments = 0x00100000;
constexpr cpu::GuestAddress kText = 0x00200000;
constexpr std::size_t kArgumentWords = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t limit_choice = input.byte();
  const std::size_t limit = limit_choice < 0x80 ? host::kWsprintfMaxChars : limit_choice - 0x80;

  cpu::MachineState m;
  m.mem_base = fuzz::guest_memory();
  for (std::size_t i = 0; i < kArgumentWords; ++i) m.set_u32(kArguments + 4 * i, input.word());
  m.set_u32(kArguments + 4 * kArgumentWords, 0);
  const std::string format = input.rest();
  // Whatever the last input left there goes first, so each run sees only its own input.
  static std::size_t planted = 0;
  std::memset(m.ptr(kText), 0, planted);
  planted = std::min<std::size_t>(format.size(), 0x10000);
  std::memcpy(m.ptr(kText), format.data(), planted);

  const std::string result = host::format_guest(m, format, kArguments, limit);
  fuzz::check(result.size() <= limit, "the text is longer than the limit");
  if (format.find('%') == std::string::npos)
    fuzz::check(result == format.substr(0, limit), "a format without conversions did not come out as it is");
  return 0;
}
