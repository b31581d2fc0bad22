// Little-endian fields of archive structures, read only after the caller
// has checked that they lie inside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace disc {

inline std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return std::uint32_t(read_u16(bytes, at)) | std::uint32_t(read_u16(bytes, at + 2)) << 16;
}

inline std::uint64_t read_u64(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return std::uint64_t(read_u32(bytes, at)) | std::uint64_t(read_u32(bytes, at + 4)) << 32;
}

// Whether `size` bytes from `at` lie inside a buffer of `length` bytes,
// without overflowing.
inline bool fits(std::uint64_t at, std::uint64_t size, std::uint64_t length) {
  return at <= length && size <= length - at;
}

}  // namespace disc
