// The process's working folder (_getcwd, _chdir, _getdrive, _chdrive), file
// details and deletion (_stat, remove), and errno with its texts.
//
// The working folder starts as the host says; once _chdir or _chdrive has
// moved it, relative paths of the runtime's file routines start there.
#pragma once

#include <string>

#include "shared/crt/crt.h"

namespace crt {

// _stat's record as the runtime fills it.
struct StatRecord : Record<36> {
  static constexpr Field<u32, 0> device{};
  static constexpr Field<u16, 4> inode{};
  static constexpr Field<u16, 6> mode{};
  static constexpr Field<i16, 8> links{};
  static constexpr Field<u32, 16> device_again{};
  static constexpr Field<i32, 20> file_size{};
  static constexpr Field<i32, 24> access_time{};
  static constexpr Field<i32, 28> write_time{};
  static constexpr Field<i32, 32> creation_time{};
};

// errno values the runtime sets.
inline constexpr i32 kNoSuchFile = 2;      // ENOENT
inline constexpr i32 kAccessDenied = 13;   // EACCES
inline constexpr i32 kBadArgument = 22;    // EINVAL
inline constexpr i32 kResultTooLarge = 34; // ERANGE

// A path as the host is given it: relative paths start from the working
// folder once that has been moved.
std::string host_path(Machine& m, const std::string& path);

i32 stat(Machine& m, const Profile& p, Ptr path, Ptr record);  // 0, or -1 (errno ENOENT)
i32 remove(Machine& m, const Profile& p, Ptr path);            // 0, or -1 (errno ENOENT)
// Renames a file, replacing one of the new name: 0, or -1 (errno EACCES).
i32 rename(Machine& m, const Profile& p, Ptr from, Ptr to);

// The working folder into `buffer` (at most size bytes with the
// terminator): the buffer, or 0 (errno ERANGE) when it does not fit.
Ptr getcwd(Machine& m, const Profile& p, Ptr buffer, i32 size);
i32 chdir(Machine& m, const Profile& p, Ptr path);  // 0, or -1 (errno ENOENT)
i32 getdrive(Machine& m);                            // 1 for A:, 3 for C:
i32 chdrive(Machine& m, const Profile& p, i32 drive);  // 0, or -1 (errno EACCES)

i32& error_number(Machine& m, const Profile& p);
// The message of an errno value in the module's one buffer.
Ptr strerror(Machine& m, const Profile& p, i32 number);

}  // namespace crt
