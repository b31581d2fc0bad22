// The guest C runtime: the routines the three guest modules carry in their
// own images, written once here and declared per module with the module's
// entry addresses (engine/crt, gamelib/crt, cgamelib/crt).
//
// What the runtime needs from the host (its heap, files, directory search,
// clock and environment) comes through `Services`, a narrow interface the
// host implements. Each module keeps its own C runtime state (exit list,
// per-thread data, streams, environment copy) in `ModuleState`; all of it is
// reached from the machine through `runtime(m)`.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cpu/guest.h"

namespace crt {

using namespace guest;

enum class ModuleId : int { engine = 0, gamelib = 1, cgamelib = 2 };
inline constexpr int kModuleCount = 3;

// Per-module facts the shared routines need: which state is the module's and
// the image words some routines keep (0 where the module's are unknown; the
// runtime then keeps its own).
struct Profile {
  ModuleId id;
  Address exit_list_begin = 0;  // word holding the exit list's first entry
  Address exit_list_end = 0;    // word holding the address past its last entry
};

// A file the host found for a directory search.
struct FoundFile {
  u32 attributes = 0;  // 1 read-only, 2 hidden, 4 system, 16 folder, 32 archive
  i32 creation_time = -1;
  i32 access_time = -1;
  i32 write_time = 0;  // seconds since 1970, UTC
  u32 size = 0;
  std::string name;
};

// How a file is opened at the descriptor level.
struct OpenFlags {
  bool read = false;
  bool write = false;
  bool create = false;    // made when missing
  bool truncate = false;  // emptied when present
  bool append = false;    // every write goes to the end
};

// Local time: what the host's time zone adds to UTC at a given moment.
struct LocalOffset {
  i32 seconds_east = 0;  // added to UTC to give local time, daylight saving included
  bool daylight = false;
};

// Descriptors 0, 1 and 2 are standard input, output and error.
inline constexpr i32 kStdout = 1;
inline constexpr i32 kStderr = 2;

class Services {
 public:
  virtual ~Services() = default;

  // The guest heap: a block of at least `size` bytes, or 0 when there is none.
  virtual Ptr allocate(Machine& m, u32 size) = 0;
  // Returns a block; 0 is ignored.
  virtual void release(Machine& m, Ptr block) = 0;
  // The size a live block was allocated with.
  virtual u32 block_size(const Machine& m, Ptr block) = 0;

  // Files by descriptor. Paths are the guest's bytes as it wrote them.
  // Results: a descriptor of 3 or more, or -1.
  virtual i32 open_file(const std::string& path, const OpenFlags& flags) = 0;
  // Bytes read (0 at the end), or -1.
  virtual i32 read_file(i32 descriptor, std::span<u8> into) = 0;
  // Bytes written, or -1.
  virtual i32 write_file(i32 descriptor, std::span<const u8> bytes) = 0;
  // origin 0 start, 1 current position, 2 end; the new position or -1.
  virtual i64 seek_file(i32 descriptor, i64 offset, int origin) = 0;
  virtual i32 close_file(i32 descriptor) = 0;  // 0 or -1

  // Directory search over a pattern with wildcards: a search handle and the
  // first match, or -1 when nothing matches.
  virtual i32 find_first(const std::string& pattern, FoundFile& found) = 0;
  virtual i32 find_next(i32 handle, FoundFile& found) = 0;  // 0, or -1 at the end
  virtual i32 find_close(i32 handle) = 0;                  // 0 or -1

  // Whether the path names a folder.
  virtual bool is_folder(const std::string& path) = 0;
  // Deletes a file (not a folder): 0, or -1.
  virtual i32 remove_file(const std::string& path) = 0;
  // Renames a file, replacing a file of the new name in one step: 0, or -1.
  virtual i32 rename_file(const std::string& from, const std::string& to) = 0;
  // The folder relative paths start from when the run begins ("C:\\GAME"
  // style), or empty when relative paths go to the host as they are.
  virtual std::string working_folder() = 0;

  // Seconds since 1970-01-01 00:00 UTC.
  virtual i64 current_time() = 0;
  virtual LocalOffset local_offset(i64 utc) = 0;

  // "NAME=value" texts of the process environment when the run started.
  virtual std::vector<std::string> environment() = 0;
};

// One open stream; the guest sees only its FILE record.
struct Stream {
  i32 descriptor = -1;
  bool text = true;
  bool can_read = false;
  bool can_write = false;
  u32 buffer_size = 4096;  // 0: unbuffered
  bool at_end = false;
  bool failed = false;
  std::vector<u8> pending;  // bytes written but not yet handed to the file
  std::vector<u8> ahead;    // bytes read from the file but not yet taken
  std::size_t taken = 0;    // how much of `ahead` has been taken
};

struct ModuleState {
  Ptr thread_data = 0;                 // the per-thread block (one guest thread)
  Ptr exit_words = 0;                  // runtime-kept exit-list words, when the image's are unknown
  std::map<Ptr, Stream> streams;       // by FILE record
  std::vector<Ptr> free_records;       // FILE records of closed streams, for reuse
  Ptr standard_output = 0;             // FILE record of stdout, made on first use
  std::vector<Ptr> environment;        // "NAME=value" texts in guest memory
  bool environment_loaded = false;
  i32 error_number = 0;                // errno
  Ptr error_text = 0;                  // strerror's buffer, made on first use
};

class Runtime {
 public:
  explicit Runtime(Services& services) : services_(services) {}
  Services& services() { return services_; }
  ModuleState& module(ModuleId id) { return modules_[static_cast<int>(id)]; }

  // The process's working folder once _chdir or _chdrive changed it; until
  // then relative paths go to the host as they are.
  std::string working_folder;
  bool working_folder_changed = false;

 private:
  Services& services_;
  ModuleState modules_[kModuleCount];
};

// The runtime attached to the machine; fatal when there is none.
Runtime& runtime(Machine& m);
inline Services& services(Machine& m) { return runtime(m).services(); }
inline ModuleState& state(Machine& m, const Profile& p) { return runtime(m).module(p.id); }

// Calls a guest function through the dispatcher with `caller` pushed as the
// return address, the arguments pushed right to left.
template <class Shape, class R = u32, class... Args>
R call_guest(Machine& m, Address caller, Address target, const Args&... args) {
  return perform_call<Shape, R>(m, caller, [&] { cpu::dispatch(m, target); }, args...);
}

// The stack probe (_chkstk) of a function with a large frame: on entry eax
// holds the frame's size; the frame is reserved below the return address,
// which moves down with it, so the caller continues with esp lowered by eax.
// Guest memory needs no page touching.
inline void stack_probe(Machine& m) {
  const u32 return_address = m.u32(m.esp);
  m.esp -= m.eax;
  m.set_u32(m.esp, return_address);
}

}  // namespace crt
