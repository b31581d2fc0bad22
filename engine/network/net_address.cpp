// Network addresses, the loopback queues of a local game, datagrams and
// connectionless texts.
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/memory/tagged_memory.h"
#include "engine/messages/message_buffer.h"
#include "engine/crt/crt.h"
#include "engine/network/network.h"
#include "shared/crt/format.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace routines;

namespace {

constexpr Address kNoneText = 0x4eb29c;
constexpr Address kLoopbackText = 0x4eb2a0;
constexpr Address kIpFormat = 0x4eb28c;
constexpr Address kIpxFormat = 0x4eb25c;
constexpr Address kSameHostBadType = 0x4eb234;
constexpr Address kSameBadType = 0x4eb2ac;
constexpr Address kConnectionlessPrint = 0x4eb2d0;

const Literal kLoopbackTooLong{"A loopback packet of %i bytes doesn't fit in a loopback slot and was not sent.\n"};

u32 address_type(const Machine& m, Ptr a) { return get(m, a, NetAddress::type); }

bool bytes_equal(const Machine& m, Ptr a, Ptr b, u32 count) {
  for (u32 i = 0; i < count; ++i)
    if (m.u8(a + i) != m.u8(b + i)) return false;
  return true;
}

// 1 equal, 0 different, -1 a type these comparisons don't know.
i32 compare_addresses(const Machine& m, Ptr a, Ptr b, bool with_port) {
  const u32 type = address_type(m, a);
  if (type != address_type(m, b)) return 0;
  switch (type) {
    case kAddressLoopback:
      return 1;
    case kAddressIp:
      return bytes_equal(m, NetAddress::ip.at(a), NetAddress::ip.at(b), 4) &&
             (!with_port || get(m, a, NetAddress::port) == get(m, b, NetAddress::port));
    case kAddressIpx:
      return bytes_equal(m, NetAddress::ipx_net.at(a), NetAddress::ipx_net.at(b), 10) &&
             (!with_port || get(m, a, NetAddress::port) == get(m, b, NetAddress::port));
    default:
      return -1;
  }
}

void clear_address(Machine& m, Ptr a, u32 type) {
  std::memset(m.ptr(a), 0, NetAddress::size);
  set(m, a, NetAddress::type, type);
}

}  // namespace

GUEST_CDECL(0x43b5b0, net_address_same_host, u32, (NetAddressValue a, NetAddressValue b)) {
  const i32 same = compare_addresses(m, a, b, false);
  if (same >= 0) return u32(same);
  engine_print(m, self, kSameHostBadType);
  return 0;
}

GUEST_CDECL(0x43b760, net_address_same, u32, (NetAddressValue a, NetAddressValue b)) {
  const i32 same = compare_addresses(m, a, b, true);
  if (same >= 0) return u32(same);
  engine_print(m, self, kSameBadType);
  return 0;
}

GUEST_CDECL(0x43b800, net_address_is_loopback, u32, (NetAddressValue a)) {
  return address_type(m, a) == kAddressLoopback ? 1 : 0;
}

GUEST_CDECL(0x43b630, net_format_address, Ptr, (NetAddressValue a)) {
  const u32 type = address_type(m, a);
  if (type == kAddressLoopback || type == kAddressNone) {
    call_routine<void>(m, self, kStringFormatBounded, kFormattedAddress, kFormattedAddressSize,
                       type == kAddressLoopback ? kLoopbackText : kNoneText);
    return kFormattedAddress;
  }
  const u32 port_word = get(m, a, NetAddress::port);
  const i32 port = i16(call_routine<u32>(m, self, kByteorderBe16, port_word));
  auto byte = [&](u32 offset) { return u32(m.u8(a + offset)); };
  if (type == kAddressIp) {
    call_routine<void>(m, self, kStringFormatBounded, kFormattedAddress, kFormattedAddressSize, kIpFormat, byte(4),
                       byte(5), byte(6), byte(7), port);
  } else {
    call_routine<void>(m, self, kStringFormatBounded, kFormattedAddress, kFormattedAddressSize, kIpxFormat, byte(8),
                       byte(9), byte(10), byte(11), byte(12), byte(13), byte(14), byte(15), byte(16), byte(17),
                       port);
  }
  return kFormattedAddress;
}

GUEST_CDECL(0x43ba40, net_parse_address, u32, (Ptr text, Ptr address)) {
  if (crt::same_text(m, text, kTextLocalHost)) {
    clear_address(m, address, kAddressLoopback);
    return 1;
  }
  StackBuffer host(m, 1024);
  call_routine<void>(m, self, kStringCopyBounded, host, text, 1024);
  Ptr port_text = 0;
  if (const Ptr separator = call(m, crt_strstr, host, kTextPortSeparator); separator != 0) {
    m.set_u8(separator, 0);
    port_text = separator + crt::text_length(m, kTextPortSeparator);
  }
  if (call_routine<u32>(m, self, kSysNetResolveAddress, host, address) == 0) {
    set(m, address, NetAddress::type, kAddressBad);
    return 0;
  }
  if (m.u32(NetAddress::ip.at(address)) == 0xffffffffu) {
    set(m, address, NetAddress::type, kAddressBad);
    return 0;
  }
  const i32 port = port_text != 0 ? call(m, crt_atoi, port_text) : kDefaultPort;
  set(m, address, NetAddress::port, u16(call_routine<u32>(m, self, kByteorderBe16, u32(u16(port)))));
  return 1;
}

GUEST_CDECL(0x43b810, net_loopback_receive, u32, (u32 socket, Ptr sender, Ptr msg)) {
  const Ptr queue = loopback_queue(socket);
  const i32 sent = m.i32(queue + kLoopbackSend);
  i32 taken = m.i32(queue + kLoopbackGet);
  // The oldest unread packets are lost once more than a queue's worth wait.
  if (i32(u32(sent) - u32(taken)) > i32(kLoopbackSlots)) taken = i32(u32(sent) - kLoopbackSlots);
  if (taken >= sent) {
    m.set_i32(queue + kLoopbackGet, taken);
    return 0;
  }
  const Ptr slot = queue + kLoopbackSlotSize * (u32(taken) & (kLoopbackSlots - 1));
  m.set_i32(queue + kLoopbackGet, i32(u32(taken) + 1));
  const i32 length = m.i32(slot + kLoopbackPacketMax);
  crt::memmove(m, get(m, msg, MessageBuffer::data), slot, u32(length));
  set(m, msg, MessageBuffer::size_written, length);
  clear_address(m, sender, kAddressLoopback);
  return 1;
}

GUEST_CDECL(0x43b8d0, net_loopback_send, void, (u32 socket, i32 length, Ptr data, NetAddressValue)) {
  // A slot holds one packet of at most 1,400 bytes; a longer one would run
  // into the next slot, so it is refused.
  if (u32(length) > kLoopbackPacketMax) {
    engine_print_developer(m, self, kLoopbackTooLong.address(), length);
    return;
  }
  const Ptr queue = loopback_queue(socket ^ 1);
  const i32 sent = m.i32(queue + kLoopbackSend);
  const Ptr slot = queue + kLoopbackSlotSize * (u32(sent) & (kLoopbackSlots - 1));
  m.set_i32(queue + kLoopbackSend, i32(u32(sent) + 1));
  crt::memmove(m, slot, data, u32(length));
  m.set_i32(slot + kLoopbackPacketMax, length);
}

GUEST_CDECL(0x43b940, net_send_datagram, void, (u32 socket, i32 length, Ptr data, NetAddressValue to)) {
  if (cvar_integer(m, kPacketPrintVariable) != 0 && m.u32(data) == kConnectionlessMarker)
    engine_print(m, self, kConnectionlessPrint, length);
  switch (address_type(m, to)) {
    case kAddressLoopback:
      call(m, net_loopback_send, socket, length, data, to);
      break;
    case kAddressNone:
    case kAddressBad:
      break;
    default:
      call_routine<void>(m, self, kSysNetSendPacket, length, data, to);
      break;
  }
}

GUEST_CDECL(0x43b9c0, net_send_connectionless_text, void, (u32 socket, NetAddressValue to, Ptr format, VarArgs args)) {
  StackBuffer packet(m, kDatagramBufferSize);
  m.set_u32(packet, kConnectionlessMarker);
  // The text is cut where the buffer ends.
  constexpr u32 room = kDatagramBufferSize - 4;
  i32 length = crt::format_into_bounded(m, packet + 4, room, format, args);
  if (length < 0 || u32(length) > room) length = room;
  call(m, net_send_datagram, socket, 4 + length, Ptr(packet), to);
}

}  // namespace engine
