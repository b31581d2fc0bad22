#include "disc/src/lib/inflate.h"

#include <algorithm>
#include <array>

namespace disc {

namespace {

constexpr std::size_t kMaxWindow = 32768;
constexpr int kMaxCodeLength = 15;
constexpr std::size_t kMaxLiteralCodes = 288;  // HLIT reaches 257 + 31
constexpr std::size_t kMaxDistanceCodes = 32;  // HDIST reaches 1 + 31

constexpr const char* kBadCodeTable = "bad deflate code table";
constexpr const char* kBadCode = "bad deflate code";
constexpr const char* kEndsEarly = "deflate data ends early";
constexpr const char* kStoredEndsEarly = "stored block ends early";
constexpr const char* kBadStoredBlock = "bad stored block";
constexpr const char* kTooLong = "deflate data is longer than it says";
constexpr const char* kTooManyLengths = "too many code lengths";
constexpr const char* kRepeatWithNothingBefore = "repeat with nothing before";
constexpr const char* kBadBlock = "bad deflate block";
constexpr const char* kBadLength = "bad length";
constexpr const char* kBadDistance = "bad distance";
constexpr const char* kDistanceTooFar = "deflate distance too far";

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                             33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kLengthCodeOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// One canonical code: how many symbols have each length, and the symbols
// ordered by length and then by value.
struct CodeTable {
  std::array<std::uint16_t, kMaxCodeLength + 1> counts{};
  std::array<std::uint16_t, kMaxLiteralCodes> symbols{};
};

// None, or a message. Lengths are 0 to 15; incomplete codes are allowed.
const char* build_code_table(std::span<const std::uint8_t> lengths, CodeTable& table) {
  table.counts.fill(0);
  for (const std::uint8_t length : lengths) ++table.counts[length];
  table.counts[0] = 0;
  int left = 1;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    left = 2 * left - table.counts[length];
    if (left < 0) return kBadCodeTable;
  }
  std::array<std::uint16_t, kMaxCodeLength + 2> offsets{};
  for (int length = 1; length <= kMaxCodeLength; ++length)
    offsets[length + 1] = static_cast<std::uint16_t>(offsets[length] + table.counts[length]);
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
    if (lengths[symbol] != 0) table.symbols[offsets[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
  return nullptr;
}

const CodeTable& fixed_literal_table() {
  static const CodeTable table = [] {
    std::array<std::uint8_t, 288> lengths{};
    std::fill(lengths.begin(), lengths.begin() + 144, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    std::fill(lengths.begin() + 280, lengths.end(), 8);
    CodeTable built;
    build_code_table(lengths, built);
    return built;
  }();
  return table;
}

const CodeTable& fixed_distance_table() {
  static const CodeTable table = [] {
    std::array<std::uint8_t, 30> lengths{};
    lengths.fill(5);
    CodeTable built;
    build_code_table(lengths, built);
    return built;
  }();
  return table;
}

class Inflater {
 public:
  Inflater(std::span<const std::uint8_t> input, std::size_t limit, std::vector<std::uint8_t>& output,
           std::size_t window)
      : input_(input),
        output_(output),
        start_length_(output.size()),
        limit_(limit),
        history_(std::min({output.size(), window, kMaxWindow})) {}

  const char* run() {
    for (;;) {
      std::uint32_t final_block = 0, type = 0;
      if (!take(1, final_block) || !take(2, type)) return kEndsEarly;
      const char* error = nullptr;
      switch (type) {
        case 0:
          error = stored_block();
          break;
        case 1:
          error = coded_block(fixed_literal_table(), fixed_distance_table());
          break;
        case 2:
          error = dynamic_block();
          break;
        default:
          return kBadBlock;
      }
      if (error) return error;
      if (final_block) return nullptr;
    }
  }

 private:
  std::size_t produced() const { return output_.size() - start_length_; }

  // The next `count` bits (at most 16), least significant first; false when
  // the input ends.
  bool take(unsigned count, std::uint32_t& value) {
    while (bit_count_ < count) {
      if (position_ == input_.size()) return false;
      bit_buffer_ |= std::uint32_t(input_[position_++]) << bit_count_;
      bit_count_ += 8;
    }
    value = bit_buffer_ & ((std::uint32_t(1) << count) - 1);
    bit_buffer_ >>= count;
    bit_count_ -= count;
    return true;
  }

  const char* decode_symbol(const CodeTable& table, int& symbol) {
    int code = 0, first = 0, index = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
      std::uint32_t bit = 0;
      if (!take(1, bit)) return kEndsEarly;
      code |= static_cast<int>(bit);
      const int count = table.counts[length];
      if (code - count < first) {
        symbol = table.symbols[index + (code - first)];
        return nullptr;
      }
      index += count;
      first = 2 * (first + count);
      code *= 2;
    }
    return kBadCode;
  }

  const char* stored_block() {
    bit_buffer_ = 0;  // what is left of the current byte
    bit_count_ = 0;
    if (input_.size() - position_ < 4) return kStoredEndsEarly;
    const unsigned length = input_[position_] | unsigned(input_[position_ + 1]) << 8;
    const unsigned complement = input_[position_ + 2] | unsigned(input_[position_ + 3]) << 8;
    position_ += 4;
    if ((length ^ complement) != 0xFFFF) return kBadStoredBlock;
    if (input_.size() - position_ < length) return kStoredEndsEarly;
    if (length > limit_ || produced() > limit_ - length) return kTooLong;
    output_.insert(output_.end(), input_.begin() + static_cast<std::ptrdiff_t>(position_),
                   input_.begin() + static_cast<std::ptrdiff_t>(position_ + length));
    position_ += length;
    return nullptr;
  }

  const char* dynamic_block() {
    std::uint32_t literal_count = 0, distance_count = 0, length_code_count = 0;
    if (!take(5, literal_count) || !take(5, distance_count) || !take(4, length_code_count)) return kEndsEarly;
    literal_count += 257;
    distance_count += 1;
    length_code_count += 4;

    std::array<std::uint8_t, 19> length_code_lengths{};
    for (std::uint32_t i = 0; i < length_code_count; ++i) {
      std::uint32_t length = 0;
      if (!take(3, length)) return kEndsEarly;
      length_code_lengths[kLengthCodeOrder[i]] = static_cast<std::uint8_t>(length);
    }
    CodeTable length_codes;
    if (const char* error = build_code_table(length_code_lengths, length_codes)) return error;

    const std::uint32_t total = literal_count + distance_count;
    std::array<std::uint8_t, kMaxLiteralCodes + kMaxDistanceCodes> lengths{};
    std::uint32_t filled = 0;
    while (filled < total) {
      int symbol = 0;
      if (const char* error = decode_symbol(length_codes, symbol)) return error;
      if (symbol < 16) {
        lengths[filled++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint8_t repeated = 0;
      std::uint32_t repeat = 0;
      if (symbol == 16) {
        if (filled == 0) return kRepeatWithNothingBefore;
        repeated = lengths[filled - 1];
        if (!take(2, repeat)) return kEndsEarly;
        repeat += 3;
      } else if (symbol == 17) {
        if (!take(3, repeat)) return kEndsEarly;
        repeat += 3;
      } else {
        if (!take(7, repeat)) return kEndsEarly;
        repeat += 11;
      }
      if (repeat > total - filled) return kTooManyLengths;
      std::fill_n(lengths.begin() + filled, repeat, repeated);
      filled += repeat;
    }

    CodeTable literals, distances;
    if (const char* error = build_code_table(std::span(lengths).first(literal_count), literals)) return error;
    if (const char* error = build_code_table(std::span(lengths).subspan(literal_count, distance_count), distances))
      return error;
    return coded_block(literals, distances);
  }

  const char* coded_block(const CodeTable& literals, const CodeTable& distances) {
    for (;;) {
      int symbol = 0;
      if (const char* error = decode_symbol(literals, symbol)) return error;
      if (symbol < 256) {
        if (produced() >= limit_) return kTooLong;
        output_.push_back(static_cast<std::uint8_t>(symbol));
        continue;
      }
      if (symbol == 256) return nullptr;
      if (symbol > 285) return kBadLength;
      std::uint32_t extra = 0;
      if (!take(kLengthExtra[symbol - 257], extra)) return kEndsEarly;
      const std::size_t length = kLengthBase[symbol - 257] + extra;

      int distance_symbol = 0;
      if (const char* error = decode_symbol(distances, distance_symbol)) return error;
      if (distance_symbol > 29) return kBadDistance;
      if (!take(kDistanceExtra[distance_symbol], extra)) return kEndsEarly;
      const std::size_t distance = kDistanceBase[distance_symbol] + extra;

      if (distance > produced() + history_) return kDistanceTooFar;
      if (length > limit_ || produced() > limit_ - length) return kTooLong;
      // One byte at a time: an overlapping copy repeats the pattern.
      const std::size_t to = output_.size();
      output_.resize(to + length);
      std::uint8_t* data = output_.data();
      for (std::size_t i = 0; i < length; ++i) data[to + i] = data[to - distance + i];
    }
  }

  std::span<const std::uint8_t> input_;
  std::size_t position_ = 0;
  std::uint32_t bit_buffer_ = 0;
  unsigned bit_count_ = 0;
  std::vector<std::uint8_t>& output_;
  const std::size_t start_length_;
  const std::size_t limit_;
  const std::size_t history_;
};

}  // namespace

std::optional<std::string> inflate_append(std::span<const std::uint8_t> input, std::size_t limit,
                                          std::vector<std::uint8_t>& output, std::size_t window) {
  if (const char* error = Inflater(input, limit, output, window).run()) return std::string(error);
  return std::nullopt;
}

}  // namespace disc
