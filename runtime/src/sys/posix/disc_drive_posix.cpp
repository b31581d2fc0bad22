#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sys/disc_drive.h"

namespace sys {

bool is_cd_drive(char) { return false; }

std::optional<FileHandle> open_cd_drive(std::string_view) {
  errno = ENODEV;  // no drive letters here
  return std::nullopt;
}

bool is_link(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool remove_link(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace sys
