// What the file system's own sources share: the engine texts several of
// them use, the start check and the console variables' values.
#pragma once

#include "engine/common/core_services.h"
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/files/file_system.h"
#include "shared/crt/strings.h"

namespace engine::files {

// Routines of the common core the file system calls by address.
inline constexpr Address kEngineApplyStartupSets = 0x42d5e0;  // (variable name)

// Engine texts used by more than one part of the file system.
inline constexpr Address kTextNotStarted = 0x4e4ef0;
inline constexpr Address kTextReadMode = 0x4e4edc;
inline constexpr Address kTextWriteMode = 0x4e4eb8;
inline constexpr Address kTextRefusedPart = 0x4e4e94;   // a name holding it is refused, as with kTextParentFolder
inline constexpr Address kTextMemberNotOpen = 0x4e50a0;  // (name)
inline constexpr Address kTextNullName = 0x4e503c;
inline constexpr Address kTextBaseGameFolder = 0x4e5738;
inline constexpr Address kTextShellRoot = 0x4e560c;
inline constexpr Address kTextAllFiles = 0x4e56e0;  // 4 bytes with the terminator
inline constexpr Address kTextShellMessage = 0x4e5658;  // (shell folder or error text)
inline constexpr Address kTextShellRelativeName = 0x4e5604;
inline constexpr Address kTextShellFolderName = 0x4e55f8;

// Com_Error code 0 when the search list has not been built yet.
inline void require_started(Machine& m, Address caller) {
  if (m.u32(kSearchListHead) == 0) com_error(m, caller, kErrorFatal, kTextNotStarted);
}

// A console variable whose record address is kept at `global`.
inline Ptr cvar_text(const Machine& m, Address global) { return m.u32(m.u32(global) + kCvarString); }
inline i32 cvar_int(const Machine& m, Address global) { return m.i32(m.u32(global) + kCvarInteger); }

inline bool debugging(const Machine& m) { return cvar_int(m, kCvarDebug) != 0; }

// The system path of `name` in the writable game folder.
Ptr writable_system_path(Machine& m, Address caller, Ptr name);

// Writes a file's last write time (the time value at `write_time`) into
// `out` with `format`: month, day, year, hour 0 to 11, minute, 'a' or 'p'.
void format_write_time(Machine& m, Address caller, Ptr out, Address format, Ptr write_time);

// Whether `name` holds either refused text.
bool names_a_refused_path(Machine& m, Ptr name);

}  // namespace engine::files
