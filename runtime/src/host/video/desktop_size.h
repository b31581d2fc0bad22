// The desktop size of the primary display, asked of SDL3 at start-up.
#pragma once

#include <cstdint>
#include <optional>

namespace host {

struct DesktopSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// None when SDL3 can't be loaded or started, or gives no usable mode. An
// SDL3 without one of the functions asked for is a fatal error.
std::optional<DesktopSize> query_desktop_size();

}  // namespace host
