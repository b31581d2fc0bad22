// Test-side builders of cabinet files, InstallShield 6 setups and zip
// archives, written field by field from the formats' published tables, so
// that tests can make sound archives and archives with exactly one fault.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disc/tests/support/deflate_writer.h"

namespace archive_testing {

inline void put_u16(Bytes& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_u32(Bytes& out, std::size_t at, std::uint32_t v) {
  put_u16(out, at, static_cast<std::uint16_t>(v));
  put_u16(out, at + 2, static_cast<std::uint16_t>(v >> 16));
}
inline void put_u64(Bytes& out, std::size_t at, std::uint64_t v) {
  put_u32(out, at, static_cast<std::uint32_t>(v));
  put_u32(out, at + 4, static_cast<std::uint32_t>(v >> 32));
}
inline void append(Bytes& out, std::span<const std::uint8_t> more) { out.insert(out.end(), more.begin(), more.end()); }

// ---- Cabinet files ----

struct CabBlock {
  Bytes stored;
  std::uint16_t uncompressed = 0;
};

struct CabFolderSpec {
  std::uint16_t method = 0;  // 0 none, 1 MSZIP, 3 LZX
  std::vector<CabBlock> blocks;
};

struct CabFileSpec {
  std::string name;  // bytes as stored
  std::uint32_t size = 0;
  std::uint32_t offset = 0;  // in its folder's unpacked data
  std::uint16_t folder = 0;
};

struct CabSpec {
  std::vector<CabFolderSpec> folders;
  std::vector<CabFileSpec> files;
  std::uint16_t flags = 0;  // 0x4 (reserve fields) is set by `reserve`
  bool reserve = false;
  std::uint16_t header_reserve = 0;
  std::uint8_t folder_reserve = 0;
  std::uint8_t data_reserve = 0;
  std::uint8_t version_minor = 3;
  std::uint8_t version_major = 1;
};

inline Bytes build_cabinet(const CabSpec& spec) {
  const std::uint16_t flags = static_cast<std::uint16_t>(spec.flags | (spec.reserve ? 0x4 : 0));
  const std::size_t header_size = spec.reserve ? 40 + spec.header_reserve : 36;
  const std::size_t folder_size = 8 + (spec.reserve ? spec.folder_reserve : 0);
  const std::size_t data_header_size = 8 + (spec.reserve ? spec.data_reserve : 0);
  Bytes out(header_size + folder_size * spec.folders.size(), 0);
  const std::size_t files_at = out.size();
  for (const auto& file : spec.files) {
    Bytes record(16, 0);
    put_u32(record, 0, file.size);
    put_u32(record, 4, file.offset);
    put_u16(record, 8, file.folder);
    put_u16(record, 10, 0x5821);  // a date
    put_u16(record, 14, 0x20);    // archive attribute
    append(out, record);
    append(out, bytes_of(file.name));
    out.push_back(0);
  }
  for (std::size_t f = 0; f < spec.folders.size(); ++f) {
    const auto& folder = spec.folders[f];
    const std::size_t entry = header_size + f * folder_size;
    put_u32(out, entry, static_cast<std::uint32_t>(out.size()));
    put_u16(out, entry + 4, static_cast<std::uint16_t>(folder.blocks.size()));
    put_u16(out, entry + 6, folder.method);
    for (const auto& block : folder.blocks) {
      Bytes header(data_header_size, 0);
      put_u16(header, 4, static_cast<std::uint16_t>(block.stored.size()));
      put_u16(header, 6, block.uncompressed);
      append(out, header);
      append(out, block.stored);
    }
  }
  out[0] = 'M', out[1] = 'S', out[2] = 'C', out[3] = 'F';
  put_u32(out, 8, static_cast<std::uint32_t>(out.size()));
  put_u32(out, 16, static_cast<std::uint32_t>(files_at));
  out[24] = spec.version_minor;
  out[25] = spec.version_major;
  put_u16(out, 26, static_cast<std::uint16_t>(spec.folders.size()));
  put_u16(out, 28, static_cast<std::uint16_t>(spec.files.size()));
  put_u16(out, 30, flags);
  if (spec.reserve) {
    put_u16(out, 36, spec.header_reserve);
    out[38] = spec.folder_reserve;
    out[39] = spec.data_reserve;
  }
  return out;
}

// A folder of `data` in blocks of 32,768 bytes, stored or packed as MSZIP
// the way Microsoft's packer does it: every block a deflate stream of its
// own that starts from the 32 KiB before it as its dictionary.
inline CabFolderSpec cab_folder_of(std::span<const std::uint8_t> data, bool mszip) {
  CabFolderSpec folder;
  folder.method = mszip ? 1 : 0;
  for (std::size_t at = 0; at < data.size() || (at == 0 && data.empty()); at += 32768) {
    const auto chunk = data.subspan(at, std::min<std::size_t>(32768, data.size() - at));
    CabBlock block;
    block.uncompressed = static_cast<std::uint16_t>(chunk.size());
    if (mszip) {
      const std::size_t reach = std::min<std::size_t>(at, 32768);
      block.stored = {'C', 'K'};
      append(block.stored, zlib_deflate(chunk, 9, Z_DEFAULT_STRATEGY, 15, 8, data.subspan(at - reach, reach)));
    } else {
      block.stored.assign(chunk.begin(), chunk.end());
    }
    folder.blocks.push_back(std::move(block));
    if (data.empty()) break;
  }
  return folder;
}

// ---- InstallShield 6 setups ----

struct SetupRecordSpec {
  std::string name;  // Latin-1 bytes; empty with `no_name` gives name offset 0
  bool no_name = false;
  std::uint16_t flags = 0;
  std::uint64_t expanded_size = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t data_offset = 0;
  std::uint16_t directory = 0;
  std::uint16_t volume = 1;
};

struct SetupSpec {
  std::uint32_t version = 0x0100600C;
  std::uint32_t directory_count = 1;
  std::vector<SetupRecordSpec> records;
  std::uint32_t descriptor_at = 0x200;  // D
  std::uint32_t table_offset = 0x50;    // T, from D
  std::uint32_t records_offset = 0x30;  // T2, from D + T
};

inline Bytes build_setup_header(const SetupSpec& spec) {
  const std::size_t table = std::size_t(spec.descriptor_at) + spec.table_offset;
  const std::size_t first_record = table + spec.records_offset;
  Bytes out(first_record + 87 * spec.records.size(), 0);
  put_u32(out, 0, 0x28635349);
  put_u32(out, 4, spec.version);
  put_u32(out, 12, spec.descriptor_at);
  put_u32(out, spec.descriptor_at + 12, spec.table_offset);
  put_u32(out, spec.descriptor_at + 28, spec.directory_count);
  put_u32(out, spec.descriptor_at + 40, static_cast<std::uint32_t>(spec.records.size()));
  put_u32(out, spec.descriptor_at + 44, spec.records_offset);
  for (std::size_t i = 0; i < spec.records.size(); ++i) {
    const auto& r = spec.records[i];
    const std::size_t at = first_record + 87 * i;
    put_u16(out, at, r.flags);
    put_u64(out, at + 2, r.expanded_size);
    put_u64(out, at + 10, r.compressed_size);
    put_u64(out, at + 18, r.data_offset);
    put_u16(out, at + 62, r.directory);
    put_u16(out, at + 85, r.volume);
    if (!r.no_name) {
      put_u32(out, at + 58, static_cast<std::uint32_t>(out.size() - table));
      append(out, bytes_of(r.name));
      out.push_back(0);
    }
  }
  return out;
}

// A cabinet volume: a lead-in, then each added file's stored data.
class SetupVolume {
 public:
  SetupVolume() : bytes_(0x100, 0) { put_u32(bytes_, 0, 0x28635349); }

  // Stores `data` as is; fills in the record's sizes and offset.
  void add_stored(SetupRecordSpec& record, std::span<const std::uint8_t> data) {
    record.data_offset = bytes_.size();
    record.expanded_size = data.size();
    record.compressed_size = data.size();
    record.flags &= static_cast<std::uint16_t>(~0x4);
    append(bytes_, data);
  }

  // Stores `data` as independent deflate chunks of up to `chunk` input
  // bytes, each behind its u16 length.
  void add_compressed(SetupRecordSpec& record, std::span<const std::uint8_t> data, std::size_t chunk = 65536) {
    record.data_offset = bytes_.size();
    record.expanded_size = data.size();
    record.flags |= 0x4;
    for (std::size_t at = 0; at < data.size(); at += chunk) {
      const Bytes packed = zlib_deflate(data.subspan(at, std::min(chunk, data.size() - at)), 6, Z_DEFAULT_STRATEGY);
      if (packed.size() > 0xFFFF) throw std::runtime_error("a chunk packs to more than 65,535 bytes");
      Bytes length(2);
      put_u16(length, 0, static_cast<std::uint16_t>(packed.size()));
      append(bytes_, length);
      append(bytes_, packed);
    }
    record.compressed_size = bytes_.size() - record.data_offset;
  }

  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// ---- Zip archives ----

struct ZipMemberSpec {
  std::string name;  // as stored, "/"-separated
  Bytes data;
  bool deflate = true;
};

// Local headers and data, then the central directory and its end record.
inline Bytes build_zip(const std::vector<ZipMemberSpec>& members) {
  Bytes out, directory;
  for (const ZipMemberSpec& member : members) {
    const Bytes stored = member.deflate ? zlib_deflate(member.data, 6, Z_DEFAULT_STRATEGY) : member.data;
    const std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, member.data.data(), static_cast<uInt>(member.data.size())));
    const std::uint16_t method = member.deflate ? 8 : 0;
    Bytes local(30, 0);
    put_u32(local, 0, 0x04034b50);
    put_u16(local, 4, 20);
    put_u16(local, 8, method);
    put_u32(local, 14, crc);
    put_u32(local, 18, static_cast<std::uint32_t>(stored.size()));
    put_u32(local, 22, static_cast<std::uint32_t>(member.data.size()));
    put_u16(local, 26, static_cast<std::uint16_t>(member.name.size()));
    Bytes central(46, 0);
    put_u32(central, 0, 0x02014b50);
    put_u16(central, 4, 20);
    put_u16(central, 6, 20);
    put_u16(central, 10, method);
    put_u32(central, 16, crc);
    put_u32(central, 20, static_cast<std::uint32_t>(stored.size()));
    put_u32(central, 24, static_cast<std::uint32_t>(member.data.size()));
    put_u16(central, 28, static_cast<std::uint16_t>(member.name.size()));
    put_u32(central, 42, static_cast<std::uint32_t>(out.size()));
    append(out, local);
    append(out, bytes_of(member.name));
    append(out, stored);
    append(directory, central);
    append(directory, bytes_of(member.name));
  }
  const std::size_t directory_at = out.size();
  append(out, directory);
  Bytes end(22, 0);
  put_u32(end, 0, 0x06054b50);
  put_u16(end, 8, static_cast<std::uint16_t>(members.size()));
  put_u16(end, 10, static_cast<std::uint16_t>(members.size()));
  put_u32(end, 12, static_cast<std::uint32_t>(directory.size()));
  put_u32(end, 16, static_cast<std::uint32_t>(directory_at));
  append(out, end);
  return out;
}

}  // namespace archive_testing
