// Test-side makers of deflate data: a bit writer for hand-made streams
// (fixed and dynamic blocks with any code lengths, faults included), and
// zlib's raw deflate and inflate, which the tests take as the reference.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace archive_testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Writes bits least significant first, as deflate packs them.
class BitWriter {
 public:
  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bit((value >> i) & 1);
  }
  // A Huffman code goes most significant bit first.
  void code(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) bit((value >> i) & 1);
  }
  void align() { used_ = 0; }
  void byte(std::uint8_t value) {
    align();
    bytes_.push_back(value);
  }
  void u16(std::uint16_t value) {
    byte(static_cast<std::uint8_t>(value));
    byte(static_cast<std::uint8_t>(value >> 8));
  }
  Bytes finish() const { return bytes_; }

 private:
  void bit(std::uint32_t b) {
    if (used_ == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<std::uint8_t>(b << used_);
    used_ = (used_ + 1) % 8;
  }
  Bytes bytes_;
  int used_ = 0;
};

struct Code {
  std::uint32_t value = 0;
  int length = 0;
};

// The canonical codes of RFC 1951 for the given lengths.
inline std::vector<Code> canonical_codes(std::span<const std::uint8_t> lengths) {
  std::array<std::uint32_t, 16> count{}, next{};
  for (auto l : lengths) ++count[l];
  count[0] = 0;
  std::uint32_t code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<Code> codes(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) codes[s] = {next[lengths[s]]++, lengths[s]};
  return codes;
}

inline void put(BitWriter& w, const Code& c) { w.code(c.value, c.length); }

// Fixed-code symbols.
inline Code fixed_literal(int symbol) {
  if (symbol < 144) return {std::uint32_t(0x30 + symbol), 8};
  if (symbol < 256) return {std::uint32_t(0x190 + symbol - 144), 9};
  if (symbol < 280) return {std::uint32_t(symbol - 256), 7};
  return {std::uint32_t(0xC0 + symbol - 280), 8};
}
inline Code fixed_distance(int symbol) { return {std::uint32_t(symbol), 5}; }

inline void block_header(BitWriter& w, bool final_block, int type) {
  w.bits(final_block ? 1 : 0, 1);
  w.bits(static_cast<std::uint32_t>(type), 2);
}

inline void stored_block(BitWriter& w, bool final_block, std::span<const std::uint8_t> data) {
  block_header(w, final_block, 0);
  w.u16(static_cast<std::uint16_t>(data.size()));
  w.u16(static_cast<std::uint16_t>(~data.size()));
  for (auto b : data) w.byte(b);
}

// The header of a dynamic block whose code-length code has the given
// lengths (by symbol 0 to 18; all 19 are written). Returns that code.
inline std::vector<Code> dynamic_header(BitWriter& w, bool final_block, int literal_count, int distance_count,
                                        const std::array<std::uint8_t, 19>& length_code_lengths) {
  static constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  block_header(w, final_block, 2);
  w.bits(static_cast<std::uint32_t>(literal_count - 257), 5);
  w.bits(static_cast<std::uint32_t>(distance_count - 1), 5);
  w.bits(19 - 4, 4);
  for (int symbol : kOrder) w.bits(length_code_lengths[symbol], 3);
  return canonical_codes(length_code_lengths);
}

// The code-length code that gives each length 0 to 15 a 4-bit code.
inline std::array<std::uint8_t, 19> plain_length_code() {
  std::array<std::uint8_t, 19> lengths{};
  for (int i = 0; i < 16; ++i) lengths[i] = 4;
  return lengths;
}

struct DynamicCodes {
  std::vector<Code> literals;
  std::vector<Code> distances;
};

// A dynamic block header for these literal/length and distance code
// lengths, written plainly; the caller writes the symbols.
inline DynamicCodes dynamic_block(BitWriter& w, bool final_block, std::span<const std::uint8_t> literal_lengths,
                                  std::span<const std::uint8_t> distance_lengths) {
  const auto length_codes = dynamic_header(w, final_block, static_cast<int>(literal_lengths.size()),
                                           static_cast<int>(distance_lengths.size()), plain_length_code());
  for (auto l : literal_lengths) put(w, length_codes[l]);
  for (auto l : distance_lengths) put(w, length_codes[l]);
  return {canonical_codes(literal_lengths), canonical_codes(distance_lengths)};
}

// zlib's raw deflate of `data`.
inline Bytes zlib_deflate(std::span<const std::uint8_t> data, int level, int strategy, int window_bits = 15,
                          int mem_level = 8, std::span<const std::uint8_t> dictionary = {}) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -window_bits, mem_level, strategy) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  if (!dictionary.empty())
    deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size()));
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

// zlib's raw inflate: the bytes when the stream ends cleanly within
// `limit` output bytes, else none.
inline std::optional<Bytes> zlib_inflate(std::span<const std::uint8_t> stream, std::size_t limit) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  Bytes out(limit + 1);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  if (status != Z_STREAM_END || out.size() > limit) return std::nullopt;
  return out;
}

}  // namespace archive_testing
