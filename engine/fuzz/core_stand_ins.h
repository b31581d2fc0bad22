// Stand-ins for the engine's common core at its guest addresses, for runs of
// engine code whose neighbours are not what is being exercised: the error
// routine throws, prints and command registration go nowhere, every declared
// console variable is one zeroed record, files are served from memory by
// name, byte order is the machine's, and (unless the engine's own are
// wanted) tagged memory hands out fresh blocks and keeps the live ones and
// the bounded text routines copy and format plainly. The fuzz harnesses and
// the benchmarks plant the same ones.
#pragma once

#include <map>
#include <string>

#include "cpu/guest.h"

namespace engine::stand_ins {

using namespace guest;

// What the error routine stand-in throws: the engine's error never returns.
struct EngineError {
  i32 code;
};

struct Options {
  // Off, the engine's own tagged memory answers; the caller starts it.
  bool tagged_memory = true;
  // Off, the engine's own bounded copy and bounded format answer.
  bool text_routines = true;
  // The developer console variable's value: 0 keeps developer prints off.
  i32 developer = 0;
};

// Where the declared console variables' record and the developer variable's
// record are kept: past the heaps, clear of what callers plant.
inline constexpr Address kVariableRecords = 0x6f000000u;
inline constexpr u32 kVariableRecordSize = 64;

class CoreStandIns {
 public:
  // Gives `m` the engine's entries with the stand-ins planted over them.
  // One at a time: the stand-ins keep their state in the newest.
  explicit CoreStandIns(Machine& m, const Options& options = {});
  ~CoreStandIns();
  CoreStandIns(const CoreStandIns&) = delete;
  CoreStandIns& operator=(const CoreStandIns&) = delete;

  // The files the file-system stand-ins serve, by name.
  std::map<std::string, std::string> files;
  // Reads that asked for more than their file had left (they get what is
  // left).
  u32 reads_past_end = 0;

  // Tagged blocks not yet released, by size.
  std::map<Ptr, u32> live_blocks;
  Ptr next_block = 0x50000000u;
  bool bad_release = false;  // a block was released that was not live

  // Files opened and not yet closed, by handle.
  struct OpenFile {
    std::string name;
    u64 position = 0;
  };
  std::map<u32, OpenFile> open_files;
  u32 next_handle = 1;

  // A whole file's bytes in a fresh live block with a terminator after
  // them, as the engine's whole-file loads hand them back.
  Ptr hold_file(Machine& m, const std::string& bytes);

  static CoreStandIns* current;
};

}  // namespace engine::stand_ins
