// The engine's zip reader over an archive from the game folder: the whole
// directory walked, every member opened, read in pieces, sought and closed.
// Properties: names and extras stay inside their buffers, reads stay inside
// theirs and never deliver more than asked, and once the archive is closed
// no tagged block (the decoder's included) and no stream is left.
#include <cstring>
#include <string>

#include "engine/zip/zip_reader.h"
#include "engine_fuzz_machine.h"
#include "engine/fuzz/guard_bytes.h"
#include "support/fuzz_support.h"

namespace {

using namespace guest;
using namespace engine;

constexpr Address kPath = 0x00e00000;
constexpr Address kName = 0x00e10000;
constexpr Address kExtra = 0x00e20000;
constexpr Address kInfo = 0x00e30000;
constexpr Address kRead = 0x00e40000;
constexpr u32 kReadSize = 70000;
constexpr u32 kGuard = 64;
constexpr u8 kGuardByte = 0x5c;
constexpr u32 kMostEntries = 64;
constexpr u32 kMostBytesPerMember = 1u << 20;

constexpr fuzz::GuardBytes kGuards{kGuard, kGuardByte};
void arm(Machine& m, Address at, u32 size) { kGuards.arm(m, at, size); }
void check_guards(const Machine& m, Address at, u32 size, const char* what) { kGuards.check(m, at, size, what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const u32 piece = 1 + (input.byte() | (input.byte() << 8)) % kReadSize;
  const u8 seek_step = input.byte();
  fuzz::EngineMachine f;
  Machine& m = f.m;
  f.services.files["archive.pk3"] = input.rest();
  std::memcpy(m.ptr(kPath), "archive.pk3", 12);
  Ptr handle = 0;
  try {
    handle = f.call(0x453480, kPath);
    if (handle != 0) {
      fuzz::check(f.live_blocks.size() == 1, "an open archive holds one block");
      u32 entries = 0;
      for (i32 walk = f.call<i32>(0x453be0, handle); walk == 0 && entries < kMostEntries;
           walk = f.call<i32>(0x453c30, handle), ++entries) {
        arm(m, kName, 80);
        arm(m, kExtra, 16);
        arm(m, kInfo, ZipEntryInfo::size);
        f.call<i32>(0x453800, handle, kInfo, kName, 80u, kExtra, 16u, Ptr(0), 0u);
        check_guards(m, kName, 80, "a name ran out of its buffer");
        check_guards(m, kExtra, 16, "an extra field ran out of its buffer");
        check_guards(m, kInfo, ZipEntryInfo::size, "an entry record ran out of its place");
        if (f.call<i32>(0x453cb0, handle) != 0) continue;
        u32 delivered = 0;
        for (int round = 0; round < 64 && delivered < kMostBytesPerMember; ++round) {
          arm(m, kRead, piece);
          const i32 got = f.call<i32>(0x454010, handle, kRead, piece);
          check_guards(m, kRead, piece, "a read ran out of its buffer");
          fuzz::check(got <= i32(piece), "a read delivered more than asked");
          if (got <= 0) break;
          delivered += u32(got);
          const i32 position = f.call<i32>(0x454210, handle);
          if (seek_step != 0 && round % 3 == 1)
            fuzz::check(f.call<i32>(0x454230, handle, i32(seek_step) * 97, 1) == 0, "a forward seek failed");
          fuzz::check(f.call<i32>(0x454230, handle, position - 1, 0) == -1,
                      "a seek backwards was allowed");
        }
        f.call<i32>(0x4542d0, handle);
        fuzz::check(f.live_blocks.size() == 1, "a closed member left blocks behind");
      }
      // The last member stays open: closing the archive takes it along.
      if (f.call<i32>(0x453cb0, handle) == 0) f.call<i32>(0x454010, handle, kRead, 100u);
      fuzz::check(f.call<i32>(0x4537a0, handle) == 0, "the archive didn't close");
      handle = 0;
    }
  } catch (const fuzz::EngineError&) {
    return 0;
  }
  fuzz::check(f.live_blocks.empty(), "tagged blocks outlived the archive");
  fuzz::check(!f.bad_release, "a block was released that wasn't held");
  fuzz::check(f.services.open_count() == 0, "a stream outlived the archive");
  return 0;
}
