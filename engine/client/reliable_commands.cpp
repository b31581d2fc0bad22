// Text commands for the server in a ring of 64 that every command packet
// repeats until acknowledged; console lines forwarded into it; and two small
// queries of the client game and the user interface.
#include "engine/client/internal.h"
#include "engine/common/core.h"
#include "engine/common/engine_routines.h"
#include "engine/text/strings.h"

namespace engine {

using namespace client_detail;

namespace {

constexpr Address kTextTooManyReliable = 0x4e2128;
constexpr Address kTextUnknownCommand = 0x4e2350;
constexpr Address kTextCommandAndArguments = 0x4e2368;
constexpr Address kTextBadConfigLookup = 0x4e25cc;
constexpr i32 kConfigStrings = 1200;
constexpr Address kHeldButton8 = 0xc9f490;

}  // namespace

GUEST_CDECL(0x41ffa0, client_queue_reliable_text, void, (Ptr text)) {
  const i32 sequence = m.i32(kClientReliableSequence);
  if (i64(sequence) - m.i32(kClientReliableAcknowledge) >= i64(kReliableCommandRing))
    com_error(m, self, kErrorDrop, kTextTooManyReliable);
  m.set_i32(kClientReliableSequence, sequence + 1);
  call_address<Cdecl, void>(m, kStringCopyBounded, reliable_command_slot(sequence + 1), text, i32(kClientReliableCommandSize));
}

GUEST_CDECL(0x4209e0, client_forward_command, void, ()) {
  const Ptr name = command_argument(m, self, 0);
  const u8 first = m.u8(name);
  if (first == '-') return;
  if (m.i32(kClientDemoPlaying) != 0 || m.i32(kClientConnectionState) != kActive || first == '+') {
    engine_print(m, self, kTextUnknownCommand, name);
    return;
  }
  const StackBuffer line(m, kClientReliableCommandSize);
  if (routines::call_dispatched(m, self, command_argument_count) >= 2) {
    const Ptr rest = routines::call_dispatched(m, self, command_arguments_joined);
    call(m, string_format_bounded, Ptr(line), i32(kClientReliableCommandSize), kTextCommandAndArguments, name, rest);
  } else {
    call_address<Cdecl, void>(m, kStringCopyBounded, Ptr(line), name, i32(kClientReliableCommandSize));
  }
  call(m, client_queue_reliable_text, Ptr(line));
}

GUEST_CDECL(0x420d30, client_forward_arguments_command, void, ()) {
  if (m.i32(kClientConnectionState) != kActive || m.i32(kClientDemoPlaying) != 0) {
    engine_print(m, self, kTextNotActive);
    return;
  }
  if (routines::call_dispatched(m, self, command_argument_count) < 2) return;
  call(m, client_queue_reliable_text, routines::call_dispatched(m, self, command_arguments_joined));
}

GUEST_CDECL(0x4213a0, client_configuration_text, Ptr, (i32 index)) {
  if (index < 0 || index >= kConfigStrings) com_error(m, self, kErrorDrop, kTextBadConfigLookup, index);
  return kClientGameStateStrings + m.u32(kClientGameState + 4 * u32(index));
}

GUEST_CDECL(0x41ff70, client_take_input_state, Ptr, (Ptr button_out, Ptr centered_out)) {
  m.set_i32(button_out, m.i32(kHeldButton8));
  m.set_i32(centered_out, m.i32(kViewCentered));
  m.set_i32(kViewCentered, 0);
  return kDivertedMouse;
}

}  // namespace engine
