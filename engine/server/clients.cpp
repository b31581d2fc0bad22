// A client's way through its slot states: the game state, entering the
// world, dropping; its messages with acknowledgements, reliable commands and
// moves; its commands and user info; and the screen texts and user info the
// game library gives it.
#include <algorithm>

#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/messages/message_buffer.h"
#include "engine/network/network.h"
#include "engine/platform/net/net.h"
#include "engine/server/internal.h"
#include "engine/text/info_string.h"
#include "engine/text/strings.h"
#include "shared/crt/format.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace server_detail;

namespace {

constexpr Address kTextGameStateSent = 0x4ed0c8;
constexpr Address kTextGameStateSent2 = 0x4ed098;
constexpr Address kTextClientEntered = 0x4ed0e4;
constexpr Address kTextDroppedNotice = 0x4ed088;
constexpr Address kTextDropped = 0x4ed06c;
constexpr Address kTextResendGameState = 0x4ed17c;
constexpr Address kTextBadElement = 0x4ed150;
constexpr Address kTextExtraBytes = 0x4ed120;
constexpr Address kTextCommandEcho = 0x4ed1fc;
constexpr Address kTextLostCommands = 0x4ed1d8;
constexpr Address kTextLostCommandsReason = 0x4ed1c0;
constexpr Address kTextCommandFlood = 0x4ed1a0;
constexpr Address kTextMoveCountLow = 0x4ed23c;
constexpr Address kTextMoveCountHigh = 0x4ed21c;
constexpr Address kClientCommandTable = 0x4ecd98;
constexpr Address kTextDisconnectReason = 0x4ed110;
constexpr Address kInfoKeyName = 0x4dee14;
constexpr Address kInfoKeyRate = 0x4e2b78;
constexpr Address kInfoKeySnaps = 0x4e2b6c;
constexpr Address kTextCenterTextLong = 0x4ed318;
constexpr Address kTextPositionedTextLong = 0x4ed340;
constexpr Address kTextUserInfoBadClient = 0x4ed44c;
constexpr Address kTextUserInfoReadBadClient = 0x4ed46c;
constexpr Address kTextUserInfoBadSize = 0x4ed48c;

constexpr i32 kMostMoves = 32;
constexpr i32 kLocalRate = 99999;
constexpr i32 kDefaultRate = 3000;
constexpr i32 kLowestRate = 1000;
constexpr i32 kHighestRate = 90000;
constexpr i32 kDefaultSnapshotInterval = 50;
constexpr i32 kMostSnapshotsPerSecond = 30;
constexpr u32 kFormattedTextSize = 1024;
constexpr u32 kLongestScreenText = 256;

Ptr game_entity_of(const Machine& m, Ptr client) { return get(m, client, ServerClient::game_entity); }

bool same_bytes(const Machine& m, Ptr a, Ptr b) {
  for (;; ++a, ++b) {
    const u8 x = m.u8(a);
    if (x != m.u8(b)) return false;
    if (x == 0) return true;
  }
}

bool any_client_connected(const Machine& m) {
  for (i32 i = 0; i < max_clients(m); ++i)
    if (get(m, client_record(m, i), ServerClient::state) >= kClientConnected) return true;
  return false;
}

// Formats a screen text into the client's field, cut to its size.
void store_screen_text(Machine& m, Address caller, Ptr client, Ptr format, VarArgs args, Address long_message) {
  StackBuffer text(m, kFormattedTextSize);
  if (crt::format_into_bounded(m, text, kFormattedTextSize - 1, format, args) < 0)
    m.set_u8(text + kFormattedTextSize - 1, 0);
  if (crt::text_length(m, text) > kLongestScreenText) engine_print_developer(m, caller, long_message);
  routines::call_direct(m, caller, string_copy_bounded, client + ServerClient::screen_text, Ptr(text),
                        i32(kScreenTextSize));
}

}  // namespace

GUEST_CDECL(0x443b70, server_send_game_state, void, (Ptr client)) {
  engine_print_developer(m, self, kTextGameStateSent, client + ServerClient::name);
  engine_print_developer(m, self, kTextGameStateSent2, client + ServerClient::name);
  StackBuffer data(m, kMessageDataSize);
  StackBuffer msg(m, MessageBuffer::size);
  call(m, bitbuf_init, Ptr(msg), Ptr(data), i32(kMessageDataSize));
  set(m, client, ServerClient::state, kClientPrimed);
  set(m, client, ServerClient::game_state_message, get(m, client, ServerClient::outgoing_sequence));
  call(m, bitbuf_put_u8, Ptr(msg), server_element::game_state);
  call(m, bitbuf_put_i32, Ptr(msg), get(m, client, ServerClient::reliable_sequence));
  for (i32 i = 0; i < kConfigStringCount; ++i) {
    const Ptr text = m.u32(kConfigStrings + 4 * u32(i));
    if (text == 0 || m.u8(text) == 0) continue;
    call(m, bitbuf_put_u8, Ptr(msg), server_element::config_string);
    call(m, bitbuf_put_i16, Ptr(msg), i);
    call(m, bitbuf_put_text, Ptr(msg), text);
  }
  StackBuffer null_state(m, kEntityNetStateSize);
  call(m, entity_net_state_reset, Ptr(null_state));
  // Only numbers the server keeps records for have baselines.
  const i32 count = std::min(get(m, kServerLevel, ServerLevel::game_entity_count), kMaxEntities);
  for (i32 i = 0; i < count; ++i) {
    if (get(m, server_entity(i), ServerEntity::baseline_number) < 0) continue;
    call(m, bitbuf_put_u8, Ptr(msg), server_element::baseline);
    call(m, delta_encode_entity, Ptr(msg), Ptr(null_state), server_entity(i) + ServerEntity::baseline, 1);
  }
  call(m, bitbuf_put_u8, Ptr(msg), server_element::end_of_game_state);
  call(m, server_send_message_to_client, client, Ptr(msg));
}

GUEST_CDECL(0x443cb0, server_client_enter_world, void, (Ptr client, Ptr command)) {
  engine_print_developer(m, self, kTextClientEntered, client + ServerClient::name);
  set(m, client, ServerClient::state, kClientActive);
  const i32 n = client_number(m, client);
  const Ptr entity = call(m, server_game_entity, n);
  set(m, entity, GameEntity::number, n);
  set(m, client, ServerClient::game_entity, entity);
  set(m, client, ServerClient::delta_message, -1);
  set(m, client, ServerClient::next_snapshot_time, server_time(m) + (max_clients(m) == 1 ? 500 : 0));
  copy_bytes(m, client + ServerClient::last_user_command, command, kUserCommandSize);
  game_call<void>(m, self, game_export::on_client_enter, entity, command);
}

GUEST_CDECL(0x443aa0, server_drop_client, void, (Ptr client, Ptr reason)) {
  if (get(m, client, ServerClient::state) == kClientZombie) return;
  call(m, server_send_server_command, Ptr(0), kTextDroppedNotice, client + ServerClient::name, reason);
  engine_print_developer(m, self, kTextDropped, client + ServerClient::name);
  set(m, client, ServerClient::state, kClientZombie);
  game_call<void>(m, self, game_export::on_client_leave, game_entity_of(m, client));
  call(m, server_send_server_command, client, kTextDisconnect);
  if (!any_client_connected(m)) call(m, server_heartbeat_now);
}

GUEST_CDECL(0x444050, server_execute_client_message, void, (Ptr client, Ptr msg)) {
  const i32 id = call(m, bitbuf_get_i32, msg);
  set(m, client, ServerClient::message_acknowledge, call(m, bitbuf_get_i32, msg));
  set(m, client, ServerClient::reliable_acknowledge, call(m, bitbuf_get_i32, msg));
  // An acknowledgement outside the commands still kept cannot be true: it is
  // taken as acknowledging all, so the resend never walks past the ring.
  const i32 sequence = get(m, client, ServerClient::reliable_sequence);
  const i32 acknowledged = get(m, client, ServerClient::reliable_acknowledge);
  if (acknowledged > sequence || acknowledged < sequence - kReliableCommandCount)
    set(m, client, ServerClient::reliable_acknowledge, sequence);

  if (id != get(m, kServerLevel, ServerLevel::id)) {
    if (id == get(m, kServerLevel, ServerLevel::previous_id)) return;
    if (get(m, client, ServerClient::message_acknowledge) <= get(m, client, ServerClient::game_state_message)) return;
    engine_print_developer(m, self, kTextResendGameState, client + ServerClient::name);
    call(m, server_send_game_state, client);
    return;
  }
  i32 element = call(m, bitbuf_get_u8, msg);
  while (element == client_element::command) {
    if (call(m, server_client_reliable_command, client, msg) == 0) return;
    if (get(m, client, ServerClient::state) == kClientZombie) return;
    element = call(m, bitbuf_get_u8, msg);
  }
  if (element == client_element::moves) {
    call(m, server_client_user_move, client, msg, 1);
  } else if (element == client_element::moves_no_delta) {
    call(m, server_client_user_move, client, msg, 0);
  } else if (element != -1) {
    engine_print(m, self, kTextBadElement, client_number(m, client));
  }
  if (get(m, msg, MessageBuffer::read_pos) != get(m, msg, MessageBuffer::size_written))
    engine_print(m, self, kTextExtraBytes, client_number(m, client));
}

GUEST_CDECL(0x444190, server_client_reliable_command, i32, (Ptr client, Ptr msg)) {
  const i32 s = call(m, bitbuf_get_i32, msg);
  const Ptr text = call(m, bitbuf_get_text, msg);
  const i32 last = get(m, client, ServerClient::last_client_command);
  if (s <= last) return 1;
  if (cvar_int(m, kCvarDeveloper) == 2)
    engine_print_developer(m, self, kTextCommandEcho, client + ServerClient::name, s, text);
  if (s > last + 1) {
    engine_print(m, self, kTextLostCommands, client + ServerClient::name, s - last + 1);
    call(m, server_drop_client, client, kTextLostCommandsReason);
    return 0;
  }
  if (cvar_int(m, kCvarClientRunning) == 0 && cvar_int(m, server_cvar::flood_protect) != 0 &&
      server_time(m) < get(m, client, ServerClient::next_command_time)) {
    engine_print_developer(m, self, kTextCommandFlood, client + ServerClient::name);
    return 0;
  }
  set(m, client, ServerClient::next_command_time, server_time(m) + 1000);
  call(m, server_execute_client_command, client, text);
  set(m, client, ServerClient::last_client_command, s);
  return 1;
}

GUEST_CDECL(0x444280, server_client_user_move, void, (Ptr client, Ptr msg, i32 delta)) {
  set(m, client, ServerClient::delta_message, delta != 0 ? get(m, client, ServerClient::message_acknowledge) : -1);
  const i32 n = call(m, bitbuf_get_u8, msg);
  if (n < 1) {
    engine_print(m, self, kTextMoveCountLow);
    return;
  }
  if (n > kMostMoves) {
    engine_print(m, self, kTextMoveCountHigh);
    return;
  }
  StackBuffer commands(m, kUserCommandSize * (kMostMoves + 1));
  fill_bytes(m, commands, 0, kUserCommandSize);  // the zeroed command the first is coded against
  for (i32 i = 0; i < n; ++i)
    call(m, delta_decode_usercmd, msg, commands + kUserCommandSize * u32(i), commands + kUserCommandSize * u32(i + 1));
  const Ptr first = commands + kUserCommandSize;
  set(m, client_frame(client, get(m, client, ServerClient::message_acknowledge)), ServerSnapshotFrame::acknowledged_time,
      server_time(m));
  if (get(m, client, ServerClient::state) == kClientPrimed) call(m, server_client_enter_world, client, first);
  if (get(m, client, ServerClient::state) != kClientActive) {
    set(m, client, ServerClient::delta_message, -1);
    return;
  }
  const i32 last_time = m.i32(first + kUserCommandSize * u32(n - 1));
  for (i32 i = 0; i < n; ++i) {
    const Ptr command = first + kUserCommandSize * u32(i);
    if (m.i32(command) <= last_time) call(m, server_client_think, client, command);
  }
}

GUEST_CDECL(0x443ff0, server_client_think, void, (Ptr client, Ptr command)) {
  copy_bytes(m, client + ServerClient::last_user_command, command, kUserCommandSize);
  if (get(m, client, ServerClient::state) != kClientActive) return;
  game_call<void>(m, self, game_export::on_client_input, game_entity_of(m, client), command);
}

GUEST_CDECL(0x443f30, server_execute_client_command, void, (Ptr client, Ptr text)) {
  call_routine<void>(m, self, core::kCommandSplitLine, text);
  const Ptr name = call_routine<Ptr>(m, self, core::kCommandArgument, 0);
  for (Ptr entry = kClientCommandTable; m.u32(entry) != 0; entry += 8) {
    if (same_bytes(m, name, m.u32(entry))) {
      call_routine<void>(m, self, m.u32(entry + 4), client);
      return;
    }
  }
  if (m.i32(kServerState) == kLevelRunning)
    game_call<void>(m, self, game_export::on_client_command, game_entity_of(m, client));
}

GUEST_CDECL(0x443d80, server_client_disconnect_command, void, (Ptr client)) {
  call(m, server_drop_client, client, kTextDisconnectReason);
}

GUEST_CDECL(0x443ed0, server_client_user_info_command, void, (Ptr client)) {
  call(m, string_copy_bounded, client + ServerClient::user_info, call_routine<Ptr>(m, self, core::kCommandArgument, 1),
       i32(kUserInfoSize));
  game_call<void>(m, self, game_export::on_client_info_change, game_entity_of(m, client),
                  client + ServerClient::user_info);
  call(m, server_client_user_info_changed, client);
}

GUEST_CDECL(0x443da0, server_client_user_info_changed, void, (Ptr client)) {
  const Ptr info = client + ServerClient::user_info;
  call(m, string_copy_bounded, client + ServerClient::name, call(m, infostring_get, info, kInfoKeyName),
       i32(kClientNameSize));
  const NetAddressValue remote{client + ServerClient::channel + PacketChannel::remote.offset};
  if (routines::call_dispatched(m, self, net_address_is_local_network, remote) != 0 &&
      cvar_int(m, kCvarServerOnly) != 2) {
    set(m, client, ServerClient::rate, kLocalRate);
  } else {
    const Ptr value = call(m, infostring_get, info, kInfoKeyRate);
    i32 rate = kDefaultRate;
    if (m.u8(value) != 0) rate = std::clamp(call(m, crt_atoi, value), kLowestRate, kHighestRate);
    set(m, client, ServerClient::rate, rate);
  }
  const Ptr snaps = call(m, infostring_get, info, kInfoKeySnaps);
  i32 interval = kDefaultSnapshotInterval;
  if (m.u8(snaps) != 0) {
    const i32 n = call(m, crt_atoi, snaps);
    interval = n < 1 ? 1000 : 1000 / std::min(n, kMostSnapshotsPerSecond);
  }
  set(m, client, ServerClient::snapshot_interval, interval);
}

GUEST_CDECL(0x445110, server_client_center_text, void, (Ptr entity, Ptr format, VarArgs args)) {
  const i32 n = get(m, entity, GameEntity::number);
  if (n < 0 || n >= max_clients(m)) return;
  store_screen_text(m, self, client_record(m, n), format, args, kTextCenterTextLong);
}

GUEST_CDECL(0x4451b0, server_client_positioned_text, void, (Ptr entity, i32 x, i32 y, Ptr format, VarArgs args)) {
  const i32 n = get(m, entity, GameEntity::number);
  if (n < 0 || n >= max_clients(m)) return;
  const Ptr client = client_record(m, n);
  store_screen_text(m, self, client, format, args, kTextPositionedTextLong);
  set(m, client, ServerClient::text_x, x);
  set(m, client, ServerClient::text_y, y);
  set(m, client, ServerClient::text_positioned, 1);
}

GUEST_CDECL(0x445b10, server_write_user_info, void, (i32 n, Ptr text)) {
  if (n < 0 || n >= max_clients(m)) com_error(m, self, kErrorDrop, kTextUserInfoBadClient, n);
  if (text == 0) text = kTextEmpty;
  const Ptr client = client_record(m, n);
  call(m, string_copy_bounded, client + ServerClient::user_info, text, i32(kUserInfoSize));
  call(m, string_copy_bounded, client + ServerClient::name, call(m, infostring_get, text, kInfoKeyName),
       i32(kClientNameSize));
}

GUEST_CDECL(0x445ba0, server_read_user_info, void, (i32 n, Ptr buffer, i32 size)) {
  if (size < 1) com_error(m, self, kErrorDrop, kTextUserInfoBadSize, size);
  if (n < 0 || n >= max_clients(m)) com_error(m, self, kErrorDrop, kTextUserInfoReadBadClient, n);
  call(m, string_copy_bounded, buffer, client_record(m, n) + ServerClient::user_info, size);
}

}  // namespace engine
