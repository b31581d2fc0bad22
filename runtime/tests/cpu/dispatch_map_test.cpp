// The dispatch map against a plain map of the same entries: every address
// it holds gives its own function, every other address gives nothing, also
// right next to an entry and after later inserts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "cpu/dispatch.h"

namespace {

using cpu::DispatchMap;
using Function = DispatchMap::Function;
using Reference = std::unordered_map<std::uint32_t, Function>;

void some_function(cpu::MachineState&) {}

// A distinct function value per number; the map only stores and compares
// them, nothing calls them.
Function function_number(std::size_t n) {
  return reinterpret_cast<Function>(reinterpret_cast<std::uintptr_t>(&some_function) + 16 * (n + 1));
}

// Lies far beyond the 32-bit distance the index keeps from its anchor.
Function far_function(std::size_t n) {
  return reinterpret_cast<Function>(reinterpret_cast<std::uintptr_t>(&some_function) + (std::uintptr_t{1} << 40) +
                                    16 * n);
}

class Entries {
 public:
  void add(std::uint32_t address) { add(address, function_number(reference.size())); }
  void add(std::uint32_t address, Function function) {
    if (function) reference[address] = function;
    table.push_back({address, function});
  }
  DispatchMap build() const { return cpu::build_dispatch_map({table.data(), table.size()}); }

  Reference reference;
  std::vector<cpu::DispatchEntry> table;
};

// Each entry, its neighbours in and around its bucket, and `extra`.
void expect_same_as(const DispatchMap& map, const Reference& reference, const std::vector<std::uint32_t>& extra = {}) {
  std::vector<std::uint32_t> probes = extra;
  for (const auto& [address, function] : reference)
    for (std::uint32_t delta : {0u, 1u, 2u, 4u, 15u, 16u, 17u, 1024u})
      probes.insert(probes.end(), {address + delta, address - delta});
  int failures = 0;
  for (std::uint32_t p : probes) {
    const auto it = reference.find(p);
    const Function expected = it == reference.end() ? nullptr : it->second;
    if (map.find(p) != expected) {
      ADD_FAILURE() << "lookup of 0x" << std::hex << p << (expected ? " misses its entry" : " finds something");
      if (++failures == 10) return;
    }
  }
  EXPECT_EQ(map.size(), reference.size());
  EXPECT_EQ(map.empty(), reference.empty());
}

// Three images at the game's bases, function starts mostly on 16-byte
// boundaries, entries inside functions at any byte, several entries in one
// bucket, and entries far from the images.
Entries game_like_entries() {
  Entries e;
  std::mt19937 rng(7);
  struct Image {
    std::uint32_t first, last;
    std::size_t count;
  };
  for (const Image& image : {Image{0x401000, 0x4D48FB, 5657}, Image{0x11001000, 0x11152973, 12915},
                             Image{0x12001000, 0x12040858, 1747}}) {
    std::uint32_t a = image.first;
    for (std::size_t i = 0; i < image.count && a <= image.last; ++i) {
      e.add(a);
      if (i % 50 == 7) e.add(a + 1 + rng() % 15);  // shares the bucket
      if (i % 50 == 9) e.add(a + 16 + rng() % 16);  // any byte, in the next bucket
      a += 16 * (1 + rng() % 12);
    }
  }
  for (std::uint32_t far : {0x0u, 0x7010u, 0x7FFE0000u, 0xEFFFFFF0u, 0xF0000000u, 0xFFFFFFFFu}) e.add(far);
  return e;
}

std::vector<std::uint32_t> random_addresses(std::uint32_t from, std::uint32_t to, int count) {
  std::mt19937 rng(from);
  std::vector<std::uint32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(from + rng() % (to - from));
  return out;
}

TEST(DispatchMap, GameLikeTableFindsExactlyItsEntries) {
  const Entries e = game_like_entries();
  const DispatchMap map = e.build();
  std::vector<std::uint32_t> probes = random_addresses(0x400000, 0x500000, 20000);
  for (std::uint32_t a : random_addresses(0x11000000, 0x12050000, 20000)) probes.push_back(a);
  expect_same_as(map, e.reference, probes);
}

TEST(DispatchMap, EmptyTable) {
  const DispatchMap map = Entries{}.build();
  expect_same_as(map, {}, {0, 0x401000, 0xFFFFFFFF});
}

// Windows at both ends of the address space, probed byte by byte.
TEST(DispatchMap, EdgesOfTheAddressSpace) {
  struct Case {
    std::vector<std::uint32_t> addresses;
    std::uint32_t probe_from, probe_to;
  } cases[] = {
      {{0x0, 0x10, 0x3FF, 0x400}, 0x0, 0x1000},
      {{0xFFFFFC00, 0xFFFFFFF0, 0xFFFFFFFF}, 0xFFFFF000, 0xFFFFFFFF},
      {{0x401000}, 0x400000, 0x402000},
      {{0x401010, 0x4017F0}, 0x400000, 0x402000},
  };
  for (const Case& c : cases) {
    Entries e;
    for (std::uint32_t a : c.addresses) e.add(a);
    std::vector<std::uint32_t> probes;
    for (std::uint32_t p = c.probe_from; p != c.probe_to; ++p) probes.push_back(p);
    probes.push_back(c.probe_to);
    SCOPED_TRACE(::testing::Message() << "first entry 0x" << std::hex << c.addresses[0]);
    expect_same_as(e.build(), e.reference, probes);
  }
}

TEST(DispatchMap, InsertsAfterTheBuild) {
  Entries e = game_like_entries();
  DispatchMap map = e.build();
  auto insert = [&](std::uint32_t address, Function function) {
    map.insert(address, function);
    if (function) e.reference[address] = function;
  };
  insert(0x401000, function_number(100000));      // replaces an entry of the index
  insert(0x401000 + 8, function_number(100001));  // joins its bucket
  insert(0x4D4000, function_number(100002));      // an empty bucket inside the images
  insert(0x401000, far_function(0));              // too far to stay in the index
  insert(0x11001000, far_function(1));
  insert(0x12001000, nullptr);                    // ignored
  insert(0x7010, function_number(100003));        // replaces an entry outside the images
  expect_same_as(map, e.reference);
}

// Maps filled only by inserts, as tests and host code make them.
TEST(DispatchMap, InsertedOneByOne) {
  Entries e = game_like_entries();
  DispatchMap map;
  for (const auto& entry : e.table) map.insert(static_cast<std::uint32_t>(entry.guest_address), entry.function);
  expect_same_as(map, e.reference);
}

// A table naming one address twice keeps the later function, as inserting
// them in turn does; a null function is no entry; a function far from the
// others is still found.
TEST(DispatchMap, LaterTableEntriesWin) {
  Entries e;
  e.add(0x401000, function_number(1));
  e.add(0x401010, function_number(2));
  e.add(0x401000, function_number(3));
  e.add(0x401020, nullptr);
  e.add(0x401030, far_function(2));
  e.add(0x7010, function_number(4));
  e.add(0x7010, function_number(5));
  expect_same_as(e.build(), e.reference);
}

// Entries spread wider than one window: the densest part is indexed, the
// rest still found.
TEST(DispatchMap, EntriesWiderThanOneWindow) {
  Entries e;
  for (std::uint32_t i = 0; i < 64; ++i) e.add(0x10000000 + i * 0x100);
  for (std::uint32_t i = 0; i < 16; ++i) e.add(0x10000000 + i * 0x08000000 + 0x40);
  for (std::uint32_t i = 0; i < 8; ++i) e.add(0x90000000 + i * 0x20);
  expect_same_as(e.build(), e.reference);
}

}  // namespace
