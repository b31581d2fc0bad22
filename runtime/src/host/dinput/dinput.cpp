#include "host/dinput/dinput.h"

#include <algorithm>
#include <cstring>

#include "host/dinput/message_queue.h"
#include "host/mod/guest_strings.h"
#include "sys/guest_memory.h"

namespace host {

DirectInputState& dinput_of(::HostState& host) {
  return host.dinput.ensure();
}

void dinput_set_key(DirectInputState& state, std::uint32_t entry, bool down, std::uint64_t now_ns) {
  if (entry >= kDinputStateSize) return;
  if (down) {
    std::erase_if(state.pending_releases, [&](const PendingRelease& r) { return r.entry == entry; });
    state.state[entry] = 0x80;
    state.press_times[entry] = now_ns;
    return;
  }
  const auto pressed = state.press_times.find(entry);
  if (pressed != state.press_times.end() && now_ns < pressed->second + kMinimumHoldNs) {
    state.pending_releases.push_back({entry, pressed->second + kMinimumHoldNs});
    return;
  }
  state.state[entry] = 0;
}

std::uint32_t dik_of_virtual_key(std::uint32_t vk) {
  // DIK codes of the letters A..Z (their Set-1 scan codes).
  static constexpr std::uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  switch (vk) {
    case 8: return 14;
    case 9: return 15;
    case 13: return 28;
    case 16: return 42;  // Shift: the left one
    case 17: return 29;  // Ctrl: the left one
    case 18: return 56;  // Alt: the left one
    case 27: return 1;
    case 32: return 57;
    case 33: return 201;
    case 34: return 209;
    case 35: return 207;
    case 36: return 199;
    case 37: return 203;
    case 38: return 200;
    case 39: return 205;
    case 40: return 208;
    case 45: return 210;
    case 46: return 211;
    case 48: return 11;
    case 122: return 87;
    case 123: return 88;
    default: break;
  }
  if (vk >= 49 && vk <= 57) return vk - 47;       // 1..9
  if (vk >= 65 && vk <= 90) return kLetters[vk - 65];
  if (vk >= 112 && vk <= 121) return vk - 53;     // F1..F10
  return 0;
}

void dinput_feed_message(DirectInputState& state, std::uint32_t message, std::uint32_t wparam,
                         std::uint64_t now_ns) {
  switch (message) {
    case kWmKeyDown:
    case kWmKeyUp:
      if (const std::uint32_t dik = dik_of_virtual_key(wparam); dik != 0)
        dinput_set_key(state, dik, message == kWmKeyDown, now_ns);
      break;
    case kWmLButtonDown:
    case kWmLButtonUp:
      dinput_set_key(state, kDinputLeftButton, message == kWmLButtonDown, now_ns);
      break;
    case kWmRButtonDown:
    case kWmRButtonUp:
      dinput_set_key(state, kDinputRightButton, message == kWmRButtonDown, now_ns);
      break;
    default:
      break;
  }
}

void dinput_apply_due_releases(DirectInputState& state, std::uint64_t now_ns) {
  std::erase_if(state.pending_releases, [&](const PendingRelease& r) {
    if (r.release_ns > now_ns) return false;
    state.state[r.entry] = 0;
    return true;
  });
}

namespace {

// Guest writes of a length the game gives stop at the top of the guest
// space, so a wild length cannot reach host memory.
std::uint32_t room_below_top(std::uint32_t at, std::uint32_t length) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(length, sys::kGuestSpaceSize - at));
}

void zero_guest(cpu::MachineState& m, std::uint32_t at, std::uint32_t length) {
  std::memset(m.ptr(at), 0, room_below_top(at, length));
}

// --- IDirectInput and IDirectInputDevice methods -------------------------

std::uint32_t QueryInterface(cpu::MachineState& m, std::uint32_t self, std::uint32_t, std::uint32_t out) {
  m.set_u32(out, self);
  return 0;
}
std::uint32_t AddRef(cpu::MachineState&, std::uint32_t) { return 1; }
std::uint32_t Release(cpu::MachineState&, std::uint32_t) { return 0; }  // objects live for the run

std::uint32_t CreateDevice(cpu::MachineState& m, std::uint32_t, std::uint32_t guid, std::uint32_t out,
                           std::uint32_t) {
  const std::uint32_t kind = m.u32(guid);  // Data1 alone tells the devices apart
  if (kind != kGuidSysMouse && kind != kGuidSysKeyboard) return kDierrDeviceNotReg;
  DirectInputState& state = dinput_of(host_of(m));
  const std::uint32_t device = new_guest_com_object(m, state.device_vtable);
  state.devices[device] = kind == kGuidSysKeyboard;
  m.set_u32(out, device);
  return 0;
}

bool is_keyboard(::HostState& host, std::uint32_t device) {
  const DirectInputState& state = dinput_of(host);
  const auto found = state.devices.find(device);
  return found == state.devices.end() || found->second;
}

std::uint32_t GetCapabilities(cpu::MachineState& m, std::uint32_t self, std::uint32_t caps) {
  const bool keyboard = is_keyboard(host_of(m), self);
  const std::uint32_t size = m.u32(caps);
  if (size > 4) zero_guest(m, caps + 4, size - 4);
  m.set_u32(caps + 4, 1);  // DIDC_ATTACHED
  m.set_u32(caps + 8, keyboard ? 3 : 2);
  m.set_u32(caps + 12, keyboard ? 0 : 2);
  m.set_u32(caps + 16, keyboard ? 256 : 2);
  return 0;
}

std::uint32_t GetDeviceState(cpu::MachineState& m, std::uint32_t self, std::uint32_t size, std::uint32_t data) {
  dinput_get_device_state(m, self, size, data, input_now_ns(host_of(m)));
  return 0;
}

template <unsigned Args>
void nothing(cpu::MachineState& m) {
  fixed_stub<0, Args>(m);
}

constexpr ComSlotEntry kDirectInputSlots[] = {
    {0, 3, stdcall_import<QueryInterface>},
    {4, 1, stdcall_import<AddRef>},
    {8, 1, stdcall_import<Release>},
    {12, 4, stdcall_import<CreateDevice>},
};

constexpr ComSlotEntry kDeviceSlots[] = {
    {0, 3, stdcall_import<QueryInterface>},
    {4, 1, stdcall_import<AddRef>},
    {8, 1, stdcall_import<Release>},
    {12, 2, stdcall_import<GetCapabilities>},
    {24, 3, nothing<3>},  // SetProperty
    {28, 1, nothing<1>},  // Acquire
    {32, 1, nothing<1>},  // Unacquire
    {36, 3, stdcall_import<GetDeviceState>},
    {44, 2, nothing<2>},  // SetDataFormat: the layout follows from the device kind
    {52, 3, nothing<3>},  // SetCooperativeLevel
};

std::uint32_t DirectInputCreate(cpu::MachineState& m, std::uint32_t, std::uint32_t, std::uint32_t out,
                                std::uint32_t) {
  DirectInputState& state = dinput_of(host_of(m));
  if (state.direct_input_vtable == 0) {
    state.direct_input_vtable = build_guest_vtable(m, "IDirectInput", 8, kDirectInputSlots);
    state.device_vtable = build_guest_vtable(m, "IDirectInputDevice", 18, kDeviceSlots);
  }
  m.set_u32(out, new_guest_com_object(m, state.direct_input_vtable));
  return 0;
}

constexpr ImportFunction kDinput[] = {
    {"DirectInputCreateA", stdcall_import<DirectInputCreate>},
};

}  // namespace

void dinput_get_device_state(cpu::MachineState& m, std::uint32_t device, std::uint32_t size, std::uint32_t data,
                             std::uint64_t now_ns) {
  ::HostState& host = host_of(m);
  DirectInputState& state = dinput_of(host);
  dinput_apply_due_releases(state, now_ns);
  const std::uint32_t room = room_below_top(data, size);
  const auto found = state.devices.find(device);
  if (found != state.devices.end() && found->second) {
    std::memcpy(m.ptr(data), state.state.data(), std::min<std::uint32_t>(room, 256));
    return;
  }
  std::int32_t dx = 0, dy = 0;
  if (state.mouse_has_previous) {
    dx = host.cursor_pos.x - state.mouse_previous_x;
    dy = host.cursor_pos.y - state.mouse_previous_y;
  }
  state.mouse_previous_x = host.cursor_pos.x;
  state.mouse_previous_y = host.cursor_pos.y;
  state.mouse_has_previous = true;
  zero_guest(m, data, room);
  // Only what fits in the caller's record: a short buffer gets no motion
  // written past its end.
  if (room >= 4) m.set_i32(data, dx);
  if (room >= 8) m.set_i32(data + 4, dy);
  if (room >= 16) std::memcpy(m.ptr(data + 12), state.state.data() + 256, 4);
}

ImportLibrary dinput_library() { return {"dinput.dll", {kDinput}}; }

}  // namespace host
