// Packets reaching the server: out-of-band requests (status, info,
// challenges, connects, the remote console) and sequenced packets handed
// to the client slot they belong to.
#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/messages/message_buffer.h"
#include "engine/network/network.h"
#include "engine/server/internal.h"
#include "engine/text/info_string.h"
#include "engine/text/strings.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace server_detail;

namespace {


constexpr Address kWordStatus = 0x4ed864;
constexpr Address kWordInfo = 0x4ed85c;
constexpr Address kWordConnect = 0x4e2abc;
constexpr Address kWordRemoteConsole = 0x4e2a88;
constexpr Address kTextPacket = 0x4ed870;
constexpr Address kTextUnknownWord = 0x4ed828;
constexpr Address kTextPortChanged = 0x4ed884;

constexpr Address kInfoKeyPassword = 0x4e2b60;
constexpr Address kInfoKeyAddress = 0x4ecfc4;
constexpr Address kInfoKeyServerName = 0x4ed7b8;
constexpr Address kInfoKeyClients = 0x4ed7b0;
constexpr Address kInfoKeyMode = 0x4ed7a4;
constexpr Address kStatusTagName = 0x4ed66c;
constexpr Address kTextStatusTagFormat = 0x4ed78c;
constexpr Address kTextStatusLine = 0x4ed780;
constexpr Address kTextStatusReply = 0x4ed768;
constexpr Address kTextInfoReply = 0x4ed794;
constexpr Address kTextRemoteValid = 0x4ed814;
constexpr Address kTextRemoteInvalid = 0x4ed7fc;
constexpr Address kTextNoRemotePassword = 0x4ed7e4;
constexpr Address kTextBadRemotePassword = 0x4ed7d0;
constexpr Address kTextRemoteReply = 0x4ed7c4;

constexpr Address kTextChallengeResponse = 0x4ece0c;
constexpr Address kTextConnectRequest = 0x4ed054;
constexpr Address kTextProtocolReply = 0x4ed02c;
constexpr Address kTextProtocolRejected = 0x4ed004;
constexpr Address kTextNoChallengeReply = 0x4ecfe0;
constexpr Address kTextBadChallengeReply = 0x4ecfc8;
constexpr Address kTextReconnectTooSoon = 0x4ecfa0;
constexpr Address kTextReconnect = 0x4ecf90;
constexpr Address kTextServerFullReply = 0x4ecf48;
constexpr Address kTextServerFull = 0x4ecf30;
constexpr Address kTextRejectedReply = 0x4ecf84;
constexpr Address kTextRejected = 0x4ecf60;
constexpr Address kTextClientConnected = 0x4ecf04;
constexpr Address kTextConnectResponse = 0x4e28a8;

constexpr u32 kServerSocket = 1;
constexpr i32 kProtocol = 1;
constexpr u32 kInfoSize = 1024;
constexpr u32 kStatusLinesSize = 49152;
constexpr u32 kRedirectSize = 0xbff0;
constexpr u32 kCommandLineSize = 1024;
constexpr i32 kConnectGrace = 800;

NetAddressValue address_at(Ptr at) { return NetAddressValue{at}; }
Ptr slot_remote(Ptr client) { return client + ServerClient::channel + PacketChannel::remote.offset; }

bool single_player_mode(Machine& m, Address caller) {
  return call_routine<double>(m, caller, core::kCvarFloatOf, kModeName) == double(m.f32(kSinglePlayerMode));
}

Ptr argument(Machine& m, Address caller, i32 i) { return call_routine<Ptr>(m, caller, core::kCommandArgument, i); }

Ptr cvar_text(const Machine& m, Address pointer) { return m.u32(m.u32(pointer) + kCvarString); }

bool same_bytes(const Machine& m, Ptr a, Ptr b) {
  for (;; ++a, ++b) {
    const u8 x = m.u8(a);
    if (x != m.u8(b)) return false;
    if (x == 0) return true;
  }
}

template <class... Args>
void reply(Machine& m, Address caller, NetAddressValue to, Address format, const Args&... args) {
  call_routine<void>(m, caller, kSendConnectionlessText, kServerSocket, to, format, args...);
}

Ptr number_text(Machine& m, Address caller, i32 n) {
  return call_routine<Ptr>(m, caller, routines::kStringFormatRotating, kTextDecimalFormat, n);
}

}  // namespace

GUEST_CDECL(0x4472c0, server_packet_event, void, (NetAddressValue sender, Ptr msg)) {
  const Ptr data = get(m, msg, MessageBuffer::data);
  if (get(m, msg, MessageBuffer::size_written) >= 4 && m.u32(data) == kConnectionlessMarker) {
    call(m, server_connectionless_packet, sender, msg);
    return;
  }
  call(m, bitbuf_begin_reading, msg);
  call(m, bitbuf_get_i32, msg);
  const u16 port_id = u16(call(m, bitbuf_get_i16, msg));
  for (i32 i = 0; i < max_clients(m); ++i) {
    const Ptr client = client_record(m, i);
    if (get(m, client, ServerClient::state) == kClientFree) continue;
    if (call(m, net_address_same_host, address_at(slot_remote(client)), sender) == 0) continue;
    if (u16(get(m, client, ServerClient::port_id)) != port_id) continue;
    const u16 port = get(m, Ptr(sender), NetAddress::port);
    if (get(m, client, ServerClient::remote_port) != port) {
      engine_print(m, self, kTextPortChanged);
      set(m, client, ServerClient::remote_port, port);
    }
    if (call(m, channel_accept, client + ServerClient::channel, msg) == 0) return;
    if (get(m, client, ServerClient::state) == kClientZombie) return;
    set(m, client, ServerClient::last_packet_time, server_time(m));
    call(m, server_execute_client_message, client, msg);
    return;
  }
  reply(m, self, sender, kTextDisconnect);
}

GUEST_CDECL(0x447100, server_connectionless_packet, void, (NetAddressValue sender, Ptr msg)) {
  call(m, bitbuf_begin_reading, msg);
  call(m, bitbuf_get_i32, msg);
  const Ptr line = call(m, bitbuf_get_text_line, msg);
  call_routine<void>(m, self, core::kCommandSplitLine, line);
  const Ptr word = argument(m, self, 0);
  // A remote-console line carries its password: only its first word is
  // logged.
  const bool remote_console = crt::stricmp(m, word, kWordRemoteConsole) == 0;
  engine_print_developer(m, self, kTextPacket, call(m, net_format_address, sender), remote_console ? word : line);
  if (crt::stricmp(m, word, kWordStatus) == 0) {
    call(m, server_reply_status, sender);
  } else if (crt::stricmp(m, word, kWordInfo) == 0) {
    call(m, server_reply_info, sender);
  } else if (crt::stricmp(m, word, kTextGetChallenge) == 0) {
    call(m, server_challenge_request, sender);
  } else if (crt::stricmp(m, word, kWordConnect) == 0) {
    call(m, server_connect_request, sender);
  } else if (remote_console) {
    call(m, server_remote_console, sender, msg);
  } else if (crt::stricmp(m, word, kTextDisconnect) != 0) {
    engine_print_developer(m, self, kTextUnknownWord, call(m, net_format_address, sender), word);
  }
}

GUEST_CDECL(0x446b90, server_reply_status, void, (NetAddressValue sender)) {
  if (single_player_mode(m, self)) return;
  StackBuffer info(m, kInfoSize), line(m, kInfoSize), tag(m, kInfoSize), lines(m, kStatusLinesSize);
  call(m, string_copy_bounded, Ptr(info), call_routine<Ptr>(m, self, kCvarCollectInfoString, 4), i32(kInfoSize));
  call(m, infostring_set, Ptr(info), kTextChallengeKey, argument(m, self, 1));
  if (call_routine<double>(m, self, core::kCvarFloatOf, kTextRestrictName) != double(m.f32(kZeroF))) {
    call(m, string_format_bounded, Ptr(tag), i32(kInfoSize), kTextStatusTagFormat,
         call(m, infostring_get, Ptr(info), kStatusTagName));
    call(m, infostring_set, Ptr(info), kStatusTagName, Ptr(tag));
  }
  u32 length = 0;
  m.set_u8(lines, 0);
  for (i32 i = 0; i < max_clients(m); ++i) {
    const Ptr client = client_record(m, i);
    if (get(m, client, ServerClient::state) < kClientConnected) continue;
    call(m, string_format_bounded, Ptr(line), i32(kInfoSize), kTextStatusLine, get(m, client, ServerClient::ping),
         client + ServerClient::name);
    const u32 size = crt::text_length(m, line);
    if (length + size >= kStatusLinesSize) break;
    copy_bytes(m, lines + length, line, size + 1);
    length += size;
  }
  reply(m, self, sender, kTextStatusReply, Ptr(info), Ptr(lines));
}

GUEST_CDECL(0x446d60, server_reply_info, void, (NetAddressValue sender)) {
  if (single_player_mode(m, self)) return;
  const i32 first = cvar_int(m, server_cvar::private_clients);
  i32 count = 0;
  for (i32 i = first; i < max_clients(m); ++i)
    if (i >= 0 && get(m, client_record(m, i), ServerClient::state) >= kClientConnected) ++count;
  StackBuffer info(m, kInfoSize);
  m.set_u8(info, 0);
  call(m, infostring_set, Ptr(info), kTextChallengeKey, argument(m, self, 1));
  call(m, infostring_set, Ptr(info), kTextProtocolKey, number_text(m, self, kProtocol));
  call(m, infostring_set, Ptr(info), kInfoKeyServerName, cvar_text(m, server_cvar::name));
  call(m, infostring_set, Ptr(info), kTextMapName, cvar_text(m, server_cvar::map_name));
  call(m, infostring_set, Ptr(info), kInfoKeyClients, number_text(m, self, count));
  call(m, infostring_set, Ptr(info), kMaxClientsName, number_text(m, self, max_clients(m) - first));
  call(m, infostring_set, Ptr(info), kInfoKeyMode, number_text(m, self, cvar_int(m, server_cvar::mode)));
  reply(m, self, sender, kTextInfoReply, Ptr(info));
}

GUEST_CDECL(0x446f10, server_remote_console, void, (NetAddressValue sender, Ptr)) {
  const Ptr password = cvar_text(m, server_cvar::remote_password);
  const bool valid = m.u8(password) != 0 && same_bytes(m, password, argument(m, self, 1));
  // The request's password is never printed.
  engine_print_developer(m, self, valid ? kTextRemoteValid : kTextRemoteInvalid, call(m, net_format_address, sender),
                         argument(m, self, 2));
  copy_bytes(m, kRemoteConsoleAddress, sender, NetAddress::size);
  StackBuffer output(m, kRedirectSize);
  call_routine<void>(m, self, kPrintRedirectBegin, Ptr(output), i32(kRedirectSize), u32(0x446ee0));
  if (m.u8(password) == 0) {
    engine_print(m, self, kTextNoRemotePassword);
  } else if (!valid) {
    engine_print(m, self, kTextBadRemotePassword);
  } else {
    StackBuffer line(m, kCommandLineSize);
    m.set_u8(line, 0);
    const i32 count = call_routine<i32>(m, self, kCommandArgumentCount);
    for (i32 i = 2; i < count; ++i) {
      // A longer line is cut to the buffer.
      call(m, string_append_bounded, Ptr(line), i32(kCommandLineSize), argument(m, self, i));
      call(m, string_append_bounded, Ptr(line), i32(kCommandLineSize), kTextSeparator);
    }
    call_routine<void>(m, self, kCommandRunLine, Ptr(line));
  }
  call_routine<void>(m, self, kPrintRedirectEnd);
}

GUEST_CDECL(0x446ee0, server_flush_remote_console, void, (Ptr text)) {
  reply(m, self, address_at(kRemoteConsoleAddress), kTextRemoteReply, text);
}

GUEST_CDECL(0x443140, server_challenge_request, void, (NetAddressValue sender)) {
  if (single_player_mode(m, self)) return;
  Ptr found = 0, oldest = 0;
  i32 oldest_time = 0x7fffffff;
  for (i32 i = 0; i < kChallengeCount; ++i) {
    const Ptr record = kChallenges + ChallengeRecord::size * u32(i);
    if (call(m, net_address_same, address_at(record), sender) != 0) {
      found = record;
      break;
    }
    if (get(m, record, ChallengeRecord::time) < oldest_time) {
      oldest_time = get(m, record, ChallengeRecord::time);
      oldest = record;
    }
  }
  if (found == 0) {
    found = oldest;
    const i32 r1 = call(m, crt_rand);
    const i32 r2 = call(m, crt_rand);
    set(m, found, ChallengeRecord::challenge, (r1 << 16) ^ r2 ^ server_time(m));
    copy_bytes(m, found, sender, NetAddress::size);
    set(m, found, ChallengeRecord::time, server_time(m));
    set(m, found, ChallengeRecord::first_time, server_time(m));
  }
  reply(m, self, sender, kTextChallengeResponse, get(m, found, ChallengeRecord::challenge));
}

GUEST_CDECL(0x443550, server_connect_request, void, (NetAddressValue sender)) {
  engine_print_developer(m, self, kTextConnectRequest);
  StackBuffer info(m, kInfoSize);
  call(m, string_copy_bounded, Ptr(info), argument(m, self, 1), i32(kInfoSize));
  const i32 protocol = call(m, crt_atoi, call(m, infostring_get, Ptr(info), kTextProtocolKey));
  if (protocol != kProtocol) {
    reply(m, self, sender, kTextProtocolReply, kProtocol);
    engine_print_developer(m, self, kTextProtocolRejected, protocol);
    return;
  }
  const i32 port_id = call(m, crt_atoi, call(m, infostring_get, Ptr(info), kTextPortIdKey));
  const i32 challenge = call(m, crt_atoi, call(m, infostring_get, Ptr(info), kTextChallengeKey));

  if (get(m, Ptr(sender), NetAddress::type) == kAddressLoopback) {
    call(m, infostring_set, Ptr(info), kInfoKeyAddress, kTextLocalHost);
  } else {
    Ptr record = 0;
    for (i32 i = 0; i < kChallengeCount && record == 0; ++i) {
      const Ptr r = kChallenges + ChallengeRecord::size * u32(i);
      if (call(m, net_address_same, address_at(r), sender) != 0) record = r;
    }
    if (record == 0) {
      reply(m, self, sender, kTextNoChallengeReply);
      return;
    }
    if (get(m, record, ChallengeRecord::challenge) != challenge) {
      reply(m, self, sender, kTextBadChallengeReply);
      return;
    }
    call(m, infostring_set, Ptr(info), kInfoKeyAddress, call(m, net_format_address, sender));
  }

  Ptr slot = 0;
  for (i32 i = 0; i < max_clients(m) && slot == 0; ++i) {
    const Ptr client = client_record(m, i);
    if (get(m, client, ServerClient::state) == kClientFree) continue;
    if (call(m, net_address_same_host, address_at(slot_remote(client)), sender) == 0) continue;
    if (i32(get(m, client, ServerClient::port_id)) != port_id &&
        get(m, client, ServerClient::remote_port) != get(m, Ptr(sender), NetAddress::port))
      continue;
    if (server_time(m) - get(m, client, ServerClient::last_connect_time) <
        cvar_int(m, server_cvar::reconnect_limit) * 1000) {
      engine_print_developer(m, self, kTextReconnectTooSoon, call(m, net_format_address, sender));
      return;
    }
    engine_print(m, self, kTextReconnect, call(m, net_format_address, sender));
    slot = client;
  }
  if (slot == 0) {
    const Ptr password = cvar_text(m, server_cvar::private_password);
    i32 start = cvar_int(m, server_cvar::private_clients);
    if (m.u8(password) != 0 && same_bytes(m, password, call(m, infostring_get, Ptr(info), kInfoKeyPassword)))
      start = 0;
    for (i32 i = std::max(start, 0); i < max_clients(m) && slot == 0; ++i)
      if (get(m, client_record(m, i), ServerClient::state) == kClientFree) slot = client_record(m, i);
    if (slot == 0) {
      reply(m, self, sender, kTextServerFullReply);
      engine_print_developer(m, self, kTextServerFull);
      return;
    }
  }

  const i32 n = client_number(m, slot);
  fill_bytes(m, slot, 0, ServerClient::size);
  set(m, slot, ServerClient::game_entity,
      get(m, kServerLevel, ServerLevel::game_entities) +
          u32(n) * u32(get(m, kServerLevel, ServerLevel::game_entity_size)));
  set(m, slot, ServerClient::sound_event_count, 0);
  call(m, channel_open, kServerSocket, slot + ServerClient::channel, sender, u32(port_id));
  call(m, string_copy_bounded, slot + ServerClient::user_info, Ptr(info), i32(kUserInfoSize));
  const Ptr refusal = game_call<Ptr>(m, self, game_export::on_client_connect, n, 1);
  if (refusal != 0) {
    reply(m, self, sender, kTextRejectedReply, refusal);
    engine_print_developer(m, self, kTextRejected, refusal);
    return;
  }
  call(m, server_client_user_info_changed, slot);
  engine_print_developer(m, self, kTextClientConnected, slot + ServerClient::name);
  reply(m, self, sender, kTextConnectResponse);
  set(m, slot, ServerClient::state, kClientConnected);
  const i32 t = server_time(m) + kConnectGrace;
  set(m, slot, ServerClient::next_snapshot_time, t);
  set(m, slot, ServerClient::last_packet_time, t);
  set(m, slot, ServerClient::last_connect_time, t);
  set(m, slot, ServerClient::game_state_message, -1);
  i32 count = 0;
  for (i32 i = 0; i < max_clients(m); ++i)
    if (get(m, client_record(m, i), ServerClient::state) >= kClientConnected) ++count;
  if (count == 1 || count == max_clients(m)) call(m, server_heartbeat_now);
}

}  // namespace engine
