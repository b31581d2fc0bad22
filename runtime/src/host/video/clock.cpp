#include "host/video/clock.h"

#include "sys/platform.h"

namespace host::video {

namespace {
class SystemClock final : public Clock {
 public:
  std::uint64_t now_ns() const override { return sys::monotonic_ns(); }
  void sleep_ns(std::uint64_t ns) const override { sys::sleep_ns(ns); }
};
}  // namespace

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace host::video
