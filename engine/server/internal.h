// What the server's files share: neighbours reached through the dispatcher,
// and small helpers over guest memory.
#pragma once

#include <cstring>

#include "engine/common/core_services.h"
#include "engine/server/server.h"

namespace engine::server_detail {

using namespace guest;

// A cdecl call through the dispatcher, made on behalf of `caller`.
template <class R = u32, class... Args>
R dispatch_call(Machine& m, Address caller, Address target, const Args&... args) {
  return perform_call<Cdecl, R>(m, caller, [&] { cpu::dispatch(m, target); }, args...);
}

// Common-core routines and words the server uses beyond those of
// core_services.h.
inline constexpr Address kEngineDuplicateString = 0x42d740;  // (text) -> tagged copy
inline constexpr Address kCvarStoreText = 0x42f2a0;          // (name, value text)
inline constexpr Address kCvarFloatOf = 0x42ed60;            // (name) -> st0
inline constexpr Address kCvarCollectInfoString = 0x42fad0;  // (flag) -> info string
inline constexpr Address kCvarModifiedBits = 0xad6540;       // flags of the variables changed
inline constexpr Address kEngineFrameTime = 0xad6c88;        // milliseconds of the engine frame
inline constexpr Address kEngineTimeGame = 0xad662c;         // milliseconds the game frame took
inline constexpr Address kEngineEventTime = 0x42e010;        // () -> milliseconds
inline constexpr Address kCommandArgument = 0x42cb60;        // (index) -> text
inline constexpr Address kCommandArgumentsJoined = 0x42cb80; // () -> text
inline constexpr Address kCommandSplitLine = 0x42cc30;       // (text)
inline constexpr Address kCmdqueueSubmit = 0x42c540;         // (when, text)
inline constexpr Address kPrintRedirectBegin = 0x42d0a0;     // (buffer, size, flush routine)
inline constexpr Address kPrintRedirectEnd = 0x42d0d0;       // ()
inline constexpr Address kInfostringPrintPairs = 0x42d790;   // (info)
inline constexpr Address kVfsLoadFile = 0x430df0;            // (name, buffer word or 0, mode) -> length
inline constexpr Address kVfsReleaseLoadedFile = 0x431090;   // (buffer)
inline constexpr Address kVfsCreateFile = 0x430020;          // (name) -> handle
inline constexpr Address kVfsCopyFile = 0x42fe20;            // (source, destination)
inline constexpr Address kVfsArchiveList = 0x4324b0;         // () -> text
inline constexpr Address kSaveBuildPath = 0x42eba0;          // (slot, file) -> path
inline constexpr Address kSaveDeleteFiles = 0x42ec50;        // (slot)

// Server routines of other Parts, reached through the dispatcher.
inline constexpr Address kDropClient = 0x443aa0;          // (client, reason text)
inline constexpr Address kClientEnterWorld = 0x443cb0;    // (client, user command)
inline constexpr Address kRegisterOperatorCommands = 0x441fa0;

inline void copy_bytes(Machine& m, Ptr to, Ptr from, u32 bytes) {
  if (bytes != 0) std::memmove(m.ptr(to), m.ptr(from), bytes);
}
inline void fill_bytes(Machine& m, Ptr at, u8 value, u32 bytes) {
  if (bytes != 0) std::memset(m.ptr(at), value, bytes);
}

// A console variable set by name with force.
inline void cvar_store_text(Machine& m, Address caller, Address name, Ptr value) {
  dispatch_call<void>(m, caller, kCvarStoreText, name, value);
}

}  // namespace engine::server_detail
