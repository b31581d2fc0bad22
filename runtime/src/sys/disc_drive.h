// CD drives read sector by sector, and links met while clearing a folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "sys/platform.h"

namespace sys {

// Whether the drive with this letter ("D") is a CD or DVD drive. Drive
// letters are a Windows matter: false everywhere else.
bool is_cd_drive(char letter);

// Opens a CD drive by its device path ("\\.\D:") for reading whole 2,048-byte
// sectors at multiples of 2,048. nullopt when it can't be opened;
// last_error_text() then says why.
std::optional<FileHandle> open_cd_drive(std::string_view device_path);

// Whether the path itself (not what it points to) is a symbolic link or, on
// Windows, another reparse point such as a junction.
bool is_link(const std::filesystem::path& path);

// Removes the link itself, never what it points to. False on failure.
bool remove_link(const std::filesystem::path& path);

}  // namespace sys
