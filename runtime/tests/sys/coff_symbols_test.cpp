// Windows only: the COFF symbol fallback of backtraces.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "sys/win32/coff_symbols.h"

namespace probe {
[[gnu::noinline]] int recomp_coff_probe(int x) {
  static volatile int seen = 0;
  seen = seen + x;
  return seen * 3 + 1;
}
}  // namespace probe

static int static_coff_probe(int x) __attribute__((noinline));
static int static_coff_probe(int x) {
  static volatile int seen = 0;
  seen = seen ^ x;
  return seen + 7;
}

TEST(CoffSymbols, NamesFunctionsOfTheProgram) {
  EXPECT_EQ(probe::recomp_coff_probe(1), 4);
  EXPECT_EQ(static_coff_probe(1), 8);
  const auto* global = reinterpret_cast<const unsigned char*>(&probe::recomp_coff_probe);
  const auto* local = reinterpret_cast<const unsigned char*>(&static_coff_probe);
  // The entry and a byte inside both belong to the function.
  for (int offset : {0, 1, 4}) {
    EXPECT_EQ(sys::win32::coff_function_name(global + offset), "probe::recomp_coff_probe(int)")
        << offset;
    EXPECT_EQ(sys::win32::coff_function_name(local + offset), "static_coff_probe(int)") << offset;
  }
}

TEST(CoffSymbols, NothingOutsideModules) {
  static int data = 0;
  EXPECT_EQ(sys::win32::coff_function_name(nullptr), "");
  void* heap = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(sys::win32::coff_function_name(heap), "");
  VirtualFree(heap, 0, MEM_RELEASE);
  // Data of the program lies outside every code section's functions.
  const std::string name = sys::win32::coff_function_name(&data);
  EXPECT_EQ(name, "") << name;
}

TEST(CoffSymbols, DemanglesOnlyCxxNames) {
  EXPECT_EQ(sys::win32::demangled_name("_ZN3sys14backtrace_textB5cxx11Ev"),
            "sys::backtrace_text[abi:cxx11]()");
  EXPECT_EQ(sys::win32::demangled_name("ExitProcess"), "ExitProcess");
  EXPECT_EQ(sys::win32::demangled_name("_Zbroken"), "_Zbroken");
}

#endif  // _WIN32
