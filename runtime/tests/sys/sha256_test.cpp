#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/sha256.h"

namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

// The published test vectors, including one longer than a block and one
// whose padding spills into a second block.
TEST(Sha256, KnownDigests) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sys::sha256_hex(bytes(c.input)), c.digest) << c.input.size() << " bytes";
  }
}

TEST(Sha256, DigestBytesMatchTheText) {
  const sys::Sha256Digest d = sys::sha256(bytes("abc"));
  EXPECT_EQ(d[0], 0xBA);
  EXPECT_EQ(d[31], 0xAD);
}
