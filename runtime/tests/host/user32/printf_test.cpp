#include "host/user32/printf.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/mod/host_fixture.h"

namespace host {
namespace {

using u32 = std::uint32_t;

class Printf : public testing::HostFixture {
 protected:
  static constexpr u32 kOut = 0x300000, kFormat = 0x310000, kArguments = 0x320000, kText = 0x330000;

  // wvsprintfA as the guest calls it; returns the text written.
  std::string wvsprintf(const std::string& format, const std::vector<u32>& arguments, u32* count = nullptr) {
    plant_text(kFormat, format);
    for (std::size_t i = 0; i < arguments.size(); ++i) m.set_u32(kArguments + 4 * static_cast<u32>(i), arguments[i]);
    const u32 written = call(thunk("wvsprintfA"), {kOut, kFormat, kArguments});
    if (count) *count = written;
    const std::string text(reinterpret_cast<const char*>(m.ptr(kOut)));
    EXPECT_EQ(written, text.size()) << format;
    return text;
  }

  u32 thunk(const char* name) {
    return add_thunk(m, std::string("user32.dll!") + name, resolver.resolve("user32.dll", name));
  }

  ImportResolver resolver{user32_printf_library()};
};

TEST_F(Printf, TheTableHoldsBothFunctions) {
  EXPECT_NE(resolver.resolve("user32.dll", "wsprintfA"), nullptr);
  EXPECT_NE(resolver.resolve("user32.dll", "wvsprintfA"), nullptr);
  EXPECT_EQ(resolver.resolve("user32.dll", "wsprintfW"), nullptr);
  EXPECT_EQ(user32_printf_library().sources[0].table.size(), 2u);
}

TEST_F(Printf, ConversionsFlagsAndWidths) {
  plant_text(kText, "abc");
  struct Case {
    std::string format;
    std::vector<u32> arguments;
    std::string expected;
  };
  const Case cases[] = {
      {"%5d", {42}, "   42"},
      {"%-5d|", {42}, "42   |"},
      {"%05d", {42}, "00042"},
      {"%05d", {static_cast<u32>(-42)}, "00-42"},
      {"%-05d|", {42}, "42   |"},
      {"%x %X %#x", {255, 255, 255}, "ff FF ff"},
      {"%x", {0}, "0"},
      {"%u %d", {0xFFFFFFFF, 0xFFFFFFFF}, "4294967295 -1"},
      {"%i", {0x80000000}, "-2147483648"},
      {"%ld %hd %hld", {1, 2, 3}, "1 2 3"},
      {"%.3d", {7}, "7"},
      {"% +d", {5}, "5"},
      {"100%%", {}, "100%"},
      {"50%", {}, "50"},
      {"%f%d", {9}, "9"},
      {"%3q|", {}, "   |"},
      {"[%s] [%5s] [%-5s] [%s]", {kText, kText, kText, 0}, "[abc] [  abc] [abc  ] []"},
      {"%c%c", {0x41, 0x142}, "AB"},
      {"%08X", {0xBEEF}, "0000BEEF"},
      {"%12.4lu", {123456}, "      123456"},
  };
  for (const Case& c : cases) EXPECT_EQ(wvsprintf(c.format, c.arguments), c.expected) << c.format;
}

TEST_F(Printf, BytesOfEveryValuePassThroughAndCountOnce) {
  plant_text(kText, "\xe9t\xe9");
  u32 count = 0;
  const std::string text = wvsprintf("%c|%s|\xff", {0x1E9, kText}, &count);
  EXPECT_EQ(text, "\xe9|\xe9t\xe9|\xff");
  EXPECT_EQ(count, 7u);
}

TEST_F(Printf, WsprintfTakesItsArgumentsFromTheStackAndLeavesThemToTheCaller) {
  plant_text(kFormat, "%s=%d");
  plant_text(kText, "lives");
  const u32 esp = m.esp;
  for (u32 word : {3u, kText, kFormat, kOut}) m.push32(word);
  m.push32(kReturnSentinel);
  cpu::dispatch(m, thunk("wsprintfA"));
  EXPECT_EQ(m.esp, esp - 16) << "cdecl: only the return address is removed";
  EXPECT_EQ(m.eax, 7u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(kOut))), "lives=3");
}

TEST_F(Printf, TheResultStopsAtTheWindowsLimitOf1024BytesWithTheNul) {
  for (u32 i = 0; i < 1100; ++i) m.set_u8(kOut + i, 0xCC);
  std::string long_text(3000, 'x');
  plant_text(kText, long_text);

  u32 count = 0;
  EXPECT_EQ(wvsprintf("ab%s", {kText}, &count), "ab" + std::string(1021, 'x'));
  EXPECT_EQ(count, 1023u);
  EXPECT_EQ(m.u8(kOut + 1023), 0);
  EXPECT_EQ(m.u8(kOut + 1024), 0xCC);

  // A width far beyond the limit pads only up to it.
  EXPECT_EQ(wvsprintf("%999999999999d", {1}, &count).size(), 1023u);
  EXPECT_EQ(wvsprintf(std::string(2000, 'y'), {}).size(), 1023u);
  // Exactly 1023 characters fit whole.
  EXPECT_EQ(wvsprintf(std::string(1023, 'z'), {}), std::string(1023, 'z'));
}

TEST_F(Printf, TheResultStopsAtTheTopOfTheGuestSpace) {
  plant_text(kFormat, "%s");
  plant_text(kText, "abcdef");
  m.set_u32(kArguments, kText);
  m.set_u32(0, 0x77777777);
  EXPECT_EQ(call(thunk("wvsprintfA"), {0xfffffffc, kFormat, kArguments}), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(0xfffffffc)), 4), "abcd");
  EXPECT_EQ(call(thunk("wvsprintfA"), {0xfffffffd, kFormat, kArguments}), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(0xfffffffd)), 3), "abc");
  EXPECT_EQ(m.u32(0), 0x77777777u) << "nothing wraps around to the bottom";
  plant_text(kText, "xy");
  EXPECT_EQ(call(thunk("wvsprintfA"), {0xfffffffd, kFormat, kArguments}), 2u);
  EXPECT_EQ(m.u8(0xffffffff), 0) << "the NUL fits";
}

TEST(RepeatText, RepeatsOrGivesNothing) {
  EXPECT_EQ(repeat_text("ab", 3), "ababab");
  EXPECT_EQ(repeat_text("ab", 0), "");
  EXPECT_EQ(repeat_text("", 5), "");
}

TEST(FormatGuest, AFormatEndingInALonePercentOrAWidthAddsOnlyPadding) {
  cpu::MachineState m;
  EXPECT_EQ(format_guest(m, "a%", 0), "a");
  EXPECT_EQ(format_guest(m, "a%3", 0), "a   ");
  EXPECT_EQ(format_guest(m, "a%-", 0), "a");
}

}  // namespace
}  // namespace host
