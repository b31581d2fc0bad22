// Microsoft cabinet files found anywhere inside a byte buffer (a cabinet
// of its own, or one carried inside a program file): every file they hold,
// unpacked. Uncompressed and MSZIP folders are read; cabinet sets, LZX and
// Quantum are refused.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace disc {

struct CabFile {
  std::string name;  // the base name, from Latin-1
  std::vector<std::uint8_t> data;
};

struct NotCabinet {};
// The files in the order of the cabinet's file records, a message, or no
// cabinet with a usable header anywhere in the input.
using CabResult = std::variant<std::vector<CabFile>, std::string, NotCabinet>;

// The first cabinet that reads cleanly wins; when none does, the first
// failure is reported.
CabResult cab_read_files(std::span<const std::uint8_t> bytes);

}  // namespace disc
