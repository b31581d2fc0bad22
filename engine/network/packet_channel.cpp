// The sequenced packet channel between a client and a server: numbering,
// fragments of long messages and their reassembly, stale and missing
// packets, and the scrambling of every packet's payload.
#include <array>

#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/memory/tagged_memory.h"
#include "engine/messages/message_buffer.h"
#include "engine/network/network.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace routines;

namespace {

constexpr Address kSocketNames = 0x4eb0d4;  // two text pointers, by socket

constexpr Address kPacketPrintName = 0x4eb0f8;
constexpr Address kDropPrintName = 0x4eb0ec;
constexpr u32 kPrintVariableFlags = 0x100;
constexpr u32 kPortIdFlags = 0x10;

constexpr Address kSentPrint = 0x4eb104;
constexpr Address kSentFragmentPrint = 0x4eb120;
constexpr Address kScrambleTooLong = 0x4eb144;
constexpr Address kBadFragmentPrint = 0x4eb154;
constexpr Address kMessageTooLongPrint = 0x4eb170;
constexpr Address kFragmentGapPrint = 0x4eb198;
constexpr Address kDroppedPrint = 0x4eb1b8;
constexpr Address kStalePrint = 0x4eb1d8;
constexpr Address kReceivedPrint = 0x4eb1fc;
constexpr Address kReceivedFragmentPrint = 0x4eb210;

constexpr u32 kClientSocket = 0;
constexpr u32 kServerSocket = 1;
constexpr u32 kUnscrambledBytes = 6;

// The scrambler's seed and key generator; both ends of a connection use
// the same values.
constexpr u32 kSeedSequenceFactor = 0x9e3779b1u;
constexpr u32 kSeedLengthFactor = 0x85ebca77u;
constexpr u32 kSeedMix = 0x5bd1e995u;
constexpr u32 kKeyMultiplier = 1664525u;
constexpr u32 kKeyIncrement = 1013904223u;

Address socket_name(const Machine& m, Ptr channel) {
  return m.u32(kSocketNames + 4 * get(m, channel, PacketChannel::socket));
}

bool packet_print(const Machine& m) { return cvar_integer(m, kPacketPrintVariable) != 0; }
bool any_print(const Machine& m) { return packet_print(m) || cvar_integer(m, kDropPrintVariable) != 0; }

struct ScrambleKey {
  u32 length = 0;
  u32 mask = 0;
  std::array<u32, kPacketBufferSize> words{};
};

// The key of a packet of `length` bytes whose first word is `sequence`;
// false when the packet has no scrambled bytes.
bool make_key(Machine& m, Address caller, Ptr msg, ScrambleKey& key) {
  const i32 size = get(m, msg, MessageBuffer::size_written);
  if (size <= i32(kUnscrambledBytes)) return false;
  if (size > i32(kPacketBufferSize)) com_error(m, caller, kErrorDrop, kScrambleTooLong);
  const u32 n = u32(size);
  const u32 sequence = m.u32(get(m, msg, MessageBuffer::data));
  u32 state = ((sequence * kSeedSequenceFactor) ^ (n * kSeedLengthFactor)) ^ kSeedMix;
  for (u32 i = 0; i < n; ++i) {
    state = state * kKeyMultiplier + kKeyIncrement;
    key.words[i] = state;
  }
  u32 mask = 1;
  while (mask < n - kUnscrambledBytes) mask = 2 * mask + 1;
  key.mask = mask >> 1;
  key.length = n;
  return true;
}

void exchange(Machine& m, Ptr data, u32 i, u32 j) {
  const u8 a = m.u8(data + i);
  m.set_u8(data + i, m.u8(data + j));
  m.set_u8(data + j, a);
}

// A message buffer over a fresh packet buffer, both on the guest stack.
struct OutgoingPacket {
  OutgoingPacket(Machine& m, Address caller)
      : bytes(m, kPacketBufferSize), msg(m, MessageBuffer::size) {
    call_dispatched(m, caller, bitbuf_init, Ptr(msg), Ptr(bytes), kPacketBufferSize);
  }
  StackBuffer bytes;
  StackBuffer msg;
};

void send_packet(Machine& m, Address caller, Ptr channel, Ptr msg) {
  call_direct(m, caller, channel_scramble, msg);
  call_direct(m, caller, net_send_datagram, get(m, channel, PacketChannel::socket), get(m, msg, MessageBuffer::size_written),
       get(m, msg, MessageBuffer::data), NetAddressValue{PacketChannel::remote.at(channel)});
}

}  // namespace

GUEST_CDECL(0x43ad70, channel_init, void, (u32 port_id)) {
  m.set_u32(kPacketPrintVariable,
            call_routine<u32>(m, self, kCvarDeclare, kPacketPrintName, kTextZero, kPrintVariableFlags));
  m.set_u32(kDropPrintVariable,
            call_routine<u32>(m, self, kCvarDeclare, kDropPrintName, kTextZero, kPrintVariableFlags));
  const Ptr port_text = call_routine<u32>(m, self, kStringFormatRotating, kTextDecimalFormat, port_id);
  m.set_u32(kPortIdVariable, call_routine<u32>(m, self, kCvarDeclare, kTextPortIdName, port_text, kPortIdFlags));
}

GUEST_CDECL(0x43ade0, channel_open, void, (u32 socket, Ptr channel, NetAddressValue remote, u32 port_id)) {
  std::memset(m.ptr(channel), 0, crt::room(channel, PacketChannel::size));
  set(m, channel, PacketChannel::socket, socket);
  crt::memmove(m, PacketChannel::remote.at(channel), remote, NetAddress::size);
  set(m, channel, PacketChannel::port_id, port_id);
  set(m, channel, PacketChannel::incoming_sequence, 0);
  set(m, channel, PacketChannel::outgoing_sequence, 1);
}

GUEST_CDECL(0x43ae20, channel_send, void, (Ptr channel, i32 length, Ptr data)) {
  const u32 socket = get(m, channel, PacketChannel::socket);
  if (length < kFragmentSize) {
    const OutgoingPacket packet(m, self);
    const i32 sequence = get(m, channel, PacketChannel::outgoing_sequence);
    call_dispatched(m, self, bitbuf_put_i32, Ptr(packet.msg), sequence);
    set(m, channel, PacketChannel::outgoing_sequence, i32(u32(sequence) + 1));
    if (socket == kClientSocket) call_dispatched(m, self, bitbuf_put_i16, Ptr(packet.msg), cvar_integer(m, kPortIdVariable));
    call_dispatched(m, self, bitbuf_put_bytes, Ptr(packet.msg), data, length);
    send_packet(m, self, channel, packet.msg);
    if (packet_print(m))
      engine_print(m, self, kSentPrint, socket_name(m, channel), get(m, packet.msg, MessageBuffer::size_written),
            i32(u32(get(m, channel, PacketChannel::outgoing_sequence)) - 1),
            get(m, channel, PacketChannel::incoming_sequence));
    return;
  }
  // All fragments of one message carry its sequence; a piece shorter than a
  // fragment ends the message, so an exact multiple ends with an empty one.
  i32 start = 0;
  for (;;) {
    const OutgoingPacket packet(m, self);
    const u32 sequence = u32(get(m, channel, PacketChannel::outgoing_sequence));
    call_dispatched(m, self, bitbuf_put_i32, Ptr(packet.msg), sequence | kFragmentBit);
    if (socket == kClientSocket) call_dispatched(m, self, bitbuf_put_i16, Ptr(packet.msg), cvar_integer(m, kPortIdVariable));
    const i32 piece = start + kFragmentSize <= length ? kFragmentSize : length - start;
    call_dispatched(m, self, bitbuf_put_i32, Ptr(packet.msg), start);
    call_dispatched(m, self, bitbuf_put_i16, Ptr(packet.msg), piece);
    call_dispatched(m, self, bitbuf_put_bytes, Ptr(packet.msg), data + u32(start), piece);
    send_packet(m, self, channel, packet.msg);
    if (packet_print(m))
      engine_print(m, self, kSentFragmentPrint, socket_name(m, channel), get(m, packet.msg, MessageBuffer::size_written),
            sequence & ~kFragmentBit, start, piece);
    start += piece;
    if (start == length && piece != kFragmentSize) {
      set(m, channel, PacketChannel::outgoing_sequence, i32(sequence + 1));
      return;
    }
  }
}

GUEST_CDECL(0x43b160, channel_accept, u32, (Ptr channel, Ptr msg)) {
  call(m, channel_descramble, msg);
  call_dispatched(m, self, bitbuf_begin_reading, msg);
  u32 sequence = u32(call_dispatched(m, self, bitbuf_get_i32, msg));
  const bool fragment = (sequence & kFragmentBit) != 0;
  sequence &= ~kFragmentBit;
  if (get(m, channel, PacketChannel::socket) == kServerSocket) call_dispatched(m, self, bitbuf_get_i16, msg);
  i32 fragment_start = 0, piece = 0;
  if (fragment) {
    fragment_start = call_dispatched(m, self, bitbuf_get_i32, msg);
    piece = i16(u32(call_dispatched(m, self, bitbuf_get_i16, msg)));
  }
  const i32 packet_size = get(m, msg, MessageBuffer::size_written);
  if (packet_print(m)) {
    if (fragment)
      engine_print(m, self, kReceivedFragmentPrint, socket_name(m, channel), packet_size, sequence, fragment_start, piece);
    else
      engine_print(m, self, kReceivedPrint, socket_name(m, channel), packet_size, sequence);
  }
  const NetAddressValue remote{PacketChannel::remote.at(channel)};
  auto address_text = [&] { return call(m, net_format_address, remote); };

  const i32 incoming = get(m, channel, PacketChannel::incoming_sequence);
  if (i32(sequence) <= incoming) {
    if (any_print(m)) engine_print(m, self, kStalePrint, address_text(), sequence, incoming);
    return 0;
  }
  const i32 dropped = i32(sequence - u32(incoming) - 1);
  set(m, channel, PacketChannel::dropped, dropped);
  if (dropped > 0 && any_print(m)) engine_print(m, self, kDroppedPrint, address_text(), dropped, sequence);

  if (!fragment) {
    set(m, channel, PacketChannel::incoming_sequence, i32(sequence));
    return 1;
  }

  if (i32(sequence) != get(m, channel, PacketChannel::fragment_sequence)) {
    set(m, channel, PacketChannel::fragment_sequence, i32(sequence));
    set(m, channel, PacketChannel::fragment_length, 0);
  }
  const i32 gathered = get(m, channel, PacketChannel::fragment_length);
  if (fragment_start != gathered) {
    if (any_print(m)) engine_print(m, self, kFragmentGapPrint, address_text(), sequence);
    return 0;
  }
  const i32 read_pos = get(m, msg, MessageBuffer::read_pos);
  if (piece < 0 || i64(read_pos) + piece > packet_size || gathered + piece > kFragmentBufferSize) {
    if (any_print(m)) engine_print(m, self, kBadFragmentPrint, address_text());
    return 0;
  }
  const Ptr data = get(m, msg, MessageBuffer::data);
  crt::memmove(m, PacketChannel::fragment_buffer.at(channel, u32(gathered)), data + u32(read_pos), u32(piece));
  const i32 total = gathered + piece;
  set(m, channel, PacketChannel::fragment_length, total);
  if (piece == kFragmentSize) return 0;

  if (i64(total) + 4 > get(m, msg, MessageBuffer::capacity)) {
    engine_print(m, self, kMessageTooLongPrint, address_text(), total);
    return 0;
  }
  m.set_u32(data, call_routine<u32>(m, self, kByteorderLe32, sequence));
  crt::memmove(m, data + 4, PacketChannel::fragment_buffer.at(channel), u32(total));
  set(m, msg, MessageBuffer::size_written, total + 4);
  set(m, msg, MessageBuffer::read_pos, 4);
  set(m, channel, PacketChannel::fragment_length, 0);
  set(m, channel, PacketChannel::incoming_sequence, i32(sequence));
  return 1;
}

GUEST_CDECL(0x43b040, channel_scramble, void, (Ptr msg)) {
  ScrambleKey key;
  if (!make_key(m, self, msg, key)) return;
  const Ptr data = get(m, msg, MessageBuffer::data);
  for (u32 i = kUnscrambledBytes; i < key.length; ++i) m.set_u8(data + i, m.u8(data + i) ^ u8(key.words[i]));
  for (u32 i = kUnscrambledBytes; i < key.length; ++i)
    exchange(m, data, i, (key.words[i] & key.mask) + kUnscrambledBytes);
}

GUEST_CDECL(0x43b490, channel_descramble, void, (Ptr msg)) {
  ScrambleKey key;
  if (!make_key(m, self, msg, key)) return;
  const Ptr data = get(m, msg, MessageBuffer::data);
  for (u32 i = key.length; i-- > kUnscrambledBytes;)
    exchange(m, data, i, (key.words[i] & key.mask) + kUnscrambledBytes);
  for (u32 i = kUnscrambledBytes; i < key.length; ++i) m.set_u8(data + i, m.u8(data + i) ^ u8(key.words[i]));
}

}  // namespace engine
