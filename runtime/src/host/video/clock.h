// The monotonic clock and the sleep that presentation and frame pacing use,
// behind one seam so that tests can drive time by hand.
#pragma once

#include <cstdint>

namespace host::video {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t now_ns() const = 0;
  virtual void sleep_ns(std::uint64_t ns) const = 0;
};

// The process's monotonic clock and the real sleep of the calling thread.
const Clock& system_clock();

}  // namespace host::video
