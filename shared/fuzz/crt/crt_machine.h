// A machine with the guest C runtime attached over host services held in
// memory: a heap that hands out fresh blocks, and files by name. One per
// fuzz input, so nothing carries over from the input before.
#pragma once

#include <map>
#include <string>

#include "shared/crt/crt.h"

namespace fuzz {

class MemoryServices : public crt::Services {
 public:
  crt::Ptr allocate(crt::Machine& m, crt::u32 size) override;
  void release(crt::Machine& m, crt::Ptr block) override;
  crt::u32 block_size(const crt::Machine& m, crt::Ptr block) override;

  crt::i32 open_file(const std::string& path, const crt::OpenFlags& flags) override;
  crt::i32 read_file(crt::i32 descriptor, std::span<crt::u8> into) override;
  crt::i32 write_file(crt::i32 descriptor, std::span<const crt::u8> bytes) override;
  crt::i64 seek_file(crt::i32 descriptor, crt::i64 offset, int origin) override;
  crt::i32 close_file(crt::i32 descriptor) override;

  crt::i32 find_first(const std::string&, crt::FoundFile&) override { return -1; }
  crt::i32 find_next(crt::i32, crt::FoundFile&) override { return -1; }
  crt::i32 find_close(crt::i32) override { return -1; }
  crt::i64 current_time() override { return 0; }
  crt::LocalOffset local_offset(crt::i64) override { return {}; }
  std::vector<std::string> environment() override { return {}; }

  std::map<std::string, std::string> files;  // contents by name
  std::string standard_output;               // what descriptors 1 and 2 received

 private:
  struct Open {
    std::string path;
    crt::i64 position = 0;
    bool read = false, write = false, append = false;
  };
  std::map<crt::i32, Open> open_;
  crt::i32 next_descriptor_ = 3;
  std::map<crt::Ptr, crt::u32> blocks_;
  crt::Ptr next_block_ = 0x30000000u;
};

struct CrtMachine {
  CrtMachine();
  ~CrtMachine();

  crt::Machine m;
  MemoryServices services;
  crt::Runtime runtime{services};

  // Bytes in guest memory at `at`, and a terminator.
  void plant(crt::Ptr at, std::string_view bytes);
};

}  // namespace fuzz
