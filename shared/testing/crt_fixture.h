// A fixture for the C runtime's tests: the guest fixture with stand-in host
// services (a heap, files held in memory, a directory listing, a settable
// clock and environment) attached to the machine.
#pragma once

#include <map>
#include <variant>
#include <set>
#include <string>
#include <vector>

#include "shared/crt/crt.h"
#include "shared/crt/routines.h"
#include "testing/guest_fixture.h"

namespace crt::testing {

class FakeServices : public Services {
 public:
  // Heap: fresh blocks from kHeapBase up, never reused.
  static constexpr Ptr kHeapBase = 0x30000000u;
  Ptr allocate(Machine& m, u32 size) override;
  void release(Machine& m, Ptr block) override;
  u32 block_size(const Machine& m, Ptr block) override;
  bool refuse_allocations = false;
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

// One value of a guest argument list.
struct Value {
  Value(u32 w) : v(w) {}
  Value(i32 w) : v(static_cast<u32>(w)) {}
  Value(double d) : v(d) {}
  Value(const char* t) : v(std::string(t)) {}
  std::variant<u32, double, std::string> v;
};

class CrtFixture : public guest::testing::GuestFixture {
 protected:
  explicit CrtFixture(const cpu::DispatchTable& table) : GuestFixture(table) { m.crt_runtime = &runtime_; }

  // A guest text in fresh scratch memory.
  Ptr text(const std::string& s);
  std::string text_at(Ptr at) const;
  // Words (arguments of a vsprintf list, addresses for sscanf) in scratch.
  Ptr words(std::initializer_list<u32> values);
  // A guest argument list: words, doubles (8 bytes) and texts (their
  // addresses, the texts planted in scratch), in order.
  Ptr argument_list(std::initializer_list<Value> values);

  // Calls an entry that takes its one argument on the x87 stack (and leaves
  // a result there, or pops it): checks the stack pointer and the callee-
  // saved registers like `invoke`.
  void invoke_x87(Address entry, double argument);

  // Every routine the table gives this module an entry for has one.
  void expect_every_listed_routine_declared(Address Routine::*column);

  FakeServices services;

 private:
  Runtime runtime_{services};
};

}  // namespace crt::testing
