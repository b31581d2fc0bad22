#include "cpu/dispatch_map.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

namespace cpu {

namespace {

// Widest window the index covers. The guest images lie within a few hundred
// megabytes of one another; the row table costs 4 bytes per kilobyte of
// window.
constexpr std::uint32_t kMaxWindow = 1u << 29;

// Occupied slot positions while rows are placed. Rows are placed at the
// latest right after everything taken so far, so `positions` (64 per row
// and 64 more) bounds every position asked about.
class SlotBits {
 public:
  explicit SlotBits(std::size_t positions) : words_(positions / 64 + 3, 0) {}

  // The first position from `from` up where no bit of `row` meets a taken
  // slot. Tests 64 positions at a time: bit j of `fits` stays set while
  // position block + j fits every bit tried so far.
  std::size_t first_fit(std::uint64_t row, std::size_t from) const {
    for (std::size_t block = from;; block += 64) {
      std::uint64_t fits = ~std::uint64_t{0};
      for (std::uint64_t bits = row; bits != 0 && fits != 0; bits &= bits - 1)
        fits &= ~window(block + static_cast<std::size_t>(std::countr_zero(bits)));
      if (fits != 0) return block + static_cast<std::size_t>(std::countr_zero(fits));
    }
  }
  void set(std::size_t at, std::uint64_t row) {
    for (std::uint64_t bits = row; bits != 0; bits &= bits - 1) {
      const std::size_t position = at + static_cast<std::size_t>(std::countr_zero(bits));
      words_[position >> 6] |= std::uint64_t{1} << (position & 63);
    }
  }
  // Whether the 64 positions of the word holding `at` are all taken.
  bool word_full(std::size_t at) const { return words_[at >> 6] == ~std::uint64_t{0}; }

 private:
  // The 64 positions from `at` up, position `at` in bit 0.
  std::uint64_t window(std::size_t at) const {
    const std::size_t word = at >> 6, shift = at & 63;
    return (words_[word] >> shift) | ((words_[word + 1] << 1) << (63 - shift));
  }
  std::vector<std::uint64_t> words_;
};

}  // namespace

void DispatchMap::reserve(std::size_t count) {
  std::size_t capacity = 16;
  while (capacity < count * 2) capacity *= 2;
  if (capacity > hash_.size()) rehash(capacity);
}

void DispatchMap::rehash(std::size_t capacity) {
  std::vector<HashSlot> old = std::move(hash_);
  hash_.assign(capacity, HashSlot{});
  mask_ = capacity - 1;
  hashed_ = 0;
  for (const HashSlot& s : old)
    if (s.function) insert_in_hash(s.address, s.function);
}

bool DispatchMap::insert_in_hash(std::uint32_t address, Function function) {
  if ((hashed_ + 1) * 2 > hash_.size()) rehash(hash_.empty() ? 16 : hash_.size() * 2);
  for (std::size_t i = hash(address) & mask_;; i = (i + 1) & mask_) {
    HashSlot& s = hash_[i];
    if (s.function == nullptr) {
      s = HashSlot{address, function};
      ++hashed_;
      return true;
    }
    if (s.address == address) {
      s.function = function;
      return false;
    }
  }
}

DispatchMap::Function DispatchMap::find_in_hash(std::uint32_t address) const {
  if (hash_.empty()) return nullptr;
  for (std::size_t i = hash(address) & mask_;; i = (i + 1) & mask_) {
    const HashSlot& s = hash_[i];
    if (s.function == nullptr) return nullptr;
    if (s.address == address) return s.function;
  }
}

DispatchMap::Slot* DispatchMap::find_slot(std::uint32_t address) {
  const std::uint32_t offset = address - window_base_;
  if (offset >= window_size_) return nullptr;
  const std::uint32_t bucket = offset >> kBucketShift;
  Slot& slot = slots_[rows_[bucket >> kRowShift] + (bucket & (kRowBuckets - 1))];
  return slot.address == address ? &slot : nullptr;
}

bool DispatchMap::fits_offset(Function function) const {
  const auto distance = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(function) - anchor_);
  return distance >= std::numeric_limits<std::int32_t>::min() &&
         distance <= std::numeric_limits<std::int32_t>::max();
}

void DispatchMap::insert(std::uint32_t address, Function function) {
  if (!function) return;
  // Each address is either in the index or in the hash table, never both.
  if (Slot* slot = find_slot(address)) {
    if (fits_offset(function)) {
      slot->offset = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(function) - anchor_);
    } else {
      slot->address = free_address_;
      insert_in_hash(address, function);
    }
    return;
  }
  if (insert_in_hash(address, function)) ++size_;
}

void DispatchMap::assign(std::vector<std::pair<std::uint32_t, Function>> entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<std::uint32_t, Function>> all;
  all.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].second) continue;
    if (!all.empty() && all.back().first == entries[i].first)
      all.back() = entries[i];  // the later one wins, as with insert
    else
      all.push_back(entries[i]);
  }

  // The window: the run of entries below kIndexEnd no wider than kMaxWindow
  // with the most entries.
  const std::size_t below_end = static_cast<std::size_t>(
      std::lower_bound(all.begin(), all.end(), kIndexEnd, [](const auto& e, std::uint32_t a) { return e.first < a; }) -
      all.begin());
  std::size_t first = 0, end = 0;
  for (std::size_t begin = 0, stop = 0; begin < below_end; ++begin) {
    while (stop < below_end && all[stop].first - all[begin].first < kMaxWindow) ++stop;
    if (stop - begin > end - first) first = begin, end = stop;
  }

  window_base_ = 0;
  window_size_ = 0;
  rows_.clear();
  slots_.clear();
  std::vector<std::pair<std::uint32_t, Function>> hashed(all.begin(), all.begin() + first);
  if (first < end) {
    window_base_ = all[first].first & ~(kRowBytes - 1);
    const std::size_t row_count = (all[end - 1].first - window_base_) / kRowBytes + 1;
    window_size_ = static_cast<std::uint32_t>(row_count * kRowBytes);
    free_address_ = window_base_ - 1;  // wraps to the top for a window at 0
    anchor_ = reinterpret_cast<std::uintptr_t>(all[first].second);

    // One entry per bucket; a second one, or one too far from the anchor,
    // goes to the hash table.
    struct Row {
      std::uint32_t index;
      std::uint64_t occupied;
      int entries;
    };
    std::vector<Row> rows;
    std::vector<std::pair<std::uint32_t, Function>> indexed;
    for (std::size_t i = first; i < end; ++i) {
      const std::uint32_t bucket = (all[i].first - window_base_) >> kBucketShift;
      const std::uint32_t row = bucket >> kRowShift;
      const std::uint64_t bit = std::uint64_t{1} << (bucket & (kRowBuckets - 1));
      if (rows.empty() || rows.back().index != row) rows.push_back({row, 0, 0});
      if ((rows.back().occupied & bit) != 0 || !fits_offset(all[i].second)) {
        hashed.push_back(all[i]);
        continue;
      }
      rows.back().occupied |= bit;
      ++rows.back().entries;
      indexed.push_back(all[i]);
    }

    // Fullest rows first, each at the first position where none of its
    // buckets meets an occupied slot. A row resumes the search where the
    // previous row with as many entries went: the holes before that rarely
    // fit it, and searching them again for every row would make the build
    // slow for little gain. Empty rows stay at 0: whatever slot a lookup
    // there reads holds another row's address or the free one.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.entries > b.entries; });
    rows_.assign(row_count, 0);
    SlotBits taken(64 * (rows.size() + 1));
    std::size_t search_from = 0, slot_count = kRowBuckets;
    std::size_t resume = 0;
    int resume_entries = -1;
    for (const Row& row : rows) {
      if (row.occupied == 0) continue;
      if (row.entries != resume_entries) resume_entries = row.entries, resume = search_from;
      const std::size_t at = taken.first_fit(row.occupied, std::max(resume, search_from));
      resume = at & ~std::size_t{63};
      rows_[row.index] = static_cast<std::uint32_t>(at);
      taken.set(at, row.occupied);
      slot_count = std::max(slot_count, at + kRowBuckets);
      while (taken.word_full(search_from)) search_from += 64;
    }

    slots_.assign(slot_count, Slot{free_address_, 0});
    for (const auto& [address, function] : indexed) {
      const std::uint32_t bucket = (address - window_base_) >> kBucketShift;
      slots_[rows_[bucket >> kRowShift] + (bucket & (kRowBuckets - 1))] = {
          address, static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(function) - anchor_)};
    }
  }
  hashed.insert(hashed.end(), all.begin() + end, all.end());

  hash_ = std::vector<HashSlot>();
  mask_ = 0;
  hashed_ = 0;
  if (!hashed.empty()) reserve(hashed.size());
  for (const auto& [address, function] : hashed) insert_in_hash(address, function);
  size_ = all.size();
}

}  // namespace cpu
