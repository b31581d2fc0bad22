// The host state: everything the emulated Windows services remember during
// one game run. The game run builds it once, before binding, and hangs it
// on the MachineState; import implementations reach it through `m.host`.
// Only the game thread touches it, so nothing here is locked.
//
// Areas that belong to other units (audio, video, files, timers...) are
// opaque here: the host state owns them through `HostArea`, and each unit
// defines its area type and makes it, either at start through a starter
// given to `new_host_state` or on first use. That keeps this unit free of
// dependencies on the services built on top of it.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cpu/machine_state.h"
#include "host/mod/clock.h"

namespace host {

// Areas owned by other units; each unit defines its type.
struct AudioState;       // mixer, sound streams, DirectSound objects
struct MilesState;       // Miles sound-library emulation
struct DirectDrawState;  // DirectDraw objects, surfaces, palette
struct GlideState;       // Glide state and the software rasteriser
struct ScriptState;      // the automation script and its flags
struct DirectInputState; // DirectInput objects, key and button state
struct TimerState;       // multimedia timers
struct GamepadState;     // sticks, buttons, time of the last poll
struct FramePacing;      // the frame limiter
struct OpenFileTable;    // guest file handle -> open file
struct FindSearchTable;  // find handle -> search
struct Registry;         // the registry emulation
struct SocketTable;      // the game's sockets over the system's
namespace video {
struct VideoState;       // window, OpenGL context, frame buffer
}

// Unique ownership of an area whose type is complete only in its owner:
// the deleter is captured where the area is made, so the host state can be
// destroyed without knowing the type. Empty means "not made yet", which
// every owner treats as its initial state.
template <class T>
class HostArea {
 public:
  HostArea() = default;

  explicit operator bool() const { return pointer_ != nullptr; }
  T* get() const { return pointer_.get(); }
  T& operator*() const { return *pointer_; }
  T* operator->() const { return pointer_.get(); }

  // Call only where T is complete (in the owning unit).
  template <class... Args>
  T& emplace(Args&&... args) {
    pointer_ = Pointer(new T(std::forward<Args>(args)...), [](T* p) { delete p; });
    return *pointer_;
  }
  // The area, made with `args` first when it is still empty.
  template <class... Args>
  T& ensure(Args&&... args) {
    return pointer_ ? *pointer_ : emplace(std::forward<Args>(args)...);
  }
  void reset() { pointer_.reset(); }

  // Takes the area out, leaving it empty; `put` returns it.
  HostArea take() { return std::exchange(*this, HostArea{}); }
  void put(HostArea area) { *this = std::move(area); }

 private:
  using Pointer = std::unique_ptr<T, void (*)(T*)>;
  Pointer pointer_{nullptr, nullptr};
};

// An export of a guest module, as the image's export directory lists it.
struct ModuleExport {
  std::optional<std::string> name;  // none: exported by ordinal only
  std::uint32_t address = 0;        // guest address
  std::uint32_t ordinal = 0;
};

// One loaded guest module.
struct GuestModule {
  std::string name;  // lower-case file name, e.g. "ziruz86.dll"
  std::vector<ModuleExport> exports;
  // A copy of the image as mapped and bound, to restore on a reload; DLLs only.
  std::optional<std::vector<std::uint8_t>> pristine_image;
  std::uint32_t base = 0;
  std::uint32_t entry_point = 0;
  std::uint32_t image_size = 0;
  bool attached = false;
  bool reload_pending = false;
};

// One message in the queue of the game's window.
struct GuestMessage {
  std::uint32_t message = 0;
  std::uint32_t wparam = 0;
  std::uint32_t lparam = 0;
};

// An entry of the game's CD-audio table (empty for this game).
struct CdAudioSource {
  std::string path;  // relative to the game folder
  std::uint32_t address = 0;
  std::uint32_t expected = 0;
};

struct CursorPos {
  std::int32_t x = 0, y = 0;
};
struct DisplayMode {
  std::uint32_t width = 0, height = 0;
};

inline constexpr std::uint32_t kFirstHandleCounter = 0x100;  // first handle is 0x104
inline constexpr std::uint32_t kHeapStart = 0x20000000u;
inline constexpr std::uint32_t kHeapLimit = 0x60000000u;
inline constexpr std::uint32_t kVirtualAllocStart = 0x60000000u;

// Receives a change of a patch choice while the game runs (the launcher's
// settings store, which skips it while a script runs).
using PatchChoiceStore = void (*)(const ::HostState& host, std::string_view key,
                                  std::uint64_t choice);

// Where the host services report what went wrong without stopping the run
// (the run log). Set by the game run; none drops the line.
using LogLine = void (*)(std::string_view line);

// The functions a library served by the runtime itself (OpenGL, Miles)
// knows by name, for GetProcAddress on its pseudo module; nullptr for a
// name it doesn't know.
using ProcedureMatcher = cpu::ImportImplementation (*)(std::string_view name);

// What the joystick functions read of the gamepad and of the menu detection
// (the gamepad's owner installs the reader). Without one the pad reads as
// at rest, outside a menu.
struct GamepadReading {
  float left_x = 0, left_y = 0;  // about -1..1, y positive downward
  std::uint32_t buttons = 0;     // bit b: SDL gamepad button b held
  bool left_trigger = false, right_trigger = false;
  bool menu_screen_shown = false;
};
using GamepadReader = GamepadReading (*)(const ::HostState& host);

// Draws a device-independent bitmap (header with its colour table, and the
// pixel bits, 0 when they follow the header) through the DirectDraw
// presentation path: 1 when drawn, 0 not. Installed by the DirectDraw
// emulation; none draws nothing.
using DrawDibBits = std::uint32_t (*)(cpu::MachineState& m, std::uint32_t header, std::uint32_t bits);

// A step of a message-pump round that a service above the window layer
// runs; an empty step is skipped.
using PumpStep = void (*)(cpu::MachineState& m);
struct PumpSteps {
  PumpStep run_script = nullptr;      // first in every round: one step of the automation script
  PumpStep mix_audio = nullptr;       // one audio mixing step
  PumpStep run_due_timers = nullptr;  // last: the multimedia timers that fell due
};

// Pixels another unit keeps: `height` rows of `pitch` bytes from the top,
// `bytes_per_pixel` 1 (palette indexes), 2 (RGB565) or 4 (0x00RRGGBB words).
struct PixelView {
  std::uint32_t width = 0, height = 0, pitch = 0, bytes_per_pixel = 0;
  const std::uint8_t* pixels = nullptr;
  const std::uint8_t* palette = nullptr;  // 1 byte a pixel: 256 x (red, green, blue)
};

// The Glide picture while Glide is open.
struct GlidePicture {
  std::uint64_t shown_pictures = 0;  // counts the pictures made visible
  bool on_card = false;              // drawn by OpenGL: `texture`; by the processor: `front`
  PixelView front;                   // the front colour buffer, 4 bytes a pixel
  std::uint32_t texture = 0;         // the OpenGL texture of the front buffer
};

// Where the event pump and screenshots find the pictures of the Glide and
// DirectDraw emulations; each is installed by its emulation, and an empty
// one answers nothing.
struct PictureSources {
  std::optional<GlidePicture> (*glide)(::HostState& host) = nullptr;           // none: Glide closed
  std::optional<PixelView> (*read_glide_front)(::HostState& host) = nullptr;   // card read-back, 4 bytes a pixel
  std::optional<PixelView> (*directdraw)(::HostState& host) = nullptr;         // shown picture, RGB565
  std::optional<PixelView> (*dib_frame)(::HostState& host) = nullptr;          // the last DrawDibDraw frame, RGB565
  std::optional<PixelView> (*primary_surface)(::HostState& host) = nullptr;    // 1 or 2 bytes a pixel
};

}  // namespace host

struct HostState {
  // --- areas of other units ----------------------------------------------
  host::HostArea<host::AudioState> audio;
  host::HostArea<host::MilesState> miles;
  host::HostArea<host::DirectDrawState> directdraw;
  host::HostArea<host::GlideState> glide;
  host::HostArea<host::ScriptState> script;
  host::HostArea<host::DirectInputState> dinput;
  host::HostArea<host::TimerState> timers;
  host::HostArea<host::video::VideoState> video;  // none until the game makes its window
  host::HostArea<host::GamepadState> gamepad;
  host::HostArea<host::FramePacing> frame_pacing;
  host::HostArea<host::OpenFileTable> open_files;
  host::HostArea<host::FindSearchTable> find_searches;
  host::HostArea<host::Registry> registry;
  host::HostArea<host::SocketTable> sockets;

  // --- plain areas ----------------------------------------------------------
  std::vector<host::GuestModule> modules;
  std::vector<std::uint32_t> tls_slots;        // index = slot number
  std::deque<host::GuestMessage> message_queue;

  // Guest heap.
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> heap_free_lists;  // class -> LIFO
  std::deque<std::uint32_t> heap_free_queue;  // freed, not yet reusable; oldest first
  std::uint32_t heap_next = host::kHeapStart;

  // Guest copies of the command line and environment, made on first use.
  std::uint32_t command_line_a = 0, command_line_w = 0;
  std::uint32_t environment_a = 0, environment_w = 0;

  // --- fields shared by several services ------------------------------------
  std::uint32_t next_handle = host::kFirstHandleCounter;
  std::uint32_t last_error = 0;
  std::uint32_t virtual_alloc_next = host::kVirtualAllocStart;
  std::filesystem::path game_folder;
  std::shared_ptr<host::Clock> clock;  // the system clock; tests drive their own
  std::uint64_t clock_origin_ns = 0;   // zero point of GetTickCount and timeGetTime, on `clock`
  std::uint32_t last_tick_ms = 0;
  std::uint32_t same_tick_calls = 0;
  double time_asleep = 0.0;  // seconds
  // Frame records every drawing path shares, on `clock`: the first frame is
  // measured from the moment the host state is built.
  std::uint64_t frame_end_ns = 0;       // end of the previous frame
  std::uint64_t frame_deadline_ns = 0;  // when the previous frame was due
  std::uint64_t presented_frames = 0;
  double pump_time = 0.0;    // seconds in the host event pump
  double present_seconds = 0.0;  // seconds the event pump spent presenting
  host::CursorPos cursor_pos{320, 240};  // 640 x 480 guest coordinates, always on screen
  // The one game window: its handle, the procedure RegisterClassA named,
  // whether it has been shown, and how often the HUD size key was pressed.
  std::uint32_t game_window = 0;
  std::uint32_t window_proc = 0;  // guest address; 0: none
  bool window_shown = false;
  std::uint32_t hud_size_presses = 0;
  host::DisplayMode display_mode{640, 480};
  std::vector<std::pair<std::string, std::uint64_t>> patch_choices;
  std::string game_title;
  std::string command_text;
  std::vector<std::uint8_t> window_icon;  // 64 x 64 RGBA
  std::vector<host::CdAudioSource> cd_audio_sources;
  std::string disc_fallback;
  std::uint32_t translated_input_events = 0;  // counted by the event translation
  std::uint32_t script_input_events = 0;      // counted by the automation script

  // --- seams to the layers above --------------------------------------------
  host::PatchChoiceStore patch_choice_store = nullptr;
  host::LogLine log_line = nullptr;
  // Set by the OpenGL and audio layers; none knows no name yet.
  host::ProcedureMatcher opengl_procedures = nullptr;
  host::ProcedureMatcher miles_procedures = nullptr;
  host::GamepadReader read_gamepad = nullptr;
  host::DrawDibBits draw_dib_bits = nullptr;
  host::PumpSteps pump_steps;
  host::PictureSources picture_sources;
  // Run by ExitProcess before the process ends (the guest C runtime's
  // buffered streams are written out there, as its own exit would).
  host::PumpStep before_exit = nullptr;
};

namespace host {

// Makes an area at start, for areas whose initial state is more than
// "not made yet" (the Miles and DirectDraw areas, the parsed script, the
// gamepad's poll time). Run by `new_host_state` in order, after every
// shared field has its initial value.
using HostAreaStarter = void (*)(::HostState& host);

std::unique_ptr<::HostState> new_host_state(const std::filesystem::path& game_folder,
                                            std::span<const HostAreaStarter> starters = {});

// The next handle of the one counter every kind of handle comes from:
// 0x104, 0x108, ... never reused.
std::uint32_t new_handle(::HostState& host);

// The choice of a patch option by exact key; none when the key is not
// listed, which counts as switched on.
std::optional<std::uint64_t> patch_choice(const ::HostState& host, std::string_view key);
// False only for a listed key whose choice is 0 (switched off).
bool patch_option_on(const ::HostState& host, std::string_view key);
// Replaces the key's choice or appends it, and hands the change to the
// settings store.
void set_patch_choice(::HostState& host, std::string_view key, std::uint64_t choice);
// The same for this run only: the settings store doesn't hear of it.
void set_patch_choice_for_run(::HostState& host, std::string_view key, std::uint64_t choice);

// A diagnostic line through the host state's log seam.
void log_line(const ::HostState& host, std::string_view line);

// The host state of a machine; a machine without one is a fault of the
// runtime, not of the game.
::HostState& host_of(cpu::MachineState& m);
const ::HostState& host_of(const cpu::MachineState& m);

}  // namespace host
