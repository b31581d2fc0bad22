// The image readers over a file from the game folder or a mod: a TGA file
// through the decoder, or a raw texel file (with its TGA fallback) through
// the image loader. Properties: every call leaves the stacks balanced, an
// accepted file gives a texel buffer of exactly width x height texels and
// releases the file, and nothing is read past the file's end.
#include <cstring>
#include <map>
#include <string>

#include "engine/renderer/images/images.h"
#include "engine/renderer/renderer_services.h"
#include "engine_fuzz_machine.h"
#include "shared/crt/strings.h"
#include "support/fuzz_support.h"

namespace tga_fuzz_doubles {

using namespace guest;
using fuzz::EngineMachine;

std::map<std::string, std::string> files;
std::map<u32, std::pair<std::string, u32>> open;
u32 releases = 0;

GUEST_CDECL(0x60005000, vfs_load_file_default, i32, (Ptr name, Ptr buffer)) {
  auto& f = *EngineMachine::current;
  const auto it = files.find(crt::read_text(m, name, 256));
  if (it == files.end()) {
    m.set_u32(buffer, 0);
    return -1;
  }
  m.set_u32(buffer, f.hold_file(m, it->second));
  return i32(it->second.size());
}
GUEST_CDECL(0x60005010, vfs_release_loaded_file, void, (Ptr buffer)) {
  ++releases;
  if (EngineMachine::current->live_blocks.erase(buffer) == 0) EngineMachine::current->bad_release = true;
}
GUEST_CDECL(0x60005020, vfs_open_file, i32, (Ptr name, Ptr handle, i32, i32)) {
  const auto it = files.find(crt::read_text(m, name, 256));
  if (it == files.end()) {
    m.set_u32(handle, 0);
    return -1;
  }
  const u32 h = u32(open.size()) + 1;
  open[h] = {it->first, 0};
  m.set_u32(handle, h);
  return i32(it->second.size());
}
GUEST_CDECL(0x60005030, vfs_read_bytes, i32, (Ptr buffer, i32 length, u32 handle)) {
  auto& [name, position] = open.at(handle);
  const std::string& bytes = files.at(name);
  fuzz::check(position + u64(u32(length)) <= bytes.size(), "a read past the end of a file");
  std::memcpy(m.ptr(buffer), bytes.data() + position, u32(length));
  position += u32(length);
  return length;
}
GUEST_CDECL(0x60005040, vfs_close_handle, void, (u32 handle)) { open.erase(handle); }

}  // namespace tga_fuzz_doubles

namespace {

using namespace guest;
using namespace engine;
namespace d = tga_fuzz_doubles;

constexpr Address kName = 0x00e00000;
constexpr Address kOut = 0x00e10000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const bool raw = input.byte() % 2 == 1;
  fuzz::EngineMachine f;
  Machine& m = f.m;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x60005000, d::guest_0x60005000}, {0x60005010, d::guest_0x60005010}, {0x60005020, d::guest_0x60005020},
      {0x60005030, d::guest_0x60005030}, {0x60005040, d::guest_0x60005040}};
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  using namespace renderer;
  const std::pair<u32, Address> slots[] = {{kError, 0x42d340},         {kAllocTag3, 0x4392e0},
                                           {kFree, 0x438de0},          {kLoadFile, 0x60005000},
                                           {kReleaseLoadedFile, 0x60005010}, {kOpenFile, 0x60005020},
                                           {kReadBytes, 0x60005030},   {kCloseHandle, 0x60005040}};
  for (const auto& [slot, address] : slots) m.set_u32(kServiceTable + 4 * slot, address);
  std::memcpy(m.ptr(0x4f71b4), ".tga", 5);
  std::memcpy(m.ptr(0x4f71ac), ".fxd", 5);
  d::files.clear();
  d::open.clear();
  d::releases = 0;
  const std::string bytes = input.rest();
  d::files[raw ? "i.ftx" : "i.tga"] = bytes;
  if (raw) d::files["i.tga"] = bytes;
  std::memcpy(m.ptr(kName), "i.tga", 6);
  std::memset(m.ptr(kOut), 0, 16);
  try {
    f.call<void>(raw ? render_image_load_file().address : render_decode_tga().address, kName, kOut, kOut + 4,
                 kOut + 8, kOut + 12);
  } catch (const fuzz::EngineError&) {
    return 0;
  }
  const Ptr texels = m.u32(kOut);
  const u64 expected = u64(m.u32(kOut + 4)) * m.u32(kOut + 8) * 4;
  if (texels != 0) {
    const auto it = f.live_blocks.find(texels);
    fuzz::check(it != f.live_blocks.end() && it->second == expected, "the texel buffer fits the image");
    fuzz::check(f.live_blocks.size() == 1, "the file is released");
  } else {
    fuzz::check(expected == 0 || raw, "no texels, no size");
  }
  fuzz::check(d::open.empty(), "every opened file is closed");
  fuzz::check(!f.bad_release, "only live blocks are released");
  return 0;
}
