#include "engine_fuzz_machine.h"

#include <cstring>

#include "engine/common/engine_routines.h"
#include "engine/dispatch_table.h"
#include "shared/crt/format.h"
#include "shared/crt/strings.h"
#include "support/fuzz_support.h"

namespace engine_fuzz_doubles {

using namespace guest;
using engine::routines::MessageFields;
using fuzz::EngineMachine;

GUEST_CDECL(0x42d340, com_error, void, (i32, Ptr, VarArgs)) { throw fuzz::EngineError{}; }
GUEST_CDECL(0x42d110, engine_print, void, (Ptr, VarArgs)) {}
GUEST_CDECL(0x42d2a0, engine_print_developer, void, (Ptr, VarArgs)) {}

GUEST_CDECL(0x4392e0, tagmem_alloc_zeroed, Ptr, (i32 size)) {
  EngineMachine& f = *EngineMachine::current;
  if (size <= 0) return 0;
  // A real heap would end the engine long before this.
  if (u32(size) > 0x01000000u || f.next_block > 0x58000000u) throw fuzz::EngineError{};
  const Ptr block = f.next_block;
  f.next_block += (u32(size) + 31) & ~15u;
  std::memset(m.ptr(block), 0, u32(size));
  f.live_blocks[block] = u32(size);
  return block;
}
GUEST_CDECL(0x438de0, tagmem_free, void, (Ptr block)) {
  if (EngineMachine::current->live_blocks.erase(block) == 0) EngineMachine::current->bad_release = true;
}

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

GUEST_CDECL(0x439310, bitbuf_init, void, (Ptr msg, Ptr data, i32 capacity)) {
  std::memset(m.ptr(msg), 0, 28);
  set(m, msg, MessageFields::data, data);
  set(m, msg, MessageFields::capacity, capacity);
}
GUEST_CDECL(0x439340, bitbuf_begin_reading, void, (Ptr msg)) {
  set(m, msg, MessageFields::read_pos, 0);
  m.set_i32(msg + 24, 0);
}
GUEST_CDECL(0x4393f0, bitbuf_put_bytes, void, (Ptr msg, Ptr data, i32 length)) {
  const i32 size = get(m, msg, MessageFields::size_written);
  if (length < 0 || size + length > get(m, msg, MessageFields::capacity)) throw fuzz::EngineError{};
  crt::memmove(m, get(m, msg, MessageFields::data) + u32(size), data, u32(length));
  set(m, msg, MessageFields::size_written, size + length);
}
void put(Machine& m, Ptr msg, u32 value, i32 width) {
  StackBuffer raw(m, 4);
  m.set_u32(raw, value);
  perform_call<Cdecl, void>(m, 0, [&] { cpu::dispatch(m, 0x4393f0); }, msg, Ptr(raw), width);
}
GUEST_CDECL(0x439600, bitbuf_put_i16, void, (Ptr msg, i32 value)) { put(m, msg, u32(value), 2); }
GUEST_CDECL(0x439620, bitbuf_put_i32, void, (Ptr msg, i32 value)) { put(m, msg, u32(value), 4); }
i32 take(Machine& m, Ptr msg, i32 width) {
  const i32 at = get(m, msg, MessageFields::read_pos);
  if (at + width > get(m, msg, MessageFields::size_written)) return -1;
  set(m, msg, MessageFields::read_pos, at + width);
  const Ptr from = get(m, msg, MessageFields::data) + u32(at);
  return width == 2 ? i32(m.i16(from)) : m.i32(from);
}
GUEST_CDECL(0x439750, bitbuf_get_i16, i32, (Ptr msg)) { return take(m, msg, 2); }
GUEST_CDECL(0x439780, bitbuf_get_i32, i32, (Ptr msg)) { return take(m, msg, 4); }

}  // namespace engine_fuzz_doubles

namespace fuzz {

EngineMachine* EngineMachine::current = nullptr;

EngineMachine::EngineMachine() {
  current = this;
  namespace d = engine_fuzz_doubles;
  m.dispatch_map = cpu::build_dispatch_map(engine::dispatch_table());
  const std::pair<guest::Address, cpu::DispatchMap::Function> doubles[] = {
      {0x42d340, d::guest_0x42d340}, {0x42d110, d::guest_0x42d110}, {0x42d2a0, d::guest_0x42d2a0},
      {0x4392e0, d::guest_0x4392e0}, {0x438de0, d::guest_0x438de0}, {0x459780, d::guest_0x459780},
      {0x459980, d::guest_0x459980}, {0x43dd10, d::guest_0x43dd10}, {0x43de20, d::guest_0x43de20},
      {0x43d330, d::guest_0x43d330}, {0x43d350, d::guest_0x43d350}, {0x43d370, d::guest_0x43d370},
      {0x439310, d::guest_0x439310}, {0x439340, d::guest_0x439340}, {0x4393f0, d::guest_0x4393f0},
      {0x439600, d::guest_0x439600}, {0x439620, d::guest_0x439620}, {0x439750, d::guest_0x439750},
      {0x439780, d::guest_0x439780},
  };
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  guest::write_literals(m);
}

EngineMachine::~EngineMachine() { current = nullptr; }

void EngineMachine::balanced(guest::u32 esp, guest::u32 top) const {
  check(m.esp == esp, "a call left the guest stack moved");
  check(m.x87_top == top, "a call left the x87 stack unbalanced");
}

}  // namespace fuzz
