// The engine's network layer: addresses, the loopback queues of a local
// game, datagrams, connectionless texts and the sequenced packet channel.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

struct NetAddress : Record<20> {
  static constexpr Field<u32, 0> type{};
  static constexpr Field<u8, 4, 4> ip{};
  static constexpr Field<u8, 8, 4> ipx_net{};
  static constexpr Field<u8, 12, 6> ipx_node{};
  static constexpr Field<u16, 18> port{};  // network byte order
};
using NetAddressValue = ByValue<NetAddress::size>;

// NetAddress::type
inline constexpr u32 kAddressNone = 0;
inline constexpr u32 kAddressBad = 1;
inline constexpr u32 kAddressLoopback = 2;
inline constexpr u32 kAddressIpBroadcast = 3;
inline constexpr u32 kAddressIp = 4;
inline constexpr u32 kAddressIpx = 5;
inline constexpr u32 kAddressIpxBroadcast = 6;

inline constexpr u16 kDefaultPort = 27960;

// Two queues, one per socket (0 the client's, 1 the server's), each holding
// the packets its socket will receive.
inline constexpr Address kLoopbackQueues = 0xaa03a0;
inline constexpr u32 kLoopbackQueueSize = 89864;
inline constexpr u32 kLoopbackSlots = 64;
inline constexpr u32 kLoopbackSlotSize = 1404;
inline constexpr u32 kLoopbackPacketMax = 1400;
inline constexpr u32 kLoopbackGet = 89856;   // i32: packets taken out so far
inline constexpr u32 kLoopbackSend = 89860;  // i32: packets put in so far
inline constexpr Address loopback_queue(u32 socket) { return kLoopbackQueues + kLoopbackQueueSize * socket; }

inline constexpr Address kFormattedAddress = 0x6639c8;  // 64 bytes, rewritten by every call
inline constexpr u32 kFormattedAddressSize = 64;

inline constexpr u32 kConnectionlessMarker = 0xffffffffu;
inline constexpr u32 kDatagramBufferSize = 49152;

struct PacketChannel : Record<49200> {
  static constexpr Field<u32, 0> socket{};
  static constexpr Field<i32, 4> dropped{};
  static constexpr Field<u8, 8, 20> remote{};
  static constexpr Field<u32, 28> port_id{};
  static constexpr Field<i32, 32> incoming_sequence{};
  static constexpr Field<i32, 36> outgoing_sequence{};
  static constexpr Field<i32, 40> fragment_sequence{};
  static constexpr Field<i32, 44> fragment_length{};
  static constexpr Field<u8, 48, 49152> fragment_buffer{};
};

inline constexpr i32 kFragmentSize = 1300;
inline constexpr u32 kPacketBufferSize = 1400;
inline constexpr i32 kFragmentBufferSize = 49152;
inline constexpr u32 kFragmentBit = 0x80000000u;

// Engine globals holding the records of the channel's console variables.
inline constexpr Address kPacketPrintVariable = 0xacc1b8;
inline constexpr Address kDropPrintVariable = 0xacc1b0;
inline constexpr Address kPortIdVariable = 0xacc1b4;

GUEST_DECLARE(0x43b5b0, net_address_same_host, Cdecl, u32, (NetAddressValue, NetAddressValue));
GUEST_DECLARE(0x43b760, net_address_same, Cdecl, u32, (NetAddressValue, NetAddressValue));
GUEST_DECLARE(0x43b800, net_address_is_loopback, Cdecl, u32, (NetAddressValue));
GUEST_DECLARE(0x43b630, net_format_address, Cdecl, Ptr, (NetAddressValue));
GUEST_DECLARE(0x43ba40, net_parse_address, Cdecl, u32, (Ptr, Ptr));
GUEST_DECLARE(0x43b810, net_loopback_receive, Cdecl, u32, (u32, Ptr, Ptr));
GUEST_DECLARE(0x43b8d0, net_loopback_send, Cdecl, void, (u32, i32, Ptr, NetAddressValue));
GUEST_DECLARE(0x43b940, net_send_datagram, Cdecl, void, (u32, i32, Ptr, NetAddressValue));
GUEST_DECLARE(0x43b9c0, net_send_connectionless_text, Cdecl, void, (u32, NetAddressValue, Ptr, VarArgs));
// Its address, for calls through the dispatcher with the formatted values.
inline constexpr Address kSendConnectionlessText = decltype(net_send_connectionless_text())::address;

GUEST_DECLARE(0x43ad70, channel_init, Cdecl, void, (u32));
GUEST_DECLARE(0x43ade0, channel_open, Cdecl, void, (u32, Ptr, NetAddressValue, u32));
GUEST_DECLARE(0x43ae20, channel_send, Cdecl, void, (Ptr, i32, Ptr));
GUEST_DECLARE(0x43b160, channel_accept, Cdecl, u32, (Ptr, Ptr));
GUEST_DECLARE(0x43b040, channel_scramble, Cdecl, void, (Ptr));
GUEST_DECLARE(0x43b490, channel_descramble, Cdecl, void, (Ptr));

}  // namespace engine
