// The input front: the devices' console variables, their start and stop in
// a fixed order, the application-active flag and the per-frame input step.
#include "engine/platform/platform.h"

namespace engine {

using namespace platform;

namespace {

constexpr Address kMidiInfoCommandName = 0x4f0e3c;
constexpr Address kBannerText = 0x4f0e14, kClosingText = 0x4ec068;

struct Declared {
  Address global, name, default_text;
  u32 flags;
};
constexpr Declared kMidiVariables[] = {{kMidiEnableVariable, 0x4f0eb8, 0x4df958, 1},
                                       {kMidiChannelVariable, 0x4f0ea8, 0x4dfaf8, 1},
                                       {kMidiDeviceVariable, 0x4f0e98, 0x4df958, 1}};
constexpr Declared kDeviceVariables[] = {{kMouseModeVariable, 0x4f0d80, 0x4dfaf8, 0x21},
                                         {kJoystickEnableVariable, 0x4f0e8c, 0x4df958, 0x21},
                                         {kJoystickBallScaleVariable, 0x4f0e74, 0x4f0e84, 1},
                                         {kJoystickDebugVariable, 0x4f0e60, 0x4df958, 0x100},
                                         {kJoystickThresholdVariable, 0x4f0e48, 0x4f0e58, 1}};

}  // namespace

GUEST_CDECL(0x4575e0, input_init, void, ()) {
  for (const Declared& v : kMidiVariables)
    m.set_u32(v.global, call_routine<Ptr>(m, self, kCvarDeclare, v.name, v.default_text, v.flags));
  call_routine<void>(m, self, kCommandRegister, kMidiInfoCommandName, input_midi_info_command().address);
  for (const Declared& v : kDeviceVariables)
    m.set_u32(v.global, call_routine<Ptr>(m, self, kCvarDeclare, v.name, v.default_text, v.flags));
  // The start-up that follows the declarations.
  engine_print(m, self, kBannerText);
  call(m, input_mouse_startup);
  call(m, input_joystick_startup);
  call(m, input_midi_startup);
  engine_print(m, self, kClosingText);
  m.set_u32(cvar_record(m, kMouseModeVariable) + kCvarModified, 0);
  m.set_u32(cvar_record(m, kJoystickEnableVariable) + kCvarModified, 0);
}

GUEST_CDECL(0x4575c0, input_shutdown, void, ()) {
  call(m, input_mouse_deactivate);
  call(m, input_mouse_shutdown_directinput);
  call(m, input_midi_shutdown);
  call_routine<void>(m, self, core::kCommandUnregister, kMidiInfoCommandName);
}

GUEST_CDECL(0x4576b0, input_set_app_active, void, (i32 active)) {
  m.set_i32(kInputAppActive, active);
  if (active == 0) call(m, input_mouse_deactivate);
}

GUEST_CDECL(0x4576d0, input_frame, void, ()) {
  call(m, input_joystick_frame);
  if (m.u32(kMouseInitialised) == 0) return;
  if (m.u32(kInputAppActive) == 0) {
    call(m, input_mouse_deactivate);
    return;
  }
  call(m, input_mouse_activate);
  // The frame's motion.
  StackBuffer motion(m, 8);
  m.set_i32(motion, 0);
  m.set_i32(motion + 4, 0);
  if (m.u32(kMouseDevice) != 0) {
    call(m, input_mouse_read_directinput, Ptr(motion), Ptr(motion + 4));
  } else {
    call(m, input_mouse_read_cursor, Ptr(motion), Ptr(motion + 4));
  }
  const i32 x = m.i32(motion), y = m.i32(motion + 4);
  if (x == 0 && y == 0) return;
  call(m, sys_post_event, 0u, kEventMouse, x, y, 0u, Ptr(0));
}

}  // namespace engine
