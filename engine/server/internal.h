// What the server's files share: neighbours reached through the dispatcher,
// and small helpers over guest memory.
#pragma once

#include <cstring>
#include <type_traits>

#include "engine/common/core.h"
#include "engine/common/guest_bytes.h"
#include "engine/common/core_services.h"
#include "engine/common/engine_routines.h"
#include "engine/server/server.h"

namespace engine {
// The message codecs the server writes with (declared here as well: their
// own header's records share names with the server's).
GUEST_DECLARE(0x439bc0, delta_encode_entity, Cdecl, void, (Ptr, Ptr, Ptr, i32));
GUEST_DECLARE(0x43a220, entity_net_state_reset, Cdecl, void, (Ptr));
GUEST_DECLARE(0x43a280, delta_encode_player, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x439a50, delta_decode_usercmd, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x43aaa0, sound_events_encode, Cdecl, void, (Ptr, Ptr, i32));
}  // namespace engine

namespace engine::server_detail {

using namespace guest;

// A cdecl call through the dispatcher, made on behalf of `caller`.
using routines::call_routine;

// Common-core routines and words the server uses beyond those of
// core_services.h.
inline constexpr Address kCvarCollectInfoString = 0x42fad0;  // (flag) -> info string
inline constexpr Address kEngineEventTime = 0x42e010;        // () -> milliseconds
inline constexpr Address kCommandArgumentsJoined = 0x42cb80; // () -> text
inline constexpr Address kPrintRedirectBegin = 0x42d0a0;     // (buffer, size, flush routine)
inline constexpr Address kPrintRedirectEnd = 0x42d0d0;       // ()
inline constexpr Address kInfostringPrintPairs = 0x42d790;   // (info)
inline constexpr Address kSaveBuildPath = 0x42eba0;          // (slot, file) -> path
inline constexpr Address kSaveDeleteFiles = 0x42ec50;        // (slot)

// Engine-image data several of the server's files use.
inline constexpr Address kSinglePlayerMode = 0x4d57c8;  // f32 the mode variable holds in the single-player game
inline constexpr Address kModeName = 0x4ec944;
inline constexpr Address kMaxClientsName = 0x4ec930;
inline constexpr Address kRunningName = 0x4e451c;

// Server routines of other Parts, reached through the dispatcher.
inline constexpr Address kDropClient = 0x443aa0;          // (client, reason text)
inline constexpr Address kClientEnterWorld = 0x443cb0;    // (client, user command)
inline constexpr Address kRegisterOperatorCommands = 0x441fa0;

using guest_bytes::copy_bytes;
using guest_bytes::fill_bytes;

// A console variable set by name with force.
inline void cvar_store_text(Machine& m, Address caller, Address name, Ptr value) {
  call_routine<void>(m, caller, core::kCvarStoreText, name, value);
}


// Further common-core and platform routines, reached by address.
inline constexpr Address kCommandRunLine = 0x42cec0;        // (text)
inline constexpr Address kClientLocalLevelStart = 0x4207f0; // (reload flag)
inline constexpr Address kModelResetChoiceLists = 0x4525a0; // ()

// The game library's export table; 0 while no library is loaded.
inline Ptr game_exports(const Machine& m) { return m.u32(kGameExports); }

// After every call into the game library: an error text it left is cleared
// and raised as the ordinary engine error.
inline void game_error_check(Machine& m, Address caller) {
  const Ptr exports = game_exports(m);
  const Ptr text = m.u32(exports + game_export::error_text);
  if (text == 0) return;
  m.set_u32(exports + game_export::error_text, 0);
  com_error(m, caller, kErrorDrop, text);
}

// A call of one export-table entry followed by the error check.
// Without a library loaded there is nobody to tell.
template <class R = u32, class... Args>
R game_call(Machine& m, Address caller, u32 entry, const Args&... args) {
  if (game_exports(m) == 0) {
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      return R{};
    }
  }
  const Address target = m.u32(game_exports(m) + entry);
  if constexpr (std::is_void_v<R>) {
    call_routine<void>(m, caller, target, args...);
    game_error_check(m, caller);
  } else {
    const R result = call_routine<R>(m, caller, target, args...);
    game_error_check(m, caller);
    return result;
  }
}

inline Ptr client_frame(Ptr client, i32 message) {
  return client + ServerClient::frames + ServerSnapshotFrame::size * u32(message & 31);
}

inline void copy_name(Machine& m, Ptr to, Ptr from) {
  // A 64-byte field, zero-filled behind the text; a longer text is cut.
  u32 i = 0;
  for (; i < kNameSize - 1 && m.u8(from + i) != 0; ++i) m.set_u8(to + i, m.u8(from + i));
  fill_bytes(m, to + i, 0, kNameSize - i);
}

inline void reset_save_slot_name(Machine& m) { copy_bytes(m, kSaveSlotName, kWorkingSlotName, 8); }

}  // namespace engine::server_detail
