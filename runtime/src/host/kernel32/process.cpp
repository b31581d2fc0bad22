#include "host/kernel32/process.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "host/kernel32/kernel32_stubs.h"
#include "host/mod/guest_heap.h"
#include "host/mod/guest_strings.h"
#include "sys/fatal.h"
#include "sys/platform.h"

namespace host {

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using u32 = std::uint32_t;
using namespace kernel32_stubs;

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

// --- process, environment and version ---------------------------------------

u32 GetCommandLineA(MachineState& m) {
  make_process_strings(m);
  return host_of(m).command_line_a;
}

u32 GetCommandLineW(MachineState& m) {
  make_process_strings(m);
  return host_of(m).command_line_w;
}

u32 GetEnvironmentStrings(MachineState& m) {
  make_process_strings(m);
  return host_of(m).environment_a;
}

u32 GetEnvironmentStringsW(MachineState& m) {
  make_process_strings(m);
  return host_of(m).environment_w;
}

constexpr u32 kStartupInfoSize = 68;

u32 GetStartupInfoA(MachineState& m, GuestAddress record) {
  std::memset(m.ptr(record), 0, kStartupInfoSize);
  m.set_u32(record, kStartupInfoSize);
  return 0;
}

u32 GetVersionExA(MachineState& m, GuestAddress record) {
  // The size field at +0 is left as the guest wrote it.
  m.set_u32(record + 4, 4);      // major
  m.set_u32(record + 8, 10);     // minor
  m.set_u32(record + 12, 1998);  // build
  m.set_u32(record + 16, 1);     // VER_PLATFORM_WIN32_WINDOWS
  m.set_u8(record + 20, 0);      // no service pack text
  return 1;
}

// --- thread-local storage -----------------------------------------------------

u32 TlsAlloc(MachineState& m) {
  HostState& host = host_of(m);
  host.tls_slots.push_back(0);
  return static_cast<u32>(host.tls_slots.size() - 1);
}

// An index never handed out is the game's fault: the run stops.
u32& tls_slot(HostState& host, u32 index, const char* function) {
  if (index >= host.tls_slots.size())
    sys::fatal_error(std::string(function) + " of TLS index " + std::to_string(index) + ", but only " +
                     std::to_string(host.tls_slots.size()) + " slots were handed out");
  return host.tls_slots[index];
}

u32 TlsGetValue(MachineState& m, u32 index) {
  HostState& host = host_of(m);
  const u32 value = tls_slot(host, index, "TlsGetValue");
  host.last_error = 0;
  return value;
}

u32 TlsSetValue(MachineState& m, u32 index, u32 value) {
  tls_slot(host_of(m), index, "TlsSetValue") = value;
  return 1;
}

// --- synchronisation -------------------------------------------------------------

u32 CreateEventA(MachineState& m, u32 /*attributes*/, u32 /*manual_reset*/, u32 /*initial_state*/,
                 GuestAddress /*name*/) {
  return new_handle(host_of(m));
}

u32 CreateMutexA(MachineState& m, u32 /*attributes*/, u32 /*initial_owner*/, GuestAddress /*name*/) {
  HostState& host = host_of(m);
  host.last_error = 0;  // never ERROR_ALREADY_EXISTS: the game starts as the only copy
  return new_handle(host);
}

// One guest thread: a plain read-modify-write is atomic enough.
u32 InterlockedIncrement(MachineState& m, GuestAddress address) {
  const u32 value = m.u32(address) + 1;
  m.set_u32(address, value);
  return value;
}

u32 InterlockedDecrement(MachineState& m, GuestAddress address) {
  const u32 value = m.u32(address) - 1;
  m.set_u32(address, value);
  return value;
}

// --- last error, diagnostics, the end of the run --------------------------------

u32 GetLastError(MachineState& m) { return host_of(m).last_error; }

u32 SetLastError(MachineState& m, u32 value) {
  host_of(m).last_error = value;
  return 0;
}

u32 OutputDebugStringA(MachineState& m, GuestAddress text) {
  if (!m.trace_imports) return 0;
  std::string line = read_guest_cstr(m, text);
  while (!line.empty() && (line.back() == ' ' || (line.back() >= '\t' && line.back() <= '\r'))) line.pop_back();
  print_line("  debug: " + line);
  return 0;
}

void ExitProcess(MachineState& m) {
  const std::uint32_t code = m.u32(m.esp + 4);
  if (host_of(m).before_exit) host_of(m).before_exit(m);
  end_game_process(code, false);
}

void TerminateProcess(MachineState& m) { end_game_process(m.u32(m.esp + 8), true); }

u32 MulDiv(MachineState& /*m*/, std::int32_t a, std::int32_t b, std::int32_t c) { return mul_div(a, b, c); }

constexpr ImportFunction kProcess[] = {
    {"GetCommandLineA", stdcall_import<GetCommandLineA>},
    {"GetCommandLineW", stdcall_import<GetCommandLineW>},
    {"GetEnvironmentStrings", stdcall_import<GetEnvironmentStrings>},
    {"GetEnvironmentStringsW", stdcall_import<GetEnvironmentStringsW>},
    {"FreeEnvironmentStringsA", kReturns1OneArgument},
    {"FreeEnvironmentStringsW", kReturns1OneArgument},
    {"SetEnvironmentVariableA", kReturns1TwoArguments},
    {"SetEnvironmentVariableW", kReturns1TwoArguments},
    {"GetStartupInfoA", stdcall_import<GetStartupInfoA>},
    {"GetVersion", kReturnsVersionWord},
    {"GetVersionExA", stdcall_import<GetVersionExA>},
    {"GetCurrentProcess", kReturnsMinus1NoArguments},
    {"GetCurrentThread", kReturnsMinus2NoArguments},
    {"GetCurrentProcessId", kReturns1NoArguments},
    {"GetCurrentThreadId", kReturns1NoArguments},
    {"TlsAlloc", stdcall_import<TlsAlloc>},
    {"TlsGetValue", stdcall_import<TlsGetValue>},
    {"TlsSetValue", stdcall_import<TlsSetValue>},
    {"TlsFree", kReturns1OneArgument},
    {"InitializeCriticalSection", kReturns0OneArgument},
    {"EnterCriticalSection", kReturns0OneArgument},
    {"LeaveCriticalSection", kReturns0OneArgument},
    {"DeleteCriticalSection", kReturns0OneArgument},
    {"CreateEventA", stdcall_import<CreateEventA>},
    {"SetEvent", kReturns1OneArgument},
    {"ResetEvent", kReturns1OneArgument},
    {"CreateMutexA", stdcall_import<CreateMutexA>},
    {"ReleaseMutex", kReturns1OneArgument},
    {"WaitForSingleObject", kReturns0TwoArguments},
    {"InterlockedIncrement", stdcall_import<InterlockedIncrement>},
    {"InterlockedDecrement", stdcall_import<InterlockedDecrement>},
    {"GetLastError", stdcall_import<GetLastError>},
    {"SetLastError", stdcall_import<SetLastError>},
    {"OutputDebugStringA", stdcall_import<OutputDebugStringA>},
    {"ExitProcess", ExitProcess},
    {"TerminateProcess", TerminateProcess},
    {"SetPriorityClass", kReturns1TwoArguments},
    {"SetThreadPriority", kReturns1TwoArguments},
    {"SetErrorMode", kReturns0OneArgument},
    {"SetUnhandledExceptionFilter", kReturns0OneArgument},
    {"UnhandledExceptionFilter", kReturns0OneArgument},
    {"SetConsoleCtrlHandler", kReturns1TwoArguments},
    {"DisableThreadLibraryCalls", kReturns1OneArgument},
    {"SetHandleCount", returns_its_argument},
    {"GetStdHandle", returns_its_argument},
    {"SetStdHandle", kReturns1TwoArguments},
    {"Beep", kReturns1TwoArguments},
    {"FormatMessageA", kReturns0SevenArguments},
    {"MulDiv", stdcall_import<MulDiv>},
};

}  // namespace

ImportLibrary kernel32_process_library() { return {"kernel32.dll", {kProcess}}; }

void make_process_strings(MachineState& m) {
  HostState& host = host_of(m);
  if (host.command_line_a != 0) return;

  std::optional<std::string> command = sys::environment("RECOMP_COMMAND");
  if (command && !is_valid_utf8(*command)) command.reset();
  const std::string& text = command ? *command : host.command_text;
  const std::u32string characters = decode_utf8(text);
  const auto length = static_cast<u32>(text.size());  // UTF-8 bytes: room for every character

  const GuestAddress narrow = guest_heap_alloc(m, length + 1);
  GuestAddress at = narrow;
  for (char32_t c : characters) m.set_u8(at++, static_cast<std::uint8_t>(c));
  m.set_u8(at, 0);

  const GuestAddress wide = guest_heap_alloc(m, 2 * length + 2);
  at = wide;
  for (char32_t c : characters) {
    m.set_u16(at, static_cast<std::uint16_t>(c));
    at += 2;
  }
  m.set_u16(at, 0);

  // Empty, and as long as an empty 16-bit block needs.
  const GuestAddress environment = guest_heap_alloc(m, 4);
  m.set_u32(environment, 0);

  host.command_line_a = narrow;
  host.command_line_w = wide;
  host.environment_a = environment;
  host.environment_w = environment;
}

void end_game_process(std::uint32_t code, bool terminated) {
  print_line(std::string(terminated ? "the game ended itself with code " : "the game exited with code ") +
             std::to_string(code));
  sys::exit_process(code);
}

std::uint32_t mul_div(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) return 0xFFFFFFFFu;
  const std::int64_t product = std::int64_t{a} * b;
  const std::int64_t half = c / 2;  // toward zero, so a negative divisor rounds the other way
  return static_cast<std::uint32_t>((product + half) / c);
}

}  // namespace host
