// Tagged memory. Blocks come from the engine's C runtime heap, framed by a
// guard word on each side and linked at the tail of their tag's circular
// list; the tag itself is known only by the list.
#include "engine/memory/tagged_memory.h"

#include <algorithm>

#include "engine/common/core_services.h"
#include "engine/crt/crt.h"

namespace engine {

namespace {

// The engine's texts.
constexpr Address kTextSizeNotPositive = 0x4e5fbc;  // (size, tag)
constexpr Address kTextBadTag = 0x4e5f98;
constexpr Address kTextOutOfMemory = 0x4e5f68;  // (total)
constexpr Address kTextFreeNull = 0x4e5f50;
constexpr Address kTextHeaderGuard = 0x4e5f28;
constexpr Address kTextTrailerGuard = 0x4e5f04;
constexpr Address kTextCheckTrailer = 0x4e5fec;
constexpr Address kTextStatisticsHeader = 0x4e61e4;
constexpr Address kTextStatisticsBlock = 0x4e61d0;  // (header address, size)
constexpr Address kTextStatisticsTag = 0x4e61b4;    // (kilobytes, count)
constexpr Address kTextStatisticsTotal = 0x4e603c;  // (bytes as double × factor, count)
constexpr Address kTextCommandName = 0x4e6214;
// The tag names, one per branch of the name switch, in code order.
constexpr Address kTextTagNames[12] = {0x4e619c, 0x4e6184, 0x4e616c, 0x4e6158, 0x4e6144, 0x4e612c,
                                       0x4e6118, 0x4e60f4, 0x4e60e0, 0x4e60c8, 0x4e60a8, 0x4e6090};
constexpr Address kTagNameJumpTable = 0x4391c8;  // 12 branch addresses, indexed by tag - 1
const ImageF64 kTotalFactor{0x4d5750};

constexpr u32 kOverhead = 23;  // header, trailer, rounding to a word

u32 block_size(const Machine& m, Ptr block) { return get(m, block, TaggedBlock::total_size); }
u32 next_of(const Machine& m, Ptr block) { return get(m, block, TaggedBlock::next); }
Address trailer_of(const Machine& m, Ptr block) { return block + block_size(m, block) - 4; }

void fill_zero(Machine& m, Ptr at, u32 count) {
  for (u32 i = 0; i < count; ++i) m.set_u8(at + i, 0);
}

// Which of the twelve name branches the switch's table sends `tag` to: the
// branches lie in code order, so a branch's rank among the table's targets
// picks its text.
Address tag_name(const Machine& m, i32 tag) {
  u32 targets[12];
  for (u32 i = 0; i < 12; ++i) targets[i] = m.u32(kTagNameJumpTable + 4 * i);
  const u32 chosen = targets[tag - 1];
  std::sort(targets, targets + 12);
  u32* end = std::unique(targets, targets + 12);
  return kTextTagNames[std::lower_bound(targets, end, chosen) - targets];
}

}  // namespace

GUEST_CDECL(0x439200, tagmem_init, void, ()) {
  fill_zero(m, kTagHeads, TaggedBlock::size * kTagCount);
  for (u32 t = 0; t < u32(kTagCount); ++t) {
    set(m, tag_head(t), TaggedBlock::prev, tag_head(t));
    set(m, tag_head(t), TaggedBlock::next, tag_head(t));
  }
  call_address<Cdecl, void>(m, kCommandRegister, Ptr{kTextCommandName}, Ptr{0x439020});
}

GUEST_CDECL(0x438eb0, tagmem_alloc, Ptr, (i32 size, i32 tag)) {
  if (size <= 0) {
    engine_print_developer(m, self, kTextSizeNotPositive, size, tag);
    return 0;
  }
  // Tags above the table would link into the engine data behind it.
  if (tag <= 0 || tag >= kTagCount) com_error(m, self, kErrorFatal, kTextBadTag);
  const u32 total = (u32(size) + kOverhead) & ~3u;
  const Ptr block = call(m, crt_malloc, total);
  if (block == 0) com_error(m, self, kErrorFatal, kTextOutOfMemory, total);

  const Address head = tag_head(u32(tag));
  const Ptr last = get(m, head, TaggedBlock::prev);
  set(m, block, TaggedBlock::total_size, total);
  set(m, block, TaggedBlock::guard, kTagGuard);
  set(m, block, TaggedBlock::next, head);
  set(m, block, TaggedBlock::prev, last);
  set(m, last, TaggedBlock::next, block);
  set(m, head, TaggedBlock::prev, block);
  m.set_u32(block + total - 4, kTagGuard);
  return block + TaggedBlock::size;
}

GUEST_CDECL(0x438de0, tagmem_free, void, (Ptr p)) {
  if (p == 0) com_error(m, self, kErrorDrop, kTextFreeNull);
  const Ptr block = p - TaggedBlock::size;
  if (get(m, block, TaggedBlock::guard) != kTagGuard) com_error(m, self, kErrorFatal, kTextHeaderGuard);
  if (m.u32(trailer_of(m, block)) != kTagGuard) com_error(m, self, kErrorFatal, kTextTrailerGuard);

  const Ptr prev = get(m, block, TaggedBlock::prev);
  const Ptr next = get(m, block, TaggedBlock::next);
  set(m, prev, TaggedBlock::next, next);
  set(m, next, TaggedBlock::prev, prev);
  set(m, block, TaggedBlock::prev, block);
  set(m, block, TaggedBlock::next, block);
  call(m, crt_free, block);
}

GUEST_CDECL(0x438e60, tagmem_free_tag, void, (i32 tag)) {
  if (tag < 0 || tag >= kTagCount) com_error(m, self, kErrorFatal, kTextBadTag);
  const Address head = tag_head(u32(tag));
  for (Ptr block = next_of(m, head); block != head;) {
    const Ptr next = next_of(m, block);
    call(m, tagmem_free, block + TaggedBlock::size);
    block = next;
  }
  set(m, head, TaggedBlock::prev, head);
  set(m, head, TaggedBlock::next, head);
}

GUEST_CDECL(0x438f50, tagmem_check_all, void, ()) {
  for (u32 t = 0; t < u32(kTagCount); ++t) {
    const Address head = tag_head(t);
    for (Ptr block = next_of(m, head); block != head; block = next_of(m, block))
      if (m.u32(trailer_of(m, block)) != kTagGuard) com_error(m, self, kErrorFatal, kTextCheckTrailer);
  }
}

GUEST_CDECL(0x439020, tagmem_print_statistics, void, ()) {
  engine_print(m, self, kTextStatisticsHeader);
  i32 total_bytes = 0, total_blocks = 0;
  for (i32 tag = 1; tag < kTagCount; ++tag) {
    const Address head = tag_head(u32(tag));
    i32 bytes = 0, blocks = 0;
    for (Ptr block = next_of(m, head); block != head; block = next_of(m, block)) {
      ++blocks;
      bytes = i32(u32(bytes) + block_size(m, block));
      if (call_address<Cdecl, i32>(m, kCommandArgumentCount) != 1)
        engine_print(m, self, kTextStatisticsBlock, block, block_size(m, block));
    }
    engine_print(m, self, kTextStatisticsTag, bytes / 1024, blocks);
    engine_print(m, self, tag_name(m, tag));
    total_blocks += blocks;
    total_bytes = i32(u32(total_bytes) + u32(bytes));
  }
  engine_print(m, self, kTextStatisticsTotal, double(total_bytes) * kTotalFactor(m), total_blocks);
}

GUEST_CDECL(0x439240, tagmem_shutdown, void, ()) {
  call(m, tagmem_check_all);
  for (i32 tag = 0; tag < kTagCount; ++tag) call(m, tagmem_free_tag, tag);
}

GUEST_CDECL(0x4392e0, tagmem_alloc_zeroed, Ptr, (i32 size)) {
  const Ptr p = call(m, tagmem_alloc, size, kTagGeneral);
  if (p != 0) fill_zero(m, p, u32(size));
  return p;
}

GUEST_CDECL(0x439260, tagmem_alloc_map, Ptr, (i32 size)) {
  const Ptr p = call(m, tagmem_alloc, size, kTagCollisionMap);
  if (p != 0) fill_zero(m, p, u32(size));
  return p;
}

GUEST_CDECL(0x439290, tagmem_free_map, void, ()) { call(m, tagmem_free_tag, kTagCollisionMap); }

GUEST_CDECL(0x4392a0, tagmem_alloc_file, Ptr, (i32 size)) { return call(m, tagmem_alloc, size, kTagFile); }

GUEST_CDECL(0x4392b0, tagmem_free_for_cgame, void, (Ptr p)) { call(m, tagmem_free, p); }

}  // namespace engine
