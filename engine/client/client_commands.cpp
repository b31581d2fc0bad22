// Console commands of the client: what it knows, the environment, renderer
// and sound restarts, the model cache, video mode, busy lines and popups.
#include "engine/client/internal.h"
#include "engine/client/neighbours.h"
#include "engine/common/core.h"
#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/models/model_files.h"
#include "engine/models/model_slots.h"
#include "engine/text/strings.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace client_detail;
namespace nb = client_neighbours;

namespace {

constexpr Address kSoundScriptName = 0x4dfb4c;
constexpr u32 kTextSize = 1024;

// Information
constexpr Address kTextInfoHeading = 0x4e2670;
constexpr Address kTextInfoState = 0x4e2664;
constexpr Address kTextInfoUserHeading = 0x4e2640;
constexpr Address kTextInfoEnd = 0x4e2618;
constexpr Address kTextConfigLine = 0x4e25ec;
constexpr Address kTextEnvironmentValue = 0x4e247c;
constexpr Address kTextEnvironmentUnset = 0x4e246c;
constexpr Address kTextEnvironmentJoin = 0x4e2484;

// Model cache
constexpr u32 kAnimCacheEntries = 1500, kAnimCacheEntrySize = 108;
constexpr u32 kModelTableEntries = 384, kModelTableEntrySize = 104;
constexpr Address kModelFolder = 0x4df97c;
constexpr Address kDefinitionExtension = 0x4df974;
constexpr Address kModelPathPrefix = 0x4e25f8;
constexpr Address kTextModelInfoUsage = 0x4e2600;
constexpr Address kTextNoDefinitions = 0x4ef768;
constexpr Address kTextCompileCount = 0x4ef7b0;
constexpr Address kTextCompilePath = 0x4ef7a4;
constexpr Address kTextCompileProgress = 0x4ef788;
constexpr u32 kExportLoadModel = 2;
constexpr u32 kExportModelField = 35;

// Video mode, busy line, popup
constexpr Address kTextVideoModeUsage = 0x4e29d8;
constexpr Address kNameVideoMode = 0x4df838;
constexpr Address kTextBusyPrefix = 0x4e2f84;
constexpr Address kTextPopupUsage = 0x4e2f90;
constexpr u32 kBusyLineSize = 64;
constexpr u32 kPopupTextSize = 64;

i32 argument_count(Machine& m, Address caller) { return routines::call_dispatched(m, caller, command_argument_count); }

void restart_sound_script_unless_active(Machine& m, Address caller) {
  if (m.i32(kClientConnectionState) != kActive) call_routine<void>(m, caller, nb::kAudioScriptStart, kSoundScriptName);
}

void append(Machine& m, Address caller, Ptr buffer, u32 size, Ptr text) {
  routines::call_direct(m, caller, string_append_bounded, buffer, i32(size), text);
}

}  // namespace

GUEST_CDECL(0x421520, client_print_info_command, void, ()) {
  engine_print(m, self, kTextInfoHeading);
  engine_print(m, self, kTextInfoState, m.i32(kClientConnectionState));
  engine_print(m, self, kTextServerNameFormat, kClientServerName);
  engine_print(m, self, kTextInfoUserHeading);
  routines::call_dispatched(m, self, infostring_print_pairs,
                            routines::call_dispatched(m, self, cvar_collect_info_string, u32(2)));
  engine_print(m, self, kTextInfoEnd);
}

GUEST_CDECL(0x4213d0, client_print_configuration_command, void, ()) {
  if (m.i32(kClientConnectionState) != kActive) {
    engine_print(m, self, kTextNotActive);
    return;
  }
  for (u32 i = 0; i < 1200; ++i) {
    const u32 offset = m.u32(kClientGameState + 4 * i);
    if (offset != 0) engine_print(m, self, kTextConfigLine, i32(i), kClientGameStateStrings + offset);
  }
}

GUEST_CDECL(0x420d70, client_environment_command, void, ()) {
  const i32 count = argument_count(m, self);
  if (count == 2) {
    const Ptr name = command_argument(m, self, 1);
    const Ptr value = call(m, crt_getenv, name);
    if (value != 0)
      engine_print(m, self, kTextEnvironmentValue, name, value);
    else
      engine_print(m, self, kTextEnvironmentUnset, name);
    return;
  }
  if (count < 2) return;
  // Text past the buffer is cut.
  const StackBuffer text(m, kTextSize);
  m.set_u8(text, 0);
  append(m, self, text, kTextSize, command_argument(m, self, 1));
  append(m, self, text, kTextSize, kTextEnvironmentJoin);
  for (i32 i = 2; i < count; ++i) {
    append(m, self, text, kTextSize, command_argument(m, self, i));
    append(m, self, text, kTextSize, kTextSeparator);
  }
  call(m, crt_putenv, Ptr(text));
}

GUEST_CDECL(0x4212f0, client_renderer_restart_command, void, ()) {
  call_routine<void>(m, self, nb::kAudioStopAll, i32(1));
  call_routine<void>(m, self, nb::kAudioRegistrationOpen);
  routines::call_dispatched(m, self, client_shutdown_renderer);
  routines::call_dispatched(m, self, client_shutdown_cgame_library);
  routines::call_dispatched(m, self, client_load_renderer);
  call_routine<void>(m, self, nb::kUiResetScreen);
  m.set_i32(kClientRendererStarted, 0);
  m.set_i32(kClientCgameStarted, 0);
  routines::call_dispatched(m, self, cvar_store_text, kTextPausedName, kTextZero);
  restart_sound_script_unless_active(m, self);
}

GUEST_CDECL(0x421350, client_sound_restart_command, void, ()) {
  if (call_routine<i32>(m, self, nb::kAudioOutputRestartNeeded) == 0) {
    call_routine<void>(m, self, nb::kAudioShutdown, i32(0));
    call_routine<void>(m, self, nb::kAudioStartup, i32(0));
  } else {
    call_routine<void>(m, self, nb::kAudioShutdown, i32(1));
    call_routine<void>(m, self, nb::kAudioStartup, i32(1));
    call(m, client_renderer_restart_command);
  }
  restart_sound_script_unless_active(m, self);
}

// ---------------------------------------------------------------------------
// Model cache

GUEST_CDECL(0x421420, model_print_cache_usage_command, void, ()) {
  for (Address heading : {0x4ef5bcu, 0x4ef5acu, 0x4ef5bcu}) engine_print(m, self, heading);
  i32 animations = 0;
  for (u32 i = 0; i < kAnimCacheEntries; ++i) {
    const Ptr entry = kAnimationCache + kAnimCacheEntrySize * i;
    if (m.u32(entry + 96) == 0) continue;
    const i32 size = m.i32(entry + 100);
    engine_print(m, self, 0x4ef5a0, size, entry);
    animations += size;
  }
  engine_print(m, self, 0x4ef58c, animations);
  for (Address heading : {0x4ef580u, 0x4ef574u, 0x4ef580u}) engine_print(m, self, heading);
  i32 models = 0;
  for (u32 i = 0; i < kModelTableEntries; ++i) {
    const Ptr entry = kModelSlotTable + kModelTableEntrySize * i;
    if (m.u32(entry + 100) == 0) continue;
    const i32 size = m.i32(entry + 96);
    engine_print(m, self, 0x4ef568, size, entry);
    models += size;
  }
  engine_print(m, self, 0x4ef554, models);
  engine_print(m, self, 0x4ef540, animations + models);
  engine_print(m, self, 0x4ef530, m.i32(kAnimCacheLoadedCount));
  engine_print(m, self, 0x4ef520, m.i32(kModelLoadedCount));
}

GUEST_CDECL(0x421430, model_print_info_command, void, ()) {
  if (argument_count(m, self) < 2) {
    engine_print(m, self, kTextModelInfoUsage);
    return;
  }
  constexpr u32 kNameSize = 128;
  const StackBuffer name(m, kNameSize);
  const Ptr argument = command_argument(m, self, 1);
  if (call(m, crt_strstr, argument, kTextPathSeparator) == 0) {
    call_address<Cdecl, void>(m, kStringCopyBounded, Ptr(name), kModelPathPrefix, i32(kNameSize));
    append(m, self, name, kNameSize, argument);
  } else {
    call_address<Cdecl, void>(m, kStringCopyBounded, Ptr(name), argument, i32(kNameSize));
  }
  call(m, path_add_missing_extension, Ptr(name), i32(kNameSize), kDefinitionExtension);
  const i32 model = call_address<Cdecl, i32>(m, m.u32(kClientRendererExports + 4 * kExportLoadModel), Ptr(name));
  const i32 handle = call_address<Cdecl, i32>(m, m.u32(kClientRendererExports + 4 * kExportModelField), model);
  call_routine<void>(m, self, nb::kModelPrintDefinition, handle);
}

GUEST_CDECL(0x421510, model_compile_all_command, void, ()) {
  const StackBuffer count_word(m, 4);
  m.set_i32(count_word, 0);
  const Ptr names = call_routine<Ptr>(m, self, kVfsListDirectory, kModelFolder, kDefinitionExtension, Ptr(count_word));
  const i32 count = m.i32(count_word);
  if (names == 0 || count <= 0) {
    engine_print(m, self, kTextNoDefinitions);
    // A listing without files is still released.
    if (names != 0) call_routine<void>(m, self, kVfsReleaseListing, names);
    return;
  }
  m.set_i32(kModelRebuildCompiled, 1);
  engine_print(m, self, kTextCompileCount, count);
  constexpr u32 kPathSize = 64;
  const StackBuffer path(m, kPathSize);
  for (i32 i = 0; i < count; ++i) {
    call(m, string_format_bounded, Ptr(path), i32(kPathSize), kTextCompilePath, m.u32(names + 4 * u32(i)));
    engine_print(m, self, kTextCompileProgress, Ptr(path), i, count);
    const Ptr slot = call_routine<Ptr>(m, self, nb::kModelFindSlotByName, Ptr(path));
    if (slot != 0) {
      call_routine<void>(m, self, nb::kModelWriteCompiled, Ptr(path), m.u32(slot + 100), m.i32(slot + 96));
    } else {
      const i32 handle = call_routine<i32>(m, self, nb::kModelRegister, Ptr(path));
      if (handle >= 0) call_routine<void>(m, self, nb::kModelRelease, handle);
    }
    call_routine<void>(m, self, nb::kScreenUpdate);
  }
  call_routine<void>(m, self, kVfsReleaseListing, names);
  m.set_i32(kModelRebuildCompiled, 0);
}

// ---------------------------------------------------------------------------
// Video mode, busy line, popup

GUEST_CDECL(0x4223d0, client_cmd_set_video_mode, void, ()) {
  if (argument_count(m, self) != 2) {
    engine_print(m, self, kTextVideoModeUsage);
    return;
  }
  const i32 mode = call(m, crt_atoi, command_argument(m, self, 1));
  if (call(m, client_notify_render_config, mode) == 0) return;
  const StackBuffer number(m, 20);
  call(m, string_format_bounded, Ptr(number), i32(20), kTextIntegerFormat, mode);
  routines::call_dispatched(m, self, cvar_store_text, kNameVideoMode, Ptr(number));
}

GUEST_CDECL(0x423130, client_cmd_run_busy, void, ()) {
  if (m.i32(kClientRendererStarted) == 0) return;
  const StackBuffer line(m, kBusyLineSize);
  call_address<Cdecl, void>(m, kStringCopyBounded, Ptr(line), kTextBusyPrefix, i32(kBusyLineSize));
  const i32 count = argument_count(m, self);
  for (i32 i = 1; i < count; ++i) {
    append(m, self, line, kBusyLineSize, kTextSeparator);
    append(m, self, line, kBusyLineSize, command_argument(m, self, i));
  }
  append(m, self, line, kBusyLineSize, kTextLineEnd);

  // The flag comes down again even when the line ends in an engine error.
  struct BusyFlag {
    Machine& m;
    explicit BusyFlag(Machine& machine) : m(machine) { m.set_i32(kClientBusy, 1); }
    ~BusyFlag() { m.set_i32(kClientBusy, 0); }
  } busy(m);
  call_routine<void>(m, self, nb::kScreenRefresh);
  routines::call_dispatched(m, self, cmdqueue_submit, i32(0), Ptr(line));
}

GUEST_CDECL(0x423250, client_cmd_popup, void, ()) {
  const i32 count = argument_count(m, self);
  if (count < 4) engine_print(m, self, kTextPopupUsage);
  const StackBuffer texts(m, 6 * kPopupTextSize);
  auto text = [&](u32 k) { return Ptr(texts) + kPopupTextSize * k; };
  const i32 text_arguments[6] = {1, 2, 3, 6, 7, 8};
  for (u32 k = 0; k < 6; ++k) {
    const i32 index = text_arguments[k];
    const Ptr source = index < count ? command_argument(m, self, index) : kTextEmpty;
    call_address<Cdecl, void>(m, kStringCopyBounded, text(k), source, i32(kPopupTextSize));
  }
  const i32 width = count > 4 ? call(m, crt_atoi, command_argument(m, self, 4)) : 300;
  const i32 height = count > 5 ? call(m, crt_atoi, command_argument(m, self, 5)) : 200;
  call_routine<void>(m, self, nb::kUiPopupBuilder, text(0), text(1), text(2), width, height, text(3), text(4), text(5));
}

}  // namespace engine
