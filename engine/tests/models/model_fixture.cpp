#include "model_fixture.h"

#include <cstring>

#include "engine/memory/tagged_memory.h"
#include "engine/models/model_services.h"
#include "shared/crt/strings.h"

namespace engine::testing {

namespace {

ModelFiles* files = nullptr;

}  // namespace

namespace model_doubles {

GUEST_CDECL(0x42d2a0, engine_print_developer, void, (Ptr format, VarArgs values)) {
  files->developer_texts.push_back(engine::testing::formatted(m, format, values));
}

GUEST_STDCALL(0x0e100000, message_box, i32, (u32, Ptr text, Ptr, u32)) {
  files->message_boxes.push_back(crt::read_text(m, text));
  return 1;
}

GUEST_CDECL(0x4302c0, vfs_open_file, i32, (Ptr name, Ptr handle, i32, i32)) {
  const std::string n = crt::read_text(m, name);
  files->opened.push_back(n);
  const auto it = files->files.find(n);
  if (it == files->files.end()) {
    m.set_u32(handle, 0);
    return -1;
  }
  const u32 h = files->next_handle++;
  files->open[h] = {n, 0};
  m.set_u32(handle, h);
  return i32(it->second.size());
}

GUEST_CDECL(0x430a00, vfs_read_bytes, i32, (Ptr buffer, i32 length, u32 handle)) {
  auto& [name, position] = files->open.at(handle);
  const std::string& bytes = files->files.at(name);
  for (i32 i = 0; i < length; ++i) m.set_u8(buffer + u32(i), u8(bytes.at(position + u32(i))));
  position += u32(length);
  return length;
}

GUEST_CDECL(0x42ffa0, vfs_close_handle, void, (u32 handle)) {
  if (files->open.erase(handle) == 0 && files->creating.erase(handle) == 0) ADD_FAILURE() << "closed an unknown handle";
}

GUEST_CDECL(0x430020, vfs_create_file, u32, (Ptr name)) {
  if (files->refuse_create) return 0;
  const u32 h = files->next_handle++;
  files->creating[h] = crt::read_text(m, name);
  files->written[files->creating[h]].clear();
  return h;
}

GUEST_CDECL(0x430b00, vfs_write_bytes, i32, (Ptr buffer, i32 length, u32 handle)) {
  std::string& out = files->written.at(files->creating.at(handle));
  for (i32 i = 0; i < length; ++i) out.push_back(char(m.u8(buffer + u32(i))));
  return length;
}

GUEST_CDECL(0x432c90, vfs_compare_file_times, i32, (Ptr first, Ptr second)) {
  const auto a = files->times.find(crt::read_text(m, first));
  const auto b = files->times.find(crt::read_text(m, second));
  if (a == files->times.end()) return 0;
  if (b == files->times.end()) return 1;
  return i32(a->second - b->second);
}

GUEST_CDECL(0x430df0, vfs_load_file, i32, (Ptr name, Ptr buffer, i32)) {
  const std::string n = crt::read_text(m, name);
  files->opened.push_back(n);
  const auto it = files->files.find(n);
  if (it == files->files.end()) return -1;
  const i32 length = i32(it->second.size());
  const Ptr block = call(m, tagmem_alloc, length + 1, kTagGeneral);
  std::memcpy(m.ptr(block), it->second.data(), it->second.size());
  m.set_u8(block + u32(length), 0);
  m.set_u32(buffer, block);
  return length;
}

GUEST_CDECL(0x431090, vfs_release_loaded_file, void, (Ptr buffer)) { call(m, tagmem_free, buffer); }

}  // namespace model_doubles

ModelFixture::ModelFixture() {
  files = &fs;
  invoke(tagmem_init);
  core.registered.clear();
  m.dispatch_map.insert(kEnginePrintDeveloper, model_doubles::guest_0x42d2a0);
  m.dispatch_map.insert(0x0e100000, model_doubles::guest_0x0e100000);
  m.set_u32(0x4d51e0, 0x0e100000);
  m.dispatch_map.insert(kVfsOpenFile, model_doubles::guest_0x4302c0);
  m.dispatch_map.insert(kVfsReadBytes, model_doubles::guest_0x430a00);
  m.dispatch_map.insert(kVfsCloseHandle, model_doubles::guest_0x42ffa0);
  m.dispatch_map.insert(kVfsCreateFile, model_doubles::guest_0x430020);
  m.dispatch_map.insert(kVfsWriteBytes, model_doubles::guest_0x430b00);
  m.dispatch_map.insert(kVfsCompareFileTimes, model_doubles::guest_0x432c90);
  m.dispatch_map.insert(kVfsLoadFile, model_doubles::guest_0x430df0);
  m.dispatch_map.insert(kVfsReleaseLoadedFile, model_doubles::guest_0x431090);
  std::memset(m.ptr(kDeveloperRecord), 0, 64);
  m.set_u32(kCvarDeveloper, kDeveloperRecord);
  set_developer(1);
  invoke(byteorder_init);
  m.set_i32(kSkeletonCacheHighestHandle, -1);
  m.set_i32(kAnimCacheHighestHandle, -1);
}

ModelFixture::~ModelFixture() { files = nullptr; }

std::vector<std::string> ModelFixture::texts_beginning(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& t : fs.developer_texts)
    if (t.rfind(prefix, 0) == 0) out.push_back(t);
  return out;
}

i32 ModelFixture::tagged_blocks(i32 tag) const {
  i32 n = 0;
  const Address head = tag_head(u32(tag));
  for (Ptr b = m.u32(head + 8); b != head && n < 100000; b = m.u32(b + 8)) ++n;
  return n;
}

}  // namespace engine::testing
