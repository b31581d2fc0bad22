// The decoder of raw deflate data (no zlib or gzip wrapping) that the zip,
// cabinet and InstallShield readers share. Codes are decoded bit by bit
// from their canonical counts: archives are read once, so no lookup
// tables are built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace disc {

// Decodes one deflate stream from `input`, appending to `output`, and stops
// after the block marked final (input after it is ignored). Adds at most
// `limit` bytes. Back-references may reach `window` bytes (at most 32,768)
// into what `output` held before the call. None, or a message; on a
// message `output` holds what was decoded before the fault. Decoding fewer
// than `limit` bytes is not a fault: callers check the size.
std::optional<std::string> inflate_append(std::span<const std::uint8_t> input, std::size_t limit,
                                          std::vector<std::uint8_t>& output, std::size_t window);

}  // namespace disc
