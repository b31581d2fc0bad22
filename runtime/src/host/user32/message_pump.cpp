#include "host/user32/message_pump.h"

#include <cstring>

#include "host/dinput/message_queue.h"
#include "host/hotkeys/gamepad.h"
#include "host/mod/clock.h"
#include "host/user32/event_pump.h"
#include "sys/platform.h"

namespace host {

namespace {

constexpr std::uint64_t kWaitNs = 1'000'000;

bool matches(std::uint32_t message, std::uint32_t min, std::uint32_t max) {
  if (min != 0) return min <= message && message <= max;
  if (max != 0) return message <= max;
  return true;
}

void pump_round(cpu::MachineState& m) {
  ::HostState& host = host_of(m);
  const PumpSteps& steps = host.pump_steps;
  if (steps.run_script) steps.run_script(m);
  const std::uint64_t start = host.clock->monotonic_ns();
  pump_host_events(m);
  host.pump_time += static_cast<double>(host.clock->monotonic_ns() - start) / 1e9;
  gamepad_poll(m);
  if (steps.mix_audio) steps.mix_audio(m);
  if (steps.run_due_timers) steps.run_due_timers(m);
}

std::uint32_t PeekMessageA(cpu::MachineState& m, std::uint32_t msg, std::uint32_t, std::uint32_t min,
                           std::uint32_t max, std::uint32_t remove) {
  return message_pump(m, msg, min, max, remove) ? 1 : 0;
}

std::uint32_t GetMessageA(cpu::MachineState& m, std::uint32_t msg, std::uint32_t, std::uint32_t min,
                          std::uint32_t max) {
  ::HostState& host = host_of(m);
  while (!message_pump(m, msg, min, max, 1)) sleep_game_thread(host, kWaitNs);
  return m.u32(msg + 4) == kWmQuit ? 0 : 1;
}

std::uint32_t DispatchMessageA(cpu::MachineState& m, std::uint32_t msg) {
  const ::HostState& host = host_of(m);
  if (host.window_proc == 0) return 0;
  return call_window_proc(m, host.game_window, m.u32(msg + 4), m.u32(msg + 8), m.u32(msg + 12));
}

std::uint32_t SendMessageA(cpu::MachineState& m, std::uint32_t hwnd, std::uint32_t message, std::uint32_t wparam,
                           std::uint32_t lparam) {
  const ::HostState& host = host_of(m);
  if (hwnd == 0 || hwnd != host.game_window) return 0;
  return call_window_proc(m, hwnd, message, wparam, lparam);
}

std::uint32_t PostQuitMessage(cpu::MachineState& m, std::uint32_t code) {
  // Straight into the queue: quitting is no input DirectInput should see.
  host_of(m).message_queue.push_back({kWmQuit, code, 0});
  return 0;
}

std::uint32_t WaitMessage(cpu::MachineState& m) {
  host_of(m).clock->sleep_ns(kWaitNs);
  return 1;
}

std::uint32_t TranslateMessage(cpu::MachineState&, std::uint32_t) { return 0; }  // WM_CHAR comes with the key

constexpr ImportFunction kMessageFunctions[] = {
    {"PeekMessageA", stdcall_import<PeekMessageA>},
    {"GetMessageA", stdcall_import<GetMessageA>},
    {"DispatchMessageA", stdcall_import<DispatchMessageA>},
    {"SendMessageA", stdcall_import<SendMessageA>},
    {"PostQuitMessage", stdcall_import<PostQuitMessage>},
    {"WaitMessage", stdcall_import<WaitMessage>},
    {"TranslateMessage", stdcall_import<TranslateMessage>},
};

}  // namespace

std::uint32_t call_window_proc(cpu::MachineState& m, std::uint32_t hwnd, std::uint32_t message,
                               std::uint32_t wparam, std::uint32_t lparam) {
  const std::uint32_t procedure = host_of(m).window_proc;
  if (procedure == 0) return 0;
  const std::uint32_t ebx = m.ebx, ebp = m.ebp, esi = m.esi, edi = m.edi;
  m.push32(lparam);
  m.push32(wparam);
  m.push32(message);
  m.push32(hwnd);
  m.push32(0);  // return address
  cpu::dispatch(m, procedure);
  m.ebx = ebx;
  m.ebp = ebp;
  m.esi = esi;
  m.edi = edi;
  return m.eax;
}

bool message_pump(cpu::MachineState& m, std::uint32_t msg, std::uint32_t filter_min, std::uint32_t filter_max,
                  std::uint32_t remove) {
  pump_round(m);
  ::HostState& host = host_of(m);
  auto& queue = host.message_queue;
  auto found = queue.begin();
  while (found != queue.end() && !matches(found->message, filter_min, filter_max)) ++found;
  if (found == queue.end()) return false;
  const GuestMessage message = *found;
  if (remove & 1) queue.erase(found);

  const std::uint64_t run_ns = run_time_ns(host);
  std::memset(m.ptr(msg), 0, kMsgSize);
  m.set_u32(msg + 0, host.game_window);
  m.set_u32(msg + 4, message.message);
  m.set_u32(msg + 8, message.wparam);
  m.set_u32(msg + 12, message.lparam);
  m.set_u32(msg + 16, static_cast<std::uint32_t>(run_ns / 1'000'000));
  m.set_i32(msg + 20, host.cursor_pos.x);
  m.set_i32(msg + 24, host.cursor_pos.y);
  return true;
}

std::span<const ImportFunction> message_functions() { return kMessageFunctions; }

}  // namespace host
