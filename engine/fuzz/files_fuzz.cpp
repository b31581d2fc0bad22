// The file system over a pack from the game folder: the pack's member table
// built, every member opened along the search list (on the pack's reader
// and on one of its own), read in pieces, sought and closed, its text
// definition looked up, and folders listed with paths from the input.
// Properties: reads stay inside their buffers and never deliver more than
// asked, every handle is free again after its close, listings hold what
// their count says with names that fit a member name, and once everything
// is released no tagged block beyond the search list's own is left.
#include <cstring>
#include <string>

#include "engine/files/file_system.h"
#include "engine/memory/tagged_memory.h"
#include "engine/utilities/byte_order.h"
#include "engine_fuzz_machine.h"
#include "shared/crt/strings.h"
#include "support/fuzz_support.h"

namespace files_fuzz_doubles {

using namespace guest;

GUEST_CDECL(0x42cd30, command_register, void, (Ptr, Ptr)) {}
GUEST_CDECL(0x42d740, engine_duplicate_string, Ptr, (Ptr text)) {
  const std::string s = crt::read_text(m, text);
  const Ptr copy = call(m, engine::tagmem_alloc, i32(s.size() + 1), 8);
  crt::write_text(m, copy, s, true);
  return copy;
}
// No folder on disk holds anything beyond the pack.
GUEST_CDECL(0x4581b0, sys_scan_directory, Ptr, (Ptr, Ptr, Ptr count)) {
  m.set_i32(count, 0);
  return 0;
}
GUEST_CDECL(0x458360, sys_release_directory_scan, void, (Ptr)) {}

}  // namespace files_fuzz_doubles

namespace {

using namespace guest;
using namespace engine;

constexpr Address kScratch = 0x00e00000;
constexpr Address kRead = 0x00e10000;
constexpr u32 kReadSize = 70000;
constexpr u32 kGuard = 64;
constexpr u8 kGuardByte = 0x5c;
constexpr u32 kMostMembers = 48;
constexpr u32 kMostBytesPerMember = 1u << 20;
constexpr const char* kPackPath = "C:\\GAME\\zyra\\pak0.pk3";

const std::pair<Address, const char*> kTexts[] = {
    {0x4e4e5c, "%s/%s"}, {0x4e4e54, "%s\\%s"}, {0x4e4edc, "rb"}, {0x4e06e8, ".."}, {0x4e4e94, "::"},
    {0x500a98, ""},      {0x4e40c8, ".cfg"},   {0x4e5008, ".dat"}, {0x4e0804, "wav"}, {0x4e484c, "tga"},
    {0x4e4848, "jpg"},   {0x4e0840, "txt"},    {0x4e5808, ".dfn"},
};

struct Files {
  fuzz::EngineMachine f;
  Machine& m = f.m;
  Address next_text = kScratch;

  Ptr text(const std::string& s) {
    const Ptr at = next_text;
    f.plant(at, s);
    next_text += u32(s.size() + 16) & ~15u;
    return at;
  }

  Ptr tagmem_alloc(u32 size) { return f.call(tagmem_alloc_zeroed().address, size); }

  int tagged_blocks() const {
    int n = 0;
    for (i32 tag = 0; tag < kTagCount; ++tag)
      for (Ptr b = m.u32(tag_head(u32(tag)) + 8); b != tag_head(u32(tag)); b = m.u32(b + 8)) ++n;
    return n;
  }

  void arm(Address at, u32 size) {
    std::memset(m.ptr(at - kGuard), kGuardByte, kGuard);
    std::memset(m.ptr(at + size), kGuardByte, kGuard);
  }
  void check_guards(Address at, u32 size, const char* what) {
    for (u32 i = 0; i < kGuard; ++i) {
      fuzz::check(m.u8(at - kGuard + i) == kGuardByte, what);
      fuzz::check(m.u8(at + size + i) == kGuardByte, what);
    }
  }

  void expect_handles_free() {
    for (i32 h = 0; h < kFileHandleCount; ++h)
      fuzz::check(m.u32(handle_record(h)) == 0, "a handle stayed in use after its close");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const u32 piece = 1 + (input.byte() | (input.byte() << 8)) % kReadSize;
  const u8 seek_step = input.byte();
  const std::string list_path = input.text_until('\n');
  const std::string list_extension = input.text_until('\n');
  Files x;
  Machine& m = x.m;
  // The real tagged memory and byte order, so that every part of the file
  // system allocates and frees alike.
  namespace d = files_fuzz_doubles;
  m.dispatch_map.insert(0x4392e0, tagmem_alloc_zeroed().entry);
  m.dispatch_map.insert(0x438de0, tagmem_free().entry);
  m.dispatch_map.insert(0x43d370, byteorder_le32().entry);
  m.dispatch_map.insert(0x42cd30, d::guest_0x42cd30);
  m.dispatch_map.insert(0x42d740, d::guest_0x42d740);
  m.dispatch_map.insert(0x4581b0, d::guest_0x4581b0);
  m.dispatch_map.insert(0x458360, d::guest_0x458360);
  for (const auto& [address, value] : kTexts) x.f.plant(address, value);
  // Guest memory outlives the input before: the file system starts empty.
  std::memset(m.ptr(kFileHandles), 0, FileHandleRecord::size * kFileHandleCount);
  std::memset(m.ptr(kTextDefs), 0, TextDefRecord::size * kTextDefSlots);
  for (Address global : {kTextDefsInUse, kTextDefNextSlot, kAllowedChecksumCount, kSearchListHead, kSystemPathToggle})
    m.set_u32(global, 0);
  x.f.call<void>(tagmem_init().address);
  x.f.call<void>(byteorder_init().address);
  x.f.services.files[kPackPath] = input.rest();

  try {
    // The search list: the pack over its folder.
    const Ptr pack = x.f.call(vfs_open_archive().address, x.text(kPackPath));
    const Ptr directory = x.tagmem_alloc(SearchDirectory::size);
    x.f.plant(SearchDirectory::base_path.at(directory), "C:\\GAME");
    x.f.plant(SearchDirectory::game_folder.at(directory), "zyra");
    const Ptr folder_entry = x.tagmem_alloc(SearchPathEntry::size);
    m.set_u32(folder_entry + 8, directory);
    m.set_u32(kSearchListHead, folder_entry);
    if (pack != 0) {
      const Ptr pack_entry = x.tagmem_alloc(SearchPathEntry::size);
      m.set_u32(pack_entry, folder_entry);
      m.set_u32(pack_entry + 4, pack);
      m.set_u32(kSearchListHead, pack_entry);
    }
    const int held = x.tagged_blocks();

    const i32 members = pack == 0 ? 0 : m.i32(pack + 136);
    for (i32 i = 0; i < members && u32(i) < kMostMembers; ++i) {
      const Ptr member = m.u32(pack + 4236) + PackMember::size * u32(i);
      const std::string name = crt::read_text(m, member, 79);
      fuzz::check(m.u8(member + 79) == 0, "a member name ran out of its field");
      if (name.empty()) continue;
      const Ptr handle = x.text("----");
      const i32 length = x.f.call<i32>(vfs_open_file().address, x.text(name), handle, i32(i & 1), 1);
      const i32 h = m.i32(handle);
      fuzz::check((h == 0) == (length < 0), "a handle without a length, or a length without a handle");
      if (h != 0) {
        u32 delivered = 0;
        for (int round = 0; round < 64 && delivered < kMostBytesPerMember; ++round) {
          x.arm(kRead, piece);
          const i32 got = x.f.call<i32>(vfs_read_bytes().address, kRead, i32(piece), h);
          x.check_guards(kRead, piece, "a read ran out of its buffer");
          fuzz::check(got <= i32(piece), "a read delivered more than asked");
          if (got <= 0) break;
          delivered += u32(got);
          if (seek_step != 0 && round % 3 == 1) x.f.call<i32>(vfs_set_position().address, h, i32(seek_step) * 97, 0);
          x.f.call<i32>(vfs_get_position().address, h);
        }
        x.f.call<void>(vfs_close_handle().address, h);
      }
      x.expect_handles_free();
      x.f.call<i32>(vfs_file_in_archive().address, x.text(name));
      // Its text definition, when the pack has one for it.
      if (name.size() >= 4 && name.size() < 64) x.f.call<double>(textdef_find().address, x.text(name));
      x.next_text = kScratch;
    }

    const Ptr count = x.text("----");
    const Ptr listing = x.f.call(vfs_list_directory().address, x.text(list_path.substr(0, 200)),
                                 x.text(list_extension.substr(0, 16)), count);
    i32 listed = 0;
    if (listing != 0)
      for (Ptr at = listing; m.u32(at) != 0; at += 4, ++listed)
        fuzz::check(crt::text_length(m, m.u32(at)) < 80, "a listed name is longer than any member's");
    fuzz::check(listed == m.i32(count), "a listing's count and its names disagree");
    x.f.call<void>(vfs_release_listing().address, listing);
    fuzz::check(x.tagged_blocks() == held, "tagged blocks outlived what held them");
  } catch (const fuzz::EngineError&) {
    return 0;
  }
  return 0;
}
