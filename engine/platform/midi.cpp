// A MIDI keyboard as a key device: notes of one channel become keys.
#include "engine/platform/platform.h"
#include "engine/platform/win32.h"

namespace engine {

using namespace platform;

namespace {

constexpr Address kEnableName = 0x4f0eb8, kDeviceName = 0x4f0e98;
constexpr Address kOpenFailedText = 0x4f10ec;
constexpr u32 kMidiData = 0x3C3;
constexpr i32 kKeyOffset = 157, kLowestKey = 217, kHighestKey = 255;

Ptr caps_record(u32 i) { return MidiInputState::caps.at(kMidi) + kMidiCapsSize * i; }

template <Address Caller>
void post_note(Machine& m, i32 note, i32 down) {
  const i32 key = note + kKeyOffset;
  if (key > kHighestKey || key < kLowestKey) return;
  Calls<Caller>::call(m, sys_post_event, m.u32(kLastMessageTime), kEventKey, key, down, 0u, Ptr(0));
}

}  // namespace

GUEST_CDECL(0x457d40, input_midi_startup, void, ()) {
  const float missing = m.f32(kZeroF);
  if (call_routine<double>(m, self, core::kCvarFloatOf, kEnableName) == double(missing)) return;
  const i32 count = i32(win32::call(m, self, win32::midiInGetNumDevs));
  set(m, kMidi, MidiInputState::device_count, count);
  // The record keeps eight devices' capabilities; later ones are not listed.
  for (i32 i = 0; i < count && i < i32(kMidiCapsRecords); ++i)
    win32::call(m, self, win32::midiInGetDevCapsA, i, caps_record(u32(i)), kMidiCapsSize);
  const i32 device = cvar_int(m, kMidiDeviceVariable);
  const u32 result = win32::call(m, self, win32::midiInOpen, MidiInputState::handle.at(kMidi), device,
                                 input_midi_callback().address, 0u, 0x30000u);
  if (result == 0) {
    win32::call(m, self, win32::midiInStart, get(m, kMidi, MidiInputState::handle));
    return;
  }
  // The warning shows the device's capability record, an empty one for a
  // device outside the eight kept.
  const i32 index = ftol(cvar_float(m, kMidiDeviceVariable));
  StackBuffer copy(m, kMidiCapsSize);
  for (u32 i = 0; i < kMidiCapsSize; ++i)
    m.set_u8(copy + i, index >= 0 && index < i32(kMidiCapsRecords) ? m.u8(caps_record(u32(index)) + i) : 0);
  engine_print(m, self, kOpenFailedText, device, ByValue<kMidiCapsSize>{Ptr(copy)});
}

GUEST_CDECL(0x457f10, input_midi_shutdown, void, ()) {
  if (const u32 handle = get(m, kMidi, MidiInputState::handle); handle != 0)
    win32::call(m, self, win32::midiInClose, handle);
  for (u32 i = 0; i < MidiInputState::size; ++i) m.set_u8(kMidi + i, 0);
}

GUEST_STDCALL(0x457e10, input_midi_callback, void, (u32, u32 message, u32, u32 parameter, u32)) {
  if (message != kMidiData) return;
  const u32 status = parameter & 0xFF, note = (parameter >> 8) & 0xFF, velocity = (parameter >> 16) & 0xFF;
  const bool channel = i32((status & 0x0F) + 1) == cvar_int(m, kMidiChannelVariable);
  if ((status & 0xF0) == 0x90 && channel) {
    call(m, input_midi_note_on, i32(note), i32(velocity));
  } else if ((status & 0xF0) == 0x80 && channel) {
    call(m, input_midi_note_off, i32(note));
  }
}

GUEST_CDECL(0x457e90, input_midi_note_off, void, (i32 note)) { post_note<self>(m, note, 0); }

GUEST_CDECL(0x457ec0, input_midi_note_on, void, (i32 note, i32 velocity)) {
  if (velocity == 0) {
    call(m, input_midi_note_off, note);
    return;
  }
  post_note<self>(m, note, 1);
}

GUEST_CDECL(0x457c20, input_midi_info_command, void, ()) {
  engine_print(m, self, Address(0x4f10bc),
               cvar_int(m, kMidiEnableVariable) != 0 ? Address(0x4f10d8) : Address(0x4f10e0));
  engine_print(m, self, Address(0x4f10a4), cvar_int(m, kMidiChannelVariable));
  engine_print(m, self, Address(0x4f108c), cvar_int(m, kMidiDeviceVariable));
  const i32 count = get(m, kMidi, MidiInputState::device_count);
  engine_print(m, self, Address(0x4f1074), count);
  for (i32 i = 0; i < count && i < i32(kMidiCapsRecords); ++i) {
    const double current = call_routine<double>(m, self, core::kCvarFloatOf, kDeviceName);
    engine_print(m, self, double(float(i)) == current ? Address(0x4f106c) : Address(0x4f1070));
    const Ptr caps = caps_record(u32(i));
    engine_print(m, self, Address(0x4f1054), i, caps + 8);
    engine_print(m, self, Address(0x4f1038), u32(m.u16(caps)));
    engine_print(m, self, Address(0x4f101c), u32(m.u16(caps + 2)));
    engine_print(m, self, kTextLineEnd);
  }
}

}  // namespace engine
