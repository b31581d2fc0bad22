// The window suite's fixture: a machine with a host state, the SDL3
// stand-in, and a stand-in for the game's window procedure registered in
// the machine's dispatch map, which records every message it gets and
// returns 0x77. Imports are called as the guest calls them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "cpu/dispatch.h"
#include "host/dinput/dinput.h"
#include "host/dinput/message_queue.h"
#include "host/hotkeys/hotkeys.h"
#include "host/mod/host_fixture.h"
#include "host/mod/imports.h"
#include "host/user32/gdi32.h"
#include "host/user32/user32.h"
#include "host/video/video_state.h"
#include "support/fake_sdl3/fake_sdl3_control.h"
#include "sys/platform.h"

namespace host {

inline bool operator==(const GuestMessage& a, const GuestMessage& b) {
  return a.message == b.message && a.wparam == b.wparam && a.lparam == b.lparam;
}
inline std::ostream& operator<<(std::ostream& out, const GuestMessage& g) {
  return out << "{message " << g.message << ", wParam 0x" << std::hex << g.wparam << ", lParam 0x" << g.lparam
             << std::dec << "}";
}

}  // namespace host

namespace host::testing {

struct ProcCall {
  std::uint32_t hwnd, message, wparam, lparam;
  bool operator==(const ProcCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ProcCall& c) {
  return out << "{hwnd " << c.hwnd << ", message " << c.message << ", wParam 0x" << std::hex << c.wparam
             << ", lParam 0x" << c.lparam << std::dec << "}";
}

inline constexpr std::uint32_t kWndProc = 0x00401000;
inline constexpr std::uint32_t kWndClass = 0x00500000;  // WNDCLASSA
inline constexpr std::uint32_t kClassName = 0x00500100;
inline constexpr std::uint32_t kMsg = 0x00500200;
inline constexpr std::uint32_t kRecord = 0x00501000;

class WindowTest : public HostFixture {
 protected:
  void SetUp() override {
    fake().reset();
    // The processor path needs no OpenGL, so every platform opens the same window.
    sys::set_environment("RECOMP_GLIDE", "cpu");
    set_hotkeys({kHotkeyDefinitions[0].default_value, kHotkeyDefinitions[1].default_value,
                 kHotkeyDefinitions[2].default_value});
    proc_calls().clear();
    on_message() = nullptr;
    m.dispatch_map.insert(kWndProc, &window_proc);
    host_state->game_title = "Zyrander";
  }
  void TearDown() override {
    host_state->video.reset();
    fake().reset();
  }

  static const fake_sdl3::Control& fake() { return fake_sdl3::Control::load(FAKE_SDL3); }

  // The game's window procedure: records, may react, clobbers the
  // registers a caller keeps, returns 0x77 and pops its 16 bytes.
  static void window_proc(cpu::MachineState& m) {
    const ProcCall call{m.u32(m.esp + 4), m.u32(m.esp + 8), m.u32(m.esp + 12), m.u32(m.esp + 16)};
    proc_calls().push_back(call);
    if (on_message()) on_message()(m, call);
    m.ebx = m.esi = m.edi = m.ebp = 0x5A5A5A5A;
    m.eax = 0x77;
    m.esp += 20;
  }
  static std::vector<ProcCall>& proc_calls() {
    static std::vector<ProcCall> calls;
    return calls;
  }
  static std::function<void(cpu::MachineState&, const ProcCall&)>& on_message() {
    static std::function<void(cpu::MachineState&, const ProcCall&)> hook;
    return hook;
  }

  // An import of user32 or gdi32 as the guest calls it.
  std::uint32_t api(const char* dll, const char* name, std::initializer_list<std::uint32_t> args) {
    static const ImportResolver resolver{user32_library(), gdi32_library()};
    const ImportImplementation implementation = resolver.resolve(dll, name);
    EXPECT_NE(implementation, nullptr) << name;
    if (!implementation) return 0;
    return call(add_thunk(m, std::string(dll) + "!" + name, implementation), args);
  }
  std::uint32_t user32(const char* name, std::initializer_list<std::uint32_t> args) {
    return api("user32.dll", name, args);
  }
  std::uint32_t gdi32(const char* name, std::initializer_list<std::uint32_t> args) {
    return api("gdi32.dll", name, args);
  }

  void register_class() {
    m.set_u32(kWndClass + 4, kWndProc);
    EXPECT_EQ(user32("RegisterClassA", {kWndClass}), 1u);
  }
  std::uint32_t create_window(const std::string& class_name, std::uint32_t width = 640,
                              std::uint32_t height = 480, std::uint32_t parent = 0) {
    plant_text(kClassName, class_name);
    return user32("CreateWindowExA", {0, kClassName, 0, 0x10000000, 0, 0, width, height, parent, 0, 0x400000, 0});
  }
  // The game's main window, registered, created and shown.
  std::uint32_t open_game_window() {
    register_class();
    const std::uint32_t hwnd = create_window("ZyraWindow");
    user32("ShowWindow", {hwnd, 1});
    EXPECT_TRUE(host_state->video) << "the window needs the SDL3 stand-in";
    proc_calls().clear();
    fake().forget_calls();
    return hwnd;
  }

  video::VideoState& video() { return *host_state->video; }
  DirectInputState& dinput() { return dinput_of(*host_state); }
  std::vector<GuestMessage> queued() const {
    return {host_state->message_queue.begin(), host_state->message_queue.end()};
  }

  // --- SDL3 events ---------------------------------------------------------
  static sdl3::SDL_Event key(bool down, std::uint32_t scancode, std::uint32_t keycode) {
    sdl3::SDL_Event e{};
    e.key.type = down ? sdl3::SDL_EVENT_KEY_DOWN : sdl3::SDL_EVENT_KEY_UP;
    e.key.scancode = static_cast<sdl3::SDL_Scancode>(scancode);
    e.key.key = keycode;
    e.key.down = down;
    return e;
  }
  static sdl3::SDL_Event motion(float xrel, float yrel, float x = 0, float y = 0) {
    sdl3::SDL_Event e{};
    e.motion.type = sdl3::SDL_EVENT_MOUSE_MOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    return e;
  }
  static sdl3::SDL_Event button(bool down, std::uint8_t b, float x = 0, float y = 0) {
    sdl3::SDL_Event e{};
    e.button.type = down ? sdl3::SDL_EVENT_MOUSE_BUTTON_DOWN : sdl3::SDL_EVENT_MOUSE_BUTTON_UP;
    e.button.button = b;
    e.button.down = down;
    e.button.x = x;
    e.button.y = y;
    return e;
  }
  static sdl3::SDL_Event wheel(float y) {
    sdl3::SDL_Event e{};
    e.wheel.type = sdl3::SDL_EVENT_MOUSE_WHEEL;
    e.wheel.y = y;
    return e;
  }
  static sdl3::SDL_Event pad_button(bool down, std::uint8_t b) {
    sdl3::SDL_Event e{};
    e.gbutton.type = down ? sdl3::SDL_EVENT_GAMEPAD_BUTTON_DOWN : sdl3::SDL_EVENT_GAMEPAD_BUTTON_UP;
    e.gbutton.which = 3;
    e.gbutton.button = b;
    e.gbutton.down = down;
    return e;
  }
  static sdl3::SDL_Event pad_axis(std::uint8_t axis, std::int16_t value) {
    sdl3::SDL_Event e{};
    e.gaxis.type = sdl3::SDL_EVENT_GAMEPAD_AXIS_MOTION;
    e.gaxis.which = 3;
    e.gaxis.axis = axis;
    e.gaxis.value = value;
    return e;
  }
  static sdl3::SDL_Event pad_device(std::uint32_t type, std::uint32_t id) {
    sdl3::SDL_Event e{};
    e.gdevice.type = type;
    e.gdevice.which = id;
    return e;
  }
};

}  // namespace host::testing
