// The engine's Windows platform layer: program entry and main loop, the
// system event ring, the game and console windows, library loading, the
// clipboard, input devices, system services and the millisecond clock.
#pragma once

#include "cpu/guest.h"
#include "engine/common/core_services.h"
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"

namespace engine::platform {

using namespace guest;
using routines::call_routine;

// ---------------------------------------------------------------------------
// Neighbours reached by guest address (whatever translation or stand-in is
// registered there answers).

inline constexpr Address kEngineInit = 0x42e0b0;         // (command line)
inline constexpr Address kEngineFrame = 0x42e850;        // ()
inline constexpr Address kEngineQuit = 0x42d4e0;         // () never returns
inline constexpr Address kTagmemReleaseAll = 0x439240;   // ()
inline constexpr Address kBitbufInit = 0x439310;         // (buffer, data, size)
inline constexpr Address kKeysReleaseAll = 0x41fef0;     // ()
inline constexpr Address kNetInit = 0x45a610;            // ()
inline constexpr Address kNetConfig = 0x45a3d0;          // (enabled)
inline constexpr Address kNetReceivePacket = 0x4597c0;   // (sender address, message buffer) -> 0 or 1

inline constexpr Address kQuitCommand = 0x4e45c8;

// The name of the common core's console-window variable.
inline constexpr Address kConsoleLevelName = 0x4e4540;

// ---------------------------------------------------------------------------
// Globals

inline constexpr Address kSysInstance = 0x9b3f2c;
inline constexpr Address kSysCommandLine = 0x72a538;
inline constexpr u32 kSysCommandLineSize = 1024;
inline constexpr Address kSysOsVersion = 0x9b3f38;  // OSVERSIONINFOA, 148 bytes
inline constexpr Address kOsMajor = 0x9b3f3c;
inline constexpr Address kOsMinor = 0x9b3f40;
inline constexpr Address kOsBuild = 0x9b3f44;
inline constexpr Address kOsPlatform = 0x9b3f48;
inline constexpr Address kSysMinimized = 0x9b3f34;
inline constexpr Address kSysFrameCount = 0x9c35c0;
inline constexpr Address kSysFrameMsecTotal = 0x9c35c8;

// The event ring.
struct SystemEvent : Record<24> {
  static constexpr Field<u32, 0> time{};
  static constexpr Field<u32, 4> type{};
  static constexpr Field<i32, 8> value{};
  static constexpr Field<i32, 12> value2{};
  static constexpr Field<u32, 16> data_length{};
  static constexpr Field<u32, 20> data{};
};
inline constexpr u32 kEventNone = 0, kEventKey = 1, kEventChar = 2, kEventMouse = 3, kEventConsole = 5,
                     kEventPacket = 6;
inline constexpr Address kEventRing = 0x9c1dc0;
inline constexpr u32 kEventRingSize = 256;
inline constexpr Address kEventHead = 0x9c35c4;
inline constexpr Address kEventTail = 0x9c1da0;
inline constexpr Address kPacketBuffer = 0x9b5da0;
inline constexpr u32 kPacketBufferSize = 0xC000;
inline constexpr Address kLastMessageTime = 0x9b3fcc;

// The game window.
inline constexpr Address kMainWindow = 0x9b3f28;
inline constexpr Address kAppActive = 0x9b3f30;
inline constexpr Address kWindowXVariable = 0x9b3f08;
inline constexpr Address kWindowYVariable = 0x9b3f0c;
inline constexpr Address kFullscreenVariable = 0x9b3f14;
inline constexpr Address kFourthWindowVariable = 0x9b3f10;
inline constexpr Address kQueryMessage = 0x72c588;
inline constexpr Address kWheelMessage = 0x72c584;
inline constexpr Address kTaskSwitchDisabled = 0x72c580;
inline constexpr Address kScanCodeTable = 0x4f300c;
inline constexpr Address kPlatformVariableName = 0x4f1424;
inline constexpr Address kNtPlatformText = 0x4f1464;

// The console window.
inline constexpr Address kConsoleWindow = 0x72c0e0;
inline constexpr Address kConsolePane = 0x72c0e4;
inline constexpr Address kConsoleClearButton = 0x72c0e8;
inline constexpr Address kConsoleCopyButton = 0x72c0ec;
inline constexpr Address kConsoleQuitButton = 0x72c0f0;
inline constexpr Address kConsoleErrorLine = 0x72c0f4;
inline constexpr Address kConsoleBitmap = 0x72c0fc;
inline constexpr Address kConsoleBlackBrush = 0x72c100;
inline constexpr Address kConsoleWhiteBrush = 0x72c104;
inline constexpr Address kConsoleFont = 0x72c108;
inline constexpr Address kConsoleInputLine = 0x72c110;
inline constexpr Address kConsoleErrorText = 0x72c114;
inline constexpr u32 kConsoleErrorTextSize = 80;
inline constexpr Address kConsolePending = 0x72c164;
inline constexpr u32 kConsolePendingSize = 512;
inline constexpr Address kConsoleTaken = 0x72c364;
inline constexpr Address kConsoleLevel = 0x72c564;
inline constexpr Address kConsoleQuitOnClose = 0x72c568;
inline constexpr Address kConsoleWidth = 0x72c56c;
inline constexpr Address kConsoleHeight = 0x72c570;
inline constexpr Address kConsoleInputPreviousProc = 0x72c574;
inline constexpr Address kConsolePaneCount = 0x72c578;
inline constexpr Address kConsoleBlink = 0x72c57c;

// Libraries.
inline constexpr Address kGameLibrary = 0x729530;
inline constexpr Address kGameLibraryVariable = 0x729534;
inline constexpr Address kCgameLibrary = 0x72aa38;
inline constexpr Address kCgameLibraryVariable = 0x72aa3c;

inline constexpr Address kClipboardBuffer = 0x729538;
inline constexpr u32 kClipboardBufferSize = 4096;

// Input.
inline constexpr Address kMidiEnableVariable = 0x9c35d8;
inline constexpr Address kMidiChannelVariable = 0x9c35f0;
inline constexpr Address kMidiDeviceVariable = 0x9c35e4;
inline constexpr Address kMouseModeVariable = 0x9c35dc;
inline constexpr Address kJoystickEnableVariable = 0x9c35d0;
inline constexpr Address kJoystickBallScaleVariable = 0x9c35d4;
inline constexpr Address kJoystickDebugVariable = 0x9c35e8;
inline constexpr Address kJoystickThresholdVariable = 0x9c35e0;
inline constexpr Address kInputAppActive = 0x9c35cc;

inline constexpr Address kMousePreviousButtons = 0x7291d0;
inline constexpr Address kMouseActive = 0x7291d4;
inline constexpr Address kMouseInitialised = 0x7291d8;
inline constexpr Address kDirectInputLibrary = 0x729520;
inline constexpr Address kDirectInputCreate = 0x9c35ec;
inline constexpr Address kDirectInput = 0x72952c;
inline constexpr Address kMouseDevice = 0x7291c8;
inline constexpr Address kWindowCentreX = 0x729524;
inline constexpr Address kWindowCentreY = 0x729528;

struct JoystickState : Record<472> {
  static constexpr Field<i32, 0> available{};
  static constexpr Field<u32, 4> id{};
  static constexpr Field<u8, 8, 404> caps{};
  static constexpr Field<u32, 8 + 68> button_count{};
  static constexpr Field<u32, 8 + 104> capabilities{};
  static constexpr Field<u32, 8 + 108> max_axes{};
  static constexpr Field<u32, 8 + 112> axis_count{};
  static constexpr Field<u32, 8 + 116> max_buttons{};
  static constexpr Field<u32, 412> previous_buttons{};
  static constexpr Field<u32, 416> previous_directions{};
  static constexpr Field<u8, 420, 52> info{};
  static constexpr Field<u32, 420> info_size{};
  static constexpr Field<u32, 424> info_flags{};
  static constexpr Field<u32, 428, 6> axes{};  // X, Y, Z, R, U, V
  static constexpr Field<u32, 452> buttons{};
  static constexpr Field<u32, 460> hat{};
};
inline constexpr Address kJoystick = 0x7291e0;

struct MidiInputState : Record<360> {
  static constexpr Field<i32, 0> device_count{};
  static constexpr Field<u8, 4, 8 * 44> caps{};
  static constexpr Field<u32, 356> handle{};
};
inline constexpr Address kMidi = 0x7293b8;
inline constexpr u32 kMidiCapsSize = 44;
inline constexpr u32 kMidiCapsRecords = 8;

// System services.
inline constexpr Address kCurrentDirectory = 0x72a938;
inline constexpr Address kSecondRootPath = 0x72aa40;
inline constexpr Address kSecondRootFilled = 0x72aa80;
inline constexpr Address kUserName = 0x72bca4;

// The clock.
inline constexpr Address kTimeInitialised = 0x72c0a4;
inline constexpr Address kTimeBase = 0x9b5d94;

}  // namespace engine::platform

// ---------------------------------------------------------------------------
// Entries

namespace engine {

using namespace guest;

GUEST_DECLARE(0x459030, program_main, Stdcall, u32, (u32, u32, Ptr, u32));
GUEST_DECLARE(0x458c10, sys_startup, Cdecl, void, ());
GUEST_DECLARE(0x458bf0, sys_input_restart_command, Cdecl, void, ());
GUEST_DECLARE(0x458c00, sys_net_restart_command, Cdecl, void, ());

GUEST_DECLARE(0x4589a0, sys_post_event, Cdecl, void, (u32, u32, i32, i32, u32, Ptr));
GUEST_DECLARE(0x458a30, sys_get_event, Cdecl, Sret, (Sret));

GUEST_DECLARE(0x45f490, sys_main_window_proc, Stdcall, u32, (u32, u32, u32, u32));
GUEST_DECLARE(0x45f9d0, sys_app_activate, Cdecl, void, (u32, u32));
GUEST_DECLARE(0x45fa60, sys_map_key, Cdecl, u32, (u32));
GUEST_DECLARE(0x45f910, sys_disable_task_switch, Cdecl, void, ());
GUEST_DECLARE(0x45f970, sys_enable_task_switch, Cdecl, void, ());

GUEST_DECLARE(0x45eac0, sys_console_create, Cdecl, u32, ());
GUEST_DECLARE(0x45ee10, sys_console_window_proc, Stdcall, u32, (u32, u32, u32, u32));
GUEST_DECLARE(0x45e990, sys_console_input_proc, Stdcall, u32, (u32, u32, u32, u32));
GUEST_DECLARE(0x45f1b0, sys_console_destroy, Cdecl, void, ());
GUEST_DECLARE(0x45f1f0, sys_console_set_visible, Cdecl, void, (i32, u32));
GUEST_DECLARE(0x45f270, sys_console_get_input, Cdecl, Ptr, ());
GUEST_DECLARE(0x45f2c0, sys_console_add_text, Cdecl, void, (Ptr));
GUEST_DECLARE(0x45f3f0, sys_console_show_error, Cdecl, void, (Ptr));

GUEST_DECLARE(0x458670, sys_load_game_library, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x458640, sys_unload_game_library, Cdecl, void, ());
GUEST_DECLARE(0x458840, sys_load_cgame_library, Cdecl, Ptr, ());
GUEST_DECLARE(0x458810, sys_unload_cgame_library, Cdecl, void, ());

GUEST_DECLARE(0x4584e0, sys_clipboard_get_text, Cdecl, Ptr, ());
GUEST_DECLARE(0x458560, sys_clipboard_set_text, Cdecl, void, (Ptr));

GUEST_DECLARE(0x4575e0, input_init, Cdecl, void, ());
GUEST_DECLARE(0x4575c0, input_shutdown, Cdecl, void, ());
GUEST_DECLARE(0x4576b0, input_set_app_active, Cdecl, void, (i32));
GUEST_DECLARE(0x4576d0, input_frame, Cdecl, void, ());

GUEST_DECLARE(0x457400, input_mouse_startup, Cdecl, void, ());
GUEST_DECLARE(0x456fa0, input_mouse_init_directinput, Cdecl, i32, ());
GUEST_DECLARE(0x457150, input_mouse_shutdown_directinput, Cdecl, void, ());
GUEST_DECLARE(0x457190, input_mouse_acquire_directinput, Cdecl, void, ());
GUEST_DECLARE(0x4571d0, input_mouse_unacquire_directinput, Cdecl, void, ());
GUEST_DECLARE(0x457360, input_mouse_activate, Cdecl, void, ());
GUEST_DECLARE(0x4573a0, input_mouse_deactivate, Cdecl, void, ());
GUEST_DECLARE(0x4573d0, input_mouse_restart, Cdecl, void, ());
GUEST_DECLARE(0x4571e0, input_mouse_read_directinput, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x456f50, input_mouse_read_cursor, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x457490, input_mouse_buttons, Cdecl, void, (u32));

GUEST_DECLARE(0x457700, input_joystick_startup, Cdecl, void, ());
GUEST_DECLARE(0x457910, input_joystick_frame, Cdecl, void, ());
GUEST_DECLARE(0x4578b0, input_joystick_axis_fraction, Cdecl, double, (u32));
GUEST_DECLARE(0x457900, input_joystick_axis_offset, Cdecl, i32, (u32));

GUEST_DECLARE(0x457d40, input_midi_startup, Cdecl, void, ());
GUEST_DECLARE(0x457f10, input_midi_shutdown, Cdecl, void, ());
GUEST_DECLARE(0x457c20, input_midi_info_command, Cdecl, void, ());
GUEST_DECLARE(0x457e10, input_midi_callback, Stdcall, void, (u32, u32, u32, u32, u32));
GUEST_DECLARE(0x457ec0, input_midi_note_on, Cdecl, void, (i32, i32));
GUEST_DECLARE(0x457e90, input_midi_note_off, Cdecl, void, (i32));

GUEST_DECLARE(0x457f40, sys_fatal_error, Cdecl, void, (Ptr, VarArgs));
GUEST_DECLARE(0x458000, sys_print, Cdecl, void, (Ptr));
GUEST_DECLARE(0x458010, sys_debug_print, Cdecl, void, (Ptr));
GUEST_DECLARE(0x458020, sys_make_directory, Cdecl, void, (Ptr));
GUEST_DECLARE(0x458030, sys_current_directory, Cdecl, Ptr, ());
GUEST_DECLARE(0x458050, sys_default_second_root_path, Cdecl, Ptr, ());
GUEST_DECLARE(0x4580b0, sys_default_install_path, Cdecl, Ptr, ());
GUEST_DECLARE(0x4580c0, sys_registry_write, Cdecl, i32, (i32, Ptr, Ptr, i32));
GUEST_DECLARE(0x458130, sys_registry_read, Cdecl, i32, (i32, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x4581b0, sys_scan_directory, Cdecl, Ptr, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x458360, sys_release_directory_scan, Cdecl, void, (Ptr));
GUEST_DECLARE(0x45a8a0, sys_user_name, Cdecl, Ptr, ());

GUEST_DECLARE(0x45a670, sys_time_ms, Cdecl, i32, ());
GUEST_DECLARE(0x45a6a0, sys_processor_id, Cdecl, u32, ());
GUEST_DECLARE(0x45a6f0, sys_cpu_has_cpuid, Cdecl, i32, ());
GUEST_DECLARE(0x45a870, sys_cpu_has_mmx, Cdecl, i32, ());
GUEST_DECLARE(0x45a740, sys_cpu_has_3dnow, Cdecl, i32, ());
GUEST_DECLARE(0x45a840, sys_cpu_has_sse, Cdecl, i32, ());
GUEST_DECLARE(0x45a7f0, sys_cpuid, Cdecl, void, (u32, Ptr));

}  // namespace engine

// ---------------------------------------------------------------------------
// Helpers shared by the platform's files.

namespace engine::platform {

// A cvar's record, through the global that keeps its address (0 when none).
inline Ptr cvar_record(const Machine& m, Address global) { return m.u32(global); }
inline i32 cvar_int(const Machine& m, Address global) { return m.i32(m.u32(global) + kCvarInteger); }
inline float cvar_float(const Machine& m, Address global) { return m.f32(m.u32(global) + kCvarFloat); }

// Texts of guest memory.
u32 text_length(const Machine& m, Ptr text);

}  // namespace engine::platform
