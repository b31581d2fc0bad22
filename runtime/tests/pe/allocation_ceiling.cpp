#include "pe/allocation_ceiling.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// Every block carries its size in front, so that frees are counted exactly
// whether or not the caller passes the size.
constexpr std::size_t kHeader = alignof(std::max_align_t);

std::atomic<std::size_t> g_live{0};
std::atomic<bool> g_active{false};
std::atomic<std::size_t> g_start{0};
std::atomic<std::size_t> g_limit{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<bool> g_refused{false};

void* allocate(std::size_t n) {
  if (g_active) {
    const std::size_t live = g_live.load();
    const std::size_t held = live > g_start ? live - g_start : 0;
    if (n > g_limit || held > g_limit - n) {
      g_refused = true;
      throw std::bad_alloc();
    }
  }
  if (n > std::numeric_limits<std::size_t>::max() - kHeader) throw std::bad_alloc();
  void* raw = std::malloc(n + kHeader);
  if (raw == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(raw) = n;
  const std::size_t live = g_live += n;
  if (g_active && live > g_start) {
    const std::size_t held = live - g_start;
    std::size_t peak = g_peak.load();
    while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
    }
  }
  return static_cast<unsigned char*>(raw) + kHeader;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  void* raw = static_cast<unsigned char*>(p) - kHeader;
  g_live -= *static_cast<std::size_t*>(raw);
  std::free(raw);
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace pe_test {

AllocationCeiling::AllocationCeiling(std::size_t limit) {
  g_start = g_live.load();
  g_limit = limit;
  g_peak = 0;
  g_refused = false;
  g_active = true;
}

AllocationCeiling::~AllocationCeiling() { g_active = false; }

std::size_t AllocationCeiling::peak() const { return g_peak; }

bool AllocationCeiling::refused() const { return g_refused; }

}  // namespace pe_test
