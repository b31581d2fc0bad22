#include "core_stand_ins.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/common/core_services.h"
#include "engine/dispatch_table.h"
#include "shared/crt/format.h"
#include "shared/crt/strings.h"

namespace engine_core_stand_ins {

using namespace guest;
using engine::stand_ins::CoreStandIns;
using engine::stand_ins::EngineError;
using engine::stand_ins::kVariableRecords;
using engine::stand_ins::kVariableRecordSize;

CoreStandIns& state() { return *CoreStandIns::current; }

GUEST_CDECL(0x42d340, com_error, void, (i32 code, Ptr, VarArgs)) { throw EngineError{code}; }
GUEST_CDECL(0x42d110, engine_print, void, (Ptr, VarArgs)) {}
GUEST_CDECL(0x42d2a0, engine_print_developer, void, (Ptr, VarArgs)) {}
GUEST_CDECL(0x42cd30, command_register, void, (Ptr, Ptr)) {}
GUEST_CDECL(0x42ee00, cvar_declare, Ptr, (Ptr, Ptr, i32)) { return kVariableRecords + kVariableRecordSize; }
GUEST_CDECL(0x423490, client_loading_screen_active, i32, ()) { return 0; }

// Files.
GUEST_CDECL(0x4302c0, vfs_open_file, i32, (Ptr name, Ptr handle_word, i32, i32)) {
  CoreStandIns& s = state();
  const auto it = s.files.find(crt::read_text(m, name, 256));
  if (it == s.files.end()) {
    m.set_u32(handle_word, 0);
    return -1;
  }
  const u32 handle = s.next_handle++;
  s.open_files[handle] = {it->first, 0};
  m.set_u32(handle_word, handle);
  return i32(it->second.size());
}
GUEST_CDECL(0x430a00, vfs_read_bytes, i32, (Ptr buffer, i32 length, u32 handle)) {
  CoreStandIns& s = state();
  CoreStandIns::OpenFile& file = s.open_files.at(handle);
  const std::string& bytes = s.files.at(file.name);
  const u64 left = bytes.size() - std::min<u64>(file.position, bytes.size());
  if (u32(length) > left) ++s.reads_past_end;
  const u32 count = length <= 0 ? 0 : u32(std::min<u64>(u32(length), left));
  if (count != 0) std::memcpy(m.ptr(buffer), bytes.data() + file.position, count);
  file.position += count;
  return i32(count);
}
GUEST_CDECL(0x430c20, vfs_set_position, i32, (u32 handle, i32 offset, i32 origin)) {
  CoreStandIns& s = state();
  CoreStandIns::OpenFile& file = s.open_files.at(handle);
  // From the start only.
  if (origin != 2 || offset < 0 || u64(offset) > s.files.at(file.name).size()) return -1;
  file.position = u64(offset);
  return 0;
}
GUEST_CDECL(0x42ffa0, vfs_close_handle, void, (u32 handle)) { state().open_files.erase(handle); }
// A whole file in a tagged block of its own, with a terminator.
GUEST_CDECL(0x430df0, vfs_load_file, i32, (Ptr name, Ptr buffer_word, i32)) {
  CoreStandIns& s = state();
  const auto it = s.files.find(crt::read_text(m, name, 256));
  if (it == s.files.end()) return -1;
  const std::string& bytes = it->second;
  if (buffer_word == 0) return i32(bytes.size());
  const Ptr block = call_address<Cdecl, Ptr>(m, 0x438eb0, i32(bytes.size()) + 1, 1);
  std::memcpy(m.ptr(block), bytes.data(), bytes.size());
  m.set_u8(block + u32(bytes.size()), 0);
  m.set_u32(buffer_word, block);
  return i32(bytes.size());
}
GUEST_CDECL(0x431090, vfs_release_loaded_file, void, (Ptr block)) { call_address<Cdecl, void>(m, 0x438de0, block); }

// Tagged memory.
Ptr fresh_block(i32 size) {
  CoreStandIns& s = state();
  if (size <= 0) return 0;
  // A real heap would end the engine long before this.
  if (u32(size) > 0x01000000u || s.next_block > 0x58000000u) throw EngineError{0};
  const Ptr block = s.next_block;
  s.next_block += (u32(size) + 31) & ~15u;
  s.live_blocks[block] = u32(size);
  return block;
}
GUEST_CDECL(0x438eb0, tagmem_alloc, Ptr, (i32 size, i32)) { return fresh_block(size); }
GUEST_CDECL(0x4392e0, tagmem_alloc_zeroed, Ptr, (i32 size)) {
  const Ptr block = fresh_block(size);
  if (block != 0) std::memset(m.ptr(block), 0, u32(size));
  return block;
}
GUEST_CDECL(0x438de0, tagmem_free, void, (Ptr block)) {
  if (state().live_blocks.erase(block) == 0) state().bad_release = true;
}

// The platform's network layer.
GUEST_CDECL(0x459780, sys_net_resolve_address, u32, (Ptr host, Ptr address)) {
  // Dotted numbers only.
  u32 parts[4], n = 0;
  const std::string text = crt::read_text(m, host, 64);
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%n", &parts[0], &parts[1], &parts[2], &parts[3], &n) != 4 ||
      n != text.size())
    return 0;
  std::memset(m.ptr(address), 0, 20);
  m.set_u32(address, 4);
  for (u32 i = 0; i < 4; ++i) m.set_u8(address + 4 + i, u8(parts[i]));
  return 1;
}
GUEST_CDECL(0x459980, sys_net_send_packet, void, (i32, Ptr, ByValue<20>)) {}

// Texts and byte order.
GUEST_CDECL(0x43dd10, string_copy_bounded, void, (Ptr destination, Ptr source, i32 size)) {
  crt::write_text(m, destination, crt::read_text(m, source, u32(size - 1)), true);
}
GUEST_CDECL(0x43de20, string_format_bounded, void, (Ptr destination, i32 size, Ptr format, VarArgs args)) {
  crt::format_into_bounded(m, destination, u32(size), format, args);
  m.set_u8(destination + u32(size) - 1, 0);
}
GUEST_CDECL(0x43d330, byteorder_be16, u32, (u32 value)) { return u16((value >> 8) | (value << 8)); }
GUEST_CDECL(0x43d350, byteorder_le16, u32, (u32 value)) { return u16(value); }
GUEST_CDECL(0x43d370, byteorder_le32, u32, (u32 value)) { return value; }
GUEST_CDECL(0x43d390, byteorder_le_float, double, (float value)) { return value; }

}  // namespace engine_core_stand_ins

namespace engine::stand_ins {

CoreStandIns* CoreStandIns::current = nullptr;

CoreStandIns::CoreStandIns(Machine& m, const Options& options) {
  current = this;
  namespace d = engine_core_stand_ins;
  m.dispatch_map = cpu::build_dispatch_map(engine::dispatch_table());
  const std::pair<Address, cpu::DispatchMap::Function> always[] = {
      {0x42d340, d::guest_0x42d340}, {0x42d110, d::guest_0x42d110}, {0x42d2a0, d::guest_0x42d2a0},
      {0x42cd30, d::guest_0x42cd30}, {0x42ee00, d::guest_0x42ee00}, {0x423490, d::guest_0x423490},
      {0x4302c0, d::guest_0x4302c0}, {0x430a00, d::guest_0x430a00}, {0x430c20, d::guest_0x430c20},
      {0x42ffa0, d::guest_0x42ffa0}, {0x430df0, d::guest_0x430df0}, {0x431090, d::guest_0x431090},
      {0x459780, d::guest_0x459780}, {0x459980, d::guest_0x459980}, {0x43d330, d::guest_0x43d330},
      {0x43d350, d::guest_0x43d350}, {0x43d370, d::guest_0x43d370}, {0x43d390, d::guest_0x43d390},
  };
  for (const auto& [address, function] : always) m.dispatch_map.insert(address, function);
  if (options.tagged_memory) {
    m.dispatch_map.insert(0x438eb0, d::guest_0x438eb0);
    m.dispatch_map.insert(0x4392e0, d::guest_0x4392e0);
    m.dispatch_map.insert(0x438de0, d::guest_0x438de0);
  }
  if (options.text_routines) {
    m.dispatch_map.insert(0x43dd10, d::guest_0x43dd10);
    m.dispatch_map.insert(0x43de20, d::guest_0x43de20);
  }
  guest::write_literals(m);

  // The developer variable's record, then the one every declared variable shares.
  std::memset(m.ptr(kVariableRecords), 0, 2 * kVariableRecordSize);
  m.set_i32(kVariableRecords + kCvarInteger, options.developer);
  m.set_f32(kVariableRecords + kCvarFloat, float(options.developer));
  m.set_u32(kCvarDeveloper, kVariableRecords);
}

CoreStandIns::~CoreStandIns() {
  if (current == this) current = nullptr;
}

Ptr CoreStandIns::hold_file(Machine& m, const std::string& bytes) {
  const Ptr block = engine_core_stand_ins::fresh_block(i32(bytes.size()) + 1);
  std::memcpy(m.ptr(block), bytes.data(), bytes.size());
  m.set_u8(block + u32(bytes.size()), 0);
  return block;
}

}  // namespace engine::stand_ins
