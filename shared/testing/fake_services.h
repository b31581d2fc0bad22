// Stand-in host services for the guest C runtime, held in memory: a heap of
// fresh blocks, files by name, a directory listing, a settable clock and
// environment. The C runtime's tests and its fuzz harnesses both run over it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "shared/crt/crt.h"

namespace crt::testing {

class FakeServices : public Services {
 public:
  // Heap: fresh blocks from kHeapBase up, never reused.
  static constexpr Ptr kHeapBase = 0x30000000u;
  Ptr allocate(Machine& m, u32 size) override;
  void release(Machine& m, Ptr block) override;
  u32 block_size(const Machine& m, Ptr block) override;
  bool refuse_allocations = false;
  u32 largest_block = 0xFFFFFFFFu;  // larger requests are refused
  std::map<Ptr, u32> live;  // block -> size
  std::vector<Ptr> released;

  // Files: whole contents by path; descriptors from 3.
  i32 open_file(const std::string& path, const OpenFlags& flags) override;
  i32 read_file(i32 descriptor, std::span<u8> into) override;
  i32 write_file(i32 descriptor, std::span<const u8> bytes) override;
  i64 seek_file(i32 descriptor, i64 offset, int origin) override;
  i32 close_file(i32 descriptor) override;
  std::map<std::string, std::string> files;
  std::string standard_output;  // what descriptors 1 and 2 received
  int reads = 0, writes = 0;     // calls that reached the files
  bool fail_reads = false;       // every read of a file fails
  std::size_t open_count() const { return open_.size(); }

  // Directory search: every pattern lists `listing`.
  i32 find_first(const std::string& pattern, FoundFile& found) override;
  i32 find_next(i32 handle, FoundFile& found) override;
  i32 find_close(i32 handle) override;
  std::vector<FoundFile> listing;
  std::string last_pattern;

  bool is_folder(const std::string& path) override { return folders.count(path) != 0; }
  std::set<std::string> folders;
  i32 remove_file(const std::string& path) override { return files.erase(path) != 0 ? 0 : -1; }
  i32 rename_file(const std::string& from, const std::string& to) override {
    const auto found = files.find(from);
    if (found == files.end() || refuse_renames) return -1;
    std::string content = std::move(found->second);
    files.erase(found);
    files[to] = std::move(content);
    return 0;
  }
  bool refuse_renames = false;
  std::string working_folder() override { return initial_folder; }
  std::string initial_folder;  // empty: relative paths stay as they are

  i64 current_time() override { return now; }
  LocalOffset local_offset(i64) override { return offset; }
  i64 now = 0;
  LocalOffset offset;

  std::vector<std::string> environment() override { return initial_environment; }
  std::vector<std::string> initial_environment;

 private:
  struct Open {
    std::string path;
    i64 position = 0;
    bool read = false, write = false, append = false;
  };
  std::map<i32, Open> open_;
  i32 next_descriptor_ = 3;
  Ptr next_block_ = kHeapBase;
  std::map<i32, std::size_t> searches_;  // handle -> next listing index
  i32 next_search_ = 100;
};

}  // namespace crt::testing
