// The guest C runtime's sscanf, atol and atof. Input: the text up to a NUL
// byte, then the format. Every conversion stores into its own area of
// guest memory.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "crt_machine.h"
#include "shared/crt/scan.h"
#include "shared/crt/strings.h"
#include "support/fuzz_support.h"

namespace {

using namespace crt;

constexpr Ptr kText = 0x00200000;
constexpr Ptr kFormat = 0x00300000;
constexpr Ptr kAddresses = 0x00100000;
constexpr Ptr kTargets = 0x01000000;  // 64 KiB apart
constexpr u32 kTargetCount = 64;

// atof against the host's strtod over the same number, where the host
// gives a normal double (the ranges' edges round differently on purpose).
void check_text_to_double(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size() && is_space(u8(text[start]))) ++start;
  const std::size_t n = number_length(std::string_view(text).substr(start), text.size());
  const double value = text_to_double(text);
  if (n == 0) {
    fuzz::check(value == 0, "atof of a text that is no number is not 0");
    return;
  }
  const std::string number = text.substr(start, n);
  char* end = nullptr;
  errno = 0;
  const double expected = std::strtod(number.c_str(), &end);
  fuzz::check(end == number.c_str() + number.size(), "atof's number is not one the host reads whole");
  if (errno == 0 && std::isnormal(expected)) fuzz::check(value == expected, "atof differs from strtod");
  if (errno == ERANGE && std::isinf(expected)) fuzz::check(std::isinf(value), "atof of a number past the range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::string text = input.text_until('\0');
  const std::string format = input.text_until('\0');

  fuzz::CrtMachine machine;
  Machine& m = machine.m;
  machine.plant(kText, text);
  machine.plant(kFormat, format);
  for (u32 i = 0; i < kTargetCount; ++i) m.set_u32(kAddresses + 4 * i, kTargets + i * 0x10000);

  const i32 stored = scan_text(m, kText, kFormat, VarArgs(kAddresses));
  std::size_t conversions = 0;
  for (char c : format) conversions += c == '%';
  fuzz::check(stored >= -1 && std::size_t(std::max(stored, 0)) <= conversions, "more values stored than asked for");

  check_text_to_double(text);
  text_to_long(text);
  return 0;
}
