// Single out-of-band exchanges besides the server channel: the update host,
// the master's server list, the remote console, pings, the local search and
// the server-information replies they bring.
#include "engine/client/internal.h"
#include "engine/client/neighbours.h"
#include "engine/common/core.h"
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/messages/message_buffer.h"
#include "engine/network/network.h"
#include "engine/text/info_string.h"
#include "engine/text/strings.h"
#include "engine/utilities/byte_order.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace client_detail;

namespace {

// Update host
constexpr Address kTextUpdateHostName = 0x4e23f0;
constexpr Address kTextUpdateHostUnknown = 0x4e23c4;
constexpr Address kTextUpdateRequestFormat = 0x4e2370;
constexpr Address kKeyRenderer = 0x4e2388;
constexpr Address kKeyVersion = 0x4e2380;
constexpr Address kNameUpdateReply = 0x4e2724;
constexpr u16 kUpdateHostPort = 27951;
constexpr u32 kTextSize = 1024;

// Server list
constexpr Address kTextListReply = 0x4e276c;
constexpr Address kTextListEntry = 0x4e274c;
constexpr Address kTextListCount = 0x4e2738;
constexpr u32 kListEntriesPerReply = 256;

// Remote console
constexpr Address kTextNoPassword = 0x4e2584;
constexpr Address kTextRemoteCommand = 0x4e257c;
constexpr Address kTextNoRemoteAddress = 0x4e2528;

// Discovery
constexpr Address kTextOtherProtocol = 0x4e2e4c;
constexpr Address kTextPingAnswered = 0x4e2e04;
constexpr Address kKeyTransport = 0x4e2df8;
constexpr Address kTransportValues[3] = {0x4e2e00, 0x4e2df4, 0x4e2df0};
constexpr Address kTransportSwitchTable = 0x422dc8;
constexpr Address kTextLocalListFull = 0x4e2e1c;
constexpr Address kTextNewLocalServer = 0x4e2de8;
constexpr Address kTextLocalSearch = 0x4e2e80;
constexpr Address kTextLocalRequest = 0x4e2e70;
constexpr Address kTextPingUsage = 0x4e2f6c;
constexpr Address kTextPingRequest = 0x4e2f60;
constexpr Address kTextMasterUsage = 0x4e2f24;
constexpr Address kTextMasterNumber = 0x4e2efc;
constexpr Address kTextFirstMaster = 0x4e2ee4;
constexpr Address kTextSecondMaster = 0x4e2ecc;
constexpr Address kTextMasterFirstWord = 0x4e2ebc;
constexpr Address kTextMasterSuffix = 0x4e2eb0;
constexpr ImageF32 kSuffixOff{kZeroF};
constexpr u16 kMasterPort = 27950;
constexpr i32 kPingStale = 499;

const Literal kJustTheText{"%s"};

u16 network_port(Machine& m, Address caller, u16 port) {
  return u16(routines::call_direct(m, caller, byteorder_be16, port));
}

i32 host_port(Machine& m, Address caller, Ptr address) {
  return i32(routines::call_direct(m, caller, byteorder_be16, get(m, address, NetAddress::port)));
}

bool same_host(Machine& m, Address caller, Ptr a, Ptr b) {
  return routines::call_direct(m, caller, net_address_same_host, NetAddressValue{a}, NetAddressValue{b}) != 0;
}

void append_text(Machine& m, Address caller, Ptr buffer, u32 size, Ptr text) {
  routines::call_direct(m, caller, string_append_bounded, buffer, i32(size), text);
}

}  // namespace

GUEST_CDECL(0x420a80, client_request_update_info, void, ()) {
  if (cvar_int_of(m, client_cvar::update_request) == 0) return;
  engine_print(m, self, kTextResolving, kTextUpdateHostName);
  if (routines::call_dispatched(m, self, net_parse_address, kTextUpdateHostName, kUpdateHostAddress) == 0) {
    engine_print(m, self, kTextUpdateHostUnknown);
    return;
  }
  const Ptr a = kUpdateHostAddress;
  set(m, a, NetAddress::port, network_port(m, self, kUpdateHostPort));
  engine_print(m, self, kTextResolvedAddress, kTextUpdateHostName, i32(get(m, a, NetAddress::ip, 0)),
               i32(get(m, a, NetAddress::ip, 1)), i32(get(m, a, NetAddress::ip, 2)), i32(get(m, a, NetAddress::ip, 3)),
               host_port(m, self, a));
  const i32 challenge = call(m, crt_rand);
  call(m, string_format_bounded, kUpdateChallengeText, i32(kTextSize), kTextDecimalFormat, challenge);

  const StackBuffer info(m, kTextSize);
  m.set_u8(info, 0);
  call(m, infostring_set, Ptr(info), kTextChallengeKey, kUpdateChallengeText);
  call(m, infostring_set, Ptr(info), kKeyRenderer, kClientRenderConfig);
  call(m, infostring_set, Ptr(info), kKeyVersion, m.u32(m.u32(kCvarVersion) + kCvarString));
  routines::call_routine<void>(m, self, kSendConnectionlessText, u32(0), NetAddressValue{a}, kTextUpdateRequestFormat,
                               Ptr(info));
}

GUEST_CDECL(0x421770, client_update_reply, void, (ByValue<20> from)) {
  if (!same_host(m, self, from, kUpdateHostAddress)) return;
  const Ptr reply = command_argument(m, self, 1);
  const Ptr challenge = call(m, infostring_get, reply, kTextChallengeKey);
  if (crt::strncmp(m, challenge, kUpdateChallengeText, kTextSize) != 0) return;
  call_address<Cdecl, void>(m, kStringCopyBounded, kUpdateReplyText, reply, i32(kTextSize));
  routines::call_dispatched(m, self, cvar_store_text, kNameUpdateReply, command_argument(m, self, 1));
}

GUEST_CDECL(0x421810, client_server_list_reply, void, (ByValue<20> from, Ptr msg)) {
  (void)from;
  engine_print(m, self, kTextListReply);
  if (m.i32(kServerListCount) == -1) m.set_i32(kServerListCount, 0);

  const Ptr data = get(m, msg, MessageBuffer::data);
  const i64 size = get(m, msg, MessageBuffer::size_written);
  struct Entry {
    u8 ip[4];
    u8 port[2];
  };
  std::vector<Entry> entries;
  i64 pos = 0;
  while (pos < size && m.u8(data + u32(pos)) != '\\') ++pos;
  ++pos;  // past the backslash
  // An entry counts only with the backslash after it inside the message.
  while (pos < size && entries.size() < kListEntriesPerReply) {
    if (pos + 6 >= size || m.u8(data + u32(pos + 6)) != '\\') break;
    Entry e;
    for (u32 i = 0; i < 4; ++i) e.ip[i] = m.u8(data + u32(pos) + i);
    e.port[0] = m.u8(data + u32(pos) + 4);
    e.port[1] = m.u8(data + u32(pos) + 5);
    engine_print_developer(m, self, kTextListEntry, i32(entries.size()), i32(e.ip[0]), i32(e.ip[1]), i32(e.ip[2]),
                           i32(e.ip[3]), i32(e.port[0]) << 8 | e.port[1]);
    entries.push_back(e);
    pos += 7;
    if (pos + 3 <= size && m.u8(data + u32(pos)) == 'E' && m.u8(data + u32(pos) + 1) == 'O' &&
        m.u8(data + u32(pos) + 2) == 'T')
      break;
  }
  engine_print(m, self, kTextListCount, i32(entries.size()));

  for (const Entry& e : entries) {
    const i32 count = m.i32(kServerListCount);
    if (count > i32(kServerListSlots) - 1) break;
    const Ptr slot = kServerList + NetAddress::size * u32(count);
    std::memset(m.ptr(slot), 0, NetAddress::size);
    set(m, slot, NetAddress::type, kAddressIp);
    for (u32 i = 0; i < 4; ++i) set(m, slot, NetAddress::ip, e.ip[i], i);
    // High byte first on the wire is the network order the field keeps.
    m.set_u8(NetAddress::port.at(slot), e.port[0]);
    m.set_u8(NetAddress::port.at(slot) + 1, e.port[1]);
    m.set_i32(kServerListCount, count + 1);
  }
}

GUEST_CDECL(0x421110, client_remote_console_command, void, ()) {
  const Ptr password = m.u32(m.u32(client_cvar::remote_password) + kCvarString);
  if (m.u8(password) == 0) {
    engine_print(m, self, kTextNoPassword);
    return;
  }
  const StackBuffer packet(m, kTextSize);
  m.set_u32(packet, kConnectionlessMarker);
  m.set_u8(packet + 4, 0);
  append_text(m, self, packet, kTextSize, kTextRemoteCommand);
  append_text(m, self, packet, kTextSize, password);
  append_text(m, self, packet, kTextSize, kTextSeparator);
  const i32 count = routines::call_dispatched(m, self, command_argument_count);
  for (i32 i = 1; i < count; ++i) {
    append_text(m, self, packet, kTextSize, command_argument(m, self, i));
    append_text(m, self, packet, kTextSize, kTextSeparator);
  }

  const StackBuffer to(m, NetAddress::size);
  if (m.i32(kClientConnectionState) >= kConnected) {
    copy_bytes(m, to, kClientChannelRemote, NetAddress::size);
  } else {
    const Ptr remote = m.u32(m.u32(client_cvar::remote_address) + kCvarString);
    if (m.u8(remote) == 0) {
      engine_print(m, self, kTextNoRemoteAddress);
      return;
    }
    std::memset(m.ptr(to), 0, NetAddress::size);
    // An address that does not resolve is marked bad, and the send drops it.
    routines::call_dispatched(m, self, net_parse_address, remote, Ptr(to));
    if (get(m, to, NetAddress::port) == 0) set(m, to, NetAddress::port, network_port(m, self, kDefaultPort));
  }
  const i32 length = i32(crt::text_length(m, packet)) + 1;
  routines::call_dispatched(m, self, net_send_datagram, u32(0), length, Ptr(packet), NetAddressValue{to});
}

// ---------------------------------------------------------------------------
// Discovery

GUEST_CDECL(0x422b60, client_server_info_response, void, (ByValue<20> from, Ptr msg)) {
  const NetAddressValue sender{from};
  const Ptr info = call(m, bitbuf_get_text, msg);
  if (call(m, crt_atoi, call(m, infostring_get, info, kTextProtocolKey)) != 1) {
    engine_print_developer(m, self, kTextOtherProtocol, info);
    return;
  }

  for (u32 i = 0; i < kPingSlots; ++i) {
    const Ptr entry = ping_entry(i);
    if (get(m, entry, ServerPingEntry::port) == 0 || get(m, entry, ServerPingEntry::ping) != 0) continue;
    if (!same_host(m, self, entry, from)) continue;
    const i32 ping = i32(u32(m.i32(kClientTime)) - u32(get(m, entry, ServerPingEntry::start_time)) + 1);
    set(m, entry, ServerPingEntry::ping, ping);
    engine_print(m, self, kTextPingAnswered, ping, call(m, net_format_address, sender));
    const Ptr text = ServerPingEntry::info.at(entry);
    call_address<Cdecl, void>(m, kStringCopyBounded, text, info, i32(ServerPingEntry::info.count));

    // The transport value follows the engine's branch table for the
    // address types 3 to 6: cases sharing a branch share a value, and the
    // branches take the values in the order they lie in the code.
    Address value = kTransportValues[2];
    const u32 type = get(m, from, NetAddress::type);
    if (type >= kAddressIpBroadcast && type <= kAddressIpxBroadcast) {
      u32 targets[4];
      for (u32 k = 0; k < 4; ++k) targets[k] = m.u32(kTransportSwitchTable + 4 * k);
      const u32 mine = targets[type - kAddressIpBroadcast];
      u32 rank = 0;
      for (u32 k = 0; k < 4; ++k) {
        bool seen_before = false;
        for (u32 j = 0; j < k; ++j) seen_before |= targets[j] == targets[k];
        if (!seen_before && targets[k] < mine) ++rank;
      }
      value = kTransportValues[std::min<u32>(rank, 2)];
    }
    call(m, infostring_set, text, kKeyTransport, value);
    return;
  }

  u32 free_slot = 0;
  for (; free_slot < kLocalServerSlots; ++free_slot) {
    const Ptr slot = kClientLocalServers + NetAddress::size * free_slot;
    if (get(m, slot, NetAddress::port) == 0) break;
    if (same_host(m, self, slot, from)) return;
  }
  if (free_slot == kLocalServerSlots) {
    engine_print(m, self, kTextLocalListFull);
    return;
  }
  copy_bytes(m, kClientLocalServers + NetAddress::size * free_slot, from, NetAddress::size);
  m.set_i32(kClientLocalServerCount, i32(free_slot + 1));

  const StackBuffer text(m, kTextSize);
  call_address<Cdecl, void>(m, kStringCopyBounded, Ptr(text), call(m, bitbuf_get_text, msg), i32(kTextSize));
  engine_print(m, self, kTextNewLocalServer, call(m, net_format_address, sender), Ptr(text));
}

GUEST_CDECL(0x423010, client_ping_slot_get, Ptr, ()) {
  const i32 now = m.i32(kClientTime);
  auto age = [&](Ptr entry) { return i32(u32(now) - u32(get(m, entry, ServerPingEntry::start_time))); };
  for (u32 i = 0; i < kPingSlots; ++i) {
    const Ptr entry = ping_entry(i);
    const i32 ping = get(m, entry, ServerPingEntry::ping);
    if (get(m, entry, ServerPingEntry::port) == 0 || ping > kPingStale || (ping == 0 && age(entry) > kPingStale)) {
      set(m, entry, ServerPingEntry::port, u16(0));
      return entry;
    }
  }
  Ptr oldest = ping_entry(0);
  for (u32 i = 1; i < kPingSlots; ++i)
    if (age(ping_entry(i)) > age(oldest)) oldest = ping_entry(i);
  return oldest;
}

GUEST_CDECL(0x423090, client_cmd_ping, void, ()) {
  if (routines::call_dispatched(m, self, command_argument_count) != 2) {
    engine_print(m, self, kTextPingUsage);
    return;
  }
  const StackBuffer to(m, NetAddress::size);
  std::memset(m.ptr(to), 0, NetAddress::size);
  if (routines::call_dispatched(m, self, net_parse_address, command_argument(m, self, 1), Ptr(to)) == 0) return;
  const Ptr entry = call(m, client_ping_slot_get);
  copy_bytes(m, entry, to, NetAddress::size);
  set(m, entry, ServerPingEntry::start_time, m.i32(kClientTime));
  set(m, entry, ServerPingEntry::ping, 0);
  routines::call_routine<void>(m, self, kSendConnectionlessText, u32(0), NetAddressValue{to}, kTextPingRequest);
}

GUEST_CDECL(0x422de0, client_cmd_local_servers, void, ()) {
  engine_print(m, self, kTextLocalSearch);
  m.set_i32(kClientLocalServerCount, 0);
  std::memset(m.ptr(kClientLocalServers), 0, NetAddress::size * kLocalServerSlots);
  const StackBuffer to(m, NetAddress::size);
  std::memset(m.ptr(to), 0, NetAddress::size);
  const i32 length = i32(crt::text_length(m, kTextLocalRequest));
  for (int round = 0; round < 2; ++round) {
    for (u16 port = kDefaultPort; port < kDefaultPort + 4; ++port) {
      set(m, to, NetAddress::port, network_port(m, self, port));
      for (u32 type : {kAddressIpBroadcast, kAddressIpxBroadcast}) {
        set(m, to, NetAddress::type, type);
        routines::call_dispatched(m, self, net_send_datagram, u32(0), length, kTextLocalRequest, NetAddressValue{to});
      }
    }
  }
}

GUEST_CDECL(0x422ed0, client_cmd_query_master, void, ()) {
  const i32 count = routines::call_dispatched(m, self, command_argument_count);
  if (count < 3) {
    engine_print(m, self, kTextMasterUsage);
    return;
  }
  const i32 master = call(m, crt_atoi, command_argument(m, self, 1));
  engine_print(m, self, kTextMasterNumber, master);
  m.set_i32(kServerListCount, -1);

  const StackBuffer to(m, NetAddress::size);
  std::memset(m.ptr(to), 0, NetAddress::size);
  routines::call_dispatched(m, self, net_parse_address, master == 1 ? kTextFirstMaster : kTextSecondMaster, Ptr(to));
  set(m, to, NetAddress::type, kAddressIp);
  set(m, to, NetAddress::port, network_port(m, self, kMasterPort));

  const StackBuffer request(m, kTextSize);
  m.set_u8(request, 0);
  // Each word is written at the end of the text so far, cut where the buffer ends.
  for (i32 i = 2; i < count; ++i) {
    const u32 used = crt::text_length(m, request);
    call(m, string_format_bounded, Ptr(request) + used, i32(kTextSize - used),
         i == 2 ? kTextMasterFirstWord : kTextSpacedWordFormat, command_argument(m, self, i));
  }
  if (double(routines::call_dispatched(m, self, cvar_float_of, kTextRestrictName)) != double(kSuffixOff(m)))
    append_text(m, self, request, kTextSize, kTextMasterSuffix);
  routines::call_routine<void>(m, self, kSendConnectionlessText, u32(1), NetAddressValue{to}, kJustTheText.address(),
                               Ptr(request));
}

}  // namespace engine
