// The tour engine: an executable that imports, by name, the Win32 base
// services it uses from kernel32.dll, advapi32.dll, winmm.dll and
// user32.dll, and an entry point written as translated code that calls
// them only through its import slots. It reports each step as a line that
// it formats with wsprintfA and writes to the standard output handle with
// WriteFile, then ends the process with ExitProcess(3).
//
// Steps, in order:
//  - files: reads SaveGames/Slot1.SAV, asked for as C:\GAME\SAVEGAMES\slot1.sav;
//    creates savegames\Slot3.sav, writes "zyrander save 3", moves to 9,
//    reads back, asks the size, closes;
//  - search: C:\GAME\savegames\*.sav and SAVEGAMES/SLOT?.SAV, name and size of
//    every entry, then the end of each search;
//  - registry: creates HKEY_CURRENT_USER\Software\Talmora\ZYRA2\Tour, reads
//    its DWORD "Runs" (0 when missing), stores one more, reads it back;
//  - the command line, two TLS slots, a zeroed heap block, two VirtualAlloc
//    ranges, GetTickCount across Sleep(20) and timeGetTime;
//  - the game library: LoadLibraryA, GetProcAddress of GetGameAPI and a
//    call of it; changes the library's data pointer (kLibraryPointer), frees
//    the library twice, loads it again and calls GetGameAPI once more;
//  - the stack: whether every call left esp where it found it.
//
// The game folder is to hold a folder SaveGames with Slot1.SAV in it.
#pragma once

#include <cstdint>
#include <vector>

#include "cpu/machine_state.h"

namespace test_game {

std::vector<std::uint8_t> tour_engine_image();

// The engine's entry point.
void tour_entry(cpu::MachineState& m);

}  // namespace test_game
