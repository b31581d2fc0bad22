// The file system's routines other subsystems reach by guest address, through
// the dispatcher, so that whichever translation (or test stand-in) is
// registered there answers.
#pragma once

#include "cpu/guest.h"

namespace engine {

using guest::Address;

inline constexpr Address kVfsIsInitialized = 0x42fc00;      // () -> 1 or 0
inline constexpr Address kVfsFlushStream = 0x42fc10;        // (handle)
inline constexpr Address kVfsCopyFile = 0x42fe20;           // (source, destination)
inline constexpr Address kVfsCloseHandle = 0x42ffa0;        // (handle)
inline constexpr Address kVfsCreateFile = 0x430020;         // (name) -> handle or 0
inline constexpr Address kVfsCreateFileAlt = 0x430100;      // (name) -> handle or 0
inline constexpr Address kVfsOpenFile = 0x4302c0;           // (name, handle word, own zip handle, quiet) -> length
inline constexpr Address kVfsReadBytes = 0x430a00;          // (buffer, count, handle) -> count read
inline constexpr Address kVfsWriteBytes = 0x430b00;         // (buffer, count, handle) -> count written
inline constexpr Address kVfsWriteFormatted = 0x430bc0;     // (handle, format, values...)
inline constexpr Address kVfsSetPosition = 0x430c20;        // (handle, offset, origin) -> 0 on success
inline constexpr Address kVfsLoadFile = 0x430df0;           // (name, buffer word or 0, quiet) -> length or -1
inline constexpr Address kVfsLoadFileDefault = 0x431060;    // (name, buffer word or 0) -> length
inline constexpr Address kVfsGameDirName = 0x431080;        // () -> text
inline constexpr Address kVfsReleaseLoadedFile = 0x431090;  // (buffer)
inline constexpr Address kVfsListDirectory = 0x431210;      // (folder, extension, count out) -> names or 0
inline constexpr Address kVfsReleaseListing = 0x431580;     // (names)
inline constexpr Address kVfsArchiveList = 0x4324b0;        // () -> text
inline constexpr Address kVfsSetServerChecksums = 0x432500; // (text)
inline constexpr Address kVfsInit = 0x432550;               // ()
inline constexpr Address kVfsCompareFileTimes = 0x432c90;   // (first, second) -> seconds
inline constexpr Address kVfsDeleteFile = 0x432d10;         // (name)

}  // namespace engine
