// Ends the process the way the game does: a guest call of ExitProcess or
// TerminateProcess on a thread of its own while the main thread waits.
//
//   kernel32_exit_child ExitProcess|TerminateProcess <code>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cpu/dispatch.h"
#include "host/kernel32/process.h"
#include "host/mod/host_state.h"
#include "sys/guest_memory.h"
#include "sys/platform.h"

int main(int argc, char** argv) {
  sys::use_binary_standard_streams();
  if (argc != 3) return 100;
  const std::string function = argv[1];
  const auto code = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 0));

  std::string error;
  const auto thread = sys::start_thread(
      1 << 20,
      [&] {
        sys::GuestMemory memory;
        const auto host = host::new_host_state("game");
        cpu::MachineState m;
        m.mem_base = memory.base();
        m.host = host.get();
        host->before_exit = [](cpu::MachineState&) { std::fputs("before exit\n", stdout); };
        const host::ImportResolver resolver{host::kernel32_process_library()};
        const cpu::GuestAddress thunk =
            host::add_thunk(m, "kernel32.dll!" + function, resolver.resolve("kernel32.dll", function));
        // Unflushed output before the end must still come out, in order.
        std::fputs("before the end\n", stdout);
        if (function == "TerminateProcess") m.push32(code), m.push32(0xFFFFFFFFu);
        else m.push32(code);
        m.push32(0x401000);  // return address
        cpu::dispatch(m, thunk);
        std::fputs("the guest went on\n", stdout);
      },
      &error);
  if (!thread) return 101;
  sys::join_thread(*thread);
  std::fputs("the thread returned\n", stdout);
  return 102;
}
