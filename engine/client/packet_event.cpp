// Every packet that reaches the client: out-of-band texts drive the
// handshake and hand browsing replies on; sequenced packets from the server
// are accepted on the channel, parsed and appended to a demo.
#include "engine/client/internal.h"
#include "engine/client/neighbours.h"
#include "engine/common/core.h"
#include "engine/common/engine_routines.h"
#include "engine/utilities/byte_order.h"
#include "engine/crt/crt.h"
#include "engine/messages/message_buffer.h"
#include "engine/network/network.h"
#include "engine/text/strings.h"

namespace engine {

using namespace client_detail;
namespace nb = client_neighbours;

namespace {

constexpr Address kTextOutOfBand = 0x4e2900;
constexpr Address kTextChallengeWrongState = 0x4e28b8;
constexpr Address kTextAlreadyConnected = 0x4e2884;
constexpr Address kTextConnectWrongState = 0x4e284c;
constexpr Address kTextConnectOtherAddress = 0x4e2814;
constexpr Address kTextConnectAddresses = 0x4e27fc;
constexpr Address kTextRuntPacket = 0x4e293c;
constexpr Address kTextOtherHost = 0x4e2914;
constexpr Address kTextUnknownKind = 0x4e2788;

enum class Kind { challenge, connect, server_info, disconnect, ignored, update, print, server_list };

constexpr std::pair<Address, Kind> kKinds[] = {
    {0x4e28ec, Kind::challenge}, {0x4e28a8, Kind::connect}, {0x4e27ec, Kind::server_info},
    {0x4e27e4, Kind::disconnect}, {0x4e27d4, Kind::ignored}, {0x4e27cc, Kind::update},
    {0x4e27c4, Kind::print},      {0x4e27b0, Kind::server_list},
};

}  // namespace

GUEST_CDECL(0x421d50, client_packet_event, void, (ByValue<20> from, Ptr msg)) {
  const NetAddressValue sender{from};
  m.set_i32(kClientLastMessageTime, m.i32(kClientTime));
  const i32 size = get(m, msg, MessageBuffer::size_written);
  const Ptr data = get(m, msg, MessageBuffer::data);
  if (size >= 4 && m.u32(data) == kConnectionlessMarker) {
    call(m, client_connectionless_packet, sender, msg);
    return;
  }
  if (m.i32(kClientConnectionState) < kConnected) return;
  if (size < 4) {
    engine_print(m, self, kTextRuntPacket, call(m, net_format_address, sender));
    return;
  }
  if (call(m, net_address_same_host, sender, NetAddressValue{kClientChannelRemote}) == 0) {
    engine_print_developer(m, self, kTextOtherHost, call(m, net_format_address, sender));
    return;
  }
  if (routines::call_dispatched(m, self, channel_accept, kClientChannel, msg) == 0) return;
  const i32 header_bytes = get(m, msg, MessageBuffer::read_pos);
  m.set_u32(kClientServerMessageSequence, call(m, byteorder_le32, m.u32(data)));
  m.set_i32(kClientLastMessageTime, m.i32(kClientTime));
  call_routine<void>(m, self, nb::kParseServerMessage, msg);
  if (m.i32(kDemoRecording) != 0 && m.i32(kDemoWaiting) == 0)
    routines::call_dispatched(m, self, demo_append_message, msg, header_bytes);
}

GUEST_CDECL(0x4219f0, client_connectionless_packet, void, (ByValue<20> from, Ptr msg)) {
  const NetAddressValue sender{from};
  call(m, bitbuf_begin_reading, msg);
  call(m, bitbuf_get_i32, msg);
  routines::call_dispatched(m, self, command_split_line, call(m, bitbuf_get_text_line, msg));
  const Ptr kind_word = command_argument(m, self, 0);
  engine_print_developer(m, self, kTextOutOfBand, call(m, net_format_address, sender), kind_word);

  Kind kind{};
  bool known = false;
  for (const auto& [text, k] : kKinds) {
    if (call(m, string_icompare, kind_word, text) == 0) {
      kind = k;
      known = true;
      break;
    }
  }
  if (!known) {
    engine_print_developer(m, self, kTextUnknownKind);
    return;
  }

  const i32 state = m.i32(kClientConnectionState);
  switch (kind) {
    case Kind::challenge:
      if (state != kChallenging) {
        engine_print(m, self, kTextChallengeWrongState);
        return;
      }
      m.set_i32(kClientChallenge, call(m, crt_atoi, command_argument(m, self, 1)));
      m.set_i32(kClientConnectCount, 0);
      m.set_i32(kClientConnectTime, -99999);
      m.set_i32(kClientConnectionState, kConnecting);
      copy_bytes(m, kClientServerAddress, from, NetAddress::size);
      return;
    case Kind::connect: {
      if (state >= kConnected) {
        engine_print(m, self, kTextAlreadyConnected);
        return;
      }
      if (state != kConnecting) {
        engine_print(m, self, kTextConnectWrongState);
        return;
      }
      if (call(m, net_address_same, sender, NetAddressValue{kClientServerAddress}) == 0) {
        engine_print(m, self, kTextConnectOtherAddress);
        // The formatter keeps one text; the first is copied before the second is made.
        const StackBuffer first(m, kFormattedAddressSize);
        copy_bytes(m, first, call(m, net_format_address, sender), kFormattedAddressSize);
        engine_print(m, self, kTextConnectAddresses, Ptr(first),
                     call(m, net_format_address, NetAddressValue{kClientServerAddress}));
        return;
      }
      const u32 port_id = u32(ftol(routines::call_dispatched(m, self, cvar_float_of, kTextPortIdName)));
      routines::call_dispatched(m, self, channel_open, u32(0), kClientChannel, sender, port_id);
      m.set_i32(kClientConnectionState, kConnected);
      m.set_i32(kClientLastPacketTime, -9999);
      return;
    }
    case Kind::server_info:
      routines::call_dispatched(m, self, client_server_info_response, sender, msg);
      return;
    case Kind::disconnect:
      routines::call_dispatched(m, self, client_server_disconnect_notice, sender);
      return;
    case Kind::ignored:
      return;
    case Kind::update:
      routines::call_dispatched(m, self, client_update_reply, sender);
      return;
    case Kind::print: {
      const Ptr text = call(m, bitbuf_get_text, msg);
      call_address<Cdecl, void>(m, kStringCopyBounded, kClientServerMessage, text, i32(kClientServerMessageSize));
      engine_print(m, self, kTextStringFormat, text);
      return;
    }
    case Kind::server_list:
      routines::call_dispatched(m, self, client_server_list_reply, sender, msg);
      return;
  }
}

}  // namespace engine
