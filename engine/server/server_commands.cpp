// Reliable server commands: queued for one client or broadcast to every
// client in the game, and the one-line copy a dedicated console echoes.
#include "engine/server/internal.h"
#include "engine/text/strings.h"
#include "shared/crt/format.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace server_detail;

namespace {

constexpr u32 kCommandBufferSize = 49152;
constexpr Address kTextEchoPrefix = 0x4e27c4;
constexpr u32 kEchoPrefixLength = 5;
constexpr Address kTextEcho = 0x4ed6fc;
constexpr Address kTextReliableOverflow = 0x4ed6e4;
constexpr u32 kEscapedLimit = 1021;

}  // namespace

GUEST_CDECL(0x446920, server_send_server_command, void, (Ptr client, Ptr format, VarArgs args)) {
  if (server_clients(m) == 0) return;
  StackBuffer text(m, kCommandBufferSize);
  // A text longer than the buffer is cut at its end.
  if (crt::format_into_bounded(m, text, kCommandBufferSize - 1, format, args) < 0)
    m.set_u8(text + kCommandBufferSize - 1, 0);
  if (client != 0) {
    call(m, server_queue_reliable_command, client, Ptr(text));
    return;
  }
  if (cvar_int(m, kCvarServerOnly) != 0 && crt::strncmp(m, text, kTextEchoPrefix, kEchoPrefixLength) == 0)
    engine_print(m, self, kTextEcho, call(m, server_escape_line_feeds, Ptr(text)));
  for (i32 i = 0; i < max_clients(m); ++i) {
    const Ptr slot = client_record(m, i);
    if (get(m, slot, ServerClient::state) >= kClientPrimed) call(m, server_queue_reliable_command, slot, Ptr(text));
  }
}

GUEST_CDECL(0x4468c0, server_queue_reliable_command, void, (Ptr client, Ptr text)) {
  const i32 sequence = get(m, client, ServerClient::reliable_sequence) + 1;
  set(m, client, ServerClient::reliable_sequence, sequence);
  if (sequence - get(m, client, ServerClient::reliable_acknowledge) == kReliableCommandCount + 1) {
    call_routine<void>(m, self, kDropClient, client, kTextReliableOverflow);
    return;
  }
  const Ptr entry = client + ServerClient::reliable_commands + kReliableCommandSize * u32(sequence & 63);
  call(m, string_copy_bounded, entry, text, i32(kReliableCommandSize));
}

GUEST_CDECL(0x446870, server_escape_line_feeds, Ptr, (Ptr text)) {
  u32 at = 0;
  for (Ptr p = text;; ++p) {
    const u8 c = m.u8(p);
    if (c == 0 || at >= kEscapedLimit) break;
    if (c == '\n') {
      m.set_u8(kEscapedLine + at++, '\\');
      m.set_u8(kEscapedLine + at++, 'n');
    } else {
      m.set_u8(kEscapedLine + at++, c);
    }
  }
  m.set_u8(kEscapedLine + at, 0);
  return kEscapedLine;
}

}  // namespace engine
