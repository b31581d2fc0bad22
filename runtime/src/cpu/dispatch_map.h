// Guest entry address -> translated function. Open addressing over a
// power-of-two table; built once before the first guest call and read-only
// afterwards, so lookups take no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cpu {

struct MachineState;

class DispatchMap {
 public:
  using Function = void (*)(MachineState&);

  void reserve(std::size_t count);
  // Inserts or replaces.
  void insert(std::uint32_t address, Function function);
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  Function find(std::uint32_t address) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = hash(address) & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.function == nullptr) return nullptr;
      if (s.address == address) return s.function;
    }
  }

 private:
  struct Slot {
    std::uint32_t address = 0;
    Function function = nullptr;
  };
  static std::size_t hash(std::uint32_t a) {
    return static_cast<std::size_t>((a * 0x9E3779B1u) ^ (a >> 16));
  }
  void rehash(std::size_t capacity);

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace cpu
