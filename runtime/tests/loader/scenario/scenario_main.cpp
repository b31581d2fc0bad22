// A small stand-in for the program: opens the run log in the current
// folder, installs the crash report, runs one scenario on the game thread
// and turns a fatal end of that thread into exit code 1, as start-up does
// (standard streams in binary mode first, as there too).
//
//   loader_scenario <scenario> [--sdl=<library file>] [--no-log]
//
// The fault scenarios fault in host code on the game thread; their
// functions are outside the anonymous namespace so that the backtrace can
// name them.
// --sdl loads that library first, so that opening SDL3 by name finds it;
// --no-log leaves the run log closed.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "cpu/dispatch.h"
#include "host/launcher/program_paths.h"
#include "host/pool/worker_pool.h"
#include "loader/crash_report.h"
#include "loader/game_thread.h"
#include "loader/run_log.h"
#include "sys/fatal.h"
#include "sys/guest_memory.h"
#include "sys/platform.h"

namespace {

// --- a call of an address without translated code -------------------------

void call_missing_code() {
  sys::GuestMemory mem;
  cpu::MachineState m;
  m.mem_base = mem.base();
  m.push32(0x4C1B70);  // the caller's return address
  cpu::dispatch(m, 0x12345);
}

// --- deep guest recursion -----------------------------------------------------

constexpr cpu::GuestAddress kRecursive = 0x401000;
constexpr std::uint32_t kDepth = 100000;
std::uint32_t deepest = 0;

// Calls itself through the dispatcher until ecx runs out. The frame
// buffer gives each level the weight of a real translated function, so
// the depth does not fit an ordinary thread's stack.
void recursive_function(cpu::MachineState& m) {
  volatile std::uint8_t frame[256];
  frame[m.ecx & 0xFF] = 1;
  m.eax += frame[m.ecx & 0xFF];
  if (m.ecx != 0) {
    --m.ecx;
    deepest = std::max(deepest, kDepth - m.ecx);
    m.push32(kRecursive + 0x10);
    cpu::dispatch(m, kRecursive);
  }
  m.esp += 4;  // ret
}

void nest_deeply() {
  sys::GuestMemory mem;
  cpu::MachineState m;
  m.mem_base = mem.base();
  const cpu::DispatchEntry entries[] = {{kRecursive, recursive_function}};
  m.dispatch_map = cpu::build_dispatch_map({entries, 1});
  const std::uint32_t esp = m.esp;
  m.ecx = kDepth;
  m.push32(0x400000);
  cpu::dispatch(m, kRecursive);
  std::printf("nested %u calls, esp %s\n", deepest, m.esp == esp ? "restored" : "lost");
}

// --- a fatal error inside a worker's share of a job -----------------------

struct FailingJob {
  std::thread::id poster;
  std::atomic<bool> failed{false};
};

void failing_job(void* data) {
  auto& job = *static_cast<FailingJob*>(data);
  if (std::this_thread::get_id() == job.poster) return;
  if (!job.failed.exchange(true)) sys::fatal_error("a worker's job failed");
}

void fail_in_worker() {
  host::PoolHandle pool = host::pool_new(4);
  FailingJob job;
  job.poster = std::this_thread::get_id();
  host::pool_run(pool, {failing_job, &job});
  std::puts("the pool came back from a failed job");
}

}  // namespace

// --- host faults ---------------------------------------------------------------

// Read at run time, so that the compiler can't see the fault coming and
// put something else in its place.
volatile std::uintptr_t unmapped_address = 0x10;
volatile int dividend = 7, zero = 0;
volatile int stack_limit = 1 << 30;

[[gnu::noinline]] void fault_scenario_write_unmapped() {
  *reinterpret_cast<volatile int*>(unmapped_address) = 1;
}

[[gnu::noinline]] void fault_scenario_divide_by_zero() {
  volatile int quotient = dividend / zero;
  (void)quotient;
}

[[gnu::noinline]] void fault_scenario_illegal_instruction() { __builtin_trap(); }

[[gnu::noinline]] int fault_scenario_recurse(int depth) {
  volatile char frame[1024];
  frame[depth & 1023] = static_cast<char>(depth);
  if (depth == stack_limit) return frame[0];
  return fault_scenario_recurse(depth + 1) + frame[depth & 1023];
}

// On a thread of its own with a small stack, as every thread the runtime
// starts is made.
void fault_scenario_overflow_stack() {
  std::string error;
  auto thread = sys::start_thread(1 << 20, [] { fault_scenario_recurse(0); }, &error);
  if (!thread) sys::fatal_error("couldn't start a thread: " + error);
  sys::join_thread(*thread);
}

// A fault while the report of another is being made.
void fault_scenario_fault_in_report() {
  sys::set_fatal_hook([](const sys::FatalError& error) {
    std::fprintf(stderr, "reporting: %s\n", error.message().c_str());
    std::fflush(stderr);
    fault_scenario_write_unmapped();
  });
  fault_scenario_write_unmapped();
}

int main(int argc, char** argv) {
  sys::use_binary_standard_streams();
  if (argc < 2) {
    std::fprintf(stderr, "usage: loader_scenario <scenario> [--sdl=<library>]\n");
    return 2;
  }
  const std::string scenario = argv[1];
  bool log = true;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-log") == 0) {
      log = false;
    } else if (std::strncmp(argv[i], "--sdl=", 6) == 0 && !sys::open_library(argv[i] + 6)) {
      std::fprintf(stderr, "can't load %s\n", argv[i] + 6);
      return 2;
    }
  }

  if (log)
    loader::open_run_log_in(loader::run_log(), "Zyrander", "test", {std::filesystem::current_path()},
                            host::program_stem());
  loader::install_crash_report("Zyrander");

  if (scenario == "error-box") {
    using namespace std::string_literals;
    loader::show_error_box("Zyr\0ander"s, "first line\nsecond\0 line"s);
    return 0;
  }

  std::function<void()> body;
  if (scenario == "missing-code") body = call_missing_code;
  else if (scenario == "deep") body = nest_deeply;
  else if (scenario == "worker-fatal") body = fail_in_worker;
  else if (scenario == "write-unmapped") body = fault_scenario_write_unmapped;
  else if (scenario == "divide-by-zero") body = fault_scenario_divide_by_zero;
  else if (scenario == "illegal-instruction") body = fault_scenario_illegal_instruction;
  else if (scenario == "overflow-stack") body = fault_scenario_overflow_stack;
  else if (scenario == "fault-in-report") body = fault_scenario_fault_in_report;
  else {
    std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
    return 2;
  }
  if (loader::spawn_game_thread(std::move(body)).wait() == loader::GameThreadEnd::Fatal)
    sys::exit_process(1);
  return 0;
}
