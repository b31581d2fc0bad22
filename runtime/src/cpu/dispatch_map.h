// Guest entry address -> translated function. Built once before the first
// guest call and read-only afterwards, so lookups take no lock.
//
// `assign` gives the guest images an index that a lookup reads with two
// dependent loads: the window of guest addresses that holds the most entries
// is cut into rows of 64 buckets of 16 bytes; a table gives, per row,
// where its bucket 0 would sit in a shared slot array, and the rows are slid
// over one another so that their occupied buckets never meet. A slot holds
// its full address, so a lookup of an address without an entry never gets a
// neighbour's function. Everything else (addresses outside the window, the
// second entry of a bucket, entries inserted after `assign`) lives
// in an open-addressing hash table behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace cpu {

struct MachineState;

class DispatchMap {
 public:
  using Function = void (*)(MachineState&);

  // Room in the hash table for `count` entries.
  void reserve(std::size_t count);
  // Inserts or replaces; a null function is ignored.
  void insert(std::uint32_t address, Function function);
  // Replaces every entry with `entries` (of two with one address the later
  // wins, null functions are left out) and builds the index over them.
  void assign(std::vector<std::pair<std::uint32_t, Function>> entries);
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  Function find(std::uint32_t address) const {
    if (const Function function = find_indexed(address)) [[likely]]
      return function;
    return find_in_hash(address);
  }

  // The function at `address` when the index holds it, else nullptr (the
  // hash table may still hold it).
  Function find_indexed(std::uint32_t address) const {
    const std::uint32_t offset = address - window_base_;
    if (offset >= window_size_) return nullptr;
    const std::uint32_t bucket = offset >> kBucketShift;
    const Slot& slot = slots_[rows_[bucket >> kRowShift] + (bucket & (kRowBuckets - 1))];
    if (slot.address != address) return nullptr;
    const auto function = reinterpret_cast<Function>(anchor_ + static_cast<std::intptr_t>(slot.offset));
    if (function == nullptr) __builtin_unreachable();  // every entry has one; callers need not test
    return function;
  }

  // Addresses from here up are import thunks, never translated code. The
  // index leaves them to the hash table, so that a hit in the index needs
  // no test against them.
  static constexpr std::uint32_t kIndexEnd = 0xF0000000u;

 private:
  static constexpr int kBucketShift = 4;  // 16-byte buckets
  static constexpr int kRowShift = 6;
  static constexpr std::uint32_t kRowBuckets = 1u << kRowShift;
  static constexpr std::uint32_t kRowBytes = kRowBuckets << kBucketShift;

  // Functions are kept as 32-bit distances from one of them, which halves
  // the slot; a function farther away goes to the hash table.
  struct Slot {
    std::uint32_t address;
    std::int32_t offset;
  };
  struct HashSlot {
    std::uint32_t address = 0;
    Function function = nullptr;  // nullptr: free
  };

  static std::size_t hash(std::uint32_t a) {
    return static_cast<std::size_t>((a * 0x9E3779B1u) ^ (a >> 16));
  }
  Function find_in_hash(std::uint32_t address) const;
  // The index's slot for `address`, or nullptr.
  Slot* find_slot(std::uint32_t address);
  bool fits_offset(Function function) const;
  // Returns true when the address was new.
  bool insert_in_hash(std::uint32_t address, Function function);
  void rehash(std::size_t capacity);

  // What every lookup reads comes first.
  std::uint32_t window_base_ = 0;
  std::uint32_t window_size_ = 0;  // bytes, a whole number of rows; 0: no index
  std::uintptr_t anchor_ = 0;
  std::vector<std::uint32_t> rows_;
  std::vector<Slot> slots_;

  // The address of free slots: one outside the window, so no lookup that
  // reads a slot can match it.
  std::uint32_t free_address_ = 0;
  std::vector<HashSlot> hash_;  // load factor at most 1/2
  std::size_t mask_ = 0;
  std::size_t hashed_ = 0;
  std::size_t size_ = 0;
};

}  // namespace cpu
