// The operator's console commands: the command table, starting and
// restarting maps, and looking up, kicking, listing and addressing clients.
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/files/file_system.h"
#include "engine/network/network.h"
#include "engine/server/internal.h"
#include "engine/text/strings.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace server_detail;

namespace {

struct CommandRow {
  Address name, handler;
};
constexpr CommandRow kCommands[] = {
    {0x4ec924, 0x441f90}, {0x4ec91c, 0x442300}, {0x4ec914, 0x4424d0}, {0x4ec908, 0x442770},
    {0x4ec8fc, 0x442790}, {0x4ec8f0, 0x4427b0}, {0x4e11b8, 0x441f50}, {0x4ec8e4, 0x4486b0},
    {0x4ec8e0, 0x4420d0}, {0x4ec8d8, 0x4420d0}, {0x4ec8d0, 0x441eb0}, {0x4ec8c4, 0x442820},
    {0x4e0780, 0x443100}, {0x4ec8b4, 0x443130}, {0x4e0720, 0x442cb0}, {0x4ec8a4, 0x442bf0},
};
constexpr CommandRow kConsoleSay = {0x4ec8a0, 0x4426b0};
constexpr Address kStopName = 0x4ec8c4;
constexpr Address kSecondStartName = 0x4ec8d8;

constexpr Address kTextServerInfoHead = 0x4ecb10;
constexpr Address kTextSystemInfoHead = 0x4ecb28;
constexpr Address kTextChangeMapUsage = 0x4ec870;
constexpr Address kTextChangeMap = 0x4ec860;
constexpr Address kTextAfterMapCommand = 0x4ec82c;
constexpr Address kTextNotRunning = 0x4ec888;
constexpr Address kTextStartMapUsage = 0x4ec964;
constexpr Address kTextMapNotFound = 0x4ec950;
constexpr Address kTextModePrefix = 0x4ec940;

constexpr Address kTextArgumentMissing = 0x4eca08;
constexpr Address kTextBadClientNumber = 0x4ec9d4;
constexpr Address kTextClientSlotFree = 0x4ec9ec;
constexpr Address kTextClientNotFound = 0x4ec9b4;
constexpr Address kTextKickUsage = 0x4ec9a0;
constexpr Address kTextKickLoopback = 0x4ec984;
constexpr Address kTextKickReason = 0x4ec978;
constexpr Address kTextStatusMap = 0x4ecaec;
constexpr Address kTextStatusHead1 = 0x4ecaa0;
constexpr Address kTextStatusHead2 = 0x4eca54;
constexpr Address kTextStatusSlot = 0x4eca4c;
constexpr Address kTextStatusConnected = 0x4eca44;
constexpr Address kTextStatusZombie = 0x4eca3c;
constexpr Address kTextStatusIdle = 0x4eca2c;
constexpr Address kTextStatusPortId = 0x4eca28;
constexpr Address kTextStatusRate = 0x4eca20;
constexpr Address kTextDumpUserUsage = 0x4ecb58;
constexpr Address kTextDumpUserHead1 = 0x4ecb4c;
constexpr Address kTextDumpUserHead2 = 0x4ecb40;
constexpr Address kTextSayPrefix = 0x4ecb04;
constexpr Address kTextSayFormat = 0x4ecaf8;

constexpr u32 kSayPrefixBytes = 10;
constexpr u32 kLineSize = 1024;
constexpr i32 kLargestPingShown = 9999;

i32 argument_count(Machine& m, Address caller) { return call_routine<i32>(m, caller, kCommandArgumentCount); }
Ptr argument(Machine& m, Address caller, i32 i) { return call_routine<Ptr>(m, caller, core::kCommandArgument, i); }
bool server_running(const Machine& m) { return cvar_int(m, kCvarServerRunning) != 0; }

bool same_bytes(const Machine& m, Ptr a, Ptr b) {
  for (;; ++a, ++b) {
    const u8 x = m.u8(a);
    if (x != m.u8(b)) return false;
    if (x == 0) return true;
  }
}

void print_blanks(Machine& m, Address caller, i32 count) {
  for (i32 i = 0; i < count; ++i) engine_print(m, caller, kTextSeparator);
}

void print_info(Machine& m, Address caller, Address head, i32 flag) {
  engine_print(m, caller, head);
  call_routine<void>(m, caller, kInfostringPrintPairs, call_routine<Ptr>(m, caller, kCvarCollectInfoString, flag));
}

}  // namespace

GUEST_CDECL(0x441fa0, server_register_operator_commands, void, ()) {
  if (m.i32(kCommandsRegistered) != 0) return;
  m.set_i32(kCommandsRegistered, 1);
  for (const CommandRow& row : kCommands) call_routine<void>(m, self, kCommandRegister, row.name, row.handler);
  if (cvar_int(m, kCvarServerOnly) != 0)
    call_routine<void>(m, self, kCommandRegister, kConsoleSay.name, kConsoleSay.handler);
}

GUEST_CDECL(0x442770, server_cmd_server_info, void, ()) { print_info(m, self, kTextServerInfoHead, 4); }
GUEST_CDECL(0x442790, server_cmd_system_info, void, ()) { print_info(m, self, kTextSystemInfoHead, 8); }
GUEST_CDECL(0x442820, server_cmd_stop, void, ()) { call(m, server_stop, kStopName); }

GUEST_CDECL(0x441eb0, server_cmd_change_map, void, ()) {
  if (argument_count(m, self) != 2) {
    engine_print(m, self, kTextChangeMapUsage);
    return;
  }
  engine_print_developer(m, self, kTextChangeMap, argument(m, self, 1));
  reset_save_slot_name(m);
  Ptr map = argument(m, self, 1);
  if (m.u8(map) == '*') {
    // A fresh start of the map named after the '*': no map file's name
    // begins with it.
    call_routine<void>(m, self, kSaveDeleteFiles, kWorkingSlotName);
    ++map;
  } else if (m.i32(kServerState) == kLevelRunning) {
    call(m, save_archive_game_state, 0);
  }
  call(m, server_spawn_map, map, 0, 0);
  if (cvar_int(m, kCvarServerOnly) == 0) call_routine<void>(m, self, core::kCmdqueueAppend, kTextAfterMapCommand);
}

GUEST_CDECL(0x441f50, server_cmd_restart_map, void, ()) {
  if (m.i32(kEngineFrameTime) == get(m, kServerLevel, ServerLevel::id)) return;
  if (!server_running(m)) {
    engine_print(m, self, kTextNotRunning);
    return;
  }
  call(m, server_spawn_map, kMapFullName, 0, 1);
}

GUEST_CDECL(0x4420d0, server_cmd_start_map, void, ()) {
  if (argument_count(m, self) != 2) {
    engine_print(m, self, kTextStartMapUsage);
    return;
  }
  StackBuffer full(m, kNameSize), base(m, kNameSize), file(m, kNameSize);
  const Ptr prefix_record = m.u32(kCvarShellRelative);
  const Ptr prefix = prefix_record != 0 ? m.u32(prefix_record + kCvarString) : Ptr(0);
  if (cvar_int(m, kCvarDeveloper) != 0 && prefix != 0 && m.u8(prefix) != 0) {
    call(m, string_format_bounded, Ptr(full), i32(kNameSize), kTextPathJoinFormat, prefix, argument(m, self, 1));
  } else {
    call(m, string_format_bounded, Ptr(full), i32(kNameSize), kTextStringFormat, argument(m, self, 1));
  }
  call(m, path_to_forward_slashes, Ptr(full));
  copy_name(m, base, full);
  for (u32 i = 0; m.u8(base + i) != 0; ++i)
    if (m.u8(base + i) == '$') {
      m.set_u8(base + i, 0);
      break;
    }
  call(m, string_format_bounded, Ptr(file), i32(kNameSize), kTextMapFileFormat, Ptr(base));
  if (call_routine<i32>(m, self, kVfsLoadFileDefault, Ptr(file), Ptr(0)) == -1) {
    engine_print(m, self, kTextMapNotFound, Ptr(file));
    return;
  }
  call_routine<Ptr>(m, self, kCvarDeclare, kModeName, kTextZero, u32(0x24));
  Ptr name = argument(m, self, 0);
  if (call(m, string_icompare_n, name, kTextModePrefix, 2) == 0) {
    call_routine<void>(m, self, core::kCvarStoreNumber, kModeName, 2.0f);
    call_routine<void>(m, self, core::kCvarStoreNumber, kMaxClientsName, 1.0f);
    name += 2;
  } else if (cvar_int(m, server_cvar::mode) == 2) {
    call_routine<void>(m, self, core::kCvarStoreNumber, kModeName, 0.0f);
  }
  if (cvar_int(m, kCvarDeveloper) == 0)
    cvar_store_text(m, self, kTextGateName, same_bytes(m, name, kSecondStartName) ? kTextOne : kTextZero);
  call_routine<void>(m, self, kSaveDeleteFiles, kWorkingSlotName);
  call(m, server_spawn_map, Ptr(full), 0, 0);
}

GUEST_CDECL(0x442380, server_client_from_argument, Ptr, ()) {
  if (!server_running(m)) return 0;
  if (argument_count(m, self) < 2) {
    engine_print(m, self, kTextArgumentMissing);
    return 0;
  }
  const Ptr a = argument(m, self, 1);
  const i8 first = i8(m.u8(a));
  if (first >= '0' && first <= '9') {
    const i32 n = call(m, crt_atoi, a);
    if (n < 0 || n >= max_clients(m)) {
      engine_print(m, self, kTextBadClientNumber, a);
      return 0;
    }
    const Ptr client = client_record(m, n);
    if (get(m, client, ServerClient::state) == kClientFree) {
      engine_print(m, self, kTextClientSlotFree, n);
      return 0;
    }
    return client;
  }
  StackBuffer stripped(m, kNameSize);
  for (i32 i = 0; i < max_clients(m); ++i) {
    const Ptr client = client_record(m, i);
    if (get(m, client, ServerClient::state) == kClientFree) continue;
    if (call(m, string_icompare, client + ServerClient::name, a) == 0) return client;
    call(m, string_copy_bounded, Ptr(stripped), client + ServerClient::name, i32(kNameSize));
    call(m, string_strip_color_codes, Ptr(stripped));
    if (call(m, string_icompare, Ptr(stripped), a) == 0) return client;
  }
  engine_print(m, self, kTextClientNotFound, a);
  return 0;
}

GUEST_CDECL(0x442300, server_cmd_kick, void, ()) {
  if (!server_running(m)) {
    engine_print(m, self, kTextNotRunning);
    return;
  }
  if (argument_count(m, self) != 2) {
    engine_print(m, self, kTextKickUsage);
    return;
  }
  const Ptr client = call(m, server_client_from_argument);
  if (client == 0) return;
  if (get(m, client, ServerClient::remote_type) == kAddressLoopback) {
    engine_print(m, self, kTextKickLoopback);
    return;
  }
  call(m, server_drop_client, client, kTextKickReason);
  set(m, client, ServerClient::last_packet_time, server_time(m));
}

GUEST_CDECL(0x4424d0, server_cmd_status, void, ()) {
  if (!server_running(m)) {
    engine_print(m, self, kTextNotRunning);
    return;
  }
  engine_print(m, self, kTextStatusMap, m.u32(m.u32(server_cvar::map_name) + kCvarString));
  engine_print(m, self, kTextStatusHead1);
  engine_print(m, self, kTextStatusHead2);
  for (i32 i = 0; i < max_clients(m); ++i) {
    const Ptr client = client_record(m, i);
    const i32 state = get(m, client, ServerClient::state);
    if (state == kClientFree) continue;
    engine_print(m, self, kTextStatusSlot, i);
    if (state == kClientConnected) {
      engine_print(m, self, kTextStatusConnected);
    } else if (state == kClientZombie) {
      engine_print(m, self, kTextStatusZombie);
    } else {
      engine_print(m, self, kTextStatusPing, std::min(get(m, client, ServerClient::ping), kLargestPingShown));
    }
    const Ptr name = client + ServerClient::name;
    engine_print(m, self, kTextStringFormat, name);
    print_blanks(m, self, 16 - i32(crt::text_length(m, name)));
    engine_print(m, self, kTextStatusIdle, server_time(m) - get(m, client, ServerClient::last_packet_time));
    const Ptr address = call(m, net_format_address, NetAddressValue{client + ServerClient::channel + 8});
    engine_print(m, self, kTextStringFormat, address);
    print_blanks(m, self, 22 - i32(crt::text_length(m, address)));
    engine_print(m, self, kTextStatusPortId, get(m, client, ServerClient::port_id));
    engine_print(m, self, kTextStatusRate, get(m, client, ServerClient::rate));
    engine_print(m, self, kTextLineEnd);
  }
  engine_print(m, self, kTextLineEnd);
}

GUEST_CDECL(0x4427b0, server_cmd_dump_user, void, ()) {
  if (!server_running(m)) {
    engine_print(m, self, kTextNotRunning);
    return;
  }
  if (argument_count(m, self) != 2) {
    engine_print(m, self, kTextDumpUserUsage);
    return;
  }
  const Ptr client = call(m, server_client_from_argument);
  if (client == 0) return;
  engine_print(m, self, kTextDumpUserHead1);
  engine_print(m, self, kTextDumpUserHead2);
  call_routine<void>(m, self, kInfostringPrintPairs, client + ServerClient::user_info);
}

GUEST_CDECL(0x4426b0, server_cmd_console_say, void, ()) {
  if (!server_running(m)) {
    engine_print(m, self, kTextNotRunning);
    return;
  }
  if (argument_count(m, self) < 2) return;
  StackBuffer line(m, kLineSize);
  copy_bytes(m, line, kTextSayPrefix, kSayPrefixBytes);
  m.set_u8(line + kSayPrefixBytes, 0);
  Ptr text = call_routine<Ptr>(m, self, kCommandArgumentsJoined);
  if (m.u8(text) == '"') {
    ++text;
    const u32 length = crt::text_length(m, text);
    if (length != 0) m.set_u8(text + length - 1, 0);
  }
  call(m, string_append_bounded, Ptr(line), i32(kLineSize), text);
  call(m, server_send_server_command, Ptr(0), kTextSayFormat, Ptr(line));
}

}  // namespace engine
