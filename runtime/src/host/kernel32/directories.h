// kernel32 folders and file search: creating and removing folders, the
// FindFirstFileA / FindNextFileA / FindClose searches, and what the game is
// told about its current, system and full paths.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cpu/machine_state.h"
#include "host/mod/imports.h"

namespace host {

struct FindEntry {
  std::string name;  // UTF-8, as the host spells it
  bool is_folder = false;
  std::uint64_t size = 0;
  std::int64_t write_time = 0;  // seconds since 1970, UTC; 0 when the host can't tell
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

// What a search for a guest path with a pattern (a folder, a '\' or '/',
// and the pattern; "*.*" means every name) finds, as FindFirstFileA lists
// it: sorted by name, byte by byte; empty when nothing matches, nullopt
// when the folder can't be listed.
std::optional<std::vector<FindEntry>> find_guest_entries(cpu::MachineState& m, std::string_view guest_path);

// Whether `name` matches a pattern of '*' (any run of bytes), '?' (one
// byte) and other bytes compared without regard to ASCII case.
bool wildcard_match(std::string_view pattern, std::string_view name);

std::span<const ImportFunction> kernel32_directories_functions();
ImportLibrary kernel32_directories_library();

}  // namespace host
