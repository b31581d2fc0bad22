// The engine's sockets: the socket library's import thunks, conversions
// between engine and socket addresses, the UDP and IPX sockets and their
// packets, network start-up and the SOCKS 5 relay.
#pragma once

#include "cpu/guest.h"
#include "engine/network/network.h"

namespace engine::net {

using namespace guest;

// Globals of the engine image.
inline constexpr Address kLocalAddresses = 0x72bc4c;  // 16 IPv4 addresses, network order
inline constexpr Address kLocalAddressCount = 0x72bc90;
inline constexpr u32 kLocalAddressMax = 16;
inline constexpr Address kIpSocket = 0x72bc44;
inline constexpr Address kIpxSocket = 0x72aa88;
inline constexpr Address kSocksSocket = 0x72ac20;
inline constexpr Address kSocksActive = 0x72bc9c;
inline constexpr Address kSocksRelayAddress = 0x72bc28;  // sockaddr_in
inline constexpr Address kSocksSendBuffer = 0x72ac24;
inline constexpr u32 kSocksSendBufferSize = 4096;
inline constexpr u32 kSocksHeaderSize = 10;
inline constexpr Address kNetworkingEnabled = 0x72bca0;
inline constexpr Address kSocketLibraryData = 0x72aa90;  // WSADATA

// Console variable pointers.
inline constexpr Address kNoIpVariable = 0x72bc48;
inline constexpr Address kNoIpxVariable = 0x72bc8c;
inline constexpr Address kSocksEnabledVariable = 0x72bc3c;
inline constexpr Address kSocksServerVariable = 0x72bc38;
inline constexpr Address kSocksPortVariable = 0x72bc40;
inline constexpr Address kSocksUserVariable = 0x72bc24;
inline constexpr Address kSocksPasswordVariable = 0x72bc94;

// The socket library's import thunks and their slots.
struct WinsockThunk {
  Address thunk, slot;
};
inline constexpr WinsockThunk kWsaGetLastError{0x45fc00, 0x4d5310};
inline constexpr WinsockThunk kGetHostByName{0x45fc06, 0x4d5318};
inline constexpr WinsockThunk kInetAddr{0x45fc0c, 0x4d5314};
inline constexpr WinsockThunk kRecvFrom{0x45fc12, 0x4d52d8};
inline constexpr WinsockThunk kSendTo{0x45fc18, 0x4d52e4};
inline constexpr WinsockThunk kCloseSocket{0x45fc1e, 0x4d52e8};
inline constexpr WinsockThunk kBind{0x45fc24, 0x4d52dc};
inline constexpr WinsockThunk kHtons{0x45fc2a, 0x4d52ec};
inline constexpr WinsockThunk kSetSockOpt{0x45fc30, 0x4d52f0};
inline constexpr WinsockThunk kIoctlSocket{0x45fc36, 0x4d52f4};
inline constexpr WinsockThunk kSocket{0x45fc3c, 0x4d52e0};
inline constexpr WinsockThunk kRecv{0x45fc42, 0x4d52f8};
inline constexpr WinsockThunk kSend{0x45fc48, 0x4d52fc};
inline constexpr WinsockThunk kConnect{0x45fc4e, 0x4d5308};
inline constexpr WinsockThunk kNtohl{0x45fc54, 0x4d530c};
inline constexpr WinsockThunk kGetHostName{0x45fc5a, 0x4d5300};
inline constexpr WinsockThunk kWsaStartup{0x45fc60, 0x4d5304};
inline constexpr WinsockThunk kWinsockThunks[] = {
    kWsaGetLastError, kGetHostByName, kInetAddr, kRecvFrom, kSendTo,   kCloseSocket, kBind,
    kHtons,           kSetSockOpt,    kIoctlSocket, kSocket, kRecv,    kSend,        kConnect,
    kNtohl,           kGetHostName,   kWsaStartup,
};

inline constexpr u32 kSocketError = 0xFFFFFFFFu;  // SOCKET_ERROR, INVALID_SOCKET
inline constexpr u32 kWouldBlock = 10035;
inline constexpr u32 kAddressNotAvailable = 10049;
inline constexpr u32 kConnectionReset = 10054;
inline constexpr u32 kFamilyNotSupported = 10047;

// A stdcall call of a socket library function through its thunk.
template <class... Args>
u32 winsock(Machine& m, Address caller, WinsockThunk f, const Args&... args) {
  return perform_call<Stdcall, u32>(m, caller, [&] { cpu::dispatch(m, f.thunk); }, args...);
}

}  // namespace engine::net

namespace engine {

GUEST_DECLARE(0x4591c0, net_error_string, Cdecl, Ptr, ());
GUEST_DECLARE(0x459410, net_address_to_sockaddr, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x4594c0, net_sockaddr_to_address, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x459520, net_string_to_sockaddr, Cdecl, u32, (Ptr, Ptr));
GUEST_DECLARE(0x459780, net_string_to_address, Cdecl, u32, (Ptr, Ptr));
GUEST_DECLARE(0x459ac0, net_address_is_local_network, Cdecl, u32, (NetAddressValue));
GUEST_DECLARE(0x45a090, net_get_local_addresses, Cdecl, void, ());

GUEST_DECLARE(0x459b20, net_open_ip_socket, Cdecl, u32, (Ptr, i32));
GUEST_DECLARE(0x45a270, net_open_ipx_socket, Cdecl, u32, (i32));
GUEST_DECLARE(0x4597c0, net_receive_packet, Cdecl, u32, (Ptr, Ptr));
GUEST_DECLARE(0x459980, net_send_packet, Cdecl, void, (i32, Ptr, NetAddressValue));

GUEST_DECLARE(0x45a610, net_init, Cdecl, void, ());
GUEST_DECLARE(0x45a4c0, net_get_cvars, Cdecl, u32, ());
GUEST_DECLARE(0x45a3d0, net_config, Cdecl, void, (u32));
GUEST_DECLARE(0x45a1c0, net_open_ip, Cdecl, void, ());
GUEST_DECLARE(0x45a390, net_open_ipx, Cdecl, void, ());
GUEST_DECLARE(0x459c90, net_open_socks, Cdecl, void, (u32));

}  // namespace engine
