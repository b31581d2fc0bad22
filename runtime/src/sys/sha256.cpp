#include "sys/sha256.h"

namespace sys {

std::string sha256_hex(std::span<const std::uint8_t> data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const Sha256Digest digest = sha256(data);
  std::string text;
  text.reserve(digest.size() * 2);
  for (std::uint8_t b : digest) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

}  // namespace sys
