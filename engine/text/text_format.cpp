#include "engine/text/text_format.h"

#include <algorithm>

#include "shared/crt/format.h"

namespace engine {

namespace {

// Keeps what fits of the text and counts all of it.
class CutBuffer final : public crt::Destination {
 public:
  CutBuffer(Machine& m, Ptr at, u32 room) : m_(m), at_(at), room_(room) {}

  bool put(const char* bytes, std::size_t n) override {
    const u64 kept = std::min<u64>(n, room_ - std::min<u64>(total_, room_));
    for (u64 i = 0; i < kept; ++i) m_.set_u8(at_ + u32(total_ + i), u8(bytes[i]));
    total_ += n;
    return true;
  }

  u64 total() const { return total_; }

 private:
  Machine& m_;
  Ptr at_;
  u64 room_;
  u64 total_ = 0;
};

}  // namespace

i64 format_cut(Machine& m, Ptr buffer, u32 size, Ptr format, VarArgs args) {
  CutBuffer out(m, buffer, size - 1);
  crt::format_to(m, out, format, args);
  m.set_u8(buffer + u32(std::min<u64>(out.total(), size - 1)), 0);
  return i64(out.total());
}

}  // namespace engine
