#include <vector>

#include "engine/dispatch_table.h"
#include "engine/utilities/pointer_list.h"
#include "shared/testing/crt_fixture.h"

namespace engine {
namespace {

class PointerLists : public crt::testing::CrtFixture {
 protected:
  PointerLists() : CrtFixture(engine::dispatch_table()) {}

  // A list holding `elements` in a block of `capacity` from the C runtime's heap.
  Ptr list_with(std::vector<u32> elements, i32 capacity) {
    const Ptr list = scratch(PointerList::size);
    Ptr block = 0;
    if (capacity > 0) {
      block = services.allocate(m, u32(capacity) * 4);
      for (u32 i = 0; i < elements.size(); ++i) m.set_u32(block + 4 * i, elements[i]);
    }
    set(m, list, PointerList::data, block);
    set(m, list, PointerList::count, i32(elements.size()));
    set(m, list, PointerList::capacity, capacity);
    return list;
  }
  std::vector<u32> elements(Ptr list) const {
    std::vector<u32> out;
    const Ptr data = get(m, list, PointerList::data);
    for (i32 i = 0; i < get(m, list, PointerList::count); ++i) out.push_back(m.u32(data + 4 * u32(i)));
    return out;
  }
  u32 block_bytes(Ptr list) const { return services.live.at(get(m, list, PointerList::data)); }
};

TEST_F(PointerLists, ReservingZeroReleasesTheStorage) {
  const Ptr list = list_with({1, 2, 3, 4, 5}, 8);
  const Ptr block = get(m, list, PointerList::data);
  invoke(array_reserve, list, 0);
  EXPECT_EQ(get(m, list, PointerList::data), 0u);
  EXPECT_EQ(get(m, list, PointerList::count), 0);
  EXPECT_EQ(get(m, list, PointerList::capacity), 0);
  EXPECT_EQ(services.live.count(block), 0u);

  const Ptr empty = list_with({}, 0);
  invoke(array_reserve, empty, -3);
  EXPECT_EQ(get(m, empty, PointerList::data), 0u);
  EXPECT_EQ(get(m, empty, PointerList::capacity), 0);
  EXPECT_TRUE(services.released.size() == 1);
}

TEST_F(PointerLists, ElementsMoveToANewBlockAndAreNeverLost) {
  struct Case {
    i32 count, capacity, request, expected_capacity;
  } cases[] = {
      {5, 5, 3, 5},
      {10, 10, 20, 20},
      {2, 4, 4, 4},  // the same capacity still moves
      {0, 4, 1, 1},
  };
  for (const Case& c : cases) {
    std::vector<u32> values;
    for (i32 i = 0; i < c.count; ++i) values.push_back(0x1000u + u32(i));
    const Ptr list = list_with(values, c.capacity);
    const Ptr old_block = get(m, list, PointerList::data);
    invoke(array_reserve, list, c.request);
    EXPECT_NE(get(m, list, PointerList::data), old_block);
    EXPECT_EQ(services.live.count(old_block), 0u) << "the old block was kept";
    EXPECT_EQ(get(m, list, PointerList::capacity), c.expected_capacity);
    EXPECT_EQ(block_bytes(list), u32(c.expected_capacity) * 4);
    EXPECT_EQ(elements(list), values);
  }
}

TEST_F(PointerLists, AFirstReserveLeavesTheCount) {
  const Ptr list = list_with({}, 0);
  set(m, list, PointerList::count, 0);
  invoke(array_reserve, list, 10);
  EXPECT_EQ(block_bytes(list), 40u);
  EXPECT_EQ(get(m, list, PointerList::capacity), 10);
  EXPECT_EQ(get(m, list, PointerList::count), 0);
}

TEST_F(PointerLists, ARefusedBlockLeavesNoRoomThatIsNotThere) {
  const Ptr list = list_with({7, 8, 9}, 3);
  const Ptr block = get(m, list, PointerList::data);
  services.refuse_allocations = true;
  invoke(array_reserve, list, 6);
  EXPECT_EQ(get(m, list, PointerList::data), block);
  EXPECT_EQ(get(m, list, PointerList::capacity), 3);
  EXPECT_EQ(elements(list), (std::vector<u32>{7, 8, 9}));

  const Ptr empty = list_with({}, 0);
  invoke(array_reserve, empty, 10);
  EXPECT_EQ(get(m, empty, PointerList::data), 0u);
  EXPECT_EQ(get(m, empty, PointerList::capacity), 0);

  // A capacity whose byte size does not fit 32 bits is no smaller block.
  services.refuse_allocations = false;
  invoke(array_reserve, list, 0x40000001);
  EXPECT_EQ(get(m, list, PointerList::data), block);
  EXPECT_EQ(get(m, list, PointerList::capacity), 3);
}

}  // namespace
}  // namespace engine
