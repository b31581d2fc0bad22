// Server commands for the client game: the fetch within the window of the
// newest 64, the engine's own handling of a few command names, the rebuild
// of the configuration strings when one changes, and the system information.
#include "engine/client/internal.h"
#include "engine/crt/crt.h"
#include "engine/text/info_string.h"

namespace engine {

using namespace client_detail;
namespace nb = client_neighbours;

namespace {

constexpr Address kTextCommandOverwritten = 0x4e1250;
constexpr Address kTextCommandNotReceived = 0x4e1218;
constexpr Address kTextCommandTrace = 0x4e1200;  // (number, text)
constexpr Address kTextServerDisconnected = 0x4e11dc;
constexpr Address kTextLocalServerCommand = 0x4e1174;

constexpr Address kNameConfigString = 0x4e11d8;
constexpr Address kNameSoundFade = 0x4e11cc;
constexpr Address kNameWindowStack = 0x4e11c0;
constexpr Address kNameLocalServer = 0x4e11a8;


constexpr u32 kInfoPartSize = 1024;

Ptr config_text(const Machine& m, Ptr state, u32 index) {
  return state + (kClientGameStateStrings - kClientGameState) + m.u32(state + 4 * index);
}

}  // namespace

GUEST_CDECL(0x41cda0, client_fetch_server_command, i32, (i32 n)) {
  const i32 newest = m.i32(kClientServerCommandSequence);
  if (i64(n) <= i64(newest) - 64) com_error(m, self, kErrorDrop, kTextCommandOverwritten);
  if (n > newest) com_error(m, self, kErrorDrop, kTextCommandNotReceived);
  const Ptr text = kClientServerCommands + kServerCommandSize * (u32(n) & 63);
  if (cvar_int_of(m, kCvarDeveloper) == 2) engine_print_developer(m, self, kTextCommandTrace, n, text);
  call_routine<void>(m, self, core::kCommandSplitLine, text);
  return call(m, client_filter_server_command, text, command_argument(m, self, 0));
}

GUEST_CDECL(0x41cba0, client_filter_server_command, i32, (Ptr text, Ptr name)) {
  if (crt::same_text(m, name, kTextDisconnect)) com_error(m, self, kErrorServerDisconnect, kTextServerDisconnected);
  if (crt::same_text(m, name, kNameConfigString)) {
    call(m, client_apply_config_string_command);
    call_routine<void>(m, self, core::kCommandSplitLine, text);
    return 1;
  }
  if (crt::same_text(m, name, kNameSoundFade)) {
    const float duration = to_f32(call(m, crt_atof, command_argument(m, self, 1)));
    call_routine<void>(m, self, nb::kAudioOutputSetFade, duration);
    return 0;
  }
  if (crt::same_text(m, name, kNameWindowStack)) {
    call_routine<void>(m, self, kUiWindowStackPass);
    return 0;
  }
  if (crt::same_text(m, name, kTextRestartMap)) {
    for (u32 i = 0; i < kUserCommandRing * UserCommand::size; i += 4) m.set_u32(kClientUserCommands + i, 0);
    return 1;
  }
  if (crt::same_text(m, name, kNameLocalServer)) {
    if (cvar_int_of(m, kCvarServerRunning) == 0) return 0;
    call_routine<void>(m, self, core::kCmdqueueAppend, kTextLocalServerCommand);
    return 1;
  }
  return 1;
}

GUEST_CDECL(0x41ca40, client_apply_config_string_command, void, ()) {
  const i32 index = call(m, crt_atoi, command_argument(m, self, 1));
  if (index < 0 || index > i32(kConfigStringCount) - 1) com_error(m, self, kErrorDrop, kTextBadConfigIndex);
  const Ptr value = command_argument(m, self, 2);
  if (crt::same_text(m, value, config_text(m, kClientGameState, u32(index)))) return;

  // Every change stores the strings again in index order, without gaps.
  const StackBuffer old(m, kGameStateSize);
  copy_bytes(m, old, kClientGameState, kGameStateSize);
  for (u32 i = 0; i < kGameStateSize; i += 4) m.set_u32(kClientGameState + i, 0);
  m.set_i32(kClientGameStateDataCount, 1);
  for (u32 j = 0; j < u32(kConfigStringCount); ++j) {
    const Ptr text = j == u32(index) ? value : config_text(m, old, j);
    const u32 length = crt::text_length(m, text, kConfigStringArea);
    if (length == 0) continue;
    const i32 used = m.i32(kClientGameStateDataCount);
    if (i64(length) + 1 + used > i64(kConfigStringArea)) com_error(m, self, kErrorDrop, kTextConfigAreaFull);
    m.set_i32(kClientGameState + 4 * j, used);
    copy_bytes(m, kClientGameStateStrings + u32(used), text, length + 1);
    m.set_i32(kClientGameStateDataCount, used + i32(length) + 1);
  }
  if (index == 1) call(m, client_apply_system_info);
}

GUEST_CDECL(0x423aa0, client_apply_system_info, void, ()) {
  const Ptr info = config_text(m, kClientGameState, 1);
  m.set_i32(kClientServerId, call(m, crt_atoi, call(m, infostring_get, info, kTextServerIdName)));
  if (m.i32(kClientDemoPlaying) != 0) return;
  if (call(m, crt_atoi, call(m, infostring_get, info, kTextGateName)) == 0)
    call_routine<void>(m, self, kCvarResetFlagged);
  call_routine<void>(m, self, kVfsSetServerChecksums, call(m, infostring_get, info, kTextArchiveListName));

  const StackBuffer key(m, kInfoPartSize), value(m, kInfoPartSize), cursor(m, 4);
  m.set_u32(cursor, info);
  for (;;) {
    call(m, infostring_next_pair, Ptr(cursor), Ptr(key), Ptr(value));
    if (m.u8(key) == 0) return;
    call_routine<void>(m, self, core::kCvarStoreText, Ptr(key), Ptr(value));
  }
}

}  // namespace engine
