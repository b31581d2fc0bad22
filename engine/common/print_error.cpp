// Printing, print capture and the error routine. Every text the engine
// shows passes engine_print; Com_Error shuts down what its code asks for
// and goes back to the main loop through the frame's error escape, or ends
// the program.
#include "engine/common/core.h"
#include "engine/common/core_services.h"
#include "engine/common/engine_routines.h"
#include "engine/common/core_neighbours.h"
#include "engine/crt/crt.h"
#include "engine/text/strings.h"
#include "engine/text/text_format.h"
#include "shared/crt/strings.h"
#include "sys/fatal.h"

namespace engine {

// The addresses the utilities call by are those of these routines.
static_assert(kComError == decltype(com_error_entry())::address);
static_assert(kEnginePrint == decltype(engine_print_entry())::address);
static_assert(kEnginePrintDeveloper == decltype(engine_print_developer_entry())::address);
static_assert(kCommandRegister == decltype(command_register())::address);
static_assert(kCommandArgumentCount == decltype(command_argument_count())::address);
static_assert(kCvarDeclare == decltype(cvar_declare())::address);

namespace {

namespace n = neighbours;

const Literal kBareText{"%s"};
const Literal kEmpty{""};
const Literal kStartupFailure{"The engine could not start.\n"};
const Literal kRecursiveError{"An error happened while another was being handled: %s"};
const Literal kErrorBanner{"********************\nERROR: %s\n********************\n"};
const Literal kServerStopFormat{"Server stopped: %s"};
const Literal kFatalStopFormat{"Server fatal crashed: %s"};
const Literal kServerDisconnected{"The server disconnected.\n"};

constexpr u32 kPrintBufferSize = 4100;
constexpr u32 kDeveloperBufferSize = 4096;

// Appends `message` to the active capture, flushing it first when both
// would not fit; a message longer than the whole capture is cut to fit.
void capture(Machine& m, Address caller, Ptr message) {
  const Ptr buffer = m.u32(kPrintCaptureBuffer);
  const u32 room = u32(m.i32(kPrintCaptureSize)) - 1;
  u32 captured = crt::text_length(m, buffer);
  const u32 length = crt::text_length(m, message);
  if (captured + length > room) {
    routines::call_routine<void>(m, caller, m.u32(kPrintCaptureFlush), buffer);
    m.set_u8(buffer, 0);
    captured = 0;
  }
  const u32 kept = std::min(length, room > captured ? room - captured : 0);
  for (u32 i = 0; i < kept; ++i) m.set_u8(buffer + captured + i, m.u8(message + i));
  m.set_u8(buffer + captured + kept, 0);
}

void open_log(Machine& m, Address caller) {
  const StackBuffer clock(m, 4);
  routines::call_direct(m, caller, crt_time, Ptr(clock));
  const Ptr local = routines::call_direct(m, caller, crt_localtime, Ptr(clock));
  const i32 handle = routines::call_routine<i32>(m, caller, kVfsCreateFileAlt, Ptr{kLogFileName});
  m.set_i32(kEngineLogFile, handle);
  // A log that can't be created is tried again by the next print; the
  // opening line is printed only into a log that exists.
  if (handle == 0) return;
  const Ptr when = routines::call_direct(m, caller, crt_asctime, local);
  engine_print(m, caller, kLogOpenedFormat, when);
  if (core_cvar_integer(m, kCvarLog) > 1)
    routines::call_routine<i32>(m, caller, kVfsFlushStream, handle);
}

// Everything a capture that a long jump abandons would leave behind.
void drop_capture(Machine& m) {
  m.set_u32(kPrintCaptureBuffer, 0);
  m.set_i32(kPrintCaptureSize, 0);
  m.set_u32(kPrintCaptureFlush, 0);
}

[[noreturn]] void back_to_main_loop(Machine& m, Address caller) {
  drop_capture(m);
  routines::call_direct(m, caller, crt_longjmp, Ptr{kEngineErrorEscapeRecord}, i32{-1});
  sys::fatal_error("The engine's error escape returned.");
}

[[noreturn]] void fatal_end(Machine& m, Address caller, Ptr format, Ptr text) {
  routines::call_routine<void>(m, caller, routines::kSysFatalError, format, text);
  sys::fatal_error("The platform's fatal-error routine returned.");
}

[[noreturn]] void back_to_menu(Machine& m, Address caller) {
  routines::call_routine<void>(m, caller, n::kClientLeaveToMenu);
  routines::call_routine<void>(m, caller, n::kClientReleaseGame);
  routines::call_routine<void>(m, caller, n::kClientUiStartup);
  m.set_i32(kEngineErrorActive, 0);
  back_to_main_loop(m, caller);
}

}  // namespace

Address engine_bare_text_format() { return kBareText.address(); }
Address com_error_startup_failure() { return kStartupFailure.address(); }
Address com_error_recursive_format() { return kRecursiveError.address(); }

GUEST_CDECL(0x42d110, engine_print_entry, void, (Ptr format, VarArgs values)) {
  const StackBuffer message(m, kPrintBufferSize);
  format_cut(m, message, kPrintBufferSize, format, values);

  if (m.u32(kPrintCaptureBuffer) != 0) {
    capture(m, self, message);
    return;
  }
  if (core_cvar(m, kCvarServerOnly) != 0 && core_cvar_integer(m, kCvarServerOnly) == 0)
    call_address<Cdecl, void>(m, n::kUiConsoleAddText, Ptr(message));

  // A leading bell is for the client's console only.
  const Ptr rest = m.u8(message) == 7 ? message + 1 : Ptr(message);
  call_address<Cdecl, void>(m, n::kSysConsoleAddText, rest);

  if (core_cvar_integer(m, kCvarLog) == 0) return;
  if (m.i32(kEngineLogFile) == 0) open_log(m, self);
  const i32 log = m.i32(kEngineLogFile);
  if (log != 0 && call_address<Cdecl, i32>(m, kVfsIsInitialized) != 0)
    call_address<Cdecl, i32>(m, kVfsWriteBytes, rest, i32(crt::text_length(m, rest)), log);
}

GUEST_CDECL(0x42d2a0, engine_print_developer_entry, void, (Ptr format, VarArgs values)) {
  if (core_cvar_integer(m, kCvarDeveloper) == 0) return;
  const StackBuffer message(m, kDeveloperBufferSize);
  format_cut(m, message, kDeveloperBufferSize, format, values);
  engine_print(m, self, kBareText.address(), Ptr(message));
}

GUEST_CDECL(0x42d2f0, engine_print_debugger, void, (Ptr format, VarArgs values)) {
  if (core_cvar_integer(m, kCvarDeveloper) == 0) return;
  const StackBuffer message(m, kDeveloperBufferSize);
  format_cut(m, message, kDeveloperBufferSize, format, values);
  call_address<Cdecl, void>(m, n::kSysDebugOutput, Ptr(message));
}

GUEST_CDECL(0x42d340, com_error_entry, void, (i32 code, Ptr format, VarArgs values)) {
  if (core_cvar_integer(m, kCvarErrorsFatal) != 0) code = kErrorFatal;
  call_address<Cdecl, void>(m, kVfsSetServerChecksums, kEmpty.address());

  // Errors in quick succession: from the fourth quick one on, the run ends.
  const i32 now = call_address<Cdecl, i32>(m, routines::kSysTimeMs);
  if (i32(u32(now) - m.u32(kEngineErrorTime)) < 100) {
    m.set_i32(kEngineErrorBurst, m.i32(kEngineErrorBurst) + 1);
    if (m.i32(kEngineErrorBurst) > 3) code = kErrorFatal;
  } else {
    m.set_i32(kEngineErrorBurst, 0);
  }
  m.set_i32(kEngineErrorTime, now);

  if (m.i32(kEngineErrorActive) != 0) fatal_end(m, self, kRecursiveError.address(), kEngineErrorMessage);
  m.set_i32(kEngineErrorActive, 1);
  format_cut(m, kEngineErrorMessage, kEngineErrorMessageSize, format, values);

  switch (code) {
    case 2:
      back_to_menu(m, self);
    case 1: {
      engine_print(m, self, kErrorBanner.address(), Ptr{kEngineErrorMessage});
      const Ptr reason = call(m, string_format_rotating, kServerStopFormat.address(), Ptr{kEngineErrorMessage});
      call_address<Cdecl, void>(m, n::kServerStop, reason);
      back_to_menu(m, self);
    }
    case 3:
      call_address<Cdecl, void>(m, n::kServerStop, kServerDisconnected.address());
      if (core_cvar_integer(m, kCvarClientRunning) != 0) {
        call_address<Cdecl, void>(m, n::kClientLeaveServer);
        call_address<Cdecl, void>(m, n::kClientReleaseGame);
        call_address<Cdecl, void>(m, n::kClientUiStartup);
        m.set_i32(kEngineErrorActive, 0);
        call_address<Cdecl, void>(m, n::kClientRunFixedCommand);
      } else {
        engine_print(m, self, kServerDisconnected.address());
        m.set_i32(kEngineErrorActive, 0);
      }
      back_to_main_loop(m, self);
    default: {
      call_address<Cdecl, void>(m, n::kClientTeardown);
      const Ptr reason = call(m, string_format_rotating, kFatalStopFormat.address(), Ptr{kEngineErrorMessage});
      call_address<Cdecl, void>(m, n::kServerStop, reason);
      call(m, engine_close_log_and_journal);
      fatal_end(m, self, kBareText.address(), kEngineErrorMessage);
    }
  }
}

GUEST_CDECL(0x42eb60, engine_close_log_and_journal, void, ()) {
  for (const Address file : {kEngineLogFile, kEngineJournalFile}) {
    const i32 handle = m.i32(file);
    if (handle == 0) continue;
    call_address<Cdecl, void>(m, kVfsCloseHandle, handle);
    m.set_i32(file, 0);
  }
}

GUEST_CDECL(0x42d0a0, engine_print_capture_begin, void, (Ptr buffer, i32 size, Ptr flush)) {
  if (buffer == 0 || size == 0 || flush == 0) return;
  m.set_u32(kPrintCaptureBuffer, buffer);
  m.set_i32(kPrintCaptureSize, size);
  m.set_u32(kPrintCaptureFlush, flush);
  m.set_u8(buffer, 0);
}

GUEST_CDECL(0x42d0d0, engine_print_capture_end, void, ()) {
  const Ptr flush = m.u32(kPrintCaptureFlush);
  if (flush != 0) call_address<Cdecl, void>(m, flush, Ptr{m.u32(kPrintCaptureBuffer)});
  drop_capture(m);
}

}  // namespace engine
