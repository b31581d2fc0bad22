// The server-message parser: the loop over the items of a message with its
// trace, and the readers of the game state, server commands and texts.
#include "engine/client/internal.h"
#include "engine/common/image_data.h"
#include "engine/messages/message_buffer.h"

namespace engine {

using namespace client_detail;
namespace nb = client_neighbours;

namespace {

constexpr Address kTextReadPastEnd = 0x4e35f0;
constexpr Address kLabelEndOfMessage = 0x4e35e0;
constexpr Address kTextUnlabelledKind = 0x4e365c;  // (position, kind)
constexpr Address kTextIllegalKind = 0x4e3628;
constexpr Address kTextBadBaselineNumber = 0x4e35bc;  // (number)
constexpr Address kTextBadGameStateItem = 0x4e3598;

// One label address per kind, for the kinds the parser knows (0 to 9).
constexpr Address kKindLabels = 0x4e2fc8;
constexpr i32 kLabelledKinds = 10;

enum Kind : i32 {
  kFiller = 1,
  kGameState = 2,
  kConfigString = 3,
  kBaseline = 4,
  kServerCommand = 5,
  kSnapshot = 7,
  kText = 8,
  kPlacedText = 9,
};

i32 trace_level(const Machine& m) { return cvar_int_of(m, client_cvar::show_messages); }

}  // namespace

GUEST_CDECL(0x4234b0, client_trace_message, void, (Ptr msg, Ptr label)) {
  if (trace_level(m) >= 2) engine_print(m, self, kTextTraceItem, get(m, msg, MessageBuffer::read_pos) - 1, label);
}

GUEST_CDECL(0x423d60, client_parse_server_message, void, (Ptr msg)) {
  if (trace_level(m) == 1) {
    engine_print(m, self, kTextNumberListItem, get(m, msg, MessageBuffer::size_written));
  } else if (trace_level(m) >= 2) {
    engine_print(m, self, kTextMessageHeader);
  }
  for (;;) {
    if (get(m, msg, MessageBuffer::read_pos) > get(m, msg, MessageBuffer::size_written))
      com_error(m, self, kErrorDrop, kTextReadPastEnd);
    const i32 kind = call(m, bitbuf_get_u8, msg);
    if (kind == -1) {
      call(m, client_trace_message, msg, kLabelEndOfMessage);
      return;
    }
    if (trace_level(m) >= 2) {
      const Ptr label = kind < kLabelledKinds ? m.u32(kKindLabels + 4 * u32(kind)) : 0;
      if (label == 0) {
        engine_print(m, self, kTextUnlabelledKind, get(m, msg, MessageBuffer::read_pos) - 1, kind);
      } else {
        call(m, client_trace_message, msg, label);
      }
    }
    // Kinds 3 and 4 come only inside a game state and 6 is never sent:
    // outside a game state they are as illegal as kind 0.
    switch (kind) {
      case kFiller: break;
      case kGameState: call(m, client_parse_game_state, msg); break;
      case kServerCommand: call(m, client_parse_server_command, msg); break;
      case kSnapshot: call(m, client_parse_snapshot, msg); break;
      case kText: call(m, client_parse_text_message, msg); break;
      case kPlacedText: call(m, client_parse_placed_text_message, msg); break;
      default: com_error(m, self, kErrorDrop, kTextIllegalKind);
    }
  }
}

GUEST_CDECL(0x423b60, client_parse_game_state, void, (Ptr msg)) {
  call_routine<void>(m, self, nb::kUiHideMainWidget);
  m.set_i32(kClientConnectCount, 0);
  if (m.i32(kClientCgameStarted) != 0) routines::call_dispatched(m, self, client_release_game);
  call_routine<void>(m, self, kClientClearGameState);

  m.set_i32(kClientServerCommandSequence, call(m, bitbuf_get_i32, msg));
  m.set_i32(kClientGameStateDataCount, 1);
  for (;;) {
    const i32 item = call(m, bitbuf_get_u8, msg);
    if (item <= 0) break;
    if (item == kConfigString) {
      const i32 index = call(m, bitbuf_get_i16, msg);
      if (index < 0 || index >= i32(kConfigStringCount)) com_error(m, self, kErrorDrop, kTextBadConfigIndex);
      const Ptr text = call(m, bitbuf_get_text, msg);
      const u32 length = crt::text_length(m, text, kReadTextSize);
      const i32 used = m.i32(kClientGameStateDataCount);
      if (i64(length) + 1 + used > i64(kConfigStringArea)) com_error(m, self, kErrorDrop, kTextConfigAreaFull);
      m.set_i32(kClientGameState + 4 * u32(index), used);
      copy_bytes(m, kClientGameStateStrings + u32(used), text, length + 1);
      m.set_i32(kClientGameStateDataCount, used + i32(length) + 1);
    } else if (item == kBaseline) {
      const i32 number = call(m, bitbuf_get_bits, msg, 10);
      if (number < 0 || number >= 1024) com_error(m, self, kErrorDrop, kTextBadBaselineNumber, number);
      const StackBuffer reset(m, kEntityStateSize);
      call(m, entity_net_state_reset, Ptr(reset));
      call(m, delta_decode_entity, msg, Ptr(reset), kClientEntityBaselines + kEntityStateSize * u32(number), number);
    } else {
      com_error(m, self, kErrorDrop, kTextBadGameStateItem);
    }
  }

  call(m, client_apply_system_info);
  m.set_i32(kClientConnectionState, kLoading);
  routines::call_dispatched(m, self, client_ui_startup);
  call_routine<void>(m, self, core::kCvarStoreText, kTextPausedName, kTextZero);
}

GUEST_CDECL(0x423d10, client_parse_server_command, void, (Ptr msg)) {
  const i32 sequence = call(m, bitbuf_get_i32, msg);
  const Ptr text = call(m, bitbuf_get_text, msg);
  if (sequence <= m.i32(kClientServerCommandSequence)) return;  // received before
  m.set_i32(kClientServerCommandSequence, sequence);
  call_routine<void>(m, self, kStringCopyBounded, kClientServerCommands + kServerCommandSize * (u32(sequence) & 63),
                      text, i32(kServerCommandSize));
}

GUEST_CDECL(0x4237c0, client_parse_text_message, void, (Ptr msg)) {
  const Ptr text = call(m, bitbuf_get_text, msg);
  call_routine<void>(m, self, kUiShowText, text, 1.0f);
}

GUEST_CDECL(0x4237e0, client_parse_placed_text_message, void, (Ptr msg)) {
  const i32 a = call(m, bitbuf_get_i16, msg);
  const i32 b = call(m, bitbuf_get_i16, msg);
  const Ptr text = call(m, bitbuf_get_text, msg);
  call_routine<void>(m, self, kUiShowPlacedText, a, b, text, 1.0f);
}

}  // namespace engine
