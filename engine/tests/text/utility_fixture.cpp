#include "utility_fixture.h"

namespace engine::utility_testing {

namespace {

Neighbours* current = nullptr;
Ptr next_block = 0x40000000u;

}  // namespace

namespace doubles {

GUEST_CDECL(0x457f40, sys_fatal_error, void, (Ptr format, VarArgs values)) {
  throw testing::engine_error(m, -1, format, values);
}
GUEST_CDECL(0x45a670, sys_time_ms, i32, ()) { return current->now_ms; }

// Blocks come uncleared (filled with 0xcd), as the engine's allocator
// gives them, so a missing clear shows.
GUEST_CDECL(0x438eb0, tagmem_alloc, Ptr, (i32 size, i32 tag)) {
  if (size <= 0 || current->refuse_allocations) return 0;
  const Ptr block = next_block;
  next_block += (u32(size) + 31) & ~15u;
  for (i32 i = 0; i < size; ++i) m.set_u8(block + u32(i), 0xcd);
  current->live[block] = {u32(size), tag};
  return block;
}
GUEST_CDECL(0x438de0, tagmem_free, void, (Ptr block)) {
  if (current->live.erase(block) == 0) current->bad_frees.push_back("freed a block not held: " + std::to_string(block));
}

}  // namespace doubles

UtilityFixture::UtilityFixture() {
  current = &neighbours;
  m.dispatch_map.insert(0x457f40, doubles::guest_0x457f40);
  m.dispatch_map.insert(0x45a670, doubles::guest_0x45a670);
  m.dispatch_map.insert(0x438eb0, doubles::guest_0x438eb0);
  m.dispatch_map.insert(0x438de0, doubles::guest_0x438de0);
}

UtilityFixture::~UtilityFixture() {
  EXPECT_TRUE(neighbours.bad_frees.empty()) << neighbours.bad_frees.front();
  current = nullptr;
}

std::vector<Printed> UtilityFixture::developer_prints_of(Address format) const {
  std::vector<Printed> out;
  for (const Printed& p : core.developer_prints)
    if (p.format == format) out.push_back(p);
  return out;
}

std::vector<std::string> UtilityFixture::printed_texts(Address format) const {
  std::vector<std::string> out;
  for (const Printed& p : prints_of(format)) out.push_back(p.text);
  return out;
}

Ptr UtilityFixture::pointer_to(Ptr value) {
  const Ptr at = scratch(4);
  m.set_u32(at, value);
  return at;
}

}  // namespace engine::utility_testing
