// The engine's file system: the table of file handles, the search list of
// game folders and zip packs every read of game data walks, whole-file
// loading and saving, directory listings, the text-definition cache and
// the file system's console commands.
#pragma once

#include "engine/files/file_replace.h"

#include "cpu/guest.h"

namespace engine {

using namespace guest;

// --- file handles ----------------------------------------------------------

struct FileHandleRecord : Record<104> {
  static constexpr Field<u32, 0> stream{};           // FILE, or the zip reader a pack member is read through; 0 free
  static constexpr Field<u32, 4> own_zip_handle{};   // the zip reader is the member's own: closing closes it
  static constexpr Field<u32, 8> flush_after_write{};
  static constexpr Field<u32, 20> pack_member{};
  static constexpr Field<char, 24, 80> name{};
};

inline constexpr Address kFileHandles = 0xacc1e0;
inline constexpr i32 kFileHandleCount = 8;  // handle 0 is never handed out
inline constexpr Address handle_record(i32 handle) { return kFileHandles + FileHandleRecord::size * u32(handle); }

// --- the search list ---------------------------------------------------------

struct SearchPathEntry : Record<12> {
  static constexpr Field<u32, 0> next{};
  static constexpr Field<u32, 4> pack{};
  static constexpr Field<u32, 8> folder{};
};

struct SearchDirectory : Record<256> {
  static constexpr Field<char, 0, 128> base_path{};
  static constexpr Field<char, 128, 128> game_folder{};
};

inline constexpr u32 kPackBuckets = 1024;

struct PackRecord : Record<4240> {
  static constexpr Field<char, 0, 128> path{};
  static constexpr Field<u32, 128> zip{};
  static constexpr Field<u32, 132> checksum{};
  static constexpr Field<i32, 136> member_count{};
  static constexpr Field<u32, 140, kPackBuckets> buckets{};
  static constexpr Field<u32, 4236> members{};
};

struct PackMember : Record<216> {
  static constexpr Field<char, 0, 80> name{};  // lower-cased
  static constexpr Field<u32, 80> uncompressed_size{};
  static constexpr Field<u8, 84, 128> zip_state{};  // the zip reader's state positioned on this member
  static constexpr Field<u32, 212> next{};           // in the same bucket
};

// Globals of the file system.
inline constexpr Address kSearchListHead = 0x659704;
inline constexpr Address kGameFolderName = 0x659708;  // char[128]
inline constexpr Address kAllowedChecksumCount = 0x6594a4;
inline constexpr Address kAllowedChecksums = 0x6594a8;  // u32[64]
inline constexpr i32 kMostAllowedChecksums = 64;
inline constexpr Address kLoadedChecksumsText = 0x65978c;  // char[1024]
inline constexpr Address kWritablePathText = 0x659bcc;     // char[128]
inline constexpr Address kSystemPathToggle = 0x65949c;
inline constexpr Address kSystemPathBuffers = 0x6595ac;  // char[2][128]

// Addresses of the file system's console variable records.
inline constexpr Address kCvarDebug = 0x659498;
inline constexpr Address kCvarCopyFromSecondRoot = 0x659b8c;
inline constexpr Address kCvarSecondRoot = 0x659b94;
inline constexpr Address kCvarBasePath = 0x659b90;
inline constexpr Address kCvarGameOverride = 0x659c50;
inline constexpr Address kCvarRestricted = 0x659788;
inline constexpr Address kCvarShellRelative = 0xacc520;
inline constexpr Address kCvarShellFolder = 0xacc524;

// --- text definitions --------------------------------------------------------

struct TextDefRecord : Record<584> {
  static constexpr Field<char, 0, 64> name{};
  static constexpr Field<float, 64> value{};
  static constexpr Field<i32, 68> count{};
  static constexpr Field<u8, 72, 512> values{};
};

inline constexpr Address kTextDefs = 0x659c58;
inline constexpr i32 kTextDefSlots = 64;
inline constexpr Address kTextDefsInUse = 0x662e58;
inline constexpr Address kTextDefNextSlot = 0x662e5c;

// --- entries ---------------------------------------------------------------------

// Handles and file access
GUEST_DECLARE(0x42fc00, vfs_initialized, Cdecl, i32, ());
GUEST_DECLARE(0x42fc10, vfs_flush_stream, Cdecl, i32, (i32));
GUEST_DECLARE(0x42fc30, vfs_stream_of_handle, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x42fc90, vfs_file_length, Cdecl, i32, (i32));
GUEST_DECLARE(0x42fcd0, vfs_build_system_path, Cdecl, Ptr, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x42fd50, vfs_replace_separators, Cdecl, void, (Ptr));
GUEST_DECLARE(0x42fd80, vfs_create_path, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x42fe20, vfs_copy_game_file, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x42fed0, vfs_copy_system_file, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x42ffa0, vfs_close_handle, Cdecl, void, (i32));
GUEST_DECLARE(0x430001, vfs_close_handle_epilogue, Cdecl, Tail, ());
GUEST_DECLARE(0x430020, vfs_create_file, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x4300d0, vfs_find_free_handle, Cdecl, i32, ());
GUEST_DECLARE(0x430100, vfs_create_file_alt, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x4301a0, vfs_open_file_second_mode, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x430a00, vfs_read_bytes, Cdecl, i32, (Ptr, i32, i32));
GUEST_DECLARE(0x430b00, vfs_write_bytes, Cdecl, i32, (Ptr, i32, i32));
GUEST_DECLARE(0x430bc0, vfs_write_formatted, Cdecl, void, (i32, Ptr, VarArgs));
GUEST_DECLARE(0x430c20, vfs_set_position, Cdecl, i32, (i32, i32, i32));

// Opening along the search path
GUEST_DECLARE(0x430260, vfs_filename_compare, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x4302c0, vfs_open_file, Cdecl, i32, (Ptr, Ptr, i32, i32));
GUEST_DECLARE(0x430cf0, vfs_file_in_archive, Cdecl, i32, (Ptr));

// Whole files
GUEST_DECLARE(0x430df0, vfs_load_file, Cdecl, i32, (Ptr, Ptr, i32));
GUEST_DECLARE(0x431060, vfs_load_file_default, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x431080, vfs_game_dir_name, Cdecl, Ptr, ());
GUEST_DECLARE(0x431090, vfs_release_loaded_file, Cdecl, void, (Ptr));
GUEST_DECLARE(0x431100, vfs_writable_path, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x431140, vfs_save_file, Cdecl, void, (Ptr, Ptr, i32));
GUEST_DECLARE(0x4311c0, vfs_save_file_alt, Cdecl, void, (Ptr, Ptr, i32));

// Directory listings
GUEST_DECLARE(0x431210, vfs_list_directory, Cdecl, Ptr, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x4314a0, vfs_path_split, Cdecl, i32, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x431500, vfs_listing_add, Cdecl, i32, (Ptr, Ptr, i32));
GUEST_DECLARE(0x431580, vfs_release_listing, Cdecl, void, (Ptr));

// Console commands
GUEST_DECLARE(0x4315d0, vfs_path_command, Cdecl, void, ());
GUEST_DECLARE(0x4316c0, vfs_touch_command, Cdecl, void, ());
GUEST_DECLARE(0x431b50, vfs_cd_command, Cdecl, void, ());
GUEST_DECLARE(0x431710, vfs_dir_compare_name, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x431730, vfs_dir_compare_size, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x431750, vfs_dir_compare_extension, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x4317d0, vfs_dir_compare_date, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x4317f0, vfs_dir_compare_folders, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x431820, vfs_dir_compare, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x431870, vfs_dir_usage, Cdecl, void, ());
GUEST_DECLARE(0x431880, vfs_dir_parse_attributes, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4319b0, vfs_dir_parse_order, Cdecl, void, (Ptr));
GUEST_DECLARE(0x431ac0, vfs_dir_parse_option, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x431cd0, vfs_dir_command, Cdecl, void, ());

// Search path and packs
GUEST_DECLARE(0x4324b0, vfs_loaded_archive_checksums, Cdecl, Ptr, ());
GUEST_DECLARE(0x432500, vfs_set_allowed_archive_checksums, Cdecl, void, (Ptr));
GUEST_DECLARE(0x432550, vfs_init, Cdecl, void, ());
GUEST_DECLARE(0x4325c0, vfs_setup_search_path, Cdecl, void, (Ptr));
GUEST_DECLARE(0x432790, vfs_add_directory, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x4328f0, vfs_open_archive, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x432af0, vfs_archive_name_compare, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x432b30, vfs_startup_stub, Cdecl, void, ());

// Handle position and file details
GUEST_DECLARE(0x432b40, vfs_get_position, Cdecl, i32, (i32));
GUEST_DECLARE(0x432ba0, vfs_flush_handle, Cdecl, i32, (i32));
GUEST_DECLARE(0x432bc0, vfs_describe_file, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x432c90, vfs_compare_file_times, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x432d10, vfs_delete_file, Cdecl, i32, (Ptr));

// Text definitions
GUEST_DECLARE(0x432d70, textdef_load, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x432f90, textdef_find, Cdecl, double, (Ptr));
GUEST_DECLARE(0x433000, textdef_find_field, Cdecl, Ptr, (Ptr, Ptr));

}  // namespace engine
