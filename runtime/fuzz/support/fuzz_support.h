// What the fuzz harnesses share: a reader that takes typed values off the
// fuzzer's bytes, a check that stops the run on a broken property, the
// process's guest memory and a private temporary folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sys/utf8.h"

namespace fuzz {

// Takes values off the front of the input; past its end every value is 0
// and every text empty.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t left() const { return size_ - at_; }
  std::uint8_t byte();
  std::uint32_t word();  // little-endian, 4 bytes
  bool flag() { return byte() & 1; }
  // A text up to (not including) the next `end` byte, or the rest.
  std::string text_until(char end);
  // At most `count` bytes.
  std::string bytes(std::size_t count);
  std::string rest() { return bytes(left()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The parts of `text` between the separators (none for an empty text).
std::vector<std::string> split(std::string_view text, char separator);

// Prints what failed and aborts, so the fuzzer keeps the input.
[[noreturn]] void fail(std::string_view what);
inline void check(bool holds, std::string_view what) {
  if (!holds) fail(what);
}

using sys::is_valid_utf8;

// The flat guest space, reserved once per process.
std::uint8_t* guest_memory();

// A folder of this process under the system's temporary folder, made on
// first use and removed when the process exits normally.
const std::filesystem::path& temporary_folder();

}  // namespace fuzz
