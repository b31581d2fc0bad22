// The server's console variables, declared once at the engine's start-up,
// and the master-server heartbeats.
#include "engine/network/network.h"
#include "engine/server/internal.h"
#include "engine/text/strings.h"
#include "engine/utilities/byte_order.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace server_detail;

namespace {

struct Declaration {
  Address name, default_text;
  u32 flags;
  Address kept_at;  // 0: the record is not kept
};

// Row 6's default is formatted at run time; its default text here is 0.
constexpr Declaration kDeclarations[] = {
    {0x4ed690, kTextZero, 0x4, 0},
    {0x4ed684, 0x4e2b74, 0x4, 0},
    {0x4ed678, kTextZero, 0x4, 0},
    {0x4ec944, kTextZero, 0x24, server_cvar::mode},
    {0x4ed66c, kTextEmpty, 0x4, 0},
    {kTextProtocolKey, 0, 0x44, 0},
    {0x4df9cc, 0x4ed664, 0x44, server_cvar::map_name},
    {0x4ed650, kTextZero, 0x4, server_cvar::private_clients},
    {0x4ed63c, 0x4ed648, 0x5, server_cvar::name},
    {0x4ec930, kTextOne, 0x24, server_cvar::max_clients},
    {0x4ed630, kTextZero, 0x5, server_cvar::max_rate},
    {0x4ed620, kTextOne, 0x5, server_cvar::flood_protect},
    {0x4e2348, kTextOne, 0x48, 0},
    {0x4e358c, kTextZero, 0x48, server_cvar::id},
    {0x4ed618, kTextZero, 0x8, server_cvar::publish_archives},
    {0x4e3584, kTextEmpty, 0x48, 0},
    {0x4e2cd4, kTextEmpty, 0x100, server_cvar::remote_password},
    {0x4ed604, kTextEmpty, 0x100, server_cvar::private_password},
    {0x4ed5fc, 0x4e2b74, 0x100, server_cvar::frame_rate},
    {0x4ed5ec, 0x4ed5f8, 0x100, server_cvar::timeout},
    {0x4ed5dc, 0x4dfae8, 0x100, server_cvar::zombie_time},
    {0x4e2334, kTextEmpty, 0x100, 0},
    {0x4ed5c8, kTextOne, 0, server_cvar::unused_switch},
    {0x4ed5a4, 0x4ed5b0, 0, server_cvar::masters},
    {0x4ed598, kTextEmpty, 0x1, server_cvar::masters + 4},
    {0x4ed58c, kTextEmpty, 0x1, server_cvar::masters + 8},
    {0x4ed580, kTextEmpty, 0x1, server_cvar::masters + 12},
    {0x4ed574, kTextEmpty, 0x1, server_cvar::masters + 16},
    {0x4ed560, 0x4dfad8, 0, server_cvar::reconnect_limit},
    {0x4ed550, kTextZero, 0, server_cvar::snapshot_filler},
    {0x4e22f8, kTextZero, 0, server_cvar::kill_request},
    {0x4ed510, kTextEmpty, 0x40, server_cvar::map_checksum},
};

constexpr i32 kHeartbeatInterval = 300000;
constexpr i32 kHeartbeatNow = -9999999;
constexpr i32 kHeartbeatForced = -9999;
constexpr u16 kMasterPort = 27950;

constexpr Address kTextUnresolved = 0x4ed748;
constexpr Address kTextSending = 0x4ed72c;
constexpr Address kTextHeartbeatFormat = 0x4ed70c;
constexpr Address kTextHeartbeat = 0x4ed71c;
constexpr u32 kServerSocket = 1;

void copy_working_slot_name(Machine& m) {
  m.set_u32(kSaveSlotName, m.u32(kWorkingSlotName));
  m.set_u32(kSaveSlotName + 4, m.u32(kWorkingSlotName + 4));
}

}  // namespace

GUEST_CDECL(0x446460, server_register_variables, void, ()) {
  call_routine<void>(m, self, kRegisterOperatorCommands);
  for (const Declaration& d : kDeclarations) {
    Ptr default_text = d.default_text;
    if (d.name == kTextProtocolKey) default_text = call(m, string_format_rotating, kTextDecimalFormat, i32(1));
    const Ptr record = call_routine<Ptr>(m, self, kCvarDeclare, d.name, default_text, d.flags);
    if (d.kept_at != 0) m.set_u32(d.kept_at, record);
  }
  copy_working_slot_name(m);
}

GUEST_CDECL(0x446a00, server_send_heartbeats, void, ()) {
  if (m.u32(kCvarServerOnly) == 0 || cvar_int(m, kCvarServerOnly) != 2) return;
  if (server_time(m) < m.i32(kNextHeartbeatTime)) return;
  m.set_i32(kNextHeartbeatTime, server_time(m) + kHeartbeatInterval);
  for (i32 i = 0; i < kMasterCount; ++i) {
    const Ptr variable = m.u32(server_cvar::masters + 4 * u32(i));
    const Ptr text = m.u32(variable + kCvarString);
    const Ptr address = kMasterAddresses + NetAddress::size * u32(i);
    if (m.u8(text) == 0) continue;
    if (m.i32(variable + kCvarModified) != 0) {
      m.set_i32(variable + kCvarModified, 0);
      engine_print(m, self, kTextResolving, text);
      if (call(m, net_parse_address, text, address) == 0) {
        engine_print(m, self, kTextUnresolved, text);
        cvar_store_text(m, self, m.u32(variable), kTextEmpty);
        m.set_i32(variable + kCvarModified, 0);
        continue;
      }
      if (crt::strstr(m, text, kTextPortSeparator) == 0)
        set(m, address, NetAddress::port, u16(call(m, byteorder_be16, kMasterPort)));
      const u32 port = call(m, byteorder_be16, get(m, address, NetAddress::port));
      engine_print(m, self, kTextResolvedAddress, text, u32(m.u8(address + 4)), u32(m.u8(address + 5)),
                   u32(m.u8(address + 6)), u32(m.u8(address + 7)), port & 0xffffu);
    }
    engine_print(m, self, kTextSending, text);
    call(m, net_send_connectionless_text, kServerSocket, NetAddressValue{address}, kTextHeartbeatFormat,
         kTextHeartbeat);
  }
}

GUEST_CDECL(0x441f90, server_heartbeat_now, void, ()) { m.set_i32(kNextHeartbeatTime, kHeartbeatNow); }

GUEST_CDECL(0x446b70, server_force_heartbeats, void, ()) {
  m.set_i32(kNextHeartbeatTime, kHeartbeatForced);
  call(m, server_send_heartbeats);
  m.set_i32(kNextHeartbeatTime, kHeartbeatForced);
  call(m, server_send_heartbeats);
}

}  // namespace engine
