// Host faults become crash reports: an exception that no handler took
// (a bad memory access, a division fault, an illegal instruction, a stack
// overflow...) runs the fatal path on the faulting thread, then the
// process ends with 1. The guest memory's commit-on-touch handler comes
// first, so its faults never reach here.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "sys/fatal.h"
#include "sys/win32/fault_stack.h"

namespace sys {

namespace {

// Room for the whole report, message box included.
constexpr ULONG kFaultStackReserve = 256 * 1024;

// The GCC runtime raises C++ exceptions as these codes; one that nothing
// caught is std::terminate's to handle, through the filter that was there.
constexpr DWORD kGccExceptionMask = 0x20FFFFFF;
constexpr DWORD kGccException = 0x20474343;

LPTOP_LEVEL_EXCEPTION_FILTER earlier_filter = nullptr;
// The thread reporting a fault; 0 while none is.
std::atomic<DWORD> reporting_thread{0};

std::string hex_code(DWORD code) {
  static const char digits[] = "0123456789abcdef";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += digits[(code >> shift) & 0xF];
  return text;
}

std::string fault_message(const EXCEPTION_RECORD& record) {
  const auto data_address = [&record] {
    return record.NumberParameters >= 2 ? hex_address(reinterpret_cast<const void*>(record.ExceptionInformation[1]))
                                        : std::string("an unknown address");
  };
  switch (record.ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
      return "the program touched memory it has no access to, at " + data_address() +
             " (EXCEPTION_ACCESS_VIOLATION)";
    case EXCEPTION_IN_PAGE_ERROR:
      return "the program touched memory that can't be read or written, at " + data_address() +
             " (EXCEPTION_IN_PAGE_ERROR)";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      return "the program divided an integer by zero (EXCEPTION_INT_DIVIDE_BY_ZERO)";
    case EXCEPTION_INT_OVERFLOW:
      return "the program's integer division overflowed (EXCEPTION_INT_OVERFLOW)";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
      return "the program ran an instruction the processor can't run (EXCEPTION_ILLEGAL_INSTRUCTION)";
    case EXCEPTION_PRIV_INSTRUCTION:
      return "the program ran an instruction the processor can't run (EXCEPTION_PRIV_INSTRUCTION)";
    case EXCEPTION_STACK_OVERFLOW:
      return "the program ran out of stack (EXCEPTION_STACK_OVERFLOW)";
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
      return "the program's arithmetic failed (exception " + hex_code(record.ExceptionCode) + ")";
    default:
      return "the program stopped on an exception nothing handled (" + hex_code(record.ExceptionCode) + ")";
  }
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD& record = *info->ExceptionRecord;
  if ((record.ExceptionCode & kGccExceptionMask) == kGccException)
    return earlier_filter ? earlier_filter(info) : EXCEPTION_CONTINUE_SEARCH;
  const DWORD self = GetCurrentThreadId();
  DWORD reporter = 0;
  if (!reporting_thread.compare_exchange_strong(reporter, self)) {
    // A fault inside the report: end at once rather than report again.
    if (reporter == self) TerminateProcess(GetCurrentProcess(), 1);
    // Another thread's fault is being reported; that report ends the process.
    for (;;) Sleep(INFINITE);
  }
  end_with_host_fault(fault_message(record), record.ExceptionAddress);
}

}  // namespace

namespace win32 {

void keep_stack_for_fault_report() {
  ULONG size = kFaultStackReserve;
  SetThreadStackGuarantee(&size);
}

}  // namespace win32

void report_host_faults() {
  static std::once_flag once;
  std::call_once(once, [] {
    win32::keep_stack_for_fault_report();
    earlier_filter = SetUnhandledExceptionFilter(on_unhandled_exception);
  });
}

}  // namespace sys
