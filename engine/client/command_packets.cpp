// Command timing and packets: one user command per frame once the client
// game runs, the send decision with its rate limit, and the packet of
// acknowledgements, unacknowledged reliable commands and recent commands.
#include <algorithm>

#include "engine/client/internal.h"
#include "engine/common/core.h"
#include "engine/messages/message_buffer.h"
#include "engine/network/network.h"
#include "engine/platform/net/net.h"

namespace engine {

using namespace client_detail;

namespace {

constexpr Address kTextNotSent = 0x4e14f0;
constexpr Address kTextTooManyCommands = 0x4e14c4;
constexpr Address kTextCommandCount = 0x4e14bc;  // (count)

constexpr Address kMaxPacketsName = 0x4e14a4;
constexpr Address kMaxPacketsLowest = 0x4e14b8;
constexpr Address kMaxPacketsHighest = 0x4e14b4;
constexpr Address kPacketDupName = 0x4e14dc;
constexpr Address kPacketDupHighest = 0x4e14ec;

constexpr Address kChannelSend = 0x43ae20;  // (channel, size, data)

constexpr u32 kCommandPeriodLimit = 200;
constexpr i32 kHeartbeatMsec = 1000;
constexpr i32 kMostCommands = 32;
constexpr i32 kReliableCommandItem = 4;
constexpr i32 kDeltaMoves = 2;
constexpr i32 kWholeMoves = 3;

i32 since(const Machine& m, i32 then) { return i32(u32(m.i32(kClientTime)) - u32(then)); }

}  // namespace

GUEST_CDECL(0x41e730, input_new_command, void, ()) {
  if (m.i32(kClientConnectionState) < kPrimed) return;
  const u32 now = m.u32(kEngineFrameTime);
  u32 period = now - m.u32(kInputLastCommandTime);
  if (period > kCommandPeriodLimit) period = kCommandPeriodLimit;
  m.set_u32(kInputCommandMsec, period);
  m.set_u32(kInputLastCommandTime, now);

  const i32 number = i32(m.u32(kClientCommandNumber) + 1);
  m.set_i32(kClientCommandNumber, number);
  const StackBuffer cmd(m, UserCommand::size);
  call(m, input_create_command, Ptr(cmd));
  copy_bytes(m, kClientUserCommands + UserCommand::size * (u32(number) & 63), cmd, UserCommand::size);
}

GUEST_CDECL(0x41e7b0, input_ready_to_send, i32, ()) {
  if (m.i32(kClientDemoPlaying) != 0) return 0;
  const i32 state = m.i32(kClientConnectionState);
  if (state == kCinematic) return 0;
  if (state != kPrimed && state != kActive && since(m, m.i32(kClientLastPacketTime)) < kHeartbeatMsec) return 0;

  // A server on this machine or this network gets a packet every frame.
  if (get(m, kClientChannelRemote, NetAddress::type) == kAddressLoopback) return 1;
  if (routines::call_dispatched(m, self, net_address_is_local_network, NetAddressValue{kClientChannelRemote}) != 0) return 1;

  const i32 wanted = cvar_int_of(m, client_cvar::max_packets);
  if (wanted < 15) {
    call_routine<void>(m, self, core::kCvarStoreText, kMaxPacketsName, kMaxPacketsLowest);
  } else if (wanted > 100) {
    call_routine<void>(m, self, core::kCvarStoreText, kMaxPacketsName, kMaxPacketsHighest);
  }
  const i32 rate = cvar_int_of(m, client_cvar::max_packets);
  // (A rate of 0 would be the variable store's failure; no packet waits on it.)
  const i32 interval = rate == 0 ? 0 : 1000 / rate;
  const Ptr last = out_packet(i32(u32(m.i32(kClientChannelOutgoing)) - 1));
  return since(m, get(m, last, OutPacketRecord::client_time)) >= interval ? 1 : 0;
}

GUEST_CDECL(0x41e890, input_write_packet, void, ()) {
  if (m.i32(kClientDemoPlaying) != 0 || m.i32(kClientConnectionState) == kCinematic) return;

  const StackBuffer data(m, kPacketBufferBytes);
  const StackBuffer msg(m, MessageBuffer::size);
  const StackBuffer base(m, UserCommand::size);
  call(m, bitbuf_init, Ptr(msg), Ptr(data), i32(kPacketBufferBytes));
  for (u32 i = 0; i < UserCommand::size; i += 4) m.set_u32(base + i, 0);

  call(m, bitbuf_put_i32, Ptr(msg), m.i32(kClientServerId));
  call(m, bitbuf_put_i32, Ptr(msg), m.i32(kClientServerMessageSequence));
  call(m, bitbuf_put_i32, Ptr(msg), m.i32(kClientServerCommandSequence));

  // The server's acknowledgement comes from its snapshots; only the 64
  // newest commands are still in their ring, whatever it claims.
  const i64 sequence = m.i32(kClientReliableSequence);
  for (i64 s = std::max<i64>(i64(m.i32(kClientReliableAcknowledge)) + 1, sequence - 63); s <= sequence; ++s) {
    call(m, bitbuf_put_u8, Ptr(msg), kReliableCommandItem);
    call(m, bitbuf_put_i32, Ptr(msg), i32(s));
    call(m, bitbuf_put_text, Ptr(msg), kClientReliableCommands + kServerCommandSize * (u32(s) & 63));
  }

  const i32 dup = cvar_int_of(m, client_cvar::packet_dup);
  if (dup < 0) {
    call_routine<void>(m, self, core::kCvarStoreText, kPacketDupName, kTextZero);
  } else if (dup > 5) {
    call_routine<void>(m, self, core::kCvarStoreText, kPacketDupName, kPacketDupHighest);
  }
  const i32 d = cvar_int_of(m, client_cvar::packet_dup);
  const i32 outgoing = m.i32(kClientChannelOutgoing);
  const i32 newest = m.i32(kClientCommandNumber);
  i32 count = i32(u32(newest) - u32(get(m, out_packet(i32(u32(outgoing) - u32(d) - 1)), OutPacketRecord::command_number)));
  if (count > kMostCommands) {
    count = kMostCommands;
    engine_print(m, self, kTextTooManyCommands);
  }

  if (count >= 1) {
    if (cvar_int_of(m, client_cvar::show_net) != 0) engine_print(m, self, kTextCommandCount, count);
    const bool delta = cvar_int_of(m, client_cvar::no_delta_moves) == 0 &&
                       get(m, kClientSnapshot, ClientSnapshotRecord::valid) != 0 && m.i32(kDemoWaiting) == 0 &&
                       m.i32(kClientServerMessageSequence) == get(m, kClientSnapshot, ClientSnapshotRecord::message_number);
    call(m, bitbuf_put_u8, Ptr(msg), delta ? kDeltaMoves : kWholeMoves);
    call(m, bitbuf_put_u8, Ptr(msg), count);
    Ptr from = base;
    for (i32 j = 0; j < count; ++j) {
      const Ptr cmd = kClientUserCommands + UserCommand::size * ((u32(newest) - u32(count) + u32(j) + 1) & 63);
      call(m, delta_encode_usercmd, Ptr(msg), from, cmd);
      from = cmd;
    }
    copy_bytes(m, base, from, UserCommand::size);
  }

  const Ptr record = out_packet(outgoing);
  set(m, record, OutPacketRecord::command_number, newest);
  set(m, record, OutPacketRecord::server_time, get(m, base, UserCommand::server_time));
  set(m, record, OutPacketRecord::client_time, m.i32(kClientTime));
  m.set_i32(kClientLastPacketTime, m.i32(kClientTime));

  const i32 size = get(m, Ptr(msg), MessageBuffer::size_written);
  if (cvar_int_of(m, client_cvar::show_net) != 0) engine_print(m, self, kTextNumberListItem, size);
  call_routine<void>(m, self, kChannelSend, kClientChannel, size, Ptr(data));
}

GUEST_CDECL(0x41eb00, input_send_command, void, ()) {
  if (m.i32(kClientConnectionState) < kConnected) return;
  if (cvar_int_of(m, kCvarServerRunning) != 0 && cvar_int_of(m, kCvarPaused) != 0) return;
  call(m, input_new_command);
  if (call(m, input_ready_to_send) != 0) {
    call(m, input_write_packet);
    return;
  }
  if (cvar_int_of(m, client_cvar::show_net) != 0) engine_print(m, self, kTextNotSent);
}

}  // namespace engine
