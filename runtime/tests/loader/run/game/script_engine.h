// The scripted engine: an executable whose entry point stores a known word
// at kScriptedWord, then polls its messages with PeekMessageA the way the
// game's loop does, printing each message it takes ("message <number>
// <wParam> <lParam>" in hexadecimal) and sleeping 5 ms between polls, for
// at most 400 polls; then it prints "the engine stopped polling" and returns.
#pragma once

#include <cstdint>
#include <vector>

#include "cpu/machine_state.h"

namespace test_game {

inline constexpr std::uint32_t kScriptedWord = 0x404000;
inline constexpr std::uint32_t kScriptedWordValue = 0x2A;

std::vector<std::uint8_t> script_engine_image();
void script_engine_entry(cpu::MachineState& m);

}  // namespace test_game
