#include "sys/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <limits>

#include "sys/fatal.h"

namespace sys {

namespace {

[[noreturn]] void fail(const char* step, NTSTATUS status) {
  char text[96];
  std::snprintf(text, sizeof text, "BCrypt couldn't compute a SHA-256 digest (%s: 0x%08lx)", step,
                static_cast<unsigned long>(status));
  fatal_error(text);
}

}  // namespace

Sha256Digest sha256(std::span<const std::uint8_t> data) {
  Sha256Digest digest{};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  NTSTATUS status = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (!BCRYPT_SUCCESS(status)) fail("open", status);
  BCRYPT_HASH_HANDLE hash = nullptr;
  status = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
  if (!BCRYPT_SUCCESS(status)) {
    BCryptCloseAlgorithmProvider(algorithm, 0);
    fail("create", status);
  }
  // BCryptHashData takes 32-bit lengths: feed larger blocks in pieces.
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  while (BCRYPT_SUCCESS(status) && left > 0) {
    const ULONG piece = static_cast<ULONG>(
        left < std::numeric_limits<ULONG>::max() ? left : std::numeric_limits<ULONG>::max());
    status = BCryptHashData(hash, const_cast<PUCHAR>(p), piece, 0);
    p += piece;
    left -= piece;
  }
  if (BCRYPT_SUCCESS(status))
    status = BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!BCRYPT_SUCCESS(status)) fail("hash", status);
  return digest;
}

}  // namespace sys
