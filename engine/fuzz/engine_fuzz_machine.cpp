#include "engine_fuzz_machine.h"

#include <cstring>

#include "engine/common/engine_routines.h"
#include "engine/dispatch_table.h"
#include "shared/crt/format.h"
#include "shared/crt/strings.h"
#include "support/fuzz_support.h"

namespace engine_fuzz_doubles {

using namespace guest;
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
  };
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  guest::write_literals(m);
}

EngineMachine::~EngineMachine() { current = nullptr; }


}  // namespace fuzz
