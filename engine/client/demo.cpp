// Demos: the server messages a client received, written to a file and fed
// back later through the same parser. A record is the message's sequence,
// its length and its bytes; a length of -1 ends the file.
#include "engine/client/internal.h"
#include "engine/client/neighbours.h"
#include "engine/common/core.h"
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/utilities/byte_order.h"
#include "engine/crt/crt.h"
#include "engine/messages/message_buffer.h"
#include "engine/platform/platform.h"
#include "engine/text/strings.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace client_detail;
namespace nb = client_neighbours;

namespace {

constexpr Address kTextRecordUsage = 0x4e224c;
constexpr Address kTextAlreadyRecording = 0x4e2238;
constexpr Address kTextRecordNotActive = 0x4e2214;
constexpr Address kTextRecordingRefused = 0x4e21c4;
constexpr Address kTextDemoPathFormat = 0x4e21b4;
constexpr Address kTextRecordingTo = 0x4e21a0;
constexpr Address kTextCannotCreate = 0x4e2188;
constexpr Address kTextNumberedName = 0x4e2178;
constexpr Address kTextOverflowName = 0x4e2168;
constexpr Address kTextNotRecording = 0x4e2150;
constexpr Address kTextStoppedRecording = 0x4e2140;
constexpr Address kTextPlayUsage = 0x4e2308;
constexpr Address kTextDemoExtension = 0x4e22f0;
constexpr Address kTextNamedPathFormat = 0x4e22e4;
constexpr Address kTextDemoNotFound = 0x4e22d0;
constexpr Address kTextRecordTooLong = 0x4e22a4;
constexpr Address kTextRecordTruncated = 0x4e2288;
constexpr Address kTextTimingReport = 0x4e2260;
constexpr Address kTextNextDemoTrace = 0x4e2320;
constexpr Address kNameRecordingGate = 0x4e2200;
constexpr ImageF32 kRecordingOff{kZeroF};
constexpr ImageF64 kMsecToSeconds{kMsToSecondsD};
constexpr ImageF64 kFramesScale{kFadeScaleD};

constexpr Address kDeltaEncodeEntity = 0x439bc0;  // (msg, from, to, force)
constexpr Address kEntityNetStateReset = 0x43a220;  // (record)

constexpr u32 kFileNameSize = 128;
constexpr i32 kDemoMessageSize = 0xc000;
constexpr i32 kLastNumberedDemo = 9999;
constexpr u32 kConfigStrings = 1200;
constexpr u32 kBaselines = 1024;
constexpr u32 kNextCommandSize = 1024;

// Game-state message opcodes.
constexpr i32 kOpEnd = 0, kOpGameState = 2, kOpConfigString = 3, kOpBaseline = 4;

// Writes a 32-bit little-endian word to the demo file.
void write_word(Machine& m, Address caller, i32 value) {
  const StackBuffer word(m, 4);
  m.set_u32(word, routines::call_direct(m, caller, byteorder_le32, u32(value)));
  call_routine<i32>(m, caller, kVfsWriteBytes, Ptr(word), i32(4), m.i32(kDemoFile));
}

// Builds the game-state message that opens a recording.
void write_game_state(Machine& m, Address caller, Ptr msg) {
  const StackBuffer reset(m, kEntityStateSize);
  call_routine<void>(m, caller, kEntityNetStateReset, Ptr(reset));
  routines::call_direct(m, caller, bitbuf_put_u8, msg, kOpGameState);
  routines::call_direct(m, caller, bitbuf_put_i32, msg, m.i32(kClientServerCommandSequence));
  for (u32 i = 0; i < kConfigStrings; ++i) {
    const u32 offset = m.u32(kClientGameState + 4 * i);
    if (offset == 0) continue;
    routines::call_direct(m, caller, bitbuf_put_u8, msg, kOpConfigString);
    routines::call_direct(m, caller, bitbuf_put_i16, msg, i32(i));
    routines::call_direct(m, caller, bitbuf_put_text, msg, kClientGameStateStrings + offset);
  }
  for (u32 b = 0; b < kBaselines; ++b) {
    const Ptr baseline = kClientEntityBaselines + kEntityStateSize * b;
    if (m.i32(baseline) == 0) continue;
    // The baseline's sent origin and angles catch up with the current ones.
    copy_bytes(m, baseline + 84, baseline + 96, 12);
    copy_bytes(m, baseline + 120, baseline + 132, 12);
    routines::call_direct(m, caller, bitbuf_put_u8, msg, kOpBaseline);
    call_routine<void>(m, caller, kDeltaEncodeEntity, msg, Ptr(reset), baseline, i32(1));
  }
  routines::call_direct(m, caller, bitbuf_put_u8, msg, kOpEnd);
}

}  // namespace

GUEST_CDECL(0x420190, demo_start_recording, void, ()) {
  const i32 count = routines::call_dispatched(m, self, command_argument_count);
  if (count > 2) {
    engine_print(m, self, kTextRecordUsage);
    return;
  }
  if (m.i32(kDemoRecording) != 0) {
    engine_print(m, self, kTextAlreadyRecording);
    return;
  }
  if (m.i32(kClientConnectionState) != kActive) {
    engine_print(m, self, kTextRecordNotActive);
    return;
  }
  if (double(routines::call_dispatched(m, self, cvar_float_of, kNameRecordingGate)) == double(kRecordingOff(m))) {
    engine_print(m, self, kTextRecordingRefused);
    return;
  }

  const StackBuffer name(m, kFileNameSize);
  if (count == 2) {
    call_address<Cdecl, void>(m, kStringCopyBounded, kDemoBaseName, command_argument(m, self, 1), i32(kDemoNameSize));
    call(m, string_format_bounded, Ptr(name), i32(kFileNameSize), kTextDemoPathFormat, kDemoBaseName);
  } else {
    for (i32 number = 0; number <= kLastNumberedDemo; ++number) {
      call(m, demo_file_name_for_number, number, kDemoBaseName);
      call(m, string_format_bounded, Ptr(name), i32(kFileNameSize), kTextDemoPathFormat, kDemoBaseName);
      if (call_routine<i32>(m, self, kVfsLoadFileDefault, Ptr(name), Ptr(0)) < 1) break;
    }
  }

  engine_print(m, self, kTextRecordingTo, Ptr(name));
  const i32 file = call_routine<i32>(m, self, kVfsCreateFile, Ptr(name));
  m.set_i32(kDemoFile, file);
  if (file == 0) {
    engine_print(m, self, kTextCannotCreate);
    return;
  }
  m.set_i32(kDemoRecording, 1);
  call_address<Cdecl, void>(m, kStringCopyBounded, kDemoName, kDemoBaseName, i32(kDemoNameSize));
  m.set_i32(kDemoWaiting, 1);

  const StackBuffer data(m, kDemoMessageSize);
  const StackBuffer msg(m, MessageBuffer::size);
  call(m, bitbuf_init, Ptr(msg), Ptr(data), kDemoMessageSize);
  write_game_state(m, self, msg);

  write_word(m, self, m.i32(kClientServerMessageSequence) - 1);
  const i32 size = get(m, msg, MessageBuffer::size_written);
  write_word(m, self, size);
  call_routine<i32>(m, self, kVfsWriteBytes, Ptr(data), size, m.i32(kDemoFile));
}

GUEST_CDECL(0x4200e0, demo_file_name_for_number, void, (i32 number, Ptr buffer)) {
  if (number >= 0 && number <= kLastNumberedDemo) {
    const i32 thousands = number / 1000, hundreds = number % 1000 / 100, tens = number % 100 / 10,
              units = number % 10;
    call(m, string_format_bounded, buffer, i32(kDemoNameSize), kTextNumberedName, thousands, hundreds, tens, units);
  } else {
    call(m, string_format_bounded, buffer, i32(kDemoNameSize), kTextOverflowName);
  }
}

GUEST_CDECL(0x41fff0, demo_append_message, void, (Ptr msg, i32 header_bytes)) {
  write_word(m, self, m.i32(kClientServerMessageSequence));
  const i32 length = get(m, msg, MessageBuffer::size_written) - header_bytes;
  write_word(m, self, length);
  call_routine<i32>(m, self, kVfsWriteBytes, get(m, msg, MessageBuffer::data) + u32(header_bytes), length,
                            m.i32(kDemoFile));
}

GUEST_CDECL(0x420060, demo_finish_recording, void, ()) {
  if (m.i32(kDemoRecording) == 0) {
    engine_print(m, self, kTextNotRecording);
    return;
  }
  write_word(m, self, -1);
  write_word(m, self, -1);
  call_routine<void>(m, self, kVfsCloseHandle, m.i32(kDemoFile));
  m.set_i32(kDemoFile, 0);
  m.set_i32(kDemoRecording, 0);
  engine_print(m, self, kTextStoppedRecording);
}

GUEST_CDECL(0x420610, demo_play_command, void, ()) {
  if (routines::call_dispatched(m, self, command_argument_count) != 2) {
    engine_print(m, self, kTextPlayUsage);
    return;
  }
  routines::call_dispatched(m, self, cvar_store_text, kTextKillServer, kTextOne);
  routines::call_dispatched(m, self, client_leave_server);
  routines::call_dispatched(m, self, client_release_game);

  const StackBuffer name(m, kFileNameSize);
  const Ptr argument = command_argument(m, self, 1);
  const Address format = call(m, crt_strstr, argument, kTextDemoExtension) != 0 ? kTextNamedPathFormat
                                                                                 : kTextDemoPathFormat;
  call(m, string_format_bounded, Ptr(name), i32(kFileNameSize), format, argument);
  call_routine<i32>(m, self, kVfsOpenFile, Ptr(name), kDemoFile, i32(1), i32(0));
  if (m.i32(kDemoFile) == 0) com_error(m, self, kErrorDrop, kTextDemoNotFound, Ptr(name));

  call_address<Cdecl, void>(m, kStringCopyBounded, kDemoName, command_argument(m, self, 1), i32(kDemoNameSize));
  call_routine<void>(m, self, nb::kUiHideMainWidget);
  m.set_i32(kClientConnectionState, kConnected);
  m.set_i32(kClientDemoPlaying, 1);
  call_address<Cdecl, void>(m, kStringCopyBounded, kClientServerName, command_argument(m, self, 1),
                            i32(kClientServerNameSize));
  for (;;) {
    const i32 state = m.i32(kClientConnectionState);
    if (state != kConnected && state != kLoading) break;
    routines::call_dispatched(m, self, demo_next_message);
  }
  m.set_i32(kDemoFirstFrameDone, 0);
}

GUEST_CDECL(0x4204e0, demo_next_message, void, ()) {
  const i32 file = m.i32(kDemoFile);
  if (file == 0) {
    call(m, demo_playback_finished);
    return;
  }
  const StackBuffer data(m, kDemoMessageSize);
  const StackBuffer msg(m, MessageBuffer::size);

  if (call_routine<i32>(m, self, kVfsReadBytes, kClientServerMessageSequence, i32(4), file) != 4) {
    call(m, demo_playback_finished);
    return;
  }
  m.set_u32(kClientServerMessageSequence, call(m, byteorder_le32, m.u32(kClientServerMessageSequence)));
  call(m, bitbuf_init, Ptr(msg), Ptr(data), kDemoMessageSize);
  const Ptr size_word = MessageBuffer::size_written.at(msg);
  if (call_routine<i32>(m, self, kVfsReadBytes, size_word, i32(4), file) != 4) {
    call(m, demo_playback_finished);
    return;
  }
  const i32 length = i32(call(m, byteorder_le32, m.u32(size_word)));
  m.set_i32(size_word, length);
  if (length == -1) {
    call(m, demo_playback_finished);
    return;
  }
  if (length > get(m, msg, MessageBuffer::capacity)) com_error(m, self, kErrorDrop, kTextRecordTooLong);
  // A negative length other than the end mark is a damaged record.
  if (length < 0 || call_routine<i32>(m, self, kVfsReadBytes, Ptr(data), length, file) != length) {
    engine_print(m, self, kTextRecordTruncated);
    call(m, demo_playback_finished);
    return;
  }
  m.set_i32(kClientLastMessageTime, m.i32(kClientTime));
  set(m, msg, MessageBuffer::read_pos, 0);
  call_routine<void>(m, self, nb::kParseServerMessage, Ptr(msg));
}

GUEST_CDECL(0x420470, demo_playback_finished, void, ()) {
  const Ptr timing = m.u32(client_cvar::demo_timing);
  if (timing != 0 && m.i32(timing + kCvarInteger) != 0) {
    const i32 elapsed = i32(u32(routines::call_dispatched(m, self, sys_time_ms)) - u32(m.i32(kDemoTimingStart)));
    if (elapsed > 0) {
      const i32 frames = m.i32(kDemoTimingFrames);
      engine_print(m, self, kTextTimingReport, frames, double(elapsed) * kMsecToSeconds(m),
                   double(frames) * kFramesScale(m) / double(elapsed));
    }
  }
  routines::call_dispatched(m, self, client_leave_server);
  call(m, demo_run_next_command);
}

GUEST_CDECL(0x420750, demo_run_next_command, void, ()) {
  const StackBuffer line(m, kNextCommandSize);
  const Ptr text = routines::call_dispatched(m, self, cvar_text_of, kNameNextDemo);
  call_address<Cdecl, void>(m, kStringCopyBounded, Ptr(line), text, i32(kNextCommandSize));
  engine_print_developer(m, self, kTextNextDemoTrace, Ptr(line));
  if (m.u8(line) == 0) return;
  routines::call_dispatched(m, self, cvar_store_text, kNameNextDemo, kTextEmpty);
  routines::call_dispatched(m, self, cmdqueue_append, Ptr(line));
  routines::call_dispatched(m, self, cmdqueue_append, kTextLineEnd);
  routines::call_dispatched(m, self, cmdqueue_run, i32(0));
}

}  // namespace engine
