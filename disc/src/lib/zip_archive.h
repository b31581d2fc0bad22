// Zip archives held whole in memory: the names of their members and the
// bytes of one member found by its base name. Only stored and deflated
// members are read; folders inside the archive play no part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace disc {

// Where the end of central directory record starts, searched from the end
// back over an archive comment of up to 65,535 bytes.
std::optional<std::size_t> zip_find_end_record(std::span<const std::uint8_t> archive);

// The base names of the members in directory order, folder entries left
// out; or a message.
std::variant<std::vector<std::string>, std::string> zip_list_names(std::span<const std::uint8_t> archive);

struct ZipMemberMissing {};
using ZipMember = std::variant<std::vector<std::uint8_t>, ZipMemberMissing, std::string>;

// The bytes of the first member whose base name equals `name` (A-Z folded),
// no such member, or a message. A member of more than `max_size` bytes is
// refused.
ZipMember zip_read_entry(std::span<const std::uint8_t> archive, std::string_view name, std::uint64_t max_size);

}  // namespace disc
