// The engine's start-up command line and console text, both outside input.
// Input: a flags byte, the command line (ended by a NUL byte), then the
// console text, which is also what every executed file holds, so that
// macros naming themselves and files executing themselves are reached.
// The runs must end; the command buffer, the argument table, the joined
// arguments and the start-up lines stay inside their storage.
#include <cstdint>
#include <cstring>
#include <string>

#include "cpu/dispatch.h"
#include "engine/common/core.h"
#include "engine/common/core_neighbours.h"
#include "engine/dispatch_table.h"
#include "engine/fuzz/balanced_call.h"
#include "engine/memory/tagged_memory.h"
#include "engine/messages/message_buffer.h"
#include "shared/crt/strings.h"
#include "../../shared/fuzz/crt/crt_machine.h"
#include "support/fuzz_support.h"

namespace commands_fuzz_doubles {
using namespace guest;
struct Ended {};
std::string* file_text = nullptr;

GUEST_CDECL(0x42d340, com_error, void, (i32, Ptr, VarArgs)) { throw Ended{}; }
GUEST_CDECL(0x457f40, sys_fatal_error, void, (Ptr, VarArgs)) { throw Ended{}; }
GUEST_CDECL(0x7fd00000, nothing, i32, ()) { return 0; }
GUEST_CDECL(0x431060, vfs_load_file_default, i32, (Ptr, Ptr buffer)) {
  const Ptr block = call(m, engine::tagmem_alloc, i32(file_text->size() + 1), engine::kTagFile);
  crt::write_text(m, block, *file_text, true);
  m.set_u32(buffer, block);
  return i32(file_text->size());
}
GUEST_CDECL(0x431090, vfs_release_loaded_file, void, (Ptr block)) { call(m, engine::tagmem_free, block); }
}  // namespace commands_fuzz_doubles

namespace {

using namespace guest;
using namespace engine;
namespace d = commands_fuzz_doubles;

constexpr Address kCommandLine = 0x01000000;
constexpr Address kConsoleText = 0x01100000;
constexpr std::size_t kLongest = 0x4000;
constexpr u32 kCanary = 64;
constexpr u8 kCanaryByte = 0xc5;
constexpr int kRuns = 4;

struct Region {
  Address at;
  u32 size;
};
// (The start-up lines are followed by core globals; their count is checked
// instead.)
const Region kGuarded[] = {
    {kCmdQueueData, u32(kCmdQueueSize)},
};

// The token buffer and the joined arguments lie right before the heads of
// the command and macro lists: a write past them would break the lists.
void check_lists(const Machine& m) {
  for (const Address head : {kCommandListHead, kCommandMacroListHead}) {
    u32 count = 0;
    for (Ptr record = m.u32(head); record != 0; record = m.u32(record)) {
      fuzz::check(++count < 100000, "a command or macro list does not end");
      fuzz::check(record >= 0x30000000u && record < 0x40000000u, "a command or macro list left the heap");
    }
  }
}

void arm(Machine& m, const Region& r) {
  std::memset(m.ptr(r.at + r.size), kCanaryByte, kCanary);
}
void check(const Machine& m, const Region& r) {
  for (u32 i = 0; i < kCanary; ++i) fuzz::check(m.u8(r.at + r.size + i) == kCanaryByte, "a write ran past a buffer");
}

// The engine's texts these routines read: command words and variable names.
void plant_texts(fuzz::CrtMachine& c) {
  const std::pair<Address, const char*> texts[] = {
      {0x4df958, "0"}, {0x4dfaf8, "1"}, {0x4e40c8, ".cfg"}, {0x4e2348, "cheats"}, {0x4e41ec, "cmdlist"},
      {0x4e41e4, "exec"}, {0x4e41dc, "vstr"}, {0x4e27e4, "echo"}, {0x4e41d4, "wait"}, {0x4e41cc, "alias"},
      {0x4e4d4c, "toggle"}, {0x4e4358, "set"}, {0x4e4d44, "sets"}, {0x4e4d3c, "setu"}, {0x4e4d34, "seta"},
      {0x4e4d2c, "reset"}, {0x4e4d20, "cvarlist"}, {0x4e4340, "cvar_restart"}, {0x4e4d1c, "add"},
      {0x4e4d10, "subtract"}, {0x4dee60, "multiply"}, {0x4e4350, "safe"}, {0x4e6214, "meminfo"},
  };
  for (const auto& [at, text] : texts) c.plant(at, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input input(bytes, size);
  const u8 flags = input.byte();
  const std::string command_line = input.text_until('\0');
  std::string console = input.rest();
  if (command_line.size() > kLongest || console.size() > kLongest) return 0;
  d::file_text = &console;

  fuzz::CrtMachine c;
  Machine& m = c.m;
  m.dispatch_map = cpu::build_dispatch_map(engine::dispatch_table());
  m.dispatch_map.insert(0x42d340, d::guest_0x42d340);
  m.dispatch_map.insert(0x457f40, d::guest_0x457f40);
  m.dispatch_map.insert(0x431060, d::guest_0x431060);
  m.dispatch_map.insert(0x431090, d::guest_0x431090);
  namespace n = neighbours;
  for (const Address quiet :
       {n::kUiConsoleAddText, n::kSysConsoleAddText, kVfsIsInitialized, n::kClientCgameConsoleCommand,
        n::kServerGameConsoleCommand, n::kClientForwardCommand, kVfsWriteFormatted, n::kSysDebugOutput,
        routines::kSysTimeMs, kVfsSetServerChecksums})
    m.dispatch_map.insert(quiet, d::guest_0x7fd00000);
  write_literals(m);
  // Guest memory outlives the input: the core's globals start from zero,
  // as they do when the engine is loaded.
  std::memset(m.ptr(0x6582c0), 0, 0x659500 - 0x6582c0);
  std::memset(m.ptr(kCvarGate), 0, 0xad7d00 - kCvarGate);
  plant_texts(c);
  for (const Region& r : kGuarded) arm(m, r);

  const auto call = [&](Address entry, auto... args) {
    fuzz::balanced_call<void>(m, entry, args...);
    check_lists(m);
  };
  try {
    call(tagmem_init().address);
    call(cmdqueue_init().address);
    call(command_register_builtins().address);
    call(cvar_register_commands().address);

    c.plant(kCommandLine, command_line);
    call(engine_split_command_line().address, Ptr{kCommandLine});
    const i32 lines = m.i32(kStartupLineCount);
    fuzz::check(lines >= 1 && lines <= kMaxStartupLines, "the start-up line count left its range");
    call(engine_apply_startup_sets().address, Ptr{0});
    fuzz::balanced_call<i32>(m, engine_startup_skips_config().address);
    fuzz::balanced_call<i32>(m, engine_queue_startup_commands().address);

    c.plant(kConsoleText, console);
    if (flags & 1)
      call(cmdqueue_prepend().address, Ptr{kConsoleText});
    else
      call(cmdqueue_append().address, Ptr{kConsoleText});
    for (int run = 0; run < kRuns; ++run) {
      call(cmdqueue_run().address, i32(flags & 2 ? 1000 : 1));
      const i32 queued = get(m, kCmdQueueBuffer, MessageBuffer::size_written);
      fuzz::check(queued >= 0 && queued <= kCmdQueueSize, "the command buffer's size left its range");
      fuzz::check(m.i32(kCommandArgc) >= 0 && m.i32(kCommandArgc) <= kMaxArguments, "too many arguments");
    }
    if (flags & 4) call(command_run_line().address, Ptr{kConsoleText});
  } catch (const d::Ended&) {
  }
  for (const Region& r : kGuarded) check(m, r);
  check_lists(m);
  d::file_text = nullptr;
  return 0;
}
