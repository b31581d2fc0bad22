// The client core: its records and globals in the engine's data, and the
// entries other engine code calls.
#pragma once

#include "cpu/guest.h"
#include "engine/client/client_state.h"
#include "engine/common/config_string_count.h"

namespace engine {

using namespace guest;

// ---------------------------------------------------------------------------
// Client state

inline constexpr Address kClientConnectionState = 0xb06160;
inline constexpr Address kClientKeyCatchers = 0xb06164;
inline constexpr Address kClientFrameMsec = 0xb06204;
inline constexpr Address kClientTime = 0xb06208;
inline constexpr Address kClientCgameStarted = 0xb061f4;
inline constexpr Address kClientServerTime = 0xb131ac;
inline constexpr Address kClientDemoPlaying = 0xafa108;
inline constexpr Address kClientServerMessageSequence = 0xae9fb0;
inline constexpr Address kClientServerCommandSequence = 0xae9fb4;
inline constexpr Address kClientRenderConfig = 0xb11440;  // 5,188 bytes
inline constexpr u32 kRenderConfigSize = 5188;
inline constexpr Address kClientVideoWidth = 0xb12868;
inline constexpr Address kClientVideoHeight = 0xb1286c;
inline constexpr Address kClientCursorMode = 0xc9f2d8;
// The client's copy of the renderer's export table (51 words).
inline constexpr Address kClientRendererExports = 0xc98740;

// The per-game record, zeroed whenever the client game is released.
inline constexpr Address kClientGameStateRecord = 0xb128c0;
inline constexpr u32 kClientGameStateRecordSize = 1597020;

enum ConnectionState : i32 {
  kDisconnected = 1,
  kChallenging = 3,
  kConnecting = 4,
  kConnected = 5,
  kLoading = 6,
  kPrimed = 7,
  kActive = 8,
  kCinematic = 9,
};

// ---------------------------------------------------------------------------
// User commands and buttons

struct UserCommand : Record<20> {
  static constexpr Field<i32, 0x00> server_time{};
  static constexpr Field<u8, 0x05> buttons{};
  static constexpr Field<u8, 0x06> extra{};
  static constexpr Field<i16, 0x08, 3> angles{};
  static constexpr Field<i8, 0x0e> forward_move{};
  static constexpr Field<i8, 0x0f> side_move{};
  static constexpr Field<i8, 0x10> up_move{};
};

struct ButtonState : Record<24> {
  static constexpr Field<i32, 0x00> key_a{};
  static constexpr Field<i32, 0x04> key_b{};
  static constexpr Field<i32, 0x08> press_time{};
  static constexpr Field<i32, 0x0c> held_msec{};
  static constexpr Field<i32, 0x10> held{};
  static constexpr Field<i32, 0x14> pressed_since{};
};

inline constexpr Address kClientUserCommands = 0xb18384;  // 64 x UserCommand
inline constexpr Address kClientCommandNumber = 0xb18884;
inline constexpr u32 kUserCommandRing = 64;

inline constexpr Address kButtonLookDown = 0xc9f240;
inline constexpr Address kButtonSpeed = 0xc9f260;
inline constexpr Address kButtonUp = 0xc9f280;
inline constexpr Address kButtonDown = 0xc9f2a0;
inline constexpr Address kButtonForward = 0xc9f2c0;
inline constexpr Address kButtonTurnLeft = 0xc9f2e0;
inline constexpr Address kButtonTurnRight = 0xc9f300;
inline constexpr Address kButtonMoveLeft = 0xc9f320;
inline constexpr Address kButtonLookUp = 0xc9f340;
inline constexpr Address kButtonStrafe = 0xc9f360;
inline constexpr Address kButtonMoveRight = 0xc9f380;
inline constexpr Address kButtonBack = 0xc9f3a0;
inline constexpr Address kActionButtons = 0xc9f3c0;  // 9 x ButtonState
inline constexpr Address action_button(u32 i) { return kActionButtons + 24 * i; }

inline constexpr Address kInputCommandMsec = 0xc9f2b8;
inline constexpr Address kCvarAlwaysRun = 0xc9f298;
inline constexpr Address kKeysDownCount = 0xc9e620;

// ---------------------------------------------------------------------------
// Snapshots and the game state

inline constexpr Address kClientGameState = 0xb131c4;  // 20,804 bytes
inline constexpr u32 kGameStateSize = 20804;
inline constexpr Address kClientGameStateStrings = 0xb14484;

struct ClientSnapshotRecord : Record<2280> {
  static constexpr Field<i32, 0x000> valid{};
  static constexpr Field<i32, 0x004> flags{};
  static constexpr Field<i32, 0x008> server_time{};
  static constexpr Field<i32, 0x00c> server_time_residue{};
  static constexpr Field<i32, 0x010> message_number{};
  static constexpr Field<i32, 0x014> delta_message_number{};
  static constexpr Field<i32, 0x018> ping{};
  static constexpr Field<u8, 0x01c, 32> area_visibility{};
  static constexpr Field<u8, 0x040, 1048> player_state{};
  static constexpr Field<i32, 0x458> entity_count{};
  static constexpr Field<i32, 0x45c> first_entity{};
  static constexpr Field<i32, 0x460> server_command_sequence{};
  static constexpr Field<i32, 0x464> sound_event_count{};
  static constexpr Field<u8, 0x468, 32 * 36> sound_events{};
};

// The client game's snapshot buffer.
struct Snapshot : Record<127188> {
  static constexpr Field<i32, 0x00000> flags{};
  static constexpr Field<i32, 0x00004> ping{};
  static constexpr Field<i32, 0x00008> server_time{};
  static constexpr Field<u8, 0x0000c, 32> area_visibility{};
  static constexpr Field<u8, 0x0002c, 1048> player_state{};
  static constexpr Field<i32, 0x00444> entity_count{};
  static constexpr Field<u8, 0x00448, 256 * 488> entities{};
  static constexpr Field<i32, 0x1ec4c> server_command_sequence{};
  static constexpr Field<i32, 0x1ec50> sound_event_count{};
  static constexpr Field<u8, 0x1ec54, 32 * 36> sound_events{};
};

inline constexpr u32 kEntityStateSize = 488;
inline constexpr u32 kEntityAttachedTo = 0xa0;
inline constexpr u32 kEntityModelIndex = 0xb8;
inline constexpr u32 kEntityOrigin = 0x60;
inline constexpr i32 kNoEntity = 1023;

inline constexpr Address kClientSnapshot = 0xb128c4;
inline constexpr Address kClientSnapshotRing = 0xb18a1c;  // 32 x ClientSnapshotRecord
inline constexpr Address kClientEntityBaselines = 0xb2a71c;
inline constexpr Address kClientParseEntities = 0xba471c;  // 2,048 x 488
inline constexpr Address kClientParseEntityCount = 0xb18348;
inline constexpr u32 kSnapshotRing = 32;
inline constexpr u32 kParseEntityRing = 2048;

inline constexpr Address snapshot_slot(i32 n) { return kClientSnapshotRing + 2280 * (u32(n) & 31); }
inline constexpr Address parse_entity(i32 i) { return kClientParseEntities + kEntityStateSize * (u32(i) & 2047); }

// ---------------------------------------------------------------------------
// Client-game interface

inline constexpr Address kClientCgameExports = 0x502184;
inline constexpr Address kClientMapPath = 0xb18308;
inline constexpr u32 kCgameImportWords = 124;
inline constexpr i32 kCgameMemoryTag = 5;

// Export table entries.
inline constexpr u32 kCgameStart = 0x00;
inline constexpr u32 kCgameStop = 0x04;
inline constexpr u32 kCgameDrawFrame = 0x08;
inline constexpr u32 kCgameConsoleCommand = 0x0c;

// ---------------------------------------------------------------------------
// Mouse, view angles and the joystick

inline constexpr Address kMouseAccumX = 0xb1834c;  // 2 x int32
inline constexpr Address kMouseAccumY = 0xb18354;  // 2 x int32
inline constexpr Address kMouseAccumIndex = 0xb1835c;
inline constexpr Address kPointerX = 0xb18360;
inline constexpr Address kPointerY = 0xb18364;
inline constexpr Address kDivertedMouse = 0x5021e0;  // pitch, yaw
inline constexpr Address kClientViewAngles = 0xb18a08;
inline constexpr Address kJoystickAxes = 0xb1836c;  // 6 x int32
inline constexpr Address kMouseLookHeld = 0xc9f3b8;
inline constexpr Address kViewCentered = 0xc9ca00;
inline constexpr Address kClientMouseButtons = 0xb18368;

inline constexpr Address kClientGraphCount = 0x5021f0;
inline constexpr Address kClientGraphRing = 0x5021f8;  // 1,024 x (float, int32)

namespace client_cvar {
inline constexpr Address mouse_filter = 0xb128b4;
inline constexpr Address mouse_sensitivity = 0xad9e50;
inline constexpr Address mouse_accel = 0xc98818;
inline constexpr Address show_mouse_rate = 0xc9ca08;
inline constexpr Address mouse_yaw = 0xc98814;
inline constexpr Address mouse_pitch = 0xb06154;
inline constexpr Address mouse_side = 0xc9871c;
inline constexpr Address mouse_forward = 0xc9881c;
inline constexpr Address mouse_up = 0xb128ac;
inline constexpr Address free_look = 0xad9e54;
inline constexpr Address yaw_speed = 0xc9f2bc;
inline constexpr Address pitch_speed = 0xc9f498;
inline constexpr Address angle_speed_key = 0xc9f49c;
inline constexpr Address debug_move = 0xb128a4;
}  // namespace client_cvar

// ---------------------------------------------------------------------------
// Entries

GUEST_DECLARE(0x41da40, input_button_press, Cdecl, void, (Ptr));
GUEST_DECLARE(0x41dac0, input_button_release, Cdecl, void, (Ptr));
GUEST_DECLARE(0x41db50, input_button_fraction, Cdecl, double, (Ptr));
GUEST_DECLARE(0x41e540, input_command_buttons, Cdecl, void, (Ptr));

GUEST_DECLARE(0x41c5b0, client_copy_game_state, Cdecl, void, (Ptr));
GUEST_DECLARE(0x41c5d0, client_copy_render_config, Cdecl, void, (Ptr));
GUEST_DECLARE(0x41c6b0, client_latest_snapshot_number, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x41c640, client_latest_command_number, Cdecl, i32, ());
GUEST_DECLARE(0x41c5f0, client_copy_user_command, Cdecl, i32, (i32, Ptr));
GUEST_DECLARE(0x41c650, client_copy_parse_entity, Cdecl, i32, (i32, Ptr));
GUEST_DECLARE(0x41c6d0, client_copy_snapshot, Cdecl, i32, (i32, Ptr));

GUEST_DECLARE(0x41ce90, client_init_cgame_library, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x41d350, client_start_cgame, Cdecl, void, ());
GUEST_DECLARE(0x41ce60, client_shutdown_cgame_library, Cdecl, void, ());
GUEST_DECLARE(0x41d400, client_cgame_console_command, Cdecl, i32, ());
GUEST_DECLARE(0x41d410, client_draw_cgame_frame, Cdecl, void, (i32));
GUEST_DECLARE(0x41ce50, tagmem_alloc_for_cgame, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x41ce20, client_load_map_for_cgame, Cdecl, void, (Ptr));

GUEST_DECLARE(0x41e100, input_mouse_event, Cdecl, void, (i32, i32, i32));
GUEST_DECLARE(0x41e2b0, input_mouse_move, Cdecl, void, (Ptr));

GUEST_DECLARE(0x41e5f0, input_create_command, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x41de90, input_key_angles, Cdecl, void, ());
GUEST_DECLARE(0x41df60, input_key_move, Cdecl, void, (Ptr));
GUEST_DECLARE(0x41e190, input_joystick_axis_event, Cdecl, void, (i32, i32, i32));
GUEST_DECLARE(0x41e1d0, input_joystick_move, Cdecl, void, (Ptr));
GUEST_DECLARE(0x41e5b0, input_command_finish, Cdecl, void, (Ptr));


// ---------------------------------------------------------------------------
// Key bindings and key events

// One key's record in each of the three tables. In the plain table +0 is the
// key's down flag; in the two modifier tables it is the armed flag.
struct KeyState : Record<12> {
  static constexpr Field<i32, 0x0> down{};
  static constexpr Field<i32, 0x4> repeats{};
  static constexpr Field<u32, 0x8> binding{};
};

inline constexpr u32 kKeyCount = 256;
inline constexpr Address kKeysPlain = 0xc9ce20;
inline constexpr Address kKeysModA = 0xc9da20;
inline constexpr Address kKeysModB = 0xc9e640;
inline constexpr Address kKeysBypassUi = 0xc9ca20;  // 256 x int32
inline constexpr Address kKeysModADown = 0x502194;
inline constexpr Address kKeysModBDown = 0x502198;
inline constexpr Address kKeysLastEscapeTime = 0x50219c;
inline constexpr Address kKeysNameBuffer = 0x50218c;  // 5 bytes
inline constexpr Address kKeysModACvar = 0xc98724;
inline constexpr Address kKeysModBCvar = 0xad9e60;
inline constexpr Address kKeyNameTable = 0x4e1738;  // {name, key number}, ended by a null name
inline constexpr Address key_record(Address table, i32 key) { return table + 12 * u32(key); }

inline constexpr i32 kKeyEscape = 27;
inline constexpr i32 kKeyConsole = 96;
inline constexpr i32 kKeyConsoleAlt = 126;
inline constexpr i32 kKeyModA = 136;
inline constexpr i32 kKeyModB = 137;
inline constexpr i32 kKeyFirstPointerButton = 178;

inline constexpr Address kClientModeFlags = 0xb129ec;

// The widget library's objects the client reaches by address.
inline constexpr Address kUiDesktop = 0x9b0e50;
inline constexpr Address kUiWindowStack = 0x9b2510;
inline constexpr Address kUiKeyCaptureWidget = 0x9b1000;
inline constexpr Address kUiServiceTable = 0x9b2168;

GUEST_DECLARE(0x41eef0, keys_string_to_keynum, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x41efd0, keys_keynum_to_string, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x41f090, keys_set_binding, Cdecl, void, (i32, Ptr));
GUEST_DECLARE(0x41f0e0, keys_set_binding_mod_a, Cdecl, void, (i32, Ptr));
GUEST_DECLARE(0x41f130, keys_set_binding_mod_b, Cdecl, void, (i32, Ptr));
GUEST_DECLARE(0x41f9c0, keys_key_event, Cdecl, void, (i32, i32, i32));
GUEST_DECLARE(0x41fef0, keys_release_all, Cdecl, void, ());
GUEST_DECLARE(0x41fec0, keys_char_event, Cdecl, void, (i32));
GUEST_DECLARE(0x41f180, keys_get_binding, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x41f1a0, keys_key_name_for_command, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x41f1f0, keys_find_keys_for_command, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x41fe20, keys_run_binding, Cdecl, void, (i32, i32));
GUEST_DECLARE(0x41f900, keys_init, Cdecl, void, ());
GUEST_DECLARE(0x41f790, keys_write_bindings, Cdecl, void, (i32));


// ---------------------------------------------------------------------------
// The screen

inline constexpr Address kClientScreenInitialised = 0xad9e4c;
inline constexpr Address kCvarGraphSwitchA = 0xad9e38;
inline constexpr Address kCvarGraphSwitchB = 0xad9e3c;
inline constexpr Address kCvarGraphScale = 0xad9e40;
inline constexpr Address kCvarGraphShift = 0xad9e44;
inline constexpr Address kCvarGraphHeight = 0xad9e48;

inline constexpr Address kClientScreenUpdateDepth = 0x5041f8;
inline constexpr Address kClientScreenStereoFrame = 0x5041fc;
inline constexpr Address kClientScreenAlarmArmed = 0x504200;
inline constexpr Address kClientScreenAlarmNextTime = 0x4e3680;
inline constexpr Address kClientRenderStereo = 0xb1287c;

// Start flags of the screen-side services.

// The client user interface's variables, widgets and window groups.
inline constexpr Address kCvarUiOptionA = 0x500c1c;
inline constexpr Address kCvarUiTimerLink = 0x500c18;
inline constexpr Address kCvarUiConsoleFrame = 0x500b9c;
inline constexpr Address kCvarUiResourceFile = 0x500c14;
inline constexpr Address kCvarUiConsoleEnable = 0x500c20;
inline constexpr Address kCvarUiOptionB = 0x500c10;
inline constexpr Address kClientViewWidget = 0x501178;
inline constexpr Address kClientConsoleWidget = 0x501170;
inline constexpr Address kClientTimerWidget = 0x501174;
inline constexpr Address kClientLoadingMaterial = 0x500d40;  // three cache entries
inline constexpr Address kClientLoadingState = 0x501150;     // seven words
inline constexpr Address kClientHudGroupA = 0x501180;
inline constexpr Address kClientHudGroupB = 0x501184;
inline constexpr Address kClientHudGroupC = 0x501188;
inline constexpr Address kClientHudGroupD = 0x50118c;
inline constexpr Address kClientNamedGroupE = 0x50117c;
inline constexpr Address kClientHudEnabled = 0x4df7b8;
inline constexpr Address kClientUiLoadingActive = 0x501190;
inline constexpr Address kClientUiPauseState = 0x501194;

GUEST_DECLARE(0x423e90, client_ring_push_pair, Cdecl, void, (u32, u32));
GUEST_DECLARE(0x423ec0, client_draw_value_graph, Cdecl, void, ());
GUEST_DECLARE(0x423ff0, client_screen_init, Cdecl, void, ());
GUEST_DECLARE(0x422130, client_ui_startup, Cdecl, void, ());
GUEST_DECLARE(0x424150, client_screen_refresh, Cdecl, void, (i32));
GUEST_DECLARE(0x424170, client_screen_update, Cdecl, void, ());
GUEST_DECLARE(0x424080, client_draw_view_by_state, Cdecl, void, ());
// ---------------------------------------------------------------------------
// Server messages, snapshots, server commands and the server time

inline constexpr u32 kServerCommandSize = 1024;
inline constexpr Address kClientServerId = 0xb18a14;
inline constexpr Address kClientNewSnapshots = 0xb131c0;

// The configuration strings: offsets, then the text area and its fill.
inline constexpr u32 kConfigStringArea = 16000;
inline constexpr Address kClientGameStateDataCount = 0xb18304;

inline constexpr Address kClientOldServerTime = 0xb131b0;
inline constexpr Address kClientOldSnapshotTime = 0xb131b4;
inline constexpr Address kClientServerTimeDelta = 0xb131b8;
inline constexpr Address kClientTimeExtrapolated = 0xb131bc;

// ---------------------------------------------------------------------------
// Command timing and packets

struct OutPacketRecord : Record<12> {
  static constexpr Field<i32, 0x00> command_number{};
  static constexpr Field<i32, 0x04> server_time{};
  static constexpr Field<i32, 0x08> client_time{};
};
inline constexpr Address kClientOutPackets = 0xb18888;  // 32 x OutPacketRecord
inline constexpr Address out_packet(i32 sequence) { return kClientOutPackets + 12 * (u32(sequence) & 31); }
inline constexpr Address kInputLastCommandTime = 0xc9f278;
inline constexpr Address kClientChannelOutgoing = 0xafa148;


namespace client_cvar {
inline constexpr Address no_delta_moves = 0xc9ca10;
}  // namespace client_cvar

GUEST_DECLARE(0x423d60, client_parse_server_message, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4234b0, client_trace_message, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x423b60, client_parse_game_state, Cdecl, void, (Ptr));
GUEST_DECLARE(0x423d10, client_parse_server_command, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4237c0, client_parse_text_message, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4237e0, client_parse_placed_text_message, Cdecl, void, (Ptr));

GUEST_DECLARE(0x423820, client_parse_snapshot, Cdecl, void, (Ptr));
GUEST_DECLARE(0x423560, client_parse_packet_entities, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x4234e0, client_delta_entity, Cdecl, void, (Ptr, Ptr, i32, Ptr, i32));

GUEST_DECLARE(0x41cda0, client_fetch_server_command, Cdecl, i32, (i32));
GUEST_DECLARE(0x41cba0, client_filter_server_command, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x41ca40, client_apply_config_string_command, Cdecl, void, ());
GUEST_DECLARE(0x423aa0, client_apply_system_info, Cdecl, void, ());

GUEST_DECLARE(0x41d590, client_set_server_time, Cdecl, void, ());
GUEST_DECLARE(0x41d520, client_enter_active_state, Cdecl, void, ());
GUEST_DECLARE(0x41d430, client_adjust_time_delta, Cdecl, void, ());

GUEST_DECLARE(0x41eb00, input_send_command, Cdecl, void, ());
GUEST_DECLARE(0x41e730, input_new_command, Cdecl, void, ());
GUEST_DECLARE(0x41e7b0, input_ready_to_send, Cdecl, i32, ());
GUEST_DECLARE(0x41e890, input_write_packet, Cdecl, void, ());

GUEST_DECLARE(0x41eb50, input_startup, Cdecl, void, ());
GUEST_DECLARE(0x41d960, input_cursor_mode_toggle, Cdecl, void, ());
GUEST_DECLARE(0x41d9b0, input_cursor_mode_on, Cdecl, void, ());
GUEST_DECLARE(0x41da00, input_cursor_mode_off, Cdecl, void, ());
GUEST_DECLARE(0x41e0a0, input_get_pointer, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x41e0e0, input_set_pointer, Cdecl, void, (i32, i32));
GUEST_DECLARE(0x41da10, input_mouse_look_press, Cdecl, void, ());
GUEST_DECLARE(0x41da20, input_mouse_look_release, Cdecl, void, ());
GUEST_DECLARE(0x41de70, input_center_view, Cdecl, void, ());
GUEST_DECLARE(0x41eec0, input_catcher4_key_handler, Cdecl, void, (i32));

}  // namespace engine
