#include "shared/crt/callbacks.h"

#include <algorithm>

#include "shared/crt/heap.h"
#include "sys/fatal.h"

namespace crt {

namespace {

constexpr u32 kFirstExitListBytes = 32 * 4;
constexpr u32 kExitListGrowth = 16;

// The two words of the module's exit list: the image's, or the runtime's own.
struct ExitWords {
  Address begin, end;
};

ExitWords exit_words(Machine& m, const Profile& p) {
  if (p.exit_list_begin != 0) return {p.exit_list_begin, p.exit_list_end};
  ModuleState& s = state(m, p);
  if (s.exit_words == 0) {
    s.exit_words = heap_allocate_zeroed(m, 2, 4);
    if (s.exit_words == 0) sys::fatal_error("the guest C runtime has no memory for its exit list");
  }
  return {s.exit_words, s.exit_words + 4};
}

}  // namespace

Ptr onexit(Machine& m, const Profile& p, Ptr function) {
  const ExitWords w = exit_words(m, p);
  Ptr begin = m.u32(w.begin), end = m.u32(w.end);
  if (begin == 0) {
    begin = heap_allocate(m, kFirstExitListBytes);
    if (begin == 0) return 0;
    m.set_u32(begin, 0);
    end = begin;
  }
  const u32 used = end - begin;
  const u32 capacity = services(m).block_size(m, begin);
  if (used + 4 > capacity) {
    const Ptr grown = heap_reallocate(m, begin, capacity + kExitListGrowth);
    if (grown == 0) return 0;
    begin = grown;
    end = grown + used;
  }
  m.set_u32(end, function);
  end += 4;
  m.set_u32(w.begin, begin);
  m.set_u32(w.end, end);
  return function;
}

void run_exit_list(Machine& m, const Profile& p, Address caller) {
  const ExitWords w = exit_words(m, p);
  // The words are read again after every call: a function may register more.
  for (;;) {
    const Ptr begin = m.u32(w.begin), end = m.u32(w.end);
    if (begin == 0 || end <= begin) break;
    m.set_u32(w.end, end - 4);
    const Ptr function = m.u32(end - 4);
    if (function != 0) call_guest<Cdecl>(m, caller, function);
  }
  heap_free(m, m.u32(w.begin));
  m.set_u32(w.begin, 0);
  m.set_u32(w.end, 0);
}

void initterm(Machine& m, Address caller, Ptr first, Ptr end) {
  for (Ptr at = first; at < end; at += 4) {
    const Ptr function = m.u32(at);
    if (function != 0) call_guest<Cdecl>(m, caller, function);
  }
}

void construct_array(Machine& m, Address caller, Ptr first, u32 size, u32 count, Ptr constructor) {
  for (u32 i = 0; i < count; ++i) call_guest<Thiscall>(m, caller, constructor, Ptr(first + i * size));
}

void destroy_array(Machine& m, Address caller, Ptr first, u32 size, u32 count, Ptr destructor) {
  for (u32 i = count; i-- > 0;) call_guest<Thiscall>(m, caller, destructor, Ptr(first + i * size));
}

namespace {

void swap_elements(Machine& m, Ptr a, Ptr b, u32 size) {
  if (a == b) return;
  for (u32 i = 0; i < size; ++i) {
    const u8 t = m.u8(a + i);
    m.set_u8(a + i, m.u8(b + i));
    m.set_u8(b + i, t);
  }
}

}  // namespace

void qsort(Machine& m, Address caller, Ptr base, u32 count, u32 size, Ptr compare) {
  if (count < 2 || size == 0) return;
  auto cmp = [&](Ptr a, Ptr b) { return static_cast<i32>(call_guest<Cdecl>(m, caller, compare, a, b)); };
  // The guest keeps 30 levels; with the larger side pushed, 32 suffice for any count.
  Ptr low_stack[32], high_stack[32];
  int depth = 0;
  Ptr lo = base, hi = base + size * (count - 1);
  for (;;) {
    const u32 n = (hi - lo) / size + 1;
    if (n <= 8) {
      // Selection pass: the largest to the end, among equals the first found.
      for (Ptr top = hi; top > lo; top -= size) {
        Ptr max = lo;
        for (Ptr q = lo + size; q <= top; q += size)
          if (cmp(q, max) > 0) max = q;
        swap_elements(m, max, top, size);
      }
    } else {
      swap_elements(m, lo + (n / 2) * size, lo, size);
      Ptr loguy = lo, higuy = hi + size;
      for (;;) {
        do loguy += size;
        while (loguy <= hi && cmp(loguy, lo) <= 0);
        do higuy -= size;
        while (higuy > lo && cmp(higuy, lo) >= 0);
        if (higuy < loguy) break;
        swap_elements(m, loguy, higuy, size);
      }
      swap_elements(m, lo, higuy, size);
      // The larger side waits on the stack; the smaller one is sorted next.
      if (static_cast<i32>(higuy - 1 - lo) >= static_cast<i32>(hi - loguy)) {
        if (lo + size < higuy) {
          low_stack[depth] = lo;
          high_stack[depth++] = higuy - size;
        }
        if (loguy < hi) {
          lo = loguy;
          continue;
        }
      } else {
        if (loguy < hi) {
          low_stack[depth] = loguy;
          high_stack[depth++] = hi;
        }
        if (lo + size < higuy) {
          hi = higuy - size;
          continue;
        }
      }
    }
    if (--depth < 0) return;
    lo = low_stack[depth];
    hi = high_stack[depth];
  }
}

}  // namespace crt
