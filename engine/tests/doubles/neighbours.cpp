#include "neighbours.h"

#include <cstring>

#include "engine/utilities/byte_order.h"
#include "shared/crt/strings.h"

namespace engine_test_doubles {

using namespace guest;
using engine::testing::EngineNeighbours;

EngineNeighbours& fixture() { return *EngineNeighbours::current; }

GUEST_CDECL(0x42ee00, cvar_declare, Ptr, (Ptr name, Ptr default_text, u32 flags)) {
  // Records in their own area, the integer value read from the default text.
  const Ptr record = 0x5f000000u + 64 * u32(fixture().variables.size());
  std::memset(m.ptr(record), 0, 40);
  const std::string text = crt::read_text(m, default_text);
  m.set_i32(record + 32, std::atoi(text.c_str()));
  fixture().variables.push_back({crt::read_text(m, name), text, flags, record});
  return record;
}

GUEST_CDECL(0x4392e0, tagmem_alloc_zeroed, Ptr, (i32 size)) {
  EngineNeighbours& f = fixture();
  if (size <= 0 || f.refuse_allocations) return 0;
  const Ptr block = f.next_block_;
  f.next_block_ += (u32(size) + 31) & ~15u;
  std::memset(m.ptr(block), 0, u32(size));
  f.live_blocks[block] = u32(size);
  ++f.allocations;
  return block;
}
GUEST_CDECL(0x438de0, tagmem_free, void, (Ptr block)) {
  EngineNeighbours& f = fixture();
  if (f.live_blocks.erase(block) == 0) {
    char text[48];
    std::snprintf(text, sizeof text, "0x%x", block);
    f.bad_releases.push_back(text);
  }
}

GUEST_CDECL(0x459780, sys_net_resolve_address, u32, (Ptr host, Ptr address)) {
  const auto it = fixture().hosts.find(crt::read_text(m, host));
  if (it == fixture().hosts.end()) return 0;
  std::memcpy(m.ptr(address), it->second.data(), 20);
  return 1;
}
GUEST_CDECL(0x459980, sys_net_send_packet, void, (i32 length, Ptr data, ByValue<20> to)) {
  fixture().sent.push_back({fixture().bytes_at(data, u32(length)), fixture().bytes_at(to, 20)});
}

}  // namespace engine_test_doubles

namespace engine::testing {

EngineNeighbours* EngineNeighbours::current = nullptr;

EngineNeighbours::EngineNeighbours() : CrtFixture(engine::dispatch_table()) {
  current = this;
  plant_error_and_prints(m.dispatch_map, *this);
  namespace d = engine_test_doubles;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x42ee00, d::guest_0x42ee00}, {0x4392e0, d::guest_0x4392e0}, {0x438de0, d::guest_0x438de0},
      {0x459780, d::guest_0x459780}, {0x459980, d::guest_0x459980},
  };
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  // The engine's own byte order and text routines answer; byte order
  // is chosen at start-up.
  invoke(byteorder_init);
}

EngineNeighbours::~EngineNeighbours() {
  stop_reporting(*this);
  current = nullptr;
}

std::vector<std::string> EngineNeighbours::printed_texts() const {
  std::vector<std::string> out;
  for (const PrintedText& p : printed) out.push_back(p.text);
  return out;
}

bool EngineNeighbours::printed_format(Address format) const {
  for (const PrintedText& p : printed)
    if (p.format == format) return true;
  return false;
}

Ptr EngineNeighbours::bytes(const std::string& b) {
  const Ptr at = scratch(u32(b.size()) + 1);
  std::memcpy(m.ptr(at), b.data(), b.size());
  return at;
}

void EngineNeighbours::set_variable(Address global, i32 value) {
  Ptr record = m.u32(global);
  if (record == 0) {
    record = scratch(40);
    m.set_u32(global, record);
  }
  m.set_i32(record + 32, value);
}

}  // namespace engine::testing
