// SHA-256 of a whole byte block, from the platform's maintained
// implementation (libcrypto on POSIX, BCrypt on Windows). Used to tell the
// supported versions of the game's module files apart.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace sys {

using Sha256Digest = std::array<std::uint8_t, 32>;

// A failure of the underlying library is a fatal error.
Sha256Digest sha256(std::span<const std::uint8_t> data);

// The digest as 64 lower-case hexadecimal digits, two per byte, in byte order.
std::string sha256_hex(std::span<const std::uint8_t> data);

}  // namespace sys
