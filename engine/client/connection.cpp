// From disconnected to connected: the connect and reconnect commands, the
// challenge and connect requests resent every three seconds, following the
// local server onto a new map, and the server's disconnect notice.
#include "engine/client/internal.h"
#include "engine/client/neighbours.h"
#include "engine/common/core.h"
#include "engine/common/engine_routines.h"
#include "engine/utilities/byte_order.h"
#include "engine/network/network.h"
#include "engine/server/server.h"
#include "engine/text/info_string.h"
#include "engine/text/strings.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace client_detail;
namespace nb = client_neighbours;

namespace {

constexpr Address kTextConnectUsage = 0x4e250c;
constexpr Address kTextServerStopped = 0x4e24fc;
constexpr Address kTextBadAddress = 0x4e24e8;
constexpr Address kTextNoReconnect = 0x4e24a4;
constexpr Address kTextReconnectLine = 0x4e24c4;
constexpr Address kTextConnectFormat = 0x4e26a8;
constexpr Address kTextBadResendState = 0x4e26d8;
constexpr Address kTextServerDisconnected = 0x4e26fc;
constexpr Address kNameLastServer = 0x4e24d0;
constexpr i32 kResendMsec = 3000;
constexpr u32 kInfoSize = 1024;

}  // namespace

GUEST_CDECL(0x420f70, client_connect_command, void, ()) {
  if (routines::call_dispatched(m, self, command_argument_count) != 2) {
    engine_print(m, self, kTextConnectUsage);
    return;
  }
  routines::call_dispatched(m, self, client_request_update_info);
  m.set_u8(kClientServerMessage, 0);

  const Ptr running = m.u32(kCvarServerRunning);
  if (running != 0 && m.i32(running + kCvarInteger) != 0 &&
      crt::same_text(m, command_argument(m, self, 1), kTextLocalHost))
    routines::call_dispatched(m, self, server_stop, kTextServerStopped);

  routines::call_dispatched(m, self, cvar_store_text, kTextKillServer, kTextOne);
  routines::call_dispatched(m, self, server_run_frame, i32(0));
  routines::call_dispatched(m, self, client_leave_server);
  call_routine<void>(m, self, nb::kUiHideMainWidget);
  routines::call_dispatched(m, self, client_release_game);

  call_address<Cdecl, void>(m, kStringCopyBounded, kClientServerName, command_argument(m, self, 1),
                            i32(kClientServerNameSize));
  if (routines::call_dispatched(m, self, net_parse_address, kClientServerName, kClientServerAddress) == 0) {
    engine_print(m, self, kTextBadAddress);
    m.set_i32(kClientConnectionState, kDisconnected);
    return;
  }
  if (get(m, kClientServerAddress, NetAddress::port) == 0)
    set(m, kClientServerAddress, NetAddress::port, u16(call(m, byteorder_be16, kDefaultPort)));

  const Ptr a = kClientServerAddress;
  engine_print(m, self, kTextResolvedAddress, kClientServerName, i32(get(m, a, NetAddress::ip, 0)),
               i32(get(m, a, NetAddress::ip, 1)), i32(get(m, a, NetAddress::ip, 2)), i32(get(m, a, NetAddress::ip, 3)),
               i32(call(m, byteorder_be16, get(m, a, NetAddress::port))));

  const bool loopback = call(m, net_address_is_loopback, NetAddressValue{a}) != 0;
  m.set_i32(kClientConnectionState, loopback ? kConnecting : kChallenging);
  m.set_i32(kClientConnectTime, -99999);
  m.set_i32(kClientConnectCount, 0);
  routines::call_dispatched(m, self, cvar_store_text, kNameLastServer, command_argument(m, self, 1));
}

GUEST_CDECL(0x420ef0, client_reconnect_command, void, ()) {
  if (m.u8(kClientServerName) == 0 || crt::same_text(m, kClientServerName, kTextLocalHost)) {
    engine_print(m, self, kTextNoReconnect);
    return;
  }
  const Ptr line = call(m, string_format_rotating, kTextReconnectLine, kClientServerName);
  routines::call_dispatched(m, self, cmdqueue_append, line);
}

GUEST_CDECL(0x421570, client_check_resend, void, ()) {
  if (m.i32(kClientDemoPlaying) != 0) return;
  const i32 state = m.i32(kClientConnectionState);
  if (state != kChallenging && state != kConnecting) return;
  const i32 now = m.i32(kClientTime);
  if (i32(u32(now) - u32(m.i32(kClientConnectTime))) < kResendMsec) return;
  m.set_i32(kClientConnectTime, now);
  m.set_i32(kClientConnectCount, m.i32(kClientConnectCount) + 1);

  const NetAddressValue server{kClientServerAddress};
  switch (state) {
    case kChallenging:
      routines::call_routine<void>(m, self, kSendConnectionlessText, u32(0), server,
                                   kTextGetChallenge);
      break;
    case kConnecting: {
      const StackBuffer info(m, kInfoSize);
      const Ptr userinfo = routines::call_dispatched(m, self, cvar_collect_info_string, u32(2));
      call_address<Cdecl, void>(m, kStringCopyBounded, Ptr(info), userinfo, i32(kInfoSize));
      const i32 port_id = ftol(routines::call_dispatched(m, self, cvar_float_of, kTextPortIdName));
      const std::pair<Address, i32> keys[] = {
          {kTextProtocolKey, 1}, {kTextPortIdKey, port_id}, {kTextChallengeKey, m.i32(kClientChallenge)}};
      for (const auto& [key, value] : keys)
        call(m, infostring_set, Ptr(info), key, call(m, string_format_rotating, kTextDecimalFormat, value));
      routines::call_routine<void>(m, self, kSendConnectionlessText, u32(0), server,
                                   kTextConnectFormat, Ptr(info));
      m.set_u32(kCvarChangedFlags, m.u32(kCvarChangedFlags) & ~kUserInfoChanged);
      break;
    }
    default:
      com_error(m, self, kErrorFatal, kTextBadResendState);
  }
}

GUEST_CDECL(0x4207f0, client_map_spawned, void, ()) {
  const Ptr running = m.u32(kCvarClientRunning);
  if (running == 0 || m.i32(running + kCvarInteger) == 0) return;
  call_routine<void>(m, self, nb::kUiLoadingStart);
  call_routine<void>(m, self, nb::kUiWindowStackEvent, i32(1));
  call_routine<void>(m, self, nb::kScreenUpdate);

  if (m.i32(kClientConnectionState) >= kConnected &&
      call(m, string_icompare, kClientServerName, kTextLocalHost) == 0) {
    // The local server restarted under a connection we keep.
    m.set_i32(kClientConnectionState, kConnected);
    std::memset(m.ptr(kUpdateReplyText), 0, 1024);
    std::memset(m.ptr(kClientServerMessage), 0, kClientServerMessageSize);
    std::memset(m.ptr(kClientGameState), 0, kGameStateSize);
    m.set_i32(kClientLastPacketTime, -9999);
    call_routine<void>(m, self, nb::kScreenUpdate);
  } else {
    routines::call_dispatched(m, self, cvar_store_text, kTextMapLabel, kTextEmpty);
    routines::call_dispatched(m, self, client_leave_server);
    call_address<Cdecl, void>(m, kStringCopyBounded, kClientServerName, kTextLocalHost, i32(kClientServerNameSize));
    m.set_i32(kClientConnectionState, kConnecting);
    call_routine<void>(m, self, nb::kScreenUpdate);
    m.set_i32(kClientConnectTime, -3000);
    routines::call_dispatched(m, self, net_parse_address, kClientServerName, kClientServerAddress);
    call(m, client_check_resend);
  }
  routines::call_dispatched(m, self, client_release_game);
}

GUEST_CDECL(0x421700, client_server_disconnect_notice, void, (ByValue<20> from)) {
  if (m.i32(kClientConnectionState) != kActive) return;
  if (call(m, net_address_same_host, NetAddressValue{from}, NetAddressValue{kClientChannelRemote}) == 0) return;
  if (i32(u32(m.i32(kClientTime)) - u32(m.i32(kClientLastMessageTime))) < kResendMsec) return;
  engine_print(m, self, kTextServerDisconnected);
  routines::call_dispatched(m, self, client_leave_server);
}

}  // namespace engine
