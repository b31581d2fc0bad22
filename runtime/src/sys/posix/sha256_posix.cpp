#include "sys/sha256.h"

#include <openssl/evp.h>

#include "sys/fatal.h"

namespace sys {

Sha256Digest sha256(std::span<const std::uint8_t> data) {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    fatal_error("libcrypto couldn't compute a SHA-256 digest");
  }
  return digest;
}

}  // namespace sys
