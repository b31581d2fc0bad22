// A fixture for the file system over a real game folder: a temporary
// folder on disk that guest paths ("C:\GAME\...") map into, the guest C
// runtime's host services over it, the engine's own tagged memory and
// texts, and stand-ins for the common core and the platform layer's
// routines at their guest addresses, recording what reaches them.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/file_system.h"
#include "engine/tests/doubles/core_doubles.h"
#include "host/crt/crt_services.h"
#include "host/mod/host_state.h"
#include "shared/crt/crt.h"
#include "testing/guest_fixture.h"

namespace engine::testing {

using namespace guest;

// The error and print records, as this fixture's suites name them.
using FileSystemError = EngineError;
using PrintedLine = Printed;

struct Variable {
  std::string name;
  Ptr record;
  u32 flags;
  std::string default_text;
};

// The guest runtime's services over the host's files, with a heap of its
// own (the host heap's range is the fixture's scratch memory).
class DiskServices : public crt::Services {
 public:
  explicit DiskServices(cpu::MachineState& m) : host_(m) {}
  Ptr allocate(Machine& m, u32 size) override;
  void release(Machine& m, Ptr block) override;
  u32 block_size(const Machine& m, Ptr block) override;
  i32 open_file(const std::string& path, const crt::OpenFlags& flags) override { return host_.open_file(path, flags); }
  i32 read_file(i32 d, std::span<u8> into) override { return host_.read_file(d, into); }
  i32 write_file(i32 d, std::span<const u8> bytes) override { return host_.write_file(d, bytes); }
  i64 seek_file(i32 d, i64 offset, int origin) override { return host_.seek_file(d, offset, origin); }
  i32 close_file(i32 d) override { return host_.close_file(d); }
  i32 find_first(const std::string& pattern, crt::FoundFile& found) override;
  i32 find_next(i32 handle, crt::FoundFile& found) override { return host_.find_next(handle, found); }
  i32 find_close(i32 handle) override { return host_.find_close(handle); }
  bool is_folder(const std::string& path) override { return host_.is_folder(path); }
  i32 remove_file(const std::string& path) override { return host_.remove_file(path); }
  i32 rename_file(const std::string& from, const std::string& to) override { return host_.rename_file(from, to); }
  std::string working_folder() override { return host_.working_folder(); }
  i64 current_time() override { return 0; }
  crt::LocalOffset local_offset(i64) override { return {}; }
  std::vector<std::string> environment() override { return {}; }

  std::map<Ptr, u32> live;
  std::vector<std::string> searches;  // every pattern searched for

 private:
  host::CrtServices host_;
  Ptr next_ = 0x40000000u;
};

class FileSystemFixture : public guest::testing::GuestFixture, private CoreLog {
 protected:
  FileSystemFixture();
  ~FileSystemFixture() override;

 public:
  // --- the game folder on disk ---
  std::filesystem::path root;  // the temporary folder
  std::filesystem::path game;  // what C:\GAME maps to
  void write_file(const std::string& relative, const std::string& bytes);
  std::string read_file(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  // A zip archive with these (name, data) members, deflated.
  void write_pack(const std::string& relative, const std::vector<std::pair<std::string, std::string>>& members);

  // --- guest texts and calls ---
  Ptr text(const std::string& s);
  std::string text_at(Ptr at) const;
  std::string bytes_at(Ptr at, u32 n) const;

  // --- the stand-ins' records ---
  std::vector<PrintedLine> printed;
  std::vector<Variable> variables;
  std::map<std::string, std::string> startup_sets;  // variable values set before declaration
  std::vector<std::string> applied_startup_sets;
  std::vector<std::pair<std::string, Address>> commands;  // registered (name, handler)
  std::vector<std::string> arguments{"command"};          // the command line being executed
  std::vector<std::string> made_folders;                  // sys_make_directory's paths
  std::string second_root;                                // sys_default_second_root_path
  int stored_texts = 0;                                   // cvar_store_text calls

  std::vector<std::string> printed_texts(bool developer = false) const;
  bool printed_format(Address format) const;
  int count_format(Address format) const;

  // The variable of this name (declared by the code under test).
  const Variable* variable(const std::string& name) const;
  std::string variable_text(const std::string& name) const;
  // Sets a variable's text and integer as a forced store would.
  void set_variable(const std::string& name, const std::string& value);

  // Runs `body`, which must raise an engine error `code` with `format`.
  template <class Body>
  FileSystemError expect_error(i32 code, Address format, Body&& body) {
    return expect_engine_error(m, code, format, std::forward<Body>(body));
  }

  // Builds the search list: vfs_init with the required start-up file present.
  void start();
  // The search list as "pack:<path>" and "folder:<base>|<game>" lines, head first.
  std::vector<std::string> search_list() const;

  // Opens `name` along the search path; the handle (0 when not found) and the length.
  std::pair<i32, i32> open(const std::string& name, i32 own_zip_handle = 0, i32 quiet = 0);
  std::string read_all(i32 handle, u32 chunk = 4096);
  // vfs_load_file's result and the block's text (the block is released).
  std::pair<i32, std::string> load(const std::string& name, i32 quiet = 0);

  // The tagged blocks still held (by their tag lists).
  int tagged_blocks(i32 tag) const;

  DiskServices* services = nullptr;
  static FileSystemFixture* current;

 private:
  std::unique_ptr<HostState> host_state_;
  std::unique_ptr<DiskServices> services_;
  std::unique_ptr<crt::Runtime> runtime_;

  void print(const Printed& p) override { printed.push_back(p); }
};

// Engine texts the tests plant, by address.
namespace texts {
inline constexpr Address kGameFolder = 0x4e5738;       // "zyra"
inline constexpr Address kRequiredFile = 0x4e572c;     // "default.cfg"
inline constexpr Address kNotStarted = 0x4e4ef0;
inline constexpr Address kMemberNotOpen = 0x4e50a0;
}  // namespace texts

}  // namespace engine::testing
