#include "neighbours.h"

#include <cstring>

#include "engine/common/engine_routines.h"
#include "shared/crt/format.h"
#include "shared/crt/strings.h"

namespace engine::testing {

EngineNeighbours* EngineNeighbours::current = nullptr;

namespace {

struct TextDestination : crt::Destination {
  std::string text;
  bool put(const char* bytes, std::size_t n) override {
    text.append(bytes, n);
    return true;
  }
};

std::string format_text(const Machine& m, Ptr format, VarArgs args) {
  TextDestination out;
  crt::format_to(m, out, format, args);
  return out.text;
}

}  // namespace

}  // namespace engine::testing

namespace engine_test_doubles {

using namespace guest;
using engine::testing::EngineNeighbours;
using engine::testing::format_text;

EngineNeighbours& fixture() { return *EngineNeighbours::current; }

GUEST_CDECL(0x42d340, com_error, void, (i32 code, Ptr format, VarArgs args)) {
  throw engine::testing::EngineError{code, format_text(m, format, args)};
}
GUEST_CDECL(0x42d110, engine_print, void, (Ptr format, VarArgs args)) {
  fixture().printed.push_back({format, format_text(m, format, args), false});
}
GUEST_CDECL(0x42d2a0, engine_print_developer, void, (Ptr format, VarArgs args)) {
  fixture().printed.push_back({format, format_text(m, format, args), true});
}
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

GUEST_CDECL(0x43dd10, string_copy_bounded, void, (Ptr destination, Ptr source, i32 size)) {
  const std::string text = crt::read_text(m, source, u32(size - 1));
  crt::write_text(m, destination, text, true);
}
GUEST_CDECL(0x43de20, string_format_bounded, void, (Ptr destination, i32 size, Ptr format, VarArgs args)) {
  const std::string text = format_text(m, format, args).substr(0, u32(size - 1));
  crt::write_text(m, destination, text, true);
}
GUEST_CDECL(0x43d610, string_format_rotating, Ptr, (Ptr format, VarArgs args)) {
  static u32 turn = 0;
  const Ptr buffer = 0x5e000000u + 0x4000 * (turn++ & 1);
  crt::write_text(m, buffer, format_text(m, format, args), true);
  return buffer;
}
GUEST_CDECL(0x43d330, byteorder_be16, u32, (u32 value)) { return u16((value >> 8) | (value << 8)); }
GUEST_CDECL(0x43d350, byteorder_le16, u32, (u32 value)) { return u16(value); }
GUEST_CDECL(0x43d370, byteorder_le32, u32, (u32 value)) { return value; }

}  // namespace engine_test_doubles

namespace engine::testing {

EngineNeighbours::EngineNeighbours() : CrtFixture(engine::dispatch_table()) {
  current = this;
  namespace d = engine_test_doubles;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x42d340, d::guest_0x42d340}, {0x42d110, d::guest_0x42d110}, {0x42d2a0, d::guest_0x42d2a0},
      {0x42ee00, d::guest_0x42ee00}, {0x4392e0, d::guest_0x4392e0}, {0x438de0, d::guest_0x438de0},
      {0x459780, d::guest_0x459780}, {0x459980, d::guest_0x459980}, {0x43dd10, d::guest_0x43dd10},
      {0x43de20, d::guest_0x43de20}, {0x43d610, d::guest_0x43d610}, {0x43d330, d::guest_0x43d330},
      {0x43d350, d::guest_0x43d350}, {0x43d370, d::guest_0x43d370},
  };
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
}

EngineNeighbours::~EngineNeighbours() { current = nullptr; }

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
