// The engine's common core: start-up and frames, printing and the error
// routine, the command buffer, command table and macros, console variables,
// the event pump with its journal, configuration writing, save paths and
// the CRC-16. Records, globals and entries shared by its files and by the
// translated code of other subsystems.
#pragma once

#include "cpu/guest.h"
#include "engine/common/core_cvars.h"
#include "engine/common/image_data.h"

namespace engine {

using namespace guest;

// ---------------------------------------------------------------------------
// Console variables

struct CvarRecord : Record<40> {
  static constexpr Field<u32, 0> name{};
  static constexpr Field<u32, 4> text{};
  static constexpr Field<u32, 8> default_text{};
  static constexpr Field<u32, 12> deferred_text{};
  static constexpr Field<u32, 16> flags{};
  static constexpr Field<i32, 20> modified{};
  static constexpr Field<i32, 24> modification_count{};
  static constexpr Field<float, 28> value{};
  static constexpr Field<i32, 32> integer{};
  static constexpr Field<u32, 36> next{};
};

inline constexpr u32 kCvarPersist = 0x0001;
inline constexpr u32 kCvarPlayerInfo = 0x0002;
inline constexpr u32 kCvarHostInfo = 0x0004;
inline constexpr u32 kCvarSyncInfo = 0x0008;
inline constexpr u32 kCvarStartupOnly = 0x0010;
inline constexpr u32 kCvarDeferred = 0x0020;
inline constexpr u32 kCvarLocked = 0x0040;
inline constexpr u32 kCvarConsoleMade = 0x0080;
inline constexpr u32 kCvarLogFlag = 0x0100;
inline constexpr u32 kCvarGated = 0x0200;
inline constexpr u32 kCvarKeepOnRestart = 0x0400;
inline constexpr u32 kCvarNewDefault = 0x0800;
inline constexpr u32 kCvarDeferredAlt = 0x1000;

inline constexpr Address kCvarChangedFlags = 0xad6540;
inline constexpr Address kCvarTable = 0xacc540;  // kCvarSlots records
inline constexpr u32 kCvarSlots = 1024;
inline constexpr Address kCvarCount = 0xad6548;
inline constexpr Address kCvarListHead = 0xad6544;
inline constexpr Address kCvarGate = 0xacc528;
inline constexpr Address kCvarInfoBuffer = 0x659098;  // 1,024 bytes

inline constexpr Address kEngineInitDone = 0xad6664;

// The record of the core variable whose record address `global` holds, or 0
// while it is not declared.
inline Ptr core_cvar(const Machine& m, Address global) { return m.u32(global); }
// Its integer, or `absent` while it is not declared.
inline i32 core_cvar_integer(const Machine& m, Address global, i32 absent = 0) {
  const Ptr record = m.u32(global);
  return record == 0 ? absent : get(m, record, CvarRecord::integer);
}

// The command word "set".
inline constexpr Address kSetWord = 0x4e4358;

// ---------------------------------------------------------------------------
// Printing, errors and print capture

inline constexpr Address kEngineLogFile = 0x658fe4;
inline constexpr Address kEngineJournalFile = 0xad6c8c;
inline constexpr Address kEngineJournalDataFile = 0xad7ca0;
inline constexpr Address kEngineErrorMessage = 0xad6ca0;  // 4,096 bytes
inline constexpr u32 kEngineErrorMessageSize = 4096;
inline constexpr Address kEngineErrorActive = 0xad7ca4;
inline constexpr Address kEngineErrorTime = 0x659080;
inline constexpr Address kEngineErrorBurst = 0x658fe8;
inline constexpr Address kEngineErrorEscapeRecord = 0xad6560;
inline constexpr Address kPrintCaptureBuffer = 0x658fe0;
inline constexpr Address kPrintCaptureSize = 0x658fd0;
inline constexpr Address kPrintCaptureFlush = 0x658fec;
inline constexpr Address kLogFileName = 0x4e4294;
inline constexpr Address kLogOpenedFormat = 0x4e427c;

// ---------------------------------------------------------------------------
// Command buffer, arguments, command table and macros

inline constexpr Address kCmdQueueBuffer = 0xad7cc0;  // MessageBuffer
inline constexpr Address kCmdQueueData = 0xad7ce0;
inline constexpr i32 kCmdQueueSize = 8192;
inline constexpr Address kCmdQueueWait = 0xad7cdc;

inline constexpr Address kCommandArgc = 0x6582c0;
inline constexpr Address kCommandArgv = 0x6582c4;  // kMaxArguments addresses
inline constexpr Address kCommandTokenBuffer = 0x6586c4;
inline constexpr u32 kCommandTokenBufferSize = 1280;
inline constexpr i32 kMaxArguments = 256;
inline constexpr Address kCommandJoinedBuffer = 0x658bcc;
inline constexpr u32 kCommandJoinedSize = 1024;
inline constexpr Address kCommandListHead = 0x658bc4;
inline constexpr Address kCommandMacroListHead = 0x658fcc;
inline constexpr Address kCommandMacroExpansions = 0x658bc8;
inline constexpr i32 kMacroExpansionLimit = 16;

struct CommandRecord : Record<12> {
  static constexpr Field<u32, 0> next{};
  static constexpr Field<u32, 4> name{};
  static constexpr Field<u32, 8> handler{};
};

struct CommandMacro : Record<40> {
  static constexpr Field<u32, 0> next{};
  static constexpr Field<u8, 4, 32> name{};
  static constexpr Field<u32, 36> text{};
};
inline constexpr u32 kMacroNameSize = 32;

inline constexpr i32 kTagCommands = 8;

// ---------------------------------------------------------------------------
// Start-up lines, events and frames

inline constexpr Address kStartupLines = 0xad65a0;  // 32 addresses
inline constexpr Address kStartupLineCount = 0xad666c;
inline constexpr i32 kMaxStartupLines = 32;

struct SystemEvent : Record<24> {
  static constexpr Field<i32, 0> time{};
  static constexpr Field<i32, 4> type{};
  static constexpr Field<i32, 8> value{};
  static constexpr Field<i32, 12> value2{};
  static constexpr Field<i32, 16> data_length{};
  static constexpr Field<u32, 20> data{};
};
enum SystemEventType : i32 {
  kEventNone = 0,
  kEventKey = 1,
  kEventChar = 2,
  kEventMouse = 3,
  kEventJoystickAxis = 4,
  kEventConsole = 5,
  kEventPacket = 6,
};
inline constexpr Address kDeferredEvents = 0xad6680;  // kDeferredSlots events
inline constexpr u32 kDeferredSlots = 64;
inline constexpr Address kDeferredHead = 0xad6654;
inline constexpr Address kDeferredTail = 0xad6638;
inline constexpr Address kDeferredOverflowed = 0x658ff4;
inline constexpr Address kDropSeed = 0x658ff0;
inline constexpr u32 kPacketBufferBytes = 49152;
inline constexpr Address kJournalFileName = 0x4e43c4;
inline constexpr Address kJournalDataFileName = 0x4e43b4;

inline constexpr Address kEngineFrameTime = 0xad6c88;
inline constexpr Address kEnginePreviousFrameTime = 0x4e4278;
inline constexpr Address kEngineFrameMsec = 0xad664c;
inline constexpr Address kEngineFrameNumber = 0xad7cb0;
inline constexpr Address kTimeFrameStart = 0x658fdc;
inline constexpr Address kTimeServerStart = 0x658ff8;
inline constexpr Address kTimeEventsStart = 0x658fd4;
inline constexpr Address kTimeClientStart = 0x65907c;
inline constexpr Address kTimeClientEnd = 0x658fd8;
inline constexpr Address kTimeGame = 0xad662c;  // milliseconds the server's game frame took
inline constexpr Address kFpsDeltas = 0x4e41f8;  // 16 doubles
inline constexpr Address kFpsIndex = 0x659084;
inline constexpr Address kFpsSum = 0x659088;
inline constexpr Address kFpsPrevious = 0x659090;
inline constexpr Address kEngineFps = 0xad6650;

inline constexpr Address kSavePathBuffer = 0x658ffc;  // 128 bytes
inline constexpr Address kCrc16Table = 0x4e4868;

// ---------------------------------------------------------------------------
// Entries

GUEST_DECLARE(0x42c410, cmdqueue_cmd_wait, Cdecl, void, ());
GUEST_DECLARE(0x42c440, cmdqueue_init, Cdecl, void, ());
GUEST_DECLARE(0x42c460, cmdqueue_append, Cdecl, void, (Ptr));
GUEST_DECLARE(0x42c4b0, cmdqueue_prepend, Cdecl, void, (Ptr));
GUEST_DECLARE(0x42c540, cmdqueue_submit, Cdecl, void, (i32, Ptr));
GUEST_DECLARE(0x42c590, cmdqueue_run, Cdecl, void, (i32));
GUEST_DECLARE(0x42c690, command_cmd_exec, Cdecl, void, ());
GUEST_DECLARE(0x42c740, command_cmd_run_variable, Cdecl, void, ());
GUEST_DECLARE(0x42c780, command_cmd_echo, Cdecl, void, ());
GUEST_DECLARE(0x42c7c0, command_macro_set, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x42c8a0, command_cmd_macro, Cdecl, void, ());
GUEST_DECLARE(0x42cab0, command_write_entries, Cdecl, void, (i32));
GUEST_DECLARE(0x42cb50, command_argument_count, Cdecl, i32, ());
GUEST_DECLARE(0x42cb60, command_argument, Cdecl, Ptr, (u32));
GUEST_DECLARE(0x42cb80, command_arguments_joined, Cdecl, Ptr, ());
GUEST_DECLARE(0x42cc30, command_split_line, Cdecl, void, (Ptr));
GUEST_DECLARE(0x42cd30, command_register, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x42cdd0, command_unregister, Cdecl, void, (Ptr));
GUEST_DECLARE(0x42ce30, command_complete_name, Cdecl, Ptr, (Ptr, i32));
GUEST_DECLARE(0x42cec0, command_run_line, Cdecl, void, (Ptr));
GUEST_DECLARE(0x42cfd0, command_cmd_list, Cdecl, void, ());
GUEST_DECLARE(0x42d040, command_register_builtins, Cdecl, void, ());
GUEST_DECLARE(0x42d0a0, engine_print_capture_begin, Cdecl, void, (Ptr, i32, Ptr));
GUEST_DECLARE(0x42d0d0, engine_print_capture_end, Cdecl, void, ());
GUEST_DECLARE(0x42d110, engine_print_entry, Cdecl, void, (Ptr, VarArgs));
GUEST_DECLARE(0x42d2a0, engine_print_developer_entry, Cdecl, void, (Ptr, VarArgs));
GUEST_DECLARE(0x42d2f0, engine_print_debugger, Cdecl, void, (Ptr, VarArgs));
GUEST_DECLARE(0x42d340, com_error_entry, Cdecl, void, (i32, Ptr, VarArgs));
GUEST_DECLARE(0x42d4e0, engine_quit, Cdecl, void, ());
GUEST_DECLARE(0x42d510, engine_split_command_line, Cdecl, void, (Ptr));
GUEST_DECLARE(0x42d560, engine_startup_skips_config, Cdecl, i32, ());
GUEST_DECLARE(0x42d5e0, engine_apply_startup_sets, Cdecl, void, (Ptr));
GUEST_DECLARE(0x42d6d0, engine_queue_startup_commands, Cdecl, i32, ());
GUEST_DECLARE(0x42d740, engine_duplicate_string, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x42d790, infostring_print_pairs, Cdecl, void, (Ptr));
GUEST_DECLARE(0x42d880, string_find_substring, Cdecl, Ptr, (Ptr, Ptr, i32));
GUEST_DECLARE(0x42d950, string_wildcard_match, Cdecl, i32, (Ptr, Ptr, i32));
GUEST_DECLARE(0x42da40, engine_init_journal, Cdecl, void, ());
GUEST_DECLARE(0x42db20, engine_next_event, Cdecl, Sret, (Sret));
GUEST_DECLARE(0x42dc40, engine_defer_event, Cdecl, void, (Ptr));
GUEST_DECLARE(0x42dcc0, engine_take_event, Cdecl, Sret, (Sret));
GUEST_DECLARE(0x42dd20, engine_deliver_server_packet, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x42dd90, engine_process_events, Cdecl, i32, ());
GUEST_DECLARE(0x42e010, engine_event_time, Cdecl, i32, ());
GUEST_DECLARE(0x42e060, engine_sync_flag_cvar, Cdecl, void, ());
GUEST_DECLARE(0x42e0b0, engine_init, Cdecl, void, (Ptr));
GUEST_DECLARE(0x42e5a0, engine_cmd_raise_error, Cdecl, void, ());
GUEST_DECLARE(0x42e5d0, engine_cmd_busy_wait, Cdecl, void, ());
GUEST_DECLARE(0x42e640, engine_cmd_fault_test, Cdecl, void, ());
GUEST_DECLARE(0x42e650, engine_write_config, Cdecl, void, (Ptr));
GUEST_DECLARE(0x42e710, engine_write_config_if_modified, Cdecl, void, ());
GUEST_DECLARE(0x42e750, engine_write_config_command, Cdecl, void, ());
GUEST_DECLARE(0x42e7c0, engine_adjust_frame_time, Cdecl, i32, (i32));
GUEST_DECLARE(0x42e850, engine_frame, Cdecl, void, ());
GUEST_DECLARE(0x42eb60, engine_close_log_and_journal, Cdecl, void, ());
GUEST_DECLARE(0x42eba0, save_build_path, Cdecl, Ptr, (Ptr, Ptr));
GUEST_DECLARE(0x42ec50, save_delete_files, Cdecl, void, (Ptr));
GUEST_DECLARE(0x42ecb0, crc16_init, Cdecl, void, (Ptr));
GUEST_DECLARE(0x42ecc0, crc16_compute, Cdecl, u32, (Ptr, i32));
GUEST_DECLARE(0x42ed20, cvar_lookup, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x42ed60, cvar_float_of, Cdecl, float, (Ptr));
GUEST_DECLARE(0x42ed80, cvar_text_of, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x42eda0, cvar_complete_name, Cdecl, Ptr, (Ptr, i32));
GUEST_DECLARE(0x42ee00, cvar_declare, Cdecl, Ptr, (Ptr, Ptr, u32));
GUEST_DECLARE(0x42efe0, cvar_name_is_valid, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x42f030, cvar_assign, Cdecl, Ptr, (Ptr, Ptr, i32));
GUEST_DECLARE(0x42f2a0, cvar_store_text, Cdecl, Ptr, (Ptr, Ptr));
GUEST_DECLARE(0x42f2c0, cvar_store_number, Cdecl, Ptr, (Ptr, float));
GUEST_DECLARE(0x42f330, cvar_reset_to_default, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x42f350, cvar_reset_gated, Cdecl, void, ());
GUEST_DECLARE(0x42f380, cvar_handle_console_line, Cdecl, i32, ());
GUEST_DECLARE(0x42f400, cvar_cmd_toggle, Cdecl, void, ());
GUEST_DECLARE(0x42f460, cvar_cmd_set, Cdecl, void, ());
GUEST_DECLARE(0x42f560, cvar_cmd_set_player_info, Cdecl, void, ());
GUEST_DECLARE(0x42f5a0, cvar_cmd_set_host_info, Cdecl, void, ());
GUEST_DECLARE(0x42f5e0, cvar_cmd_set_persist, Cdecl, void, ());
GUEST_DECLARE(0x42f620, cvar_cmd_reset, Cdecl, void, ());
GUEST_DECLARE(0x42f650, cvar_cmd_add, Cdecl, void, ());
GUEST_DECLARE(0x42f700, cvar_cmd_subtract, Cdecl, void, ());
GUEST_DECLARE(0x42f7b0, cvar_cmd_multiply, Cdecl, void, ());
GUEST_DECLARE(0x42f860, cvar_write_archived, Cdecl, void, (i32));
GUEST_DECLARE(0x42f900, cvar_cmd_list, Cdecl, void, ());
GUEST_DECLARE(0x42fa40, cvar_cmd_restart, Cdecl, void, ());
GUEST_DECLARE(0x42fad0, cvar_collect_info_string, Cdecl, Ptr, (u32));
GUEST_DECLARE(0x42fb20, cvar_register_commands, Cdecl, void, ());

// Writes `number` into the 32-byte `buffer` as the variable commands do:
// the integer format when it is a 32-bit integer, else the fraction format.
void cvar_format_number(Machine& m, Address caller, Ptr buffer, double number);

// Messages of the core that tests and other subsystems recognise (texts of
// this runtime).
Address engine_bare_text_format();       // "%s"
Address com_error_startup_failure();     // sys_fatal_error at start-up
Address com_error_recursive_format();    // (earlier message)
Address cmdqueue_append_overflow_message();
Address cmdqueue_prepend_overflow_message();
Address command_macro_loop_message();
Address command_already_registered_message();  // (name)
Address command_exec_loop_message();
Address cvar_locked_message();                 // (name)
Address cvar_deferred_message();               // (name)
Address engine_config_write_failed_message();  // (name)

}  // namespace engine
