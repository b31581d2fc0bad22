// Zip archives made by the tests: members stored or deflated with zlib,
// with the knobs the reader's edge cases need.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine::testing {

struct ZipMemberSpec {
  std::string name;
  std::string data;
  std::uint16_t method = 8;  // 0 stored, 8 deflated, others written as given (stored bytes)
  std::string extra, comment;
  std::uint16_t flags = 0;
  std::uint32_t dos_date = 0x2b5a6c21;
  bool zero_local_sizes = false;  // CRC and sizes 0 in the local header
  std::optional<std::uint16_t> local_method;
  std::optional<std::uint32_t> central_crc;  // replaces the true CRC in both headers
  std::optional<std::uint32_t> central_compressed_size;
  std::optional<std::uint32_t> central_uncompressed_size;
};

struct ZipSpec {
  std::vector<ZipMemberSpec> members;
  std::string prefix;   // bytes in front of the archive
  std::string comment;  // the archive comment
  std::uint16_t disk = 0, directory_disk = 0;
  std::optional<std::uint16_t> entries_on_disk, total_entries;
};

inline std::string deflate_raw(const std::string& data) {
  z_stream s{};
  deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, uLong(data.size())) + 16, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = uInt(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = uInt(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

inline void put16(std::string& s, std::uint32_t v) {
  s.push_back(char(v));
  s.push_back(char(v >> 8));
}
inline void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

inline std::string build_zip(const ZipSpec& spec) {
  std::string archive, directory;
  for (const ZipMemberSpec& member : spec.members) {
    const std::string packed = member.method == 8 ? deflate_raw(member.data) : member.data;
    const std::uint32_t crc = member.central_crc.value_or(
        std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(member.data.data()), uInt(member.data.size()))));
    const std::uint32_t compressed = member.central_compressed_size.value_or(std::uint32_t(packed.size()));
    const std::uint32_t uncompressed = member.central_uncompressed_size.value_or(std::uint32_t(member.data.size()));
    const std::uint32_t local_offset = std::uint32_t(archive.size());
    put32(archive, 0x04034b50);
    put16(archive, 20);
    put16(archive, member.flags);
    put16(archive, member.local_method.value_or(member.method));
    put32(archive, member.dos_date);
    put32(archive, member.zero_local_sizes ? 0 : crc);
    put32(archive, member.zero_local_sizes ? 0 : compressed);
    put32(archive, member.zero_local_sizes ? 0 : uncompressed);
    put16(archive, std::uint32_t(member.name.size()));
    put16(archive, std::uint32_t(member.extra.size()));
    archive += member.name + member.extra + packed;

    put32(directory, 0x02014b50);
    put16(directory, 0x0314);
    put16(directory, 20);
    put16(directory, member.flags);
    put16(directory, member.method);
    put32(directory, member.dos_date);
    put32(directory, crc);
    put32(directory, compressed);
    put32(directory, uncompressed);
    put16(directory, std::uint32_t(member.name.size()));
    put16(directory, std::uint32_t(member.extra.size()));
    put16(directory, std::uint32_t(member.comment.size()));
    put16(directory, 0);
    put16(directory, 1);
    put32(directory, 0x81a40000);
    put32(directory, local_offset);
    directory += member.name + member.extra + member.comment;
  }
  const std::uint32_t directory_offset = std::uint32_t(archive.size());
  archive += directory;
  put32(archive, 0x06054b50);
  put16(archive, spec.disk);
  put16(archive, spec.directory_disk);
  put16(archive, spec.entries_on_disk.value_or(std::uint16_t(spec.members.size())));
  put16(archive, spec.total_entries.value_or(std::uint16_t(spec.members.size())));
  put32(archive, std::uint32_t(directory.size()));
  put32(archive, directory_offset);
  put16(archive, std::uint32_t(spec.comment.size()));
  archive += spec.comment;
  return spec.prefix + archive;
}

}  // namespace engine::testing
