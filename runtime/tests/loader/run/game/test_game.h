// A small stand-in for the game: three module files built here (an engine
// executable, a game library placed away from its preferred base, and a
// start-up library), a game table whose digests are those of the built
// files, and hand-written functions standing in for the translated code at
// the modules' entry addresses. The engine comes in two builds: the plain
// one, and the tour of the Win32 base services (tour.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cpu/dispatch.h"
#include "cpu/machine_state.h"
#include "loader/game_table.h"

namespace test_game {

// Guest addresses of the built modules.
inline constexpr cpu::GuestAddress kEngineEntry = 0x401000;
inline constexpr cpu::GuestAddress kErrorFunction = 0x401010;
inline constexpr cpu::GuestAddress kEngineText = 0x403000;   // "engine data"
inline constexpr cpu::GuestAddress kUserName = 0x403100;     // 32-byte buffer
inline constexpr cpu::GuestAddress kUserNameSize = 0x403140;
inline constexpr cpu::GuestAddress kFlagWords = 0x403200;    // one word per guest flag
inline constexpr cpu::GuestAddress kSlotGetUserName = 0x402200;
inline constexpr cpu::GuestAddress kSlotRegCloseKey = 0x402204;
inline constexpr cpu::GuestAddress kSlotGetGameApi = 0x402210;
inline constexpr cpu::GuestAddress kSlotZyrConnect = 0x402220;
inline constexpr cpu::GuestAddress kSlotZyrOrdinal = 0x402224;

inline constexpr cpu::GuestAddress kLibraryBase = 0x11000000;  // built for 0x10000000
inline constexpr cpu::GuestAddress kLibraryEntry = 0x11001000;
inline constexpr cpu::GuestAddress kGetGameApi = 0x11001100;
inline constexpr cpu::GuestAddress kUnnamedExport = 0x11001200;
inline constexpr cpu::GuestAddress kLibraryPointer = 0x11003000;  // relocated: 0x11003010
inline constexpr cpu::GuestAddress kLibrarySlotGetUserName = 0x11002200;
inline constexpr cpu::GuestAddress kLibrarySlotZyrConnect = 0x11002210;

inline constexpr cpu::GuestAddress kStartupBase = 0x13000000;
inline constexpr cpu::GuestAddress kStartupEntry = 0x13001000;

enum class Engine {
  Plain,  // calls a few imports and the library (see Play)
  Tour,   // tours the base services through its import slots, then exits
  OpenGl,  // draws two frames with OpenGL as the game does (gl_engine.h)
  Scripted  // polls its messages and prints them (script_engine.h)
};

std::vector<std::uint8_t> engine_image(Engine engine = Engine::Plain);
std::vector<std::uint8_t> library_image();
std::vector<std::uint8_t> startup_image();

// Writes the three files into `folder` as "Zyra2.exe", "ZYRA/ziruz86.DLL"
// and "msvcrt.dll" (the table writes the first two in lower case).
void install(const std::filesystem::path& folder, Engine engine = Engine::Plain);

// What the plain engine's entry point does after its prologue.
enum class Play {
  Normal,      // calls imports and the library, then returns
  CallMissing  // calls an import the runtime lacks
};
void set_play(Play play);

// Called first thing in the engine's entry point, for tests that look at
// the run's state there.
void on_engine_entry(std::function<void(cpu::MachineState&)> hook);
// The same for the start-up library's entry point, the run's first guest call.
void on_startup_entry(std::function<void(cpu::MachineState&)> hook);

class TestGame {
 public:
  explicit TestGame(Engine engine = Engine::Plain);
  TestGame(const TestGame&) = delete;
  TestGame& operator=(const TestGame&) = delete;
  loader::GameTable table;

 private:
  std::string digests_[3];
  std::vector<loader::ModuleFileEntry> modules_;
  std::vector<cpu::DispatchEntry> dispatch_;
};

}  // namespace test_game
