// The printf family: each conversion as the runtime writes it, through
// vsprintf over an argument list; the variadic entries over the same engine.
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cstring>
#include <random>

#include "crt_fixture.h"
#include "shared/crt/format.h"
#include "shared/crt/stdio.h"

namespace engine {
namespace {

using Format = EngineCrt;
using crt::testing::Value;

struct Case {
  const char* format;
  std::initializer_list<Value> args;
  const char* expected;
};

double bits(u64 b) { return std::bit_cast<double>(b); }

TEST_F(Format, EveryConversionAsTheRuntimeWritesIt) {
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      // Integers, flags, width and precision.
      {"%d", {42}, "42"},
      {"%5d|%-5d|%05d", {42, 42, 42}, "   42|42   |00042"},
      {"%+d % d %d", {42, 42, -42}, "+42  42 -42"},
      {"%05d|%+05d", {-42, 42}, "-0042|+0042"},
      {"%.3d|%5.3d|%05.3d|%.0d|", {7, 7, 7, 0}, "007|  007|  007||"},
      {"%u %d %d", {0xffffffffu, 0xffffffffu, 0x80000000u}, "4294967295 -1 -2147483648"},
      {"%i %ld %hd %hd %hu", {5, 6, 0x12345678u, 0xffffu, 0xffffffffu}, "5 6 22136 -1 65535"},
      {"%x %X %#x %#X %#x", {255, 255, 255, 255, 0}, "ff FF 0xff 0XFF 0"},
      {"%o %#o %#o %08x %#08x", {8, 8, 0, 0xbeef, 0xbeef}, "10 010 0 0000beef 0x00beef"},
      {"%p %p", {0x1234u, 0xdeadbeefu}, "00001234 DEADBEEF"},
      {"%*d|%-*d|%*d|%.*d", {5, 42, 5, 42, -5, 42, -1, 7}, "   42|42   |42   |7"},
      // Characters and texts; '0' pads texts too.
      {"%c%3c|%-3c|%c", {'A', 'B', 'C', 0x1e9}, "A  B|C  |\xe9"},
      {"%s|%5s|%-5s|%.1s|%05s", {"hi", "hi", "hi", "hi", "ab"}, "hi|   hi|hi   |h|000ab"},
      {"%s|%.3s", {0u, 0u}, "(null)|(nu"},
      // Percent signs, unknown conversions, a format cut short.
      {"100%% %y %5q|%", {}, "100% y q|"},
      // Fixed notation: 17 significant digits, then half-up rounding.
      {"%f %f %f", {1.5, 0.0, -0.0}, "1.500000 0.000000 -0.000000"},
      {"%.2f %.0f %.0f %.0f %.1f", {2.675, 0.5, 2.5, 1.5, 0.25}, "2.67 1 3 2 0.3"},
      {"%.2f %.2f %.2f %.3f", {0.125, 9.996, 0.005, 0.0004}, "0.13 10.00 0.01 0.000"},
      {"%.20f", {0.1}, "0.10000000000000001000"},
      {"%f", {1e20}, "100000000000000000000.000000"},
      {"%f", {123456789.123456789}, "123456789.123457"},
      {"%10.3f|%-10.2f|%+.1f|%010.2f|% f", {-3.14159, 2.5, 2.25, -1.5, 1.0},
       "    -3.142|2.50      |+2.3|-000001.50| 1.000000"},
      {"%#.0f %.0f", {3.0, 3.0}, "3. 3"},
      // Exponent notation: three exponent digits.
      {"%e %e %E", {1.0, 0.0, 12345.678}, "1.000000e+000 0.000000e+000 1.234568E+004"},
      {"%e %.0e %#.0e %.2e", {1e-300, 15.0, 3.0, 9.999}, "1.000000e-300 2e+001 3.e+000 1.00e+001"},
      // General notation.
      {"%g %g %g %g", {0.0001, 0.00001, 123456.0, 1234567.0}, "0.0001 1e-005 123456 1.23457e+006"},
      {"%g %g %G %g %g", {100000.0, 1e6, 1e-10, 0.0, 2.5}, "100000 1e+006 1E-010 0 2.5"},
      {"%#g %.3g %.0g %g", {1.0, 3.14159, 15.0, 99999.96}, "1.00000 3.14 2e+001 100000"},
      // Infinities and NaNs, rounding quirks included.
      {"%f %f %e %g", {inf, -inf, inf, inf}, "1.#INF00 -1.#INF00 1.#INF00e+000 1.#INF"},
      {"%.2f|%10f", {inf, inf}, "1.#J|  1.#INF00"},
      {"%f %f %f", {bits(0xfff8000000000000ull), bits(0x7ff8000000000000ull), bits(0x7ff0000000000001ull)},
       "-1.#IND00 1.#QNAN0 1.#SNAN0"},
  };
  for (const Case& c : cases) {
    const Ptr buffer = scratch(256);
    const i32 n = invoke(crt_vsprintf, buffer, text(c.format), argument_list(c.args));
    EXPECT_EQ(text_at(buffer), c.expected) << c.format;
    EXPECT_EQ(n, i32(std::string(c.expected).size())) << c.format;
  }
}

// Where the C library of this machine writes what the runtime writes (no
// exponent, no tie at the rounding position), it is the oracle.
TEST_F(Format, FixedNotationAgreesWithTheHostWhereBothRoundAlike) {
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> magnitude(-6, 6);
  int compared = 0;
  for (int i = 0; i < 2000; ++i) {
    const double v = std::pow(10.0, magnitude(random)) * (random() & 1 ? -1 : 1);
    const int precision = int(random() % 9);
    // The runtime sees 17 significant digits: skip values whose rounding
    // position holds a tie-like 5 in them, where half-up and exact differ.
    char digits[40];
    std::snprintf(digits, sizeof digits, "%.16e", std::fabs(v));
    const int point = std::atoi(std::strchr(digits, 'e') + 1) + 1;
    const std::string mantissa = std::string(1, digits[0]) + std::string(digits + 2, 16);
    const int at = precision + point;
    if (at >= 0 && at < 17 && mantissa[at] == '5') continue;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.*f", precision, v);
    EXPECT_EQ(crt::format_double(v, 'f', precision), expected) << v << " %." << precision << "f";
    ++compared;
  }
  EXPECT_GT(compared, 1500);
}

// The same for the exponent and general notations, once the host's two-digit
// exponents are widened to the runtime's three.
TEST_F(Format, ExponentAndGeneralNotationsAgreeWithTheHostApartFromExponentWidth) {
  std::mt19937_64 random(777);
  std::uniform_real_distribution<double> magnitude(-40, 40);
  auto widen = [](std::string s) {
    const std::size_t e = s.find_first_of("eE");
    if (e != std::string::npos && s.size() - e == 4) s.insert(e + 2, "0");
    return s;
  };
  int compared = 0;
  for (int i = 0; i < 2000; ++i) {
    const double v = std::pow(10.0, magnitude(random)) * (random() & 1 ? -1 : 1);
    const int precision = 1 + int(random() % 8);
    const char conversion = "eEgG"[random() % 4];
    char digits[40];
    std::snprintf(digits, sizeof digits, "%.16e", std::fabs(v));
    const int at = (conversion | 0x20) == 'e' ? precision + 1 : precision;
    if (digits[at == 0 ? 0 : at + 1] == '5') continue;  // a tie-like digit where rounding happens
    char expected[64];
    const char format[] = {'%', '.', '*', conversion, 0};
    std::snprintf(expected, sizeof expected, format, precision, v);
    EXPECT_EQ(crt::format_double(v, conversion, precision), widen(expected)) << v << " " << format;
    ++compared;
  }
  EXPECT_GT(compared, 1500);
}

TEST_F(Format, SprintfPrintfAndFprintfShareTheEngine) {
  const Ptr buffer = scratch(64);
  EXPECT_EQ(invoke(crt_sprintf, buffer, text("%s=%d (%.1f)"), text("x"), 7, 2.5), 9);
  EXPECT_EQ(text_at(buffer), "x=7 (2.5)");

  // printf goes to standard output in text mode, written out at once.
  EXPECT_EQ(invoke(crt_printf, text("line %d\n"), 1), 7);
  EXPECT_EQ(services.standard_output, "line 1\r\n");

  const Ptr stream = invoke(crt_fopen, text("log.txt"), text("w"));
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(invoke(crt_fprintf, stream, text("%s %e\n"), text("v"), 1.0), 16);
  EXPECT_EQ(invoke(crt_fclose, stream), 0);
  EXPECT_EQ(services.files["log.txt"], "v 1.000000e+000\r\n");
}

TEST_F(Format, SprintfHasNoBoundButTheBoundedFormStopsAtItsCount) {
  // sprintf writes the whole text and its terminator.
  const Ptr buffer = scratch(64);
  m.set_u8(buffer + 20, 0x77);
  invoke(crt_sprintf, buffer, text("%20s"), text("x"));
  EXPECT_EQ(m.u8(buffer + 20), 0);

  // _vsnprintf: at most count bytes, -1 and no terminator when cut.
  const Ptr list = argument_list({12345});
  std::memset(m.ptr(buffer), 0x77, 16);
  EXPECT_EQ(crt::format_into_bounded(m, buffer, 3, text("%d"), VarArgs(list)), -1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(buffer)), 4), "123\x77");
  EXPECT_EQ(crt::format_into_bounded(m, buffer, 5, text("%d"), VarArgs(list)), 5);
  EXPECT_EQ(m.u8(buffer + 5), 0x77);
  EXPECT_EQ(crt::format_into_bounded(m, buffer, 6, text("%d"), VarArgs(list)), 5);
  EXPECT_EQ(text_at(buffer), "12345");

  // At the top of the space the text ends rather than wrapping around.
  const Ptr top = 0xfffffffcu;
  invoke(crt_sprintf, top, text("%s"), text("abcdef"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(top)), 4), "abcd");
  EXPECT_EQ(m.u8(0), 0);
}

// Widths and precisions up to the largest int: the text goes out as it is
// made, so a bound of 24 bytes costs no more than the 24 bytes.
TEST_F(Format, HugeWidthsAndPrecisionsStopAtTheBound) {
  const double inf = std::numeric_limits<double>::infinity();
  const i32 most = INT32_MAX;
  const std::string spaces(24, ' '), zeros(24, '0');
  const Case cases[] = {
      {"%2147483647d", {42}, spaces.c_str()},
      {"%-2147483647d", {42}, "42                      "},
      {"%02147483647d", {-42}, "-00000000000000000000000"},
      {"%99999999999999999999d", {1}, spaces.c_str()},
      {"%*d", {INT32_MIN, 5}, "5                       "},
      {"%.2147483647d", {7}, zeros.c_str()},
      {"%#.2147483647o", {8}, zeros.c_str()},
      {"%#2147483647x", {255}, spaces.c_str()},
      {"%2147483647s", {"abc"}, spaces.c_str()},
      {"%-2147483647c", {'x'}, "x                       "},
      {"%.2147483647e", {1.5}, "1.5000000000000000000000"},
      {"%.2147483647E", {-0.1}, "-1.000000000000000100000"},
      {"%.*f", {most, 0.1}, "0.1000000000000000100000"},
      {"%.99999999999f", {123.25}, "123.25000000000000000000"},
      {"%2147483647.2147483647f", {2.5}, "2.5000000000000000000000"},
      {"%#.2147483647g", {1e20}, "100000000000000000000.00"},
      {"%+.2147483647e", {inf}, "+1.#INF000000000000000000"},
  };
  for (const Case& c : cases) {
    const Ptr buffer = scratch(32);
    std::memset(m.ptr(buffer), 0x77, 32);
    EXPECT_EQ(crt::format_into_bounded(m, buffer, 24, text(c.format), VarArgs(argument_list(c.args))), -1) << c.format;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(buffer)), 25), std::string(c.expected).substr(0, 24) + "\x77")
        << c.format;
  }

  // Shorter than the bound: the whole text and its length.
  const Case whole[] = {
      {"%.2147483647g|%.*g", {1e20, most, 0.5}, "100000000000000000000|0.5"},
      {"%.2147483647s|%.*s", {"abc", most, "de"}, "abc|de"},
      {"%.*e|%.*f", {-5, 1.0, -1, 2.0}, "1.000000e+000|2.000000"},
  };
  for (const Case& c : whole) {
    const Ptr buffer = scratch(64);
    EXPECT_EQ(crt::format_into_bounded(m, buffer, 64, text(c.format), VarArgs(argument_list(c.args))),
              i32(std::strlen(c.expected)))
        << c.format;
    EXPECT_EQ(text_at(buffer), c.expected) << c.format;
  }
}

// What the destination receives, counted, with nothing kept.
class Counted : public crt::Destination {
 public:
  bool put(const char* bytes, std::size_t n) override {
    for (std::size_t i = 0; i < n && head.size() < 16; ++i) head.push_back(bytes[i]);
    received += n;
    return true;
  }
  bool repeat(char c, u64 n) override {
    head.append(std::size_t(std::min<u64>(n, 16 - std::min<std::size_t>(head.size(), 16))), c);
    received += n;
    return true;
  }
  std::string head;  // the first 16 characters
  u64 received = 0;
};

// A count must fit an int: a text of more characters gets that many and the
// call gives -1, as the runtime does when a write fails.
TEST_F(Format, ATextPastTheLargestIntStopsThereAndGivesMinusOne) {
  struct Count {
    const char* format;
    std::initializer_list<Value> args;
    i32 result;
    u64 received;
  };
  const Count cases[] = {
      {"%2147483647d", {1}, INT32_MAX, INT32_MAX},
      {"%2147483646d%d", {1, 2}, INT32_MAX, INT32_MAX},
      {"%2147483647d%d", {1, 2}, -1, INT32_MAX},
      {"%2147483647dx", {1}, -1, INT32_MAX},
      {"%.2147483647f", {1.0}, -1, INT32_MAX},
      {"%.2147483645f", {1.0}, INT32_MAX, INT32_MAX},
      {"%1073741824d%1073741824d", {1, 2}, -1, INT32_MAX},
  };
  for (const Count& c : cases) {
    Counted out;
    EXPECT_EQ(crt::format_to(m, out, text(c.format), VarArgs(argument_list(c.args))), c.result) << c.format;
    EXPECT_EQ(out.received, c.received) << c.format;
  }
  Counted out;
  crt::format_to(m, out, text("%.2147483647f"), VarArgs(argument_list({1.0})));
  EXPECT_EQ(out.head, "1.00000000000000");
}

TEST_F(Format, ATextThatRunsIntoTheTopOfTheSpaceStopsThere) {
  m.set_u32(0, 0x77777777);
  const Ptr top = 0xfffffff0u;
  // Nothing wraps around to the bottom, whatever the width.
  EXPECT_EQ(invoke(crt_sprintf, top, text("%2147483647d"), 5), -1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(top)), 16), std::string(16, ' '));
  EXPECT_EQ(invoke(crt_sprintf, top, text("%s%s"), text("0123456789"), text("abcdefghij")), -1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(top)), 16), "0123456789abcdef");
  // Exactly to the top: written whole, with no room for the terminator.
  EXPECT_EQ(invoke(crt_sprintf, top, text("%16d"), 7), 16);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(top)), 16), std::string(15, ' ') + "7");
  EXPECT_EQ(invoke(crt_sprintf, top, text("%15d"), 8), 15);
  EXPECT_EQ(m.u8(0xffffffffu), 0);
  EXPECT_EQ(m.u32(0), 0x77777777u);
  // A format or text argument at the top ends there.
  m.set_u8(0xfffffffeu, 'o');
  m.set_u8(0xffffffffu, 'k');
  const Ptr buffer = scratch(16);
  EXPECT_EQ(invoke(crt_sprintf, buffer, Ptr{0xfffffffeu}), 2);
  EXPECT_EQ(text_at(buffer), "ok");
  EXPECT_EQ(invoke(crt_sprintf, buffer, text("[%s]"), Ptr{0xfffffffeu}), 4);
  EXPECT_EQ(text_at(buffer), "[ok]");
}

// Texts are read as they are written, as the runtime copies them: the usual
// append into the same buffer works, and a source that the output runs
// into repeats its start.
TEST_F(Format, ATextArgumentIsReadAsItIsWritten) {
  const Ptr buffer = scratch(16);
  std::memcpy(m.ptr(buffer), "abc", 4);
  EXPECT_EQ(invoke(crt_sprintf, buffer, text("%s%s"), buffer, text("de")), 5);
  EXPECT_EQ(text_at(buffer), "abcde");
  EXPECT_EQ(invoke(crt_sprintf, buffer + 2, text("%s"), buffer), 5);
  EXPECT_EQ(text_at(buffer), "abababa");
  EXPECT_EQ(invoke(crt_sprintf, buffer, text("%s"), buffer + 1), 6);
  EXPECT_EQ(text_at(buffer), "bababa");
}

// fprintf hands the text to the stream in pieces: a wide field reaches the
// file whole, and a stream that can't take it gives -1.
TEST_F(Format, FprintfWritesWideFieldsThroughTheStream) {
  const Ptr out = invoke(crt_fopen, text("wide.txt"), text("wb"));
  EXPECT_EQ(invoke(crt_fprintf, out, text("%100000d|%-5s|"), 7, text("ab")), 100007);
  EXPECT_LE(crt::state(m, kCrt).streams.at(out).pending.capacity(), 0x20000u);
  invoke(crt_fclose, out);
  EXPECT_EQ(services.files["wide.txt"], std::string(99999, ' ') + "7|ab   |");

  // An unbuffered stream gets the text of a call in one piece.
  const Ptr log = invoke(crt_fopen, text("log.txt"), text("w"));
  crt::setvbuf(m, kCrt, log, 0, crt::kNoBuffering, 0);
  const int writes = services.writes;
  EXPECT_EQ(invoke(crt_fprintf, log, text("%s=%d\n"), text("frame"), 12), 9);
  EXPECT_EQ(services.writes, writes + 1);
  EXPECT_EQ(services.files["log.txt"], "frame=12\r\n");

  const Ptr in = invoke(crt_fopen, text("wide.txt"), text("r"));
  EXPECT_EQ(invoke(crt_fprintf, in, text("%5d"), 1), -1) << "not open for writing";
  EXPECT_NE(m.u32(in + 12) & crt::kStreamError, 0u);
  EXPECT_EQ(invoke(crt_fprintf, Ptr{0x12345678}, text("x")), -1);
}

}  // namespace
}  // namespace engine
