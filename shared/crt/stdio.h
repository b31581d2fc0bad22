// The runtime's streams. A stream is a FILE record in guest memory (its
// address is the FILE value the guest holds) over a host file descriptor.
// Text mode (a mode without 'b') writes each line feed as CR LF, and on
// reading turns CR LF into a line feed and ends the file at a Ctrl-Z.
// Writes are buffered (4,096 bytes) until the buffer fills, a flush, a seek
// or the close; setvbuf with _IONBF makes every write go straight through,
// and a buffer size above 64 KiB buffers 64 KiB.
#pragma once

#include "shared/crt/crt.h"

namespace crt {

struct FileRecord : Record<32> {
  static constexpr Field<u32, 0> pointer{};
  static constexpr Field<i32, 4> count{};
  static constexpr Field<u32, 8> base{};
  static constexpr Field<u32, 12> flags{};
  static constexpr Field<i32, 16> descriptor{};
  static constexpr Field<u32, 24> buffer_size{};
};

// FileRecord::flags
inline constexpr u32 kStreamRead = 0x1;
inline constexpr u32 kStreamWrite = 0x2;
inline constexpr u32 kStreamUnbuffered = 0x4;
inline constexpr u32 kStreamEnd = 0x10;
inline constexpr u32 kStreamError = 0x20;
inline constexpr u32 kStreamUpdate = 0x80;

// setvbuf modes
inline constexpr i32 kFullBuffering = 0x0;
inline constexpr i32 kLineBuffering = 0x40;
inline constexpr i32 kNoBuffering = 0x4;

// fopen: mode "r", "w" or "a", then any of '+', 'b', 't' (and the runtime's
// commit and access hints, which change nothing here). 0 on failure.
Ptr fopen(Machine& m, const Profile& p, Ptr name, Ptr mode);
i32 fclose(Machine& m, const Profile& p, Ptr stream);  // 0, or -1
u32 fread(Machine& m, const Profile& p, Ptr buffer, u32 size, u32 count, Ptr stream);
u32 fwrite(Machine& m, const Profile& p, Ptr buffer, u32 size, u32 count, Ptr stream);
i32 fseek(Machine& m, const Profile& p, Ptr stream, i32 offset, i32 origin);  // 0, or -1
i32 ftell(Machine& m, const Profile& p, Ptr stream);                          // -1 on failure
i32 fflush(Machine& m, const Profile& p, Ptr stream);  // stream 0: every stream of the module
i32 setvbuf(Machine& m, const Profile& p, Ptr stream, Ptr buffer, i32 mode, u32 size);

// fprintf: the formatted text into the stream as it is produced; the number
// of characters (before text mode widens line ends), or -1 when not all of
// them were written.
i32 fprintf(Machine& m, const Profile& p, Ptr stream, Ptr format, VarArgs args);
// The module's stdout stream (descriptor 1, text mode), made on first use.
Ptr standard_output(Machine& m, const Profile& p);
// printf: the text to stdout, written out at the end of the call.
i32 print(Machine& m, const Profile& p, Ptr format, VarArgs args);

}  // namespace crt
