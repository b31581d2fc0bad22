// kernel32 folders and file search: creating and removing folders, the
// FindFirstFileA / FindNextFileA / FindClose searches, and what the game is
// told about its current, system and full paths.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/mod/imports.h"

namespace host {

struct FindEntry {
  std::string name;  // UTF-8, as the host spells it
  bool is_folder = false;
  std::uint64_t size = 0;
};

// One search: its entries, fixed and sorted when it starts, and the index
// of the next one FindNextFileA hands out.
struct FindSearch {
  std::vector<FindEntry> entries;
  std::size_t next = 1;
};

struct FindSearchTable {
  std::unordered_map<std::uint32_t, FindSearch> searches;
};

FindSearchTable& find_searches_of(::HostState& host);

// Whether `name` matches a pattern of '*' (any run of bytes), '?' (one
// byte) and other bytes compared without regard to ASCII case.
bool wildcard_match(std::string_view pattern, std::string_view name);

std::span<const ImportFunction> kernel32_directories_functions();
ImportLibrary kernel32_directories_library();

}  // namespace host
