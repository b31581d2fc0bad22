// DirectInput for the game: a keyboard and a mouse device as guest COM
// objects whose methods are host functions, over one input state that the
// window-system events keep up to date. The game reads 256 key bytes by DIK
// code, two mouse buttons, and the mouse motion since its last read, taken
// from the guest cursor position.
//
// A key or button let go less than 60 ms after its press stays down until
// 60 ms after the press: the game samples the state once a frame and would
// otherwise miss a quick tap.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "cpu/machine_state.h"
#include "host/mod/host_state.h"
#include "host/mod/imports.h"

namespace host {

inline constexpr std::uint32_t kDinputLeftButton = 256;   // state entry of the left mouse button
inline constexpr std::uint32_t kDinputRightButton = 257;
inline constexpr std::uint32_t kDinputStateSize = 260;     // 256 keys, four mouse buttons
inline constexpr std::uint64_t kMinimumHoldNs = 60'000'000;

inline constexpr std::uint32_t kGuidSysMouse = 0x6F1D2B60u;     // Data1 of GUID_SysMouse
inline constexpr std::uint32_t kGuidSysKeyboard = 0x6F1D2B61u;  // Data1 of GUID_SysKeyboard
inline constexpr std::uint32_t kDierrDeviceNotReg = 0x80040154u;

struct PendingRelease {
  std::uint64_t entry = 0;
  std::uint64_t release_ns = 0;  // monotonic host time
};

struct DirectInputState {
  std::vector<PendingRelease> pending_releases;          // in the order they were made
  std::unordered_map<std::uint32_t, bool> devices;       // guest object -> is a keyboard
  std::unordered_map<std::uint64_t, std::uint64_t> press_times;  // entry -> last press
  bool mouse_has_previous = false;
  std::int32_t mouse_previous_x = 0, mouse_previous_y = 0;
  std::uint32_t direct_input_vtable = 0;  // 0 until the first DirectInputCreateA
  std::uint32_t device_vtable = 0;
  std::array<std::uint8_t, kDinputStateSize> state{};  // 0x80 down, 0 up
};

// The DirectInput area, made (empty) on first use.
DirectInputState& dinput_of(::HostState& host);

// A key or button going down or up at `now_ns`. Entries 0..255 are DIK
// codes, 256 and 257 the left and right mouse buttons; others are ignored.
void dinput_set_key(DirectInputState& state, std::uint32_t entry, bool down, std::uint64_t now_ns);

// The DirectInput side of a window message: key messages by their virtual
// key, left and right button messages; every other message changes nothing.
void dinput_feed_message(DirectInputState& state, std::uint32_t message, std::uint32_t wparam,
                         std::uint64_t now_ns);

// Lets go of every deferred release that is due by `now_ns`.
void dinput_apply_due_releases(DirectInputState& state, std::uint64_t now_ns);

// The DIK code of a virtual key; 0 for a key DirectInput is not told about.
std::uint32_t dik_of_virtual_key(std::uint32_t virtual_key);

// The keyboard or mouse read of IDirectInputDevice::GetDeviceState, at `now_ns`.
void dinput_get_device_state(cpu::MachineState& m, std::uint32_t device, std::uint32_t size,
                             std::uint32_t data, std::uint64_t now_ns);

// dinput.dll: DirectInputCreateA(hinst, version, lplpDirectInput, punkOuter).
ImportLibrary dinput_library();

}  // namespace host
