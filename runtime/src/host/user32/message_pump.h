// The game's message loop. The game polls PeekMessageA (or waits in
// GetMessageA) and hands each message to DispatchMessageA, whose window
// procedure turns it into engine input. Every poll runs one round of the
// pump first: a step of the automation script, the window-system events,
// the gamepad, the audio mixer and the due multimedia timers. Then the
// answer comes from the guest message queue.
#pragma once

#include <cstdint>
#include <span>

#include "cpu/machine_state.h"
#include "host/mod/imports.h"
#include "host/user32/event_pump.h"

namespace host {

inline constexpr std::uint32_t kMsgSize = 28;  // hwnd, message, wParam, lParam, time, pt.x, pt.y

// Calls the registered window procedure (stdcall, four arguments) through
// the dispatcher, keeping the guest's ebx, ebp, esi and edi; its eax is the
// result. Without a procedure nothing is called and the result is 0.
std::uint32_t call_window_proc(cpu::MachineState& m, std::uint32_t hwnd, std::uint32_t message,
                               std::uint32_t wparam, std::uint32_t lparam);

// One pump round, then the first queued message with min <= message <= max
// (both 0: any; min 0: up to max) into the MSG at `msg`, taken out of the
// queue when bit 0 of `remove` is set. False, writing nothing, when none
// matches.
bool message_pump(cpu::MachineState& m, std::uint32_t msg, std::uint32_t filter_min, std::uint32_t filter_max,
                  std::uint32_t remove);

// PeekMessageA, GetMessageA, DispatchMessageA, SendMessageA,
// PostQuitMessage, WaitMessage, TranslateMessage.
std::span<const ImportFunction> message_functions();

}  // namespace host
