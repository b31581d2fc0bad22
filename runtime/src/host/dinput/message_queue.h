// The queue of guest window messages. The runtime has one game window and
// no window system, so every source of window input (the host events, the
// gamepad, the window functions, the automation script) posts into one
// first-in first-out queue in the host state, and the message functions
// take the messages out. Posting also keeps the DirectInput state in step,
// so the game sees a key in both ways at once.
#pragma once

#include <cstdint>

#include "host/mod/host_state.h"

namespace host {

// Window messages of the window and input layer.
inline constexpr std::uint32_t kWmCreate = 1;
inline constexpr std::uint32_t kWmDestroy = 2;
inline constexpr std::uint32_t kWmActivate = 6;
inline constexpr std::uint32_t kWmSetFocus = 7;
inline constexpr std::uint32_t kWmPaint = 15;
inline constexpr std::uint32_t kWmClose = 16;
inline constexpr std::uint32_t kWmQuit = 18;
inline constexpr std::uint32_t kWmShowWindow = 24;
inline constexpr std::uint32_t kWmActivateApp = 28;
inline constexpr std::uint32_t kWmNcDestroy = 130;
inline constexpr std::uint32_t kWmKeyDown = 256;
inline constexpr std::uint32_t kWmKeyUp = 257;
inline constexpr std::uint32_t kWmChar = 258;
inline constexpr std::uint32_t kWmMouseMove = 512;
inline constexpr std::uint32_t kWmLButtonDown = 513;
inline constexpr std::uint32_t kWmLButtonUp = 514;
inline constexpr std::uint32_t kWmRButtonDown = 516;
inline constexpr std::uint32_t kWmRButtonUp = 517;
inline constexpr std::uint32_t kWmMButtonDown = 519;
inline constexpr std::uint32_t kWmMButtonUp = 520;
inline constexpr std::uint32_t kWmMouseWheel = 522;

inline constexpr std::uint32_t kMkLButton = 1;
inline constexpr std::uint32_t kMkRButton = 2;
inline constexpr std::uint32_t kMkMButton = 16;

// A guest position as a message's lParam: x in the low half, y in the high.
inline std::uint32_t position_lparam(CursorPos at) {
  return (static_cast<std::uint32_t>(at.x) & 0xFFFFu) | (static_cast<std::uint32_t>(at.y) << 16);
}

// Hands the message to DirectInput, then queues it at the back.
void post_guest_message(::HostState& host, GuestMessage message);

// The monotonic time the input services stamp presses and polls with.
std::uint64_t input_now_ns(const ::HostState& host);

// Input positions and motion: truncation toward zero into a saturating
// 32-bit integer (NaN counts as 0).
inline std::int32_t whole_part(float t) {
  if (!(t == t)) return 0;
  if (t >= 2147483647.0f) return INT32_MAX;
  if (t <= -2147483648.0f) return INT32_MIN;
  return static_cast<std::int32_t>(t);
}

}  // namespace host
