#include <windows.h>

#include <string>

#include "sys/disc_drive.h"

namespace sys {

bool is_cd_drive(char letter) {
  const wchar_t root[] = {static_cast<wchar_t>(static_cast<unsigned char>(letter)), L':', L'\\', L'\0'};
  return GetDriveTypeW(root) == DRIVE_CDROM;
}

std::optional<FileHandle> open_cd_drive(std::string_view device_path) {
  const std::wstring wide(device_path.begin(), device_path.end());  // ASCII: "\\.\D:"
  // Other programs keep the drive open too (the shell, players).
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  return FileHandle{reinterpret_cast<std::intptr_t>(h)};
}

bool is_link(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool remove_link(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // A link to a folder (or a junction) is itself removed as a folder; this
  // takes away the link, not the folder it leads to.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryW(path.c_str()) != 0;
  return DeleteFileW(path.c_str()) != 0;
}

}  // namespace sys
