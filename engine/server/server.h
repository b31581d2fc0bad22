// The engine's server: its state at fixed addresses, the level start and
// frame, the clients and their messages, the world sectors and the services
// the game library reaches through the engine function table.
#pragma once

#include "cpu/guest.h"
#include "engine/collision/collision.h"
#include "engine/common/config_string_count.h"
#include "engine/common/image_data.h"

namespace engine {

using namespace guest;

// ---------------------------------------------------------------------------
// State that lives from the server's one-time start until it stops.

struct ServerStatic : Record<33032> {
  static constexpr Field<i32, 0> initialised{};
  static constexpr Field<u32, 4> snapshot_base_flags{};
  static constexpr Field<i32, 8> time{};
  static constexpr Field<u32, 12> clients{};
  static constexpr Field<i32, 16> snapshot_ring_size{};
  static constexpr Field<i32, 20> snapshot_next_entity{};
  static constexpr Field<u32, 24> snapshot_ring{};
  static constexpr Field<i32, 28> next_heartbeat_time{};
  static constexpr u32 challenges = 32;  // 1,024 ChallengeRecords
  static constexpr u32 remote_console_address = 32800;
  static constexpr u32 save_slot_name = 32840;
  static constexpr u32 map_base_name = 32904;
  static constexpr u32 map_full_name = 32968;
};
inline constexpr Address kServerStatic = 0x9c3b40;
inline constexpr Address kServerTime = kServerStatic + 8;
inline constexpr Address kServerClients = kServerStatic + 12;
inline constexpr Address kNextHeartbeatTime = kServerStatic + 28;
inline constexpr Address kChallenges = kServerStatic + ServerStatic::challenges;
inline constexpr Address kRemoteConsoleAddress = kServerStatic + ServerStatic::remote_console_address;
inline constexpr Address kSaveSlotName = kServerStatic + ServerStatic::save_slot_name;
inline constexpr Address kMapBaseName = kServerStatic + ServerStatic::map_base_name;
inline constexpr Address kMapFullName = kServerStatic + ServerStatic::map_full_name;
inline constexpr u32 kNameSize = 64;

struct ChallengeRecord : Record<32> {
  static constexpr Field<u8, 0, 20> address{};
  static constexpr Field<i32, 20> challenge{};
  static constexpr Field<i32, 24> time{};
  static constexpr Field<i32, 28> first_time{};
};
inline constexpr i32 kChallengeCount = 1024;

inline constexpr Address kGameExports = 0x9cbc48;

// ---------------------------------------------------------------------------
// State of the running level.

struct ServerLevel : Record<600316> {
  static constexpr Field<i32, 0> state{};
  static constexpr Field<i32, 4> announce_while_loading{};
  static constexpr Field<i32, 8> id{};
  static constexpr Field<i32, 12> previous_id{};
  static constexpr Field<i32, 16> snapshot_serial{};
  static constexpr Field<i32, 20> time_residual{};
  static constexpr Field<u32, 1564, 1200> config_strings{};
  static constexpr u32 entities = 6364;
  static constexpr Field<i32, 600284> snapshot_distance_limit{};
  static constexpr Field<u32, 600288> snapshot_sky_enabled{};
  static constexpr Field<u32, 600296> game_entities{};
  static constexpr Field<i32, 600300> game_entity_size{};
  static constexpr Field<i32, 600304> game_entity_count{};
  static constexpr Field<u32, 600308> game_clients{};
  static constexpr Field<i32, 600312> game_client_size{};
};
inline constexpr Address kServerLevel = 0x9cbc60;
inline constexpr Address kServerState = kServerLevel;
inline constexpr Address kConfigStrings = kServerLevel + 1564;

// server_state
inline constexpr i32 kLevelNone = 0;
inline constexpr i32 kLevelLoading = 1;
inline constexpr i32 kLevelRunning = 2;

struct ServerEntity : Record<580> {
  static constexpr Field<u32, 0> sector{};
  static constexpr Field<u32, 4> next_in_sector{};
  static constexpr u32 baseline = 8;  // an EntityNetState
  static constexpr Field<i32, 8> baseline_number{};
  static constexpr Field<i32, 496> cluster_count{};
  static constexpr Field<i32, 500, 16> clusters{};
  static constexpr Field<i32, 564> last_cluster{};
  static constexpr Field<i32, 568> area{};
  static constexpr Field<i32, 572> area2{};
  static constexpr Field<i32, 576> snapshot_stamp{};
};
inline constexpr Address kServerEntities = kServerLevel + ServerLevel::entities;
inline constexpr i32 kMaxEntities = 1024;
inline constexpr i32 kMaxClusters = 16;
inline constexpr Address server_entity(i32 n) { return kServerEntities + ServerEntity::size * u32(n); }

// Entity numbers in traces and links.
inline constexpr i32 kEntityWorld = 1022;
inline constexpr i32 kEntityNone = 1023;

// ---------------------------------------------------------------------------
// Clients.

struct ServerClient : Record<152648> {
  static constexpr Field<i32, 0> state{};
  static constexpr u32 user_info = 4;
  static constexpr u32 reliable_commands = 1028;  // 64 x 1,024 bytes
  static constexpr Field<i32, 66564> reliable_sequence{};
  static constexpr Field<i32, 66568> reliable_acknowledge{};
  static constexpr Field<i32, 66572> message_acknowledge{};
  static constexpr Field<i32, 66576> game_state_message{};
  static constexpr u32 last_user_command = 66580;
  static constexpr Field<i32, 66580> last_command_time{};
  static constexpr Field<i32, 66604> last_client_command{};
  static constexpr Field<u32, 66608> game_entity{};
  static constexpr u32 name = 66612;
  static constexpr Field<i32, 66656> delta_message{};
  static constexpr Field<i32, 66660> next_command_time{};
  static constexpr Field<i32, 66664> last_packet_time{};
  static constexpr Field<i32, 66668> last_connect_time{};
  static constexpr Field<i32, 66672> next_snapshot_time{};
  static constexpr Field<i32, 66676> rate_delayed{};
  static constexpr Field<i32, 66680> timeout_count{};
  static constexpr u32 frames = 66684;  // 32 ServerSnapshotFrames
  static constexpr Field<i32, 102012> ping{};
  static constexpr Field<i32, 102016> rate{};
  static constexpr Field<i32, 102020> snapshot_interval{};
  static constexpr u32 channel = 102024;  // a PacketChannel
  static constexpr Field<u32, 102032> remote_type{};
  static constexpr Field<u16, 102050> remote_port{};
  static constexpr Field<u32, 102052> port_id{};
  static constexpr Field<i32, 102060> outgoing_sequence{};
  static constexpr u32 sound_events = 151224;  // 32 SoundEvents
  static constexpr Field<i32, 152376> sound_event_count{};
  static constexpr Field<i32, 152380> text_positioned{};
  static constexpr Field<i32, 152384> text_x{};
  static constexpr Field<i32, 152388> text_y{};
  static constexpr u32 screen_text = 152392;  // 256 bytes
};
inline constexpr u32 kUserInfoSize = 1024;
inline constexpr u32 kReliableCommandSize = 1024;
inline constexpr i32 kReliableCommandCount = 64;
inline constexpr u32 kClientNameSize = 32;
inline constexpr u32 kScreenTextSize = 256;

// ServerClient::state
inline constexpr i32 kClientFree = 0;
inline constexpr i32 kClientZombie = 1;
inline constexpr i32 kClientConnected = 2;
inline constexpr i32 kClientPrimed = 3;
inline constexpr i32 kClientActive = 4;

struct SoundEvent : Record<36> {
  static constexpr Field<float, 0, 3> origin{};
  static constexpr Field<i32, 12> entity_number{};
  static constexpr Field<i32, 16> channel{};
  static constexpr Field<u16, 20> sound_index{};
  static constexpr Field<float, 24> first_parameter{};
  static constexpr Field<float, 28> second_parameter{};
  static constexpr Field<i32, 32> stop{};
};
inline constexpr i32 kSoundEventCount = 32;


// One message's frame of a client: what the client was sent.
struct ServerSnapshotFrame : Record<1104> {
  static constexpr Field<i32, 0> area_byte_count{};
  static constexpr Field<u8, 4, 32> area_bits{};
  static constexpr u32 player_state = 36;
  static constexpr Field<i32, 1084> entity_count{};
  static constexpr Field<i32, 1088> first_entity{};
  static constexpr Field<i32, 1092> sent_time{};
  static constexpr Field<i32, 1096> acknowledged_time{};
  static constexpr Field<i32, 1100> message_size{};
};
inline constexpr i32 kSnapshotEntityMax = 1024;
inline constexpr u32 kUserCommandSize = 20;
inline constexpr u32 kMessageDataSize = 49152;
inline constexpr u32 kGameImportSlots = 105;

// Element kinds of the server's messages to a client.
namespace server_element {
inline constexpr i32 end_of_game_state = 0;
inline constexpr i32 filler = 1;
inline constexpr i32 game_state = 2;
inline constexpr i32 config_string = 3;
inline constexpr i32 baseline = 4;
inline constexpr i32 server_command = 5;
inline constexpr i32 snapshot = 7;
inline constexpr i32 screen_text = 8;
inline constexpr i32 positioned_text = 9;
}  // namespace server_element

// Element kinds of a client's messages to the server.
namespace client_element {
inline constexpr i32 moves = 2;
inline constexpr i32 moves_no_delta = 3;
inline constexpr i32 command = 4;
}  // namespace client_element

// ---------------------------------------------------------------------------
// The game library's records.

// The entity record shared with the game library: the network state first,
// then the link part the world code owns.
struct GameEntity : Record<708> {
  static constexpr Field<i32, 0> number{};
  static constexpr Field<float, 96, 3> origin{};
  static constexpr Field<float, 108, 3> portal_view{};
  static constexpr Field<float, 132, 3> angles{};
  static constexpr Field<i32, 148> loop_sound{};
  static constexpr Field<u32, 156> loop_sound_range{};  // a float's bits
  static constexpr Field<i32, 160> parent_number{};
  static constexpr Field<i32, 184> model{};
  static constexpr Field<u32, 416> packed_solid{};
  static constexpr Field<i32, 428> state_flags{};
  static constexpr Field<i32, 432> net_owner_number{};
  static constexpr Field<u32, 488> game_record{};
  static constexpr Field<float, 452, 9> axis{};
  static constexpr Field<i32, 492> in_use{};
  static constexpr Field<i32, 496> linked{};
  static constexpr Field<i32, 500> link_count{};
  static constexpr Field<i32, 504> server_flags{};
  static constexpr Field<i32, 508> is_brush_model{};
  static constexpr Field<float, 512, 3> mins{};
  static constexpr Field<float, 524, 3> maxs{};
  static constexpr Field<i32, 536> contents{};
  static constexpr Field<float, 540, 3> abs_min{};
  static constexpr Field<float, 552, 3> abs_max{};
  static constexpr Field<float, 564> radius{};
  static constexpr Field<float, 568, 3> centre{};
  static constexpr Field<i32, 580> area_number{};
  static constexpr Field<float, 584, 3> current_origin{};
  static constexpr Field<float, 596, 3> current_angles{};
  static constexpr Field<i32, 608> owner_number{};
  static constexpr Field<i32, 612> solid_type{};
};
inline constexpr u32 kEntityNetStateSize = 488;
inline constexpr u32 kPlayerNetStateSize = 1048;

// GameEntity::solid_type
inline constexpr i32 kSolidNot = 0;
inline constexpr i32 kSolidTrigger = 1;
inline constexpr i32 kSolidBox = 2;
inline constexpr i32 kSolidBrush = 3;

// The game library's answer to the engine function table (byte offsets).
namespace game_export {
inline constexpr u32 version = 0x00;
inline constexpr u32 start = 0x04;
inline constexpr u32 stop = 0x08;
inline constexpr u32 reset_level = 0x0c;
inline constexpr u32 load_level_entities = 0x10;
inline constexpr u32 on_client_connect = 0x14;
inline constexpr u32 on_client_enter = 0x18;
inline constexpr u32 on_client_info_change = 0x1c;
inline constexpr u32 on_client_leave = 0x20;
inline constexpr u32 on_client_command = 0x24;
inline constexpr u32 on_client_input = 0x28;
inline constexpr u32 advance_frame = 0x38;
inline constexpr u32 on_console_command = 0x3c;
inline constexpr u32 write_game_state = 0x40;
inline constexpr u32 read_game_state = 0x44;
inline constexpr u32 write_level_state = 0x48;
inline constexpr u32 read_level_state = 0x4c;
inline constexpr u32 check_level_archive = 0x50;
inline constexpr u32 error_text = 0x64;
}  // namespace game_export

// ---------------------------------------------------------------------------
// World sectors.

struct WorldSector : Record<20> {
  static constexpr Field<i32, 0> axis{};
  static constexpr Field<float, 4> dist{};
  static constexpr Field<u32, 8> high_child{};
  static constexpr Field<u32, 12> low_child{};
  static constexpr Field<u32, 16> entities{};
};
inline constexpr Address kWorldSectorCount = 0x9c35f4;
inline constexpr Address kWorldSectors = 0x9c3600;
inline constexpr i32 kWorldSectorRecords = 64;
inline constexpr i32 kWorldSectorDepth = 4;

struct AreaQuery : Record<20> {
  static constexpr Field<u32, 0> mins{};
  static constexpr Field<u32, 4> maxs{};
  static constexpr Field<u32, 8> list{};
  static constexpr Field<i32, 12> count{};
  static constexpr Field<i32, 16> capacity{};
};

struct MoveClip : Record<120> {
  static constexpr Field<float, 0, 3> box_min{};
  static constexpr Field<float, 12, 3> box_max{};
  static constexpr Field<u32, 24> mins{};
  static constexpr Field<u32, 28> maxs{};
  static constexpr Field<u32, 32> start{};
  static constexpr Field<float, 36, 3> end{};
  static constexpr u32 trace = 48;
  static constexpr Field<i32, 108> pass_entity{};
  static constexpr Field<i32, 112> contents_mask{};
  static constexpr Field<i32, 116> capsule{};
};

// ---------------------------------------------------------------------------
// Console variables: where the server keeps their record addresses.

namespace server_cvar {
inline constexpr Address publish_archives = 0x9c3b00;
inline constexpr Address id = 0x9c3b04;
inline constexpr Address private_password = 0x9c3b08;
inline constexpr Address map_checksum = 0x9c3b0c;
inline constexpr Address flood_protect = 0x9c3b10;
inline constexpr Address mode = 0x9c3b14;
inline constexpr Address max_clients = 0x9c3b18;
inline constexpr Address unused_switch = 0x9c3b1c;
inline constexpr Address reconnect_limit = 0x9c3b20;
inline constexpr Address remote_password = 0x9c3b24;
inline constexpr Address max_rate = 0x9c3b28;
inline constexpr Address timeout = 0xa5e55c;
inline constexpr Address private_clients = 0xa5e560;
inline constexpr Address masters = 0xa5e580;  // five words
inline constexpr Address snapshot_filler = 0xa5e594;
inline constexpr Address map_name = 0xa5e598;
inline constexpr Address name = 0xa5e59c;
inline constexpr Address kill_request = 0xa5e5a0;
inline constexpr Address zombie_time = 0xa5e5a4;
inline constexpr Address frame_rate = 0xa5e5a8;
// Declared by the engine's start-up.
}  // namespace server_cvar
inline constexpr i32 kMasterCount = 5;

// Other server globals.
inline constexpr Address kModelHandleCache = 0x66f794;  // 384 words
inline constexpr Address kCommandsRegistered = 0x66f790;
inline constexpr Address kDebugLines = 0x66fd94;
inline constexpr Address kDebugLineCount = 0x66fd98;
inline constexpr Address kLastMapBaseName = 0x66fd9c;
inline constexpr Address kEscapedLine = 0x66fde0;
inline constexpr u32 kEscapedLineSize = 1024;
inline constexpr Address kMasterAddresses = 0x6701e0;  // five NetAddresses

// Engine-image data the server shares among its files.
inline constexpr Address kWorkingSlotName = 0x4ec858;

// Configuration-string ranges.
inline constexpr i32 kConfigServerInfo = 0;
inline constexpr i32 kConfigSystemInfo = 1;
inline constexpr i32 kConfigModels = 32;
inline constexpr i32 kConfigModelCount = 384;
inline constexpr i32 kConfigSounds = 416;
inline constexpr i32 kConfigSoundCount = 256;
inline constexpr i32 kConfigResources = 672;
inline constexpr i32 kConfigResourceCount = 64;
inline constexpr i32 kConfigTexts = 736;
inline constexpr i32 kConfigItems = 896;
inline constexpr i32 kConfigItemCount = 64;

// ---------------------------------------------------------------------------
// Small helpers every server file uses.

inline i32 server_time(const Machine& m) { return m.i32(kServerTime); }
inline Ptr server_clients(const Machine& m) { return m.u32(kServerClients); }
inline Ptr client_record(const Machine& m, i32 n) { return server_clients(m) + ServerClient::size * u32(n); }
inline i32 client_number(const Machine& m, Ptr client) { return i32((client - server_clients(m)) / ServerClient::size); }
// The integer value of a console variable whose record address is kept at
// `pointer`; 0 while there is no record.
inline i32 cvar_int(const Machine& m, Address pointer) {
  const u32 record = m.u32(pointer);
  return record == 0 ? 0 : m.i32(record + 32);
}
inline i32 max_clients(const Machine& m) { return cvar_int(m, server_cvar::max_clients); }

// ---------------------------------------------------------------------------
// Entries.

// Game data registration and lookups
GUEST_DECLARE(0x444700, server_register_game_data, Cdecl, void, (Ptr, i32, i32, Ptr, i32));
GUEST_DECLARE(0x444740, server_set_snapshot_distance_limit, Cdecl, void, (i32));
GUEST_DECLARE(0x444770, server_set_snapshot_sky_enabled, Cdecl, void, (u32));
GUEST_DECLARE(0x4443d0, server_game_entity, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x4443f0, server_game_client, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x444410, server_entity_for_game_entity, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x444450, server_game_entity_for_server_entity, Cdecl, Ptr, (Ptr));

// Console variables and heartbeats
GUEST_DECLARE(0x446460, server_register_variables, Cdecl, void, ());
GUEST_DECLARE(0x446a00, server_send_heartbeats, Cdecl, void, ());
GUEST_DECLARE(0x446b70, server_force_heartbeats, Cdecl, void, ());
GUEST_DECLARE(0x441f90, server_heartbeat_now, Cdecl, void, ());

// Server commands to clients
GUEST_DECLARE(0x446920, server_send_server_command, Cdecl, void, (Ptr, Ptr, VarArgs));
GUEST_DECLARE(0x4468c0, server_queue_reliable_command, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x446870, server_escape_line_feeds, Cdecl, Ptr, (Ptr));

// Configuration strings
GUEST_DECLARE(0x4458c0, config_string_set, Cdecl, void, (i32, Ptr));
GUEST_DECLARE(0x445970, config_string_get, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x4459a0, config_index_find_or_add, Cdecl, i32, (Ptr, i32, i32, i32));
GUEST_DECLARE(0x445a70, config_model_index, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x445a90, config_sound_index, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x445ab0, config_resource_index, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x445ad0, config_item_index, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x445af0, config_text_set, Cdecl, void, (i32, Ptr));

// World sectors and linking
GUEST_DECLARE(0x448810, world_clear, Cdecl, void, ());
GUEST_DECLARE(0x4486f0, world_create_sector, Cdecl, Ptr, (i32, Ptr, Ptr));
GUEST_DECLARE(0x448890, world_remove_entity, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4488f0, world_insert_entity, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4486b0, world_print_sectors, Cdecl, void, ());

// World queries
GUEST_DECLARE(0x448ee0, world_entities_touching_box, Cdecl, i32, (Ptr, Ptr, Ptr, i32));
GUEST_DECLARE(0x448dc0, world_sector_collect_entities, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x448660, world_entity_clip_model, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x448f30, world_sweep_box_one_entity, Cdecl, void, (Ptr, Ptr, Ptr, Ptr, Ptr, i32, i32));
GUEST_DECLARE(0x4491a0, world_sweep_box, Cdecl, void, (Ptr, Ptr, Ptr, Ptr, Ptr, i32, i32, i32));
GUEST_DECLARE(0x448fe0, world_clip_to_entities, Cdecl, void, (Ptr));
GUEST_DECLARE(0x449330, world_contents_at, Cdecl, i32, (Ptr, i32));

// Game services
GUEST_DECLARE(0x444480, server_command_to_client, Cdecl, void, (i32, Ptr, VarArgs));
GUEST_DECLARE(0x444510, server_assign_submodel, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x4445e0, world_points_visible, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x444660, world_points_visible_ignoring_portals, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x4446d0, world_set_portal_open, Cdecl, void, (Ptr, i32));

// Sound events
GUEST_DECLARE(0x448520, server_queue_sound, Cdecl, void, (Ptr, i32, i32, Ptr, float, float));
GUEST_DECLARE(0x4485f0, server_queue_stop_sound, Cdecl, void, (i32, i32));
GUEST_DECLARE(0x4485e0, server_clear_sound_events, Cdecl, void, (Ptr));

// Server start, client slots and baselines
GUEST_DECLARE(0x445c70, server_clamp_max_clients, Cdecl, void, (i32));
GUEST_DECLARE(0x445cd0, server_initialize, Cdecl, void, ());
GUEST_DECLARE(0x445db0, server_resize_client_array, Cdecl, void, ());
GUEST_DECLARE(0x445c10, server_take_entity_baselines, Cdecl, void, ());

// Model indices and model queries for the game library
GUEST_DECLARE(0x444780, server_model_handle_of_index, Cdecl, i32, (i32));
GUEST_DECLARE(0x444830, server_model_handle_cache_clear, Cdecl, void, ());
GUEST_DECLARE(0x444fd0, config_model_index_registered, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x444850, server_model_index_valid, Cdecl, i32, (i32));
GUEST_DECLARE(0x445050, server_assign_model, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x444890, server_stub_zero, Cdecl, i32, ());

// Snapshots and messages to clients
GUEST_DECLARE(0x447dd0, snapshot_build_frame, Cdecl, void, (Ptr));
GUEST_DECLARE(0x448090, snapshot_add_visible_entities, Cdecl, void, (Ptr, Ptr, Ptr, Ptr, i32));
GUEST_DECLARE(0x448000, snapshot_add_entity, Cdecl, void, (Ptr, Ptr, Ptr, Ptr, i32));
GUEST_DECLARE(0x447fc0, snapshot_compare_numbers, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x4484d0, server_send_client_messages, Cdecl, void, ());
GUEST_DECLARE(0x447d70, server_write_pending_commands, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x447a50, snapshot_write_frame, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x447c50, snapshot_write_entity_deltas, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x4479a0, server_send_client_message, Cdecl, void, (Ptr));
GUEST_DECLARE(0x447810, server_send_message_to_client, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x447930, server_rate_msec, Cdecl, i32, (Ptr, i32));

// Client game state, entering and dropping; client messages and commands
GUEST_DECLARE(0x443b70, server_send_game_state, Cdecl, void, (Ptr));
GUEST_DECLARE(0x443cb0, server_client_enter_world, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x443aa0, server_drop_client, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x444050, server_execute_client_message, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x444190, server_client_reliable_command, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x444280, server_client_user_move, Cdecl, void, (Ptr, Ptr, i32));
GUEST_DECLARE(0x443ff0, server_client_think, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x443f30, server_execute_client_command, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x443d80, server_client_disconnect_command, Cdecl, void, (Ptr));
GUEST_DECLARE(0x443ed0, server_client_user_info_command, Cdecl, void, (Ptr));
GUEST_DECLARE(0x443da0, server_client_user_info_changed, Cdecl, void, (Ptr));

// Screen texts and user info for the game library
GUEST_DECLARE(0x445110, server_client_center_text, Cdecl, void, (Ptr, Ptr, VarArgs));
GUEST_DECLARE(0x4451b0, server_client_positioned_text, Cdecl, void, (Ptr, i32, i32, Ptr, VarArgs));
GUEST_DECLARE(0x445b10, server_write_user_info, Cdecl, void, (i32, Ptr));
GUEST_DECLARE(0x445ba0, server_read_user_info, Cdecl, void, (i32, Ptr, i32));

// The game library
GUEST_DECLARE(0x445370, server_init_game_library, Cdecl, void, ());
GUEST_DECLARE(0x4452e0, server_shutdown_game_library, Cdecl, void, ());
GUEST_DECLARE(0x445880, server_game_console_command, Cdecl, i32, ());
GUEST_DECLARE(0x4452d0, tagmem_alloc_for_game, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x4452c0, server_register_forwarded_command, Cdecl, void, (Ptr));

// Save slots and the save and load commands
GUEST_DECLARE(0x442830, save_copy_game_state_file, Cdecl, void, (i32));
GUEST_DECLARE(0x4428f0, save_archive_game_state, Cdecl, i32, (i32));
GUEST_DECLARE(0x442940, save_archive_level_state, Cdecl, i32, (i32));
GUEST_DECLARE(0x442a00, save_header_read_write, Cdecl, i32, (i32, i32));
GUEST_DECLARE(0x442e30, save_find_free_name, Cdecl, void, (Ptr, Ptr, i32));
GUEST_DECLARE(0x442bf0, server_cmd_load_game, Cdecl, void, ());
GUEST_DECLARE(0x442cb0, server_cmd_load_checked, Cdecl, void, ());
GUEST_DECLARE(0x442ee0, server_save_game, Cdecl, void, (Ptr, i32));
GUEST_DECLARE(0x443100, server_cmd_save_game, Cdecl, void, ());
GUEST_DECLARE(0x443130, server_cmd_quick_save, Cdecl, void, ());

// Level start, stop and frame
GUEST_DECLARE(0x445e90, server_spawn_map, Cdecl, void, (Ptr, i32, i32));
GUEST_DECLARE(0x4467c0, server_stop, Cdecl, void, (Ptr));
GUEST_DECLARE(0x446750, server_send_final_message, Cdecl, void, (Ptr));
GUEST_DECLARE(0x447650, server_run_frame, Cdecl, void, (i32));
GUEST_DECLARE(0x4475f0, server_check_paused, Cdecl, i32, ());
GUEST_DECLARE(0x447400, server_calculate_pings, Cdecl, void, ());
GUEST_DECLARE(0x4474f0, server_check_timeouts, Cdecl, void, ());

// Packets, challenges and connections
GUEST_DECLARE(0x4472c0, server_packet_event, Cdecl, void, (ByValue<20>, Ptr));
GUEST_DECLARE(0x447100, server_connectionless_packet, Cdecl, void, (ByValue<20>, Ptr));
GUEST_DECLARE(0x446b90, server_reply_status, Cdecl, void, (ByValue<20>));
GUEST_DECLARE(0x446d60, server_reply_info, Cdecl, void, (ByValue<20>));
GUEST_DECLARE(0x446f10, server_remote_console, Cdecl, void, (ByValue<20>, Ptr));
GUEST_DECLARE(0x446ee0, server_flush_remote_console, Cdecl, void, (Ptr));
GUEST_DECLARE(0x443140, server_challenge_request, Cdecl, void, (ByValue<20>));
GUEST_DECLARE(0x443550, server_connect_request, Cdecl, void, (ByValue<20>));

// Operator commands
GUEST_DECLARE(0x441fa0, server_register_operator_commands, Cdecl, void, ());
GUEST_DECLARE(0x442770, server_cmd_server_info, Cdecl, void, ());
GUEST_DECLARE(0x442790, server_cmd_system_info, Cdecl, void, ());
GUEST_DECLARE(0x442820, server_cmd_stop, Cdecl, void, ());
GUEST_DECLARE(0x441eb0, server_cmd_change_map, Cdecl, void, ());
GUEST_DECLARE(0x441f50, server_cmd_restart_map, Cdecl, void, ());
GUEST_DECLARE(0x4420d0, server_cmd_start_map, Cdecl, void, ());
GUEST_DECLARE(0x442380, server_client_from_argument, Cdecl, Ptr, ());
GUEST_DECLARE(0x442300, server_cmd_kick, Cdecl, void, ());
GUEST_DECLARE(0x4424d0, server_cmd_status, Cdecl, void, ());
GUEST_DECLARE(0x4427b0, server_cmd_dump_user, Cdecl, void, ());
GUEST_DECLARE(0x4426b0, server_cmd_console_say, Cdecl, void, ());

}  // namespace engine
