// The client's connection record, its lasting globals and the entries of
// connecting, leaving, demos, the frame, start-up and the renderer load.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

// ---------------------------------------------------------------------------
// The connection record, zeroed whole whenever the client leaves a server.

inline constexpr Address kClientConnection = 0xad9e80;
inline constexpr u32 kClientConnectionSize = 180948;

inline constexpr Address kClientLastPacketTime = 0xad9e80;
inline constexpr Address kClientLastMessageTime = 0xad9e84;
inline constexpr Address kClientServerAddress = 0xad9e88;  // NetAddress
inline constexpr Address kClientConnectTime = 0xad9e9c;
inline constexpr Address kClientConnectCount = 0xad9ea0;
inline constexpr Address kClientServerMessage = 0xad9ea4;  // 256 bytes
inline constexpr u32 kClientServerMessageSize = 256;
inline constexpr Address kClientChallenge = 0xad9fa4;
inline constexpr Address kClientReliableSequence = 0xad9fa8;
inline constexpr Address kClientReliableAcknowledge = 0xad9fac;
inline constexpr Address kClientReliableCommands = 0xad9fb0;  // 64 x 1,024 bytes
inline constexpr u32 kClientReliableCommandSize = 1024;
inline constexpr u32 kReliableCommandRing = 64;
inline constexpr Address reliable_command_slot(i32 n) {
  return kClientReliableCommands + kClientReliableCommandSize * (u32(n) & (kReliableCommandRing - 1));
}
inline constexpr Address kClientServerCommands = 0xae9fb8;  // 64 x 1,024 bytes

inline constexpr Address kDemoName = 0xafa0c4;  // 64 bytes
inline constexpr u32 kDemoNameSize = 64;
inline constexpr Address kDemoRecording = 0xafa104;
inline constexpr Address kDemoWaiting = 0xafa10c;
inline constexpr Address kDemoFirstFrameDone = 0xafa110;
inline constexpr Address kDemoFile = 0xafa114;
inline constexpr Address kDemoTimingFrames = 0xafa118;
inline constexpr Address kDemoTimingStart = 0xafa11c;
inline constexpr Address kDemoBaseTime = 0xafa120;
inline constexpr Address kClientChannel = 0xafa124;  // PacketChannel
inline constexpr Address kClientChannelRemote = 0xafa12c;

// ---------------------------------------------------------------------------
// Lasting globals, kept when the client leaves a server.

inline constexpr Address kClientBusy = 0xb0616c;
inline constexpr Address kClientServerName = 0xb06170;  // 128 bytes
inline constexpr u32 kClientServerNameSize = 128;
inline constexpr Address kClientRendererStarted = 0xb061f0;
inline constexpr Address kClientUiStarted = 0xb061f8;
inline constexpr Address kClientTimeScaled = 0xb061fc;
inline constexpr Address kClientFrameCount = 0xb06200;
inline constexpr Address kClientFrameMsecCopy = 0xb0620c;
inline constexpr Address kClientLocalServerCount = 0xb06210;
inline constexpr Address kClientLocalServers = 0xb06214;  // 128 x NetAddress
inline constexpr u32 kLocalServerSlots = 128;
inline constexpr Address kServerListCount = 0xb06c14;
inline constexpr Address kServerList = 0xb06c18;  // 2,048 x NetAddress
inline constexpr u32 kServerListSlots = 2048;
inline constexpr Address kUpdateHostAddress = 0xb10c18;
inline constexpr Address kUpdateChallengeText = 0xb10c2c;  // 1,024 bytes
inline constexpr Address kUpdateReplyText = 0xb1102c;      // 1,024 bytes
inline constexpr Address kClientRendererStats = 0xb12884;  // 6 x int32

// The per-game record's first word.
inline constexpr Address kClientTimeoutCount = 0xb128c0;
inline constexpr Address kClientSnapshotFlags = 0xb128c8;

// Loose globals.
inline constexpr Address kClientPreviousSnapshotFlags = 0x502188;
inline constexpr Address kDemoBaseName = 0x5021a0;  // 64 bytes
inline constexpr Address kClientTeardownActive = 0x5021ec;
inline constexpr u32 kRendererExportWords = 51;
inline constexpr Address kClientPingTable = 0xc98840;  // 16 x ServerPingEntry
inline constexpr u32 kPingSlots = 16;

struct ServerPingEntry : Record<1052> {
  static constexpr Field<u8, 0x00, 20> address{};
  static constexpr Field<u16, 0x12> port{};
  static constexpr Field<i32, 0x14> start_time{};
  static constexpr Field<i32, 0x18> ping{};
  static constexpr Field<u8, 0x1c, 1024> info{};
};
inline constexpr Address ping_entry(u32 i) { return kClientPingTable + ServerPingEntry::size * i; }

// The bit of the engine's changed-variable flags that a user-information
// variable sets.
inline constexpr u32 kUserInfoChanged = 0x2;

namespace client_cvar {
inline constexpr Address update_request = 0xc98810;
inline constexpr Address timeout = 0xb128b0;
inline constexpr Address time_nudge = 0xc9ca04;
inline constexpr Address show_messages = 0xb128a0;
inline constexpr Address show_net = 0xb128a8;
inline constexpr Address show_time_delta = 0xc9ca0c;
inline constexpr Address demo_freeze = 0xc9872c;
inline constexpr Address remote_password = 0xc98720;
inline constexpr Address activation_command = 0xb1289c;
inline constexpr Address demo_timing = 0xb128bc;
inline constexpr Address fixed_frame_rate = 0xc98728;
inline constexpr Address remote_address = 0xad9e58;
inline constexpr Address max_packets = 0xb128b8;
inline constexpr Address packet_dup = 0xad9e5c;
inline constexpr Address update_reply = 0xc98820;
}  // namespace client_cvar

// ---------------------------------------------------------------------------
// Entries

// Frame
GUEST_DECLARE(0x421f30, client_run_frame, Cdecl, void, (i32));
GUEST_DECLARE(0x421e80, client_check_timeout, Cdecl, void, ());
GUEST_DECLARE(0x421ef0, client_send_changed_userinfo, Cdecl, void, ());
GUEST_DECLARE(0x423450, client_reset_for_new_server, Cdecl, void, ());
GUEST_DECLARE(0x423490, client_loading_screen_active, Cdecl, Tail, ());

// Start-up and teardown
GUEST_DECLARE(0x422440, client_startup, Cdecl, void, ());
GUEST_DECLARE(0x422a00, client_teardown, Cdecl, void, ());

// Renderer load and its services
GUEST_DECLARE(0x4221e0, client_load_renderer, Cdecl, void, ());
GUEST_DECLARE(0x422100, client_shutdown_renderer, Cdecl, void, ());
GUEST_DECLARE(0x4223a0, client_notify_render_config, Cdecl, i32, (i32));
GUEST_DECLARE(0x422020, client_renderer_print, Cdecl, void, (i32, Ptr, VarArgs));
GUEST_DECLARE(0x4221d0, client_renderer_free_all, Cdecl, void, ());
GUEST_DECLARE(0x4221a0, client_renderer_alloc_zeroed, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x422190, client_renderer_alloc, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x4220c0, client_store_renderer_stats, Cdecl, void, (i32, i32, i32, i32, i32, i32));

// Connecting
GUEST_DECLARE(0x420f70, client_connect_command, Cdecl, void, ());
GUEST_DECLARE(0x420ef0, client_reconnect_command, Cdecl, void, ());
GUEST_DECLARE(0x421570, client_check_resend, Cdecl, void, ());
GUEST_DECLARE(0x4207f0, client_map_spawned, Cdecl, void, ());
GUEST_DECLARE(0x421700, client_server_disconnect_notice, Cdecl, void, (ByValue<20>));

// Leaving
GUEST_DECLARE(0x420910, client_leave_server, Cdecl, void, ());
GUEST_DECLARE(0x4209b0, client_leave_to_menu, Cdecl, void, ());
GUEST_DECLARE(0x4207d0, client_release_game, Cdecl, void, ());
GUEST_DECLARE(0x4208e0, client_clear_game_state, Cdecl, void, ());
GUEST_DECLARE(0x420ed0, client_disconnect_command, Cdecl, void, ());
GUEST_DECLARE(0x41ff40, client_run_error_command, Cdecl, void, ());

// Reliable commands and queries
GUEST_DECLARE(0x41ffa0, client_queue_reliable_text, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4209e0, client_forward_command, Cdecl, void, ());
GUEST_DECLARE(0x420d30, client_forward_arguments_command, Cdecl, void, ());
GUEST_DECLARE(0x4213a0, client_configuration_text, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x41ff70, client_take_input_state, Cdecl, Ptr, (Ptr, Ptr));

// Packets
GUEST_DECLARE(0x421d50, client_packet_event, Cdecl, void, (ByValue<20>, Ptr));
GUEST_DECLARE(0x4219f0, client_connectionless_packet, Cdecl, void, (ByValue<20>, Ptr));

// Demos
GUEST_DECLARE(0x420190, demo_start_recording, Cdecl, void, ());
GUEST_DECLARE(0x420060, demo_finish_recording, Cdecl, void, ());
GUEST_DECLARE(0x41fff0, demo_append_message, Cdecl, void, (Ptr, i32));
GUEST_DECLARE(0x4200e0, demo_file_name_for_number, Cdecl, void, (i32, Ptr));
GUEST_DECLARE(0x420610, demo_play_command, Cdecl, void, ());
GUEST_DECLARE(0x4204e0, demo_next_message, Cdecl, void, ());
GUEST_DECLARE(0x420470, demo_playback_finished, Cdecl, void, ());
GUEST_DECLARE(0x420750, demo_run_next_command, Cdecl, void, ());

// Update host, server list, remote console
GUEST_DECLARE(0x420a80, client_request_update_info, Cdecl, void, ());
GUEST_DECLARE(0x421770, client_update_reply, Cdecl, void, (ByValue<20>));
GUEST_DECLARE(0x421810, client_server_list_reply, Cdecl, void, (ByValue<20>, Ptr));
GUEST_DECLARE(0x421110, client_remote_console_command, Cdecl, void, ());

// Server discovery
GUEST_DECLARE(0x422b60, client_server_info_response, Cdecl, void, (ByValue<20>, Ptr));
GUEST_DECLARE(0x423010, client_ping_slot_get, Cdecl, Ptr, ());
GUEST_DECLARE(0x423090, client_cmd_ping, Cdecl, void, ());
GUEST_DECLARE(0x422de0, client_cmd_local_servers, Cdecl, void, ());
GUEST_DECLARE(0x422ed0, client_cmd_query_master, Cdecl, void, ());

// Information, restart, model cache, video-mode, busy and popup commands
GUEST_DECLARE(0x421520, client_print_info_command, Cdecl, void, ());
GUEST_DECLARE(0x4213d0, client_print_configuration_command, Cdecl, void, ());
GUEST_DECLARE(0x420d70, client_environment_command, Cdecl, void, ());
GUEST_DECLARE(0x4212f0, client_renderer_restart_command, Cdecl, void, ());
GUEST_DECLARE(0x421350, client_sound_restart_command, Cdecl, void, ());
GUEST_DECLARE(0x421420, model_print_cache_usage_command, Cdecl, void, ());
GUEST_DECLARE(0x421430, model_print_info_command, Cdecl, void, ());
GUEST_DECLARE(0x421510, model_compile_all_command, Cdecl, void, ());
GUEST_DECLARE(0x4223d0, client_cmd_set_video_mode, Cdecl, void, ());
GUEST_DECLARE(0x423130, client_cmd_run_busy, Cdecl, void, ());
GUEST_DECLARE(0x423250, client_cmd_popup, Cdecl, void, ());

}  // namespace engine
