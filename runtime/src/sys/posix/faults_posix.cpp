// Host faults become crash reports: SIGSEGV, SIGBUS, SIGFPE and SIGILL run
// the fatal path on the faulting thread, then the process ends with 1.
//
// The report allocates and takes locks, which a signal handler may not
// strictly do; these signals come from the faulting instruction itself, on
// a thread that will never continue, so the report is attempted all the
// same. A fault inside the report ends the process at once.
#include <execinfo.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "sys/fatal.h"
#include "sys/posix/fault_stack.h"

namespace sys {

namespace {

// Room for the whole report, message box included.
constexpr std::size_t kFaultStackSize = 1 << 20;

struct FaultStack {
  void* mapping = nullptr;
  std::size_t length = 0;

  FaultStack() {
    const std::size_t guard = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    length = kFaultStackSize + guard;
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return;
    // A handler that outgrows its stack faults instead of writing past it.
    mprotect(p, guard, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(p) + guard;
    stack.ss_size = kFaultStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
      munmap(p, length);
      return;
    }
    mapping = p;
  }
  ~FaultStack() {
    if (!mapping) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(mapping, length);
  }
  FaultStack(const FaultStack&) = delete;
  FaultStack& operator=(const FaultStack&) = delete;
};

// Set while this thread reports a fault.
thread_local bool handling_fault = false;

std::string fault_message(int signal, const siginfo_t* info) {
  const std::string at = hex_address(info->si_addr);
  switch (signal) {
    case SIGSEGV:
      return "the program touched memory it has no access to, at " + at + " (SIGSEGV)";
    case SIGBUS:
      return "the program touched memory that can't be read or written, at " + at + " (SIGBUS)";
    case SIGFPE:
      if (info->si_code == FPE_INTDIV) return "the program divided an integer by zero (SIGFPE)";
      if (info->si_code == FPE_INTOVF) return "the program's integer division overflowed (SIGFPE)";
      return "the program's arithmetic failed (SIGFPE)";
    case SIGILL:
      return "the program ran an instruction the processor can't run (SIGILL)";
    default:
      return "the program stopped on signal " + std::to_string(signal);
  }
}

const void* faulting_instruction(const void* context) {
#if defined(__linux__) && defined(__x86_64__)
  const auto* machine = static_cast<const ucontext_t*>(context);
  return reinterpret_cast<const void*>(machine->uc_mcontext.gregs[REG_RIP]);
#elif defined(__linux__) && defined(__aarch64__)
  const auto* machine = static_cast<const ucontext_t*>(context);
  return reinterpret_cast<const void*>(machine->uc_mcontext.pc);
#else
  (void)context;
  return nullptr;
#endif
}

void on_fault(int signal, siginfo_t* info, void* context) {
  // SA_NODEFER lets a fault inside the report come back here: end at once
  // rather than report again.
  if (handling_fault) _exit(1);
  handling_fault = true;
  end_with_host_fault(fault_message(signal, info), faulting_instruction(context));
}

}  // namespace

namespace posix {

void use_fault_stack_on_this_thread() { thread_local FaultStack stack; }

}  // namespace posix

void report_host_faults() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The first backtrace loads the unwinder; better now than in a handler.
    void* frame[1];
    ::backtrace(frame, 1);
    posix::use_fault_stack_on_this_thread();
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(signal, &action, nullptr);
  });
}

}  // namespace sys
