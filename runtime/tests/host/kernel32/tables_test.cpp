// The kernel32 names the runtime's units answer, and the shared stubs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kernel32_fixture.h"

namespace host {
namespace {

using testing::Kernel32;

struct Unit {
  ImportLibrary library;
  std::vector<std::string_view> names;
};

std::vector<Unit> units() {
  return {
      {kernel32_modules_library(),
       {"LoadLibraryA", "FreeLibrary", "GetModuleHandleA", "GetModuleFileNameA", "GetProcAddress"}},
      {kernel32_memory_library(),
       {"VirtualAlloc", "VirtualFree", "HeapCreate", "HeapDestroy", "HeapValidate", "HeapCompact", "HeapAlloc",
        "HeapFree", "HeapReAlloc", "HeapSize", "GlobalAlloc", "GlobalReAlloc", "GlobalFree", "GlobalLock",
        "GlobalHandle", "GlobalUnlock", "IsBadReadPtr", "IsBadWritePtr", "IsBadCodePtr", "GlobalMemoryStatus",
        "GetSystemInfo"}},
      {kernel32_strings_library(),
       {"GetACP", "GetOEMCP", "IsValidCodePage", "GetCPInfo", "IsValidLocale", "GetUserDefaultLCID",
        "GetSystemDefaultLangID", "GetLocaleInfoA", "GetLocaleInfoW", "MultiByteToWideChar", "WideCharToMultiByte",
        "lstrlenA", "lstrcpyA", "lstrcatA", "LCMapStringA", "LCMapStringW", "CompareStringA", "CompareStringW",
        "GetStringTypeA", "GetStringTypeW"}},
      {kernel32_process_library(),
       {"GetCommandLineA",
        "GetCommandLineW",
        "GetEnvironmentStrings",
        "GetEnvironmentStringsW",
        "FreeEnvironmentStringsA",
        "FreeEnvironmentStringsW",
        "SetEnvironmentVariableA",
        "SetEnvironmentVariableW",
        "GetStartupInfoA",
        "GetVersion",
        "GetVersionExA",
        "GetCurrentProcess",
        "GetCurrentThread",
        "GetCurrentProcessId",
        "GetCurrentThreadId",
        "TlsAlloc",
        "TlsGetValue",
        "TlsSetValue",
        "TlsFree",
        "InitializeCriticalSection",
        "EnterCriticalSection",
        "LeaveCriticalSection",
        "DeleteCriticalSection",
        "CreateEventA",
        "SetEvent",
        "ResetEvent",
        "CreateMutexA",
        "ReleaseMutex",
        "WaitForSingleObject",
        "InterlockedIncrement",
        "InterlockedDecrement",
        "GetLastError",
        "SetLastError",
        "OutputDebugStringA",
        "ExitProcess",
        "TerminateProcess",
        "SetPriorityClass",
        "SetThreadPriority",
        "SetErrorMode",
        "SetUnhandledExceptionFilter",
        "UnhandledExceptionFilter",
        "SetConsoleCtrlHandler",
        "DisableThreadLibraryCalls",
        "SetHandleCount",
        "GetStdHandle",
        "SetStdHandle",
        "Beep",
        "FormatMessageA",
        "MulDiv"}},
      {kernel32_stubs_library(), {"FlushFileBuffers", "SetCurrentDirectoryA"}},
  };
}

TEST(Kernel32Tables, EachUnitAnswersExactlyItsNames) {
  std::set<std::string_view> all;
  for (const Unit& unit : units()) {
    EXPECT_EQ(unit.library.dll, "kernel32.dll");
    const ImportResolver alone{unit.library};
    std::size_t listed = 0;
    for (const ImportSource& source : unit.library.sources) listed += source.table.size();
    EXPECT_EQ(listed, unit.names.size()) << "a table lists a name no unit of ours owns";
    for (std::string_view name : unit.names) {
      EXPECT_NE(alone.resolve("kernel32.dll", name), nullptr) << name;
      EXPECT_TRUE(all.insert(name).second) << name << " is listed by two units";
    }
  }
  EXPECT_EQ(all.size(), 97u);
}

TEST(Kernel32Tables, NamesMatchWholeAndWithCase) {
  const ImportResolver resolver{testing::kernel32_units()};
  for (std::string_view name : {"getversion", "GetVersionA", "_GetVersion@0", "GetVersio", "GetVersionEx",
                                "lstrlen", "LSTRLENA", "CreateFileA", "GetTickCount"})
    EXPECT_EQ(resolver.resolve("kernel32.dll", name), nullptr) << name;
  EXPECT_NE(resolver.resolve("kernel32.dll", "GetVersion"), resolver.resolve("kernel32.dll", "GetVersionExA"));
}

// Every name of a shared stub: the result, the arguments removed, and one
// implementation per row.
TEST_F(Kernel32, SharedStubsAnswerAsTheirRowSays) {
  struct Row {
    std::uint32_t arguments;
    std::uint32_t eax;  // kArgument: the first argument back
    std::vector<const char*> names;
  };
  constexpr std::uint32_t kArgument = 0xA5A5A5A5u;
  const Row rows[] = {
      {0, 1, {"GetCurrentProcessId", "GetCurrentThreadId"}},
      {0, 0xFFFFFFFEu, {"GetCurrentThread"}},
      {0, 0xFFFFFFFFu, {"GetCurrentProcess"}},
      {0, 1033, {"GetSystemDefaultLangID", "GetUserDefaultLCID"}},
      {0, 1252, {"GetACP"}},
      {0, 437, {"GetOEMCP"}},
      {0, 0xC0000A04u, {"GetVersion"}},
      {1, 0,
       {"DeleteCriticalSection", "EnterCriticalSection", "InitializeCriticalSection", "IsBadCodePtr",
        "LeaveCriticalSection", "SetErrorMode", "SetUnhandledExceptionFilter", "UnhandledExceptionFilter"}},
      {1, 1,
       {"DisableThreadLibraryCalls", "FlushFileBuffers", "FreeEnvironmentStringsA", "FreeEnvironmentStringsW",
        "GlobalUnlock", "HeapDestroy", "IsValidCodePage", "ReleaseMutex", "ResetEvent", "SetCurrentDirectoryA",
        "SetEvent", "TlsFree"}},
      {1, kArgument, {"GetStdHandle", "GlobalHandle", "GlobalLock", "SetHandleCount"}},
      {2, 0, {"HeapCompact", "IsBadReadPtr", "IsBadWritePtr", "WaitForSingleObject"}},
      {2, 1,
       {"Beep", "IsValidLocale", "SetConsoleCtrlHandler", "SetEnvironmentVariableA", "SetEnvironmentVariableW",
        "SetPriorityClass", "SetStdHandle", "SetThreadPriority"}},
      {3, 1, {"HeapCreate", "HeapValidate", "VirtualFree"}},
      {7, 0, {"FormatMessageA"}},
  };
  std::set<ImportImplementation> row_implementations;
  for (const Row& row : rows) {
    const ImportImplementation shared = resolver.resolve("kernel32.dll", row.names.front());
    EXPECT_TRUE(row_implementations.insert(shared).second) << row.names.front() << ": two rows share a stub";
    for (const char* name : row.names) {
      EXPECT_EQ(resolver.resolve("kernel32.dll", name), shared) << name;
      std::vector<std::uint32_t> args;
      for (std::uint32_t i = 0; i < row.arguments; ++i) args.push_back(i == 0 ? kArgument : i + 1);
      m.eax = 0x5EED;
      EXPECT_EQ(api(name, args), row.eax) << name;
    }
  }
}

TEST_F(Kernel32, SetCurrentDirectoryAndFormatMessageChangeNothing) {
  const std::uint32_t buffer = scratch(64);
  fill(buffer, 64, 0xCC);
  EXPECT_EQ(api("FormatMessageA", {0x1000, 0, 5, 0, buffer, 64, 0}), 0u);
  EXPECT_EQ(bytes_at(buffer, 64), std::vector<std::uint8_t>(64, 0xCC)) << "no text is written";
  EXPECT_EQ(api("SetCurrentDirectoryA", {text("D:\\elsewhere")}), 1u);
  EXPECT_EQ(api("FlushFileBuffers", {0x104}), 1u);
}

}  // namespace
}  // namespace host
