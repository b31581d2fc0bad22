// Bringing the whole client up (records, input, events, variables,
// commands, renderer, user interface, screen) and taking it down again.
#include "engine/classes/class_system.h"
#include "engine/client/internal.h"
#include "engine/client/neighbours.h"
#include "engine/common/core.h"
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/memory/tagged_memory.h"

namespace engine {

using namespace client_detail;
namespace nb = client_neighbours;

namespace {

constexpr Address kTextStartupBegin = 0x4e2d60;
constexpr Address kTextStartupEnd = 0x4e29f4;
constexpr Address kTextTeardownBegin = 0x4e2dcc;
constexpr Address kTextTeardownAgain = 0x4e2db8;
constexpr Address kNameClientRunning = 0x4e2a20;
constexpr Address kNameMousePitchDerived = 0x4e2b98;
constexpr ImageF32 kPitchThreshold{kZeroF};
constexpr i32 kClientMemoryTag = 6;

struct Declaration {
  Address name, default_text;
  u32 flags;
  Address kept_at;  // 0: not kept
};

// Declared before the derived mouse setting.
constexpr Declaration kFirstVariables[] = {
    {0x4e2d58, 0x4dfaf8, 0, client_cvar::update_request},
    {0x4e2d30, 0x4e2d3c, 0, client_cvar::timeout},
    {0x4e2d20, 0x4df958, 0x100, client_cvar::time_nudge},
    {0x4e2d14, 0x4df958, 0x100, client_cvar::show_messages},
    {0x4e2d08, 0x4df958, 0x100, client_cvar::show_net},
    {0x4e2cf4, 0x4df958, 0x100, client_cvar::show_time_delta},
    {0x4e2ce4, 0x4df958, 0x100, client_cvar::demo_freeze},
    {0x4e2cd4, 0x500a98, 0x100, client_cvar::remote_password},
    {0x4e12e8, 0x500a98, 0x100, client_cvar::activation_command},
    {0x4e2cc8, 0x4df958, 0, client_cvar::demo_timing},
    {0x4e2cbc, 0x4df958, 0, client_cvar::fixed_frame_rate},
    {0x4e2cb0, 0x500a98, 0, client_cvar::remote_address},
    {0x4e2ca0, 0x4e2cac, 0x1, client_cvar::yaw_speed},
    {0x4e2c90, 0x4e2cac, 0x1, client_cvar::pitch_speed},
    {0x4e2c78, 0x4e2c8c, 0, client_cvar::angle_speed_key},
    {0x4e14a4, 0x4e2c74, 0x1, client_cvar::max_packets},
    {0x4e14dc, 0x4dfaf8, 0x1, client_cvar::packet_dup},
    {0x4e2c6c, 0x4df958, 0x1, kCvarAlwaysRun},
    {0x4e2c60, 0x4dfaf8, 0x1, client_cvar::free_look},
    {0x4e2c54, 0x4e14ec, 0x1, client_cvar::mouse_sensitivity},
    {0x4e2c44, 0x4df958, 0x1, client_cvar::mouse_accel},
    {0x4e2c30, 0x4df958, 0, client_cvar::show_mouse_rate},
    {0x4e2c20, 0x4df958, 0x1, kKeysModACvar},
    {0x4e2c10, 0x4df958, 0x1, kKeysModBCvar},
    {0x4e2c00, 0x4e2c08, 0x1, client_cvar::mouse_pitch},
    {0x4e2bf8, 0x4e2c08, 0x1, client_cvar::mouse_yaw},
    {0x4e2be4, 0x4e2bf0, 0x1, client_cvar::mouse_forward},
    {0x4e2bdc, 0x4df958, 0x1, client_cvar::mouse_up},
    {0x4e2bd4, 0x4e2bf0, 0x1, client_cvar::mouse_side},
    {0x4e2bc8, 0x4df958, 0x1, client_cvar::mouse_filter},
    {0x4e2724, 0x500a98, 0x40, client_cvar::update_reply},
    {0x4e2bb8, 0x4dfaf8, 0x1, 0},
    {0x4e2ba8, 0x4e2bb4, 0x1, 0},
};

// Declared after it.
constexpr Declaration kLaterVariables[] = {
    {0x4dee14, 0x4e2b88, 0x3, 0},    {0x4e2b78, 0x4e2b80, 0x3, 0},    {0x4e2b6c, 0x4e2b74, 0x3, 0},
    {0x4e2b60, 0x500a98, 0x2, 0},    {0x4e2b50, 0x4dfaf8, 0x3, 0},    {0x4e2b44, 0x4dfaf8, 0x7, 0},
    {0x4e2b2c, 0x4e2b3c, 0x1001, 0}, {0x4e2b20, 0x4df958, 0x1001, 0}, {0x4e2b10, 0x4df958, 0x1, 0},
};

struct CommandEntry {
  Address name, handler;
};

constexpr CommandEntry kCommands[] = {
    {0x4e2b0c, 0x420d30}, {0x4e2afc, 0x4213d0}, {0x4e2af0, 0x421520}, {0x4e2ae4, 0x421350},
    {0x4e2ad8, 0x4212f0}, {0x4e11f4, 0x420ed0}, {0x4e2ad0, 0x420190}, {0x4e2420, 0x420610},
    {0x4e2ac4, 0x420060}, {0x4e2abc, 0x420f70}, {0x4e2ab0, 0x420ef0}, {0x4e2aa0, 0x422de0},
    {0x4e2a90, 0x422ed0}, {0x4e2a88, 0x421110}, {0x4e2a80, 0x420d70}, {0x4e2a78, 0x423090},
    {0x4e2a6c, 0x421420}, {0x4e2a64, 0x421430}, {0x4e2a54, 0x421510}, {0x4e2a4c, 0x4223d0},
    {0x4e2a40, 0x423130}, {0x4e2a38, 0x423250}, {0x4e2a2c, 0x41c550},
};

// The teardown removes these; two were never registered by the client and
// three registered ones stay.
constexpr Address kUnregisteredNames[] = {0x4e2b0c, 0x4e2afc, 0x4e2dac, 0x4e2ae4, 0x4e2ad8, 0x4e11f4,
                                          0x4e2ad0, 0x4e2420, 0x4e2da0, 0x4e2ac4, 0x4e2abc, 0x4e2aa0,
                                          0x4e2a90, 0x4e2a88, 0x4e2a80, 0x4e2a78, 0x4e2a6c, 0x4e2a64,
                                          0x4e2a4c, 0x4e2a40, 0x4e2a38, 0x4e2a2c};

template <Address Caller, std::size_t N>
void declare_all(Machine& m, const Declaration (&table)[N]) {
  for (const Declaration& d : table) {
    const Ptr record = routines::call_dispatched(m, Caller, cvar_declare, d.name, d.default_text, d.flags);
    if (d.kept_at != 0) m.set_u32(d.kept_at, record);
  }
}

}  // namespace

GUEST_CDECL(0x422440, client_startup, void, ()) {
  engine_print(m, self, kTextStartupBegin);
  routines::call_dispatched(m, self, client_clear_game_state);
  m.set_i32(kClientConnectionState, kDisconnected);
  m.set_i32(kClientKeyCatchers, 2);
  m.set_i32(kClientTime, 0);
  call_routine<void>(m, self, nb::kInputStartup);
  routines::call_dispatched(m, self, event_system_init);

  declare_all<self>(m, kFirstVariables);
  const Address derived =
      less_ordered(cvar_float_of(m, client_cvar::mouse_pitch), kPitchThreshold(m)) ? kTextOne : kTextZero;
  routines::call_dispatched(m, self, cvar_store_text, kNameMousePitchDerived, derived);
  declare_all<self>(m, kLaterVariables);

  for (const CommandEntry& c : kCommands) routines::call_dispatched(m, self, command_register, c.name, c.handler);
  call_routine<void>(m, self, nb::kClassCommandsInit);

  routines::call_dispatched(m, self, client_load_renderer);
  routines::call_dispatched(m, self, client_ui_startup);
  call_routine<void>(m, self, nb::kScreenInit);
  routines::call_dispatched(m, self, cmdqueue_run, i32(0));
  routines::call_dispatched(m, self, cvar_store_text, kNameClientRunning, kTextOne);
  routines::call_dispatched(m, self, client_ui_startup);
  engine_print(m, self, kTextStartupEnd);
}

GUEST_CDECL(0x422a00, client_teardown, void, ()) {
  engine_print(m, self, kTextTeardownBegin);
  if (m.i32(kClientTeardownActive) != 0) {
    call(m, crt_printf, kTextTeardownAgain);
    return;
  }
  m.set_i32(kClientTeardownActive, 1);
  routines::call_dispatched(m, self, client_leave_server);
  call_routine<void>(m, self, nb::kAudioShutdown, i32(1));
  routines::call_dispatched(m, self, client_shutdown_cgame_library);
  routines::call_dispatched(m, self, client_shutdown_renderer);
  call_routine<void>(m, self, nb::kUiShutdown);
  for (Address name : kUnregisteredNames) routines::call_dispatched(m, self, command_unregister, name);
  routines::call_dispatched(m, self, cvar_store_text, kNameClientRunning, kTextZero);
  m.set_i32(kClientTeardownActive, 0);
  engine_print(m, self, kTextTeardownEnd);
  routines::call_dispatched(m, self, event_system_shutdown);
  routines::call_dispatched(m, self, class_free_all_response_maps);
  routines::call_dispatched(m, self, tagmem_free_tag, kClientMemoryTag);
}

}  // namespace engine
