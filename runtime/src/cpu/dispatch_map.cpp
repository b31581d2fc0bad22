#include "cpu/dispatch_map.h"

namespace cpu {

void DispatchMap::reserve(std::size_t count) {
  std::size_t capacity = 16;
  while (capacity < count * 2) capacity *= 2;  // load factor at most 1/2
  if (capacity > slots_.size()) rehash(capacity);
}

void DispatchMap::rehash(std::size_t capacity) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(capacity, Slot{});
  mask_ = capacity - 1;
  size_ = 0;
  for (const Slot& s : old)
    if (s.function) insert(s.address, s.function);
}

void DispatchMap::insert(std::uint32_t address, Function function) {
  if (!function) return;
  if ((size_ + 1) * 2 > slots_.size()) rehash(slots_.empty() ? 16 : slots_.size() * 2);
  for (std::size_t i = hash(address) & mask_;; i = (i + 1) & mask_) {
    Slot& s = slots_[i];
    if (s.function == nullptr) {
      s = Slot{address, function};
      ++size_;
      return;
    }
    if (s.address == address) {
      s.function = function;
      return;
    }
  }
}

}  // namespace cpu
