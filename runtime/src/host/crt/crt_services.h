// The host side of the guest modules' C runtime. Their heap is the guest
// heap; their files are guest paths (mapped like CreateFileA's) opened as
// host files, with descriptors 1 and 2 the process's standard output and
// standard error; their directory search is FindFirstFileA's listing; their
// clock is the run's clock, with local time equal to UTC; their
// environment is the guest's environment block.
//
//   host::CrtServices services(m);
//   crt::Runtime runtime(services);
//   m.crt_runtime = &runtime;   // before the first guest call
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cpu/machine_state.h"
#include "host/kernel32/directories.h"
#include "host/kernel32/files.h"
#include "shared/crt/crt.h"

namespace host {

class CrtServices final : public crt::Services {
 public:
  // `m` carries the host state the services work on and outlives them.
  explicit CrtServices(cpu::MachineState& m) : m_(m) {}
  CrtServices(const CrtServices&) = delete;
  CrtServices& operator=(const CrtServices&) = delete;
  ~CrtServices() override;  // what the guest left standing goes out to the host

  crt::Ptr allocate(crt::Machine& m, crt::u32 size) override;
  void release(crt::Machine& m, crt::Ptr block) override;
  crt::u32 block_size(const crt::Machine& m, crt::Ptr block) override;

  crt::i32 open_file(const std::string& path, const crt::OpenFlags& flags) override;
  crt::i32 read_file(crt::i32 descriptor, std::span<crt::u8> into) override;
  crt::i32 write_file(crt::i32 descriptor, std::span<const crt::u8> bytes) override;
  crt::i64 seek_file(crt::i32 descriptor, crt::i64 offset, int origin) override;
  crt::i32 close_file(crt::i32 descriptor) override;

  crt::i32 find_first(const std::string& pattern, crt::FoundFile& found) override;
  crt::i32 find_next(crt::i32 handle, crt::FoundFile& found) override;
  crt::i32 find_close(crt::i32 handle) override;

  bool is_folder(const std::string& path) override;
  crt::i32 remove_file(const std::string& path) override;
  crt::i32 rename_file(const std::string& from, const std::string& to) override;
  // The game's folder, as GetCurrentDirectoryA tells it.
  std::string working_folder() override;

  crt::i64 current_time() override;
  crt::LocalOffset local_offset(crt::i64 utc) override;

  std::vector<std::string> environment() override;

 private:
  struct Descriptor {
    GuestFile file;
    bool read = false;
    bool append = false;
  };
  // A standard stream's carriage return held back until the next write
  // shows whether a line feed follows it.
  struct Console {
    bool held_return = false;
  };

  crt::i32 write_console(crt::i32 descriptor, std::span<const crt::u8> bytes);
  Descriptor* find_descriptor(crt::i32 descriptor);

  cpu::MachineState& m_;
  std::map<crt::i32, Descriptor> files_;
  std::map<crt::i32, FindSearch> searches_;
  crt::i32 next_search_ = 1;
  Console consoles_[3];
};

// Writes out what every module's buffered C runtime streams still hold
// (nothing without a C runtime attached). The game's ExitProcess runs it.
void flush_guest_streams(cpu::MachineState& m);

}  // namespace host
