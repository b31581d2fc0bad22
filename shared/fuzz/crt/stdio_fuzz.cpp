// The guest C runtime's streams over one file, against a model of what the
// file and the position must be after each call. Input: the file's length
// (two bytes) and content, then one call per byte with its operands.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "crt_machine.h"
#include "shared/crt/stdio.h"
#include "support/fuzz_support.h"

namespace {

using namespace crt;

constexpr Ptr kName = 0x00100000;
constexpr Ptr kMode = 0x00100100;
constexpr Ptr kBuffer = 0x00200000;
constexpr Ptr kPrintFormat = 0x00100200;  // "%s"
constexpr Ptr kPrintArguments = 0x00100300;  // kBuffer
constexpr Profile kProfile{ModuleId::engine};

constexpr const char* kModes[] = {"r", "rb", "rt", "r+", "r+b", "rb+", "w", "wb", "wt", "w+", "w+b",
                                  "a", "ab", "a+", "a+b", "rbc", "x", ""};

// The stream as a program sees it through the C library: the file's bytes
// and the position in them.
struct Model {
  std::string content;
  std::int64_t position = 0;
  bool text = true, can_read = false, can_write = false, append = false, at_end = false;

  void open(std::string_view mode) {
    can_read = mode[0] == 'r';
    can_write = mode[0] != 'r';
    append = mode[0] == 'a';
    text = true;
    bool update = false, translation = false;
    for (char c : mode.substr(1)) {
      if (c == '+' && !update) {
        update = can_read = can_write = true;
      } else if ((c == 't' || c == 'b') && !translation) {
        translation = true;
        text = c == 't';
      } else if (std::string_view("cnSRTD").find(c) == std::string_view::npos) {
        break;
      }
    }
    if (mode[0] == 'w') content.clear();
    position = 0;
    at_end = false;
  }

  std::string read(std::size_t wanted) {
    std::string out;
    if (!can_read) return out;
    while (out.size() < wanted && !at_end) {
      if (position >= std::int64_t(content.size())) {
        at_end = true;
        break;
      }
      const char c = content[std::size_t(position)];
      if (text && c == 0x1a) {
        at_end = true;
        break;
      }
      if (text && c == '\r' && position + 1 < std::int64_t(content.size()) &&
          content[std::size_t(position) + 1] == '\n') {
        out.push_back('\n');
        position += 2;
        continue;
      }
      out.push_back(c);
      ++position;
    }
    return out;
  }

  bool write(std::string_view bytes) {
    if (!can_write) return false;
    if (bytes.empty()) return true;  // nothing moves
    std::string raw;
    for (char c : bytes) {
      if (text && c == '\n') raw.push_back('\r');
      raw.push_back(c);
    }
    if (append) position = std::int64_t(content.size());
    if (content.size() < std::size_t(position) + raw.size()) content.resize(std::size_t(position) + raw.size());
    content.replace(std::size_t(position), raw.size(), raw);
    position += std::int64_t(raw.size());
    return true;
  }
};

class Session {
 public:
  explicit Session(const std::string& content) {
    machine_.services.files["data"] = content;
    model_.content = content;
    machine_.plant(kName, "data");
  }

  void run(fuzz::Input& input) {
    while (input.left() > 0) {
      const std::uint8_t call = input.byte();
      if (stream_ == 0 && call % 9 != 0) continue;
      switch (call % 9) {
        case 0: open(kModes[input.byte() % std::size(kModes)]); break;
        case 1: close(); break;
        case 2: read(1 + input.byte() % 4, input.byte()); break;
        case 3: write(input.bytes(input.byte() % 64), false); break;
        case 4: write(input.bytes(input.byte() % 64), true); break;
        case 5: seek(static_cast<std::int16_t>(input.byte() | (input.byte() << 8)), input.byte() % 3); break;
        case 6: tell(); break;
        case 7: flush(); break;
        case 8: buffer(input.byte(), input.word()); break;
      }
    }
    close();
  }

 private:
  Machine& m() { return machine_.m; }
  const std::string& file() { return machine_.services.files["data"]; }

  void open(const char* mode) {
    close();
    machine_.plant(kMode, mode);
    stream_ = fopen(m(), kProfile, kName, kMode);
    const char first = mode[0];
    fuzz::check((stream_ != 0) == (first == 'r' || first == 'w' || first == 'a'), "fopen's result for the mode");
    if (stream_ != 0) model_.open(mode);
  }

  void close() {
    if (stream_ == 0) return;
    fuzz::check(fclose(m(), kProfile, stream_) == 0, "fclose failed");
    stream_ = 0;
    fuzz::check(file() == model_.content, "the closed file is not what was written");
  }

  void read(u32 size, u32 count) {
    std::memset(m().ptr(kBuffer), 0, size * count + 1);
    const u32 items = fread(m(), kProfile, kBuffer, size, count, stream_);
    const std::string expected = model_.read(std::size_t(size) * count);
    fuzz::check(items == expected.size() / size, "fread's count");
    fuzz::check(std::memcmp(m().ptr(kBuffer), expected.data(), expected.size()) == 0, "fread's bytes");
  }

  void write(std::string bytes, bool as_text) {
    // fprintf's "%s" ends its text at the first zero byte.
    if (as_text) std::replace(bytes.begin(), bytes.end(), '\0', '0');
    std::memcpy(m().ptr(kBuffer), bytes.data(), bytes.size());
    m().set_u8(kBuffer + u32(bytes.size()), 0);
    const bool accepted = model_.write(bytes);
    if (as_text) {
      machine_.plant(kPrintFormat, std::string_view("%s", 3));
      m().set_u32(kPrintArguments, kBuffer);
      const i32 written = fprintf(m(), kProfile, stream_, kPrintFormat, VarArgs(kPrintArguments));
      fuzz::check(written == (accepted ? i32(bytes.size()) : bytes.empty() ? 0 : -1), "the formatted write's count");
    } else {
      const u32 written = fwrite(m(), kProfile, kBuffer, 1, u32(bytes.size()), stream_);
      fuzz::check(written == (accepted ? bytes.size() : 0), "fwrite's count");
    }
  }

  void seek(i32 offset, i32 origin) {
    const std::int64_t base = origin == 0 ? 0 : origin == 1 ? model_.position : std::int64_t(model_.content.size());
    const bool moved = fseek(m(), kProfile, stream_, offset, origin) == 0;
    fuzz::check(moved == (base + offset >= 0), "fseek's result");
    model_.at_end = false;
    // A refused seek drops what was read ahead: the position is the file's own again.
    model_.position = moved ? base + offset : ftell(m(), kProfile, stream_);
  }

  void tell() { fuzz::check(ftell(m(), kProfile, stream_) == model_.position, "ftell"); }

  void flush() {
    fuzz::check(fflush(m(), kProfile, stream_) == 0, "fflush failed");
    fuzz::check(file() == model_.content, "the flushed file is not what was written");
  }

  void buffer(std::uint8_t mode_choice, u32 size) {
    static constexpr i32 kBufferModes[] = {kFullBuffering, kLineBuffering, kNoBuffering, 1};
    const i32 mode = kBufferModes[mode_choice % 4];
    const bool valid = mode == kNoBuffering || (mode != 1 && size >= 2 && size <= 0x7fffffffu);
    fuzz::check((setvbuf(m(), kProfile, stream_, 0, mode, size) == 0) == valid, "setvbuf's result");
  }

  fuzz::CrtMachine machine_;
  Model model_;
  Ptr stream_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::size_t length = input.byte() | (input.byte() << 8);
  Session session(input.bytes(length));
  session.run(input);
  return 0;
}
