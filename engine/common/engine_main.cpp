// The engine's spine: start-up in its fixed order, one frame at a time
// under the frame-rate cap, and quitting.
#include "engine/common/core.h"
#include "engine/common/core_neighbours.h"
#include "engine/common/core_services.h"
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/memory/tagged_memory.h"
#include "engine/text/strings.h"
#include "engine/utilities/byte_order.h"
#include "shared/crt/escape.h"
#include "shared/crt/strings.h"
#include "sys/fatal.h"

namespace engine {

namespace {

namespace n = neighbours;
using R = CvarRecord;

const Literal kConfigNameMessage{"Configuration name: %s\n"};
const Literal kConfigMessage{"Configuration: %s\n"};
const Literal kStartupComplete{"--- engine started ---\n"};
const Literal kHitch{"Hitch warning: %i ms frame time\n"};
const Literal kTimingLine{"frame:%i all:%3i sv:%3i ev:%3i cl:%3i gm:%3i r1:%3i r2:%3i\n"};
const Literal kCollisionLine{"sweeps:%i traces:%i tests:%i facets:%i\n"};
const Literal kBusyWaitUsage{"wait <seconds> : waits with the events held back\n"};
const Literal kQuitMessage{"Server quit.\n"};
const Literal kRaisedFatal{"An error was raised from the console."};
const Literal kRaisedDrop{"An error was raised from the console; back to the menu."};
const Literal kFaultTest{"The fault test ends the program."};

constexpr Address kBannerFormat = 0x4e46a8;
constexpr Address kBannerTexts[3] = {0x4e46b4, 0x4e46cc, 0x4e46d4};
constexpr Address kVersionFormat = 0x4e44f0;
constexpr Address kStartupLinesFirst[2] = {0x4e466c, 0x4e465c};
constexpr Address kStartupLinesLast[2] = {0x4e45fc, 0x4e45e8};
constexpr Address kConfigCommandFormat = 0x4e4620;
constexpr Address kDefaultConfigName = 0x4e4650;
constexpr Address kDeveloperName = 0x4e4680;
constexpr Address kConfigNameName = 0x4e4648;
constexpr u32 kConfigNameSize = 128;
constexpr i32 kRegistryUser = 1;

const ImageF32 kFpsClockScale{kMsToSecondsF};
const ImageF64 kFpsThreshold{kZeroD};
const ImageF64 kFpsNumerator{0x4d5730};
const ImageF64 kBusyWaitScale{kMsToSecondsD};

struct CoreVariable {
  Address global, name, default_text;
  u32 flags;
};
// Declared in this order by start-up, after the developer, configuration
// name and journal variables.
constexpr CoreVariable kCoreVariables[] = {
    {kCvarMaxFps, 0x4e4594, 0x4e45a0, kCvarPersist},
    {kCvarPauseBlock, 0x4e4588, kTextZero, 0},
    {kCvarPaused, 0x4e25c4, kTextZero, kCvarLocked},
    {kCvarShowFps, 0x4e4584, kTextZero, kCvarPersist},
    {kCvarLog, 0x4e457c, kTextZero, kCvarLogFlag},
    {kCvarTimeScale, 0x4e4570, kTextOne, kCvarGated | kCvarSyncInfo},
    {kCvarFixedFrameTime, 0x4e4564, kTextZero, kCvarGated},
    {kCvarCollisionStats, 0x4e4554, kTextZero, kCvarGated},
    {kCvarDropPackets, 0x4e4548, kTextZero, kCvarGated},
    {kCvarConsoleWindow, 0x4e4540, kTextZero, kCvarGated},
    {kCvarTiming, 0x4e4534, kTextZero, 0},
    {kCvarUncapped, 0x4e2cc8, kTextZero, kCvarGated},
    {kCvarServerOnly, 0x4e4528, kTextZero, kCvarDeferred},
    {kCvarServerRunning, 0x4e451c, kTextZero, kCvarLocked},
    {kCvarClientRunning, 0x4e2a20, kTextZero, kCvarLocked},
    {kCvarErrorsFatal, 0x4e450c, kTextZero, 0},
    {kCvarSpare, 0x4e44fc, kTextZero, kCvarPersist},
};

i32 integer_of(const Machine& m, Address global) { return core_cvar_integer(m, global); }
Ptr name_of(const Machine& m, Address global) { return get(m, core_cvar(m, global), R::name); }

i32 sys_time(Machine& m, Address caller) { return routines::call_routine<i32>(m, caller, routines::kSysTimeMs); }

void set_console_visible(Machine& m, Address caller, i32 mode, i32 flag) {
  routines::call_routine<void>(m, caller, n::kSysConsoleSetVisible, mode, flag);
}

// The configuration name of this run: from the command line (and then
// remembered in the registry), else the one remembered, else the default.
void choose_config_name(Machine& m, Address caller) {
  const StackBuffer name(m, kConfigNameSize), size(m, 4);
  routines::call_direct(m, caller, crt_strncpy, Ptr(name), Ptr{kDefaultConfigName}, kConfigNameSize);
  m.set_u8(name + kConfigNameSize - 1, 0);
  routines::call_direct(m, caller, engine_apply_startup_sets, Ptr{kConfigNameName});
  const Ptr record = routines::call_direct(m, caller, cvar_declare, Ptr{kConfigNameName}, Ptr{kTextEmpty}, 0u);
  m.set_u32(kCvarConfigName, record);
  const Ptr given = get(m, record, R::text);
  if (crt::text_length(m, given, 2) >= 2) {
    routines::call_direct(m, caller, crt_strncpy, Ptr(name), given, kConfigNameSize);
    m.set_u8(name + kConfigNameSize - 1, 0);
    engine_print(m, caller, kConfigNameMessage.address(), Ptr(name));
    routines::call_routine<i32>(m, caller, n::kSysRegistryWrite, kRegistryUser, Ptr{kConfigNameName}, Ptr(name),
                                i32(kConfigNameSize));
  } else {
    m.set_i32(size, i32(kConfigNameSize));
    routines::call_routine<i32>(m, caller, n::kSysRegistryRead, kRegistryUser, Ptr{kConfigNameName}, Ptr(name),
                                Ptr(size));
    m.set_u8(name + kConfigNameSize - 1, 0);
    routines::call_direct(m, caller, path_add_missing_extension, Ptr(name), i32(kConfigNameSize),
                          Ptr{kConfigExtension});
  }
  routines::call_direct(m, caller, cvar_store_text, Ptr{kConfigNameName}, Ptr(name));
}

void register_command(Machine& m, Address caller, Address word, Address handler) {
  routines::call_direct(m, caller, command_register, Ptr{word}, Ptr{handler});
}

void startup(Machine& m, Address self, Ptr command_line) {
  const auto call_void = [&](Address target) { routines::call_routine<void>(m, self, target); };
  routines::call_direct(m, self, engine_split_command_line, command_line);
  routines::call_direct(m, self, byteorder_init);
  routines::call_direct(m, self, cmdqueue_init);
  routines::call_direct(m, self, tagmem_init);
  routines::call_direct(m, self, command_register_builtins);
  routines::call_direct(m, self, cvar_register_commands);
  routines::call_direct(m, self, engine_apply_startup_sets, Ptr{0});
  routines::call_direct(m, self, engine_apply_startup_sets, Ptr{kDeveloperName});
  m.set_u32(kCvarDeveloper,
            routines::call_direct(m, self, cvar_declare, Ptr{kDeveloperName}, Ptr{kTextZero}, kCvarPersist));
  call_void(n::kKeysRegisterCommands);
  call_void(kVfsInit);
  routines::call_direct(m, self, engine_init_journal);
  for (const Address line : kStartupLinesFirst) routines::call_direct(m, self, cmdqueue_append, Ptr{line});

  choose_config_name(m, self);
  const Ptr config = get(m, core_cvar(m, kCvarConfigName), R::text);
  if (routines::call_direct(m, self, engine_startup_skips_config) != 1) {
    const Ptr command = routines::call_routine<Ptr>(m, self, string_format_rotating().address, Ptr{kConfigCommandFormat}, config);
    routines::call_direct(m, self, cmdqueue_append, command);
  }
  engine_print(m, self, kConfigMessage.address(), get(m, core_cvar(m, kCvarConfigName), R::text));
  for (const Address line : kStartupLinesLast) routines::call_direct(m, self, cmdqueue_append, Ptr{line});
  routines::call_direct(m, self, cmdqueue_run, i32{0});
  routines::call_direct(m, self, engine_apply_startup_sets, Ptr{0});
  m.set_u32(kCvarChangedFlags, m.u32(kCvarChangedFlags) & ~kCvarPersist);

  if (integer_of(m, kCvarDeveloper) == 0) {
    register_command(m, self, 0x4e45e0, engine_cmd_raise_error().address);
    register_command(m, self, 0x4e45d8, engine_cmd_fault_test().address);
    register_command(m, self, 0x4e45d0, engine_cmd_busy_wait().address);
  }
  register_command(m, self, 0x4e45c8, engine_quit().address);
  register_command(m, self, 0x4e45b8, n::kDeltaCmdStatistics);
  register_command(m, self, 0x4e45ac, engine_write_config_command().address);
  register_command(m, self, 0x4e45a4, engine_sync_flag_cvar().address);

  for (const CoreVariable& v : kCoreVariables)
    m.set_u32(v.global, routines::call_direct(m, self, cvar_declare, Ptr{v.name}, Ptr{v.default_text}, v.flags));
  if (integer_of(m, kCvarServerOnly) != 0 && integer_of(m, kCvarConsoleWindow) == 0)
    routines::call_direct(m, self, cvar_store_text, name_of(m, kCvarConsoleWindow), Ptr{kTextOne});
  const Ptr version = routines::call_routine<Ptr>(m, self, string_format_rotating().address, Ptr{kVersionFormat},
                                            Ptr{kBannerTexts[0]}, Ptr{kBannerTexts[1]}, Ptr{kBannerTexts[2]});
  m.set_u32(kCvarVersion,
            routines::call_direct(m, self, cvar_declare, Ptr{0x4e2380}, version, kCvarLocked | kCvarHostInfo));
  m.set_u32(kCvarBuild, routines::call_direct(m, self, cvar_declare, Ptr{0x4e44d8}, Ptr{0x4e44e8}, kCvarLocked));

  call_void(n::kSysStartup);
  const i32 now = routines::call_direct(m, self, engine_event_time);
  routines::call_routine<void>(m, self, n::kNetChannelInit, u32(now) & 0xffffu);
  call_void(n::kServerInit);
  set(m, core_cvar(m, kCvarServerOnly), R::modified, 0);
  if (integer_of(m, kCvarServerOnly) == 0) {
    call_void(n::kClientStartup);
    set_console_visible(m, self, integer_of(m, kCvarConsoleWindow), 0);
  }
  m.set_i32(kEngineFrameTime, routines::call_direct(m, self, engine_event_time));
  routines::call_direct(m, self, engine_queue_startup_commands);
  m.set_i32(kEngineInitDone, 1);
  engine_print(m, self, kStartupComplete.address());
}

void measure_frame_rate(Machine& m, Address caller) {
  const double scaled = double(sys_time(m, caller)) * double(kFpsClockScale(m));
  const double delta = scaled - m.f64(kFpsPrevious);
  const u32 index = m.u32(kFpsIndex) % 16;
  const double sum = (m.f64(kFpsSum) - m.f64(kFpsDeltas + 8 * index)) + delta;
  m.set_f64(kFpsSum, sum);
  m.set_f64(kFpsDeltas + 8 * index, delta);
  m.set_u32(kFpsIndex, (index + 1) % 16);
  m.set_f64(kFpsPrevious, scaled);
  m.set_f32(kEngineFps, greater_ordered(sum, kFpsThreshold(m)) ? to_f32(kFpsNumerator(m) / sum) : 0.0f);
}

void print_timing(Machine& m, Address caller) {
  const i32 frame_start = m.i32(kTimeFrameStart), server_start = m.i32(kTimeServerStart),
            events_start = m.i32(kTimeEventsStart), client_start = m.i32(kTimeClientStart),
            client_end = m.i32(kTimeClientEnd);
  const i32 game = m.i32(kTimeGame), first = m.i32(n::kRendererTimeFirst),
            second = m.i32(n::kRendererTimeSecond);
  engine_print(m, caller, kTimingLine.address(), m.i32(kEngineFrameNumber), client_end - server_start,
               events_start - server_start - game, (server_start - frame_start) + (client_start - events_start),
               client_end - client_start - first - second, game, first, second);
}

void frame(Machine& m, Address self) {
  const auto call_void = [&](Address target) { routines::call_routine<void>(m, self, target); };
  const auto stamp = [&](Address global) {
    if (integer_of(m, kCvarTiming) != 0) m.set_i32(global, sys_time(m, self));
  };
  routines::call_direct(m, self, engine_write_config_if_modified);

  const Ptr console_window = core_cvar(m, kCvarConsoleWindow);
  if (get(m, console_window, R::modified) != 0) {
    if (get(m, core_cvar(m, kCvarServerOnly), R::value) == 0.0f)
      set_console_visible(m, self, integer_of(m, kCvarConsoleWindow), 0);
    set(m, console_window, R::modified, 0);
  }
  stamp(kTimeFrameStart);

  const i32 cap = integer_of(m, kCvarMaxFps);
  const i32 minimum =
      integer_of(m, kCvarServerOnly) == 0 && cap > 0 && integer_of(m, kCvarUncapped) == 0 ? 1000 / cap : 1;
  i32 msec;
  do {
    const i32 now = routines::call_direct(m, self, engine_process_events);
    m.set_i32(kEngineFrameTime, now);
    if (m.i32(kEnginePreviousFrameTime) > now) m.set_i32(kEnginePreviousFrameTime, now);
    msec = now - m.i32(kEnginePreviousFrameTime);
  } while (msec < minimum);

  routines::call_direct(m, self, cmdqueue_run, i32{0});
  m.set_i32(kEnginePreviousFrameTime, m.i32(kEngineFrameTime));
  m.set_i32(kEngineFrameMsec, msec);
  const i32 elapsed = routines::call_direct(m, self, engine_adjust_frame_time, msec);

  stamp(kTimeServerStart);
  routines::call_routine<void>(m, self, n::kServerRunFrame, elapsed);

  const Ptr server_only = core_cvar(m, kCvarServerOnly);
  if (get(m, server_only, R::modified) != 0) {
    routines::call_direct(m, self, cvar_declare, get(m, server_only, R::name), Ptr{kTextZero}, 0u);
    set(m, server_only, R::modified, 0);
    if (integer_of(m, kCvarServerOnly) == 0) {
      call_void(n::kClientStartup);
      set_console_visible(m, self, integer_of(m, kCvarConsoleWindow), 0);
    } else {
      call_void(n::kClientTeardown);
      set_console_visible(m, self, 1, 1);
    }
  }

  if (integer_of(m, kCvarServerOnly) == 0) {
    stamp(kTimeEventsStart);
    routines::call_direct(m, self, engine_process_events);
    routines::call_direct(m, self, cmdqueue_run, elapsed);
    stamp(kTimeClientStart);
    routines::call_routine<void>(m, self, n::kClientRunFrame, elapsed);
    stamp(kTimeClientEnd);
  }
  if (integer_of(m, kCvarTiming) != 0) print_timing(m, self);
  if (integer_of(m, kCvarShowFps) != 0) measure_frame_rate(m, self);
  if (n::kCollisionWorkCountersKnown && integer_of(m, kCvarCollisionStats) != 0) {
    const Address* c = n::kCollisionWorkCounters;
    engine_print(m, self, kCollisionLine.address(), m.i32(c[0]), m.i32(c[1]), m.i32(c[2]), m.i32(c[3]));
    for (u32 i = 0; i < 4; ++i) m.set_i32(c[i], 0);
  }
  m.set_i32(kEngineFrameNumber, m.i32(kEngineFrameNumber) + 1);
}

}  // namespace

GUEST_CDECL(0x42e0b0, engine_init, void, (Ptr command_line)) {
  engine_print(m, self, kBannerFormat, Ptr{kBannerTexts[0]}, Ptr{kBannerTexts[1]}, Ptr{kBannerTexts[2]});
  const i32 escaped =
      crt::with_jump_record(m, kEngineErrorEscapeRecord, self, [&] { startup(m, self, command_line); });
  if (escaped != 0) {
    call_address<Cdecl, void>(m, routines::kSysFatalError, com_error_startup_failure());
    sys::fatal_error("The platform's fatal-error routine returned.");
  }
}

GUEST_CDECL(0x42e850, engine_frame, void, ()) {
  crt::with_jump_record(m, kEngineErrorEscapeRecord, self, [&] { frame(m, self); });
}

GUEST_CDECL(0x42e7c0, engine_adjust_frame_time, i32, (i32 msec)) {
  if (const i32 fixed = integer_of(m, kCvarFixedFrameTime); fixed != 0) {
    msec = fixed;
  } else if (const Ptr scale = core_cvar(m, kCvarTimeScale); scale != 0 && get(m, scale, R::value) != 0.0f) {
    msec = ftol(double(get(m, scale, R::value)) * double(msec));
  }
  if (msec < 1) msec = 1;
  i32 cap = 5000;
  if (integer_of(m, kCvarServerOnly) != 0) {
    if (msec > 500) engine_print(m, self, kHitch.address(), msec);
  } else if (integer_of(m, kCvarServerRunning) != 0) {
    cap = 200;
  }
  return msec <= cap ? msec : cap;
}

GUEST_CDECL(0x42d4e0, engine_quit, void, ()) {
  if (m.i32(kEngineErrorActive) == 0) {
    call_address<Cdecl, void>(m, n::kServerStop, kQuitMessage.address());
    call_address<Cdecl, void>(m, n::kClientTeardown);
    call(m, engine_close_log_and_journal);
  }
  call_address<Cdecl, void>(m, n::kSysQuit);
  sys::fatal_error("The platform's quit routine returned.");
}

GUEST_CDECL(0x42e060, engine_sync_flag_cvar, void, ()) {
  if (integer_of(m, kCvarPaused) != 0) {
    call(m, cvar_store_text, name_of(m, kCvarPaused), Ptr{kTextZero});
  } else if (integer_of(m, kCvarPauseBlock) == 0 && integer_of(m, kCvarServerRunning) != 0) {
    call(m, cvar_store_text, name_of(m, kCvarPaused), Ptr{kTextOne});
  }
}

GUEST_CDECL(0x42e5a0, engine_cmd_raise_error, void, ()) {
  if (call(m, command_argument_count) < 2) com_error(m, self, kErrorFatal, kRaisedFatal.address());
  com_error(m, self, kErrorDrop, kRaisedDrop.address());
}

GUEST_CDECL(0x42e5d0, engine_cmd_busy_wait, void, ()) {
  if (call(m, command_argument_count) != 2) {
    engine_print(m, self, kBusyWaitUsage.address());
    return;
  }
  const double limit = to_f32(call(m, crt_atof, call(m, command_argument, 1u)));
  const i32 start = call(m, engine_event_time);
  for (;;) {
    const i32 now = call(m, engine_event_time);
    if (greater_or_unordered(double(now - start) * kBusyWaitScale(m), limit)) return;
  }
}

GUEST_CDECL(0x42e640, engine_cmd_fault_test, void, ()) { com_error(m, self, kErrorFatal, kFaultTest.address()); }

}  // namespace engine
