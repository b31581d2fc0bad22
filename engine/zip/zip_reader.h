// The engine's reader of zip archives: the central directory walked entry
// by entry, one member per handle read at a time (stored or deflated, the
// latter through the engine's zlib entries), a CRC-32 test at the end.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

// Results of the reader.
inline constexpr i32 kZipOk = 0;
inline constexpr i32 kZipStreamError = -1;
inline constexpr i32 kZipEndOfList = -100;
inline constexpr i32 kZipBadHandle = -102;
inline constexpr i32 kZipBadArchive = -103;
inline constexpr i32 kZipNoMemory = -104;
inline constexpr i32 kZipBadCrc = -105;

struct ZipGlobalInfo : Record<8> {
  static constexpr Field<u32, 0> entry_count{};
  static constexpr Field<u32, 4> comment_length{};
};

struct ZipEntryInfo : Record<80> {
  static constexpr Field<u32, 0> version_made_by{};
  static constexpr Field<u32, 4> version_needed{};
  static constexpr Field<u32, 8> flags{};
  static constexpr Field<u32, 12> method{};
  static constexpr Field<u32, 16> dos_date{};
  static constexpr Field<u32, 20> crc{};
  static constexpr Field<u32, 24> compressed_size{};
  static constexpr Field<u32, 28> uncompressed_size{};
  static constexpr Field<u32, 32> name_length{};
  static constexpr Field<u32, 36> extra_length{};
  static constexpr Field<u32, 40> comment_length{};
  static constexpr Field<u32, 44> disk_start{};
  static constexpr Field<u32, 48> internal_attributes{};
  static constexpr Field<u32, 52> external_attributes{};
  static constexpr Field<u32, 56, 6> date_fields{};  // seconds, minutes, hours, day, month (from 0), year
};

inline constexpr u32 kZipSizesFollowData = 8;  // flag bit: CRC and sizes are in the central directory only

struct ZipArchiveRecord : Record<128> {
  static constexpr Field<u32, 0> stream{};
  static constexpr Field<u32, 4> entry_count{};
  static constexpr Field<u32, 8> comment_length{};
  static constexpr Field<u32, 12> bytes_before{};
  static constexpr Field<u32, 16> entry_index{};
  static constexpr Field<u32, 20> central_position{};
  static constexpr Field<u32, 24> entry_ok{};
  static constexpr Field<u32, 28> end_record_position{};
  static constexpr Field<u32, 32> directory_size{};
  static constexpr Field<u32, 36> directory_offset{};
  static constexpr Field<u8, 40, 80> entry{};  // ZipEntryInfo
  static constexpr Field<u32, 120> local_header_offset{};
  static constexpr Field<u32, 124> member{};  // ZipMemberReader, or 0
};

// zlib's stream record as the 32-bit guest lays it out.
struct ZStream : Record<56> {
  static constexpr Field<u32, 0> next_in{};
  static constexpr Field<u32, 4> avail_in{};
  static constexpr Field<u32, 8> total_in{};
  static constexpr Field<u32, 12> next_out{};
  static constexpr Field<u32, 16> avail_out{};
  static constexpr Field<u32, 20> total_out{};
  static constexpr Field<u32, 24> msg{};
  static constexpr Field<u32, 28> state{};
  static constexpr Field<u32, 32> zalloc{};
  static constexpr Field<u32, 36> zfree{};
  static constexpr Field<u32, 40> opaque{};
  static constexpr Field<i32, 44> data_type{};
  static constexpr Field<u32, 48> adler{};
  static constexpr Field<u32, 52> reserved{};
};

struct ZipMemberReader : Record<108> {
  static constexpr Field<u32, 0> input_buffer{};
  static constexpr Field<u8, 4, 56> stream{};  // ZStream
  static constexpr Field<u32, 60> next_fetch{};
  static constexpr Field<u32, 64> decoder_ready{};
  static constexpr Field<u32, 68> local_extra_offset{};
  static constexpr Field<u32, 72> local_extra_size{};
  static constexpr Field<u32, 76> local_extra_position{};
  static constexpr Field<u32, 80> crc{};
  static constexpr Field<u32, 84> expected_crc{};
  static constexpr Field<u32, 88> compressed_left{};
  static constexpr Field<u32, 92> uncompressed_left{};
  static constexpr Field<u32, 96> stream_file{};
  static constexpr Field<u32, 100> method{};
  static constexpr Field<u32, 104> bytes_before{};
};

inline constexpr u32 kZipInputBufferSize = 65536;

// zlib's codes and settings as the reader uses them.
inline constexpr i32 kZOk = 0;
inline constexpr i32 kZStreamEnd = 1;
inline constexpr i32 kZStreamError = -2;
inline constexpr i32 kZDataError = -3;
inline constexpr i32 kZMemError = -4;
inline constexpr i32 kZBufError = -5;
inline constexpr i32 kZVersionError = -6;
inline constexpr i32 kZSyncFlush = 2;
inline constexpr i32 kRawDeflateWindowBits = -15;

GUEST_DECLARE(0x453440, zip_reopen_archive, Cdecl, Ptr, (Ptr, Ptr));
GUEST_DECLARE(0x453480, zip_open_archive, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x453610, zip_read_u16, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x453640, zip_read_u32, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x453670, zip_find_end_record, Cdecl, u32, (Ptr));
GUEST_DECLARE(0x4537a0, zip_close_archive, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x4537e0, zip_get_global_info, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x453800, zip_get_entry_info, Cdecl, i32, (Ptr, Ptr, Ptr, u32, Ptr, u32, Ptr, u32));
GUEST_DECLARE(0x453840, zip_read_entry_header, Cdecl, i32, (Ptr, Ptr, Ptr, Ptr, u32, Ptr, u32, Ptr, u32));
GUEST_DECLARE(0x453b90, zip_dos_date_to_fields, Cdecl, void, (u32, Ptr));
GUEST_DECLARE(0x453be0, zip_first_entry, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x453c30, zip_next_entry, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x453c46, zip_next_entry_end_of_list, Cdecl, i32, ());
GUEST_DECLARE(0x453cb0, zip_open_member, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x453df0, zip_check_local_header, Cdecl, i32, (Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x453ff0, zip_member_is_open, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x454010, zip_read_member, Cdecl, i32, (Ptr, Ptr, u32));
GUEST_DECLARE(0x454210, zip_member_position, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x454230, zip_seek_member, Cdecl, i32, (Ptr, i32, i32));
GUEST_DECLARE(0x4542d0, zip_close_member, Cdecl, i32, (Ptr));

// The engine's zlib entries.
GUEST_DECLARE(0x454360, zlib_crc32, Cdecl, u32, (u32, Ptr, u32));
GUEST_DECLARE(0x4568f0, zlib_inflate_init2, Cdecl, i32, (Ptr, i32, Ptr, i32));
GUEST_DECLARE(0x456a00, zlib_inflate, Cdecl, i32, (Ptr, i32));
GUEST_DECLARE(0x4568a0, zlib_inflate_end, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x456e30, zlib_zcalloc, Cdecl, Ptr, (Ptr, u32, u32));
GUEST_DECLARE(0x456e50, zlib_zcfree, Cdecl, void, (Ptr, Ptr));

}  // namespace engine
