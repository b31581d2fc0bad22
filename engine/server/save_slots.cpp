// Save slots: the game library's two archives, the header file with the
// area-portal state behind it, and the operator's save and load commands.
#include "engine/collision/collision.h"
#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/server/internal.h"
#include "engine/text/strings.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace server_detail;

namespace {

constexpr Address kFileGameState = 0x4e4848;
constexpr Address kFileLevel = 0x4e484c;
constexpr Address kFileCommandWritten = 0x4e0840;
constexpr Address kTextGameState = 0x4ecb70;
constexpr Address kTextLevelState = 0x4ecb8c;
constexpr Address kTextHeader = 0x4ecbf0;
constexpr Address kWordAutomatic = 0x4df504;
constexpr Address kWordManual = 0x4df4fc;
constexpr Address kTextCreateFailed = 0x4ecbdc;
constexpr Address kTextOpenFailed = 0x4ecba4;
constexpr Address kTextDescriptionAutomatic = 0x4ecbd0;
constexpr Address kTextFileCommand = 0x4ecbb8;
constexpr Address kTextNumberedName = 0x4ecd10;

constexpr Address kTextLoadUsage = 0x4ecc38;
constexpr Address kTextLoading = 0x4ecc1c;
constexpr Address kTextBadName = 0x4ecc0c;
constexpr Address kForbidden[] = {kTextParentFolder, kTextPathSeparator, 0x4e56e4};
constexpr Address kTextLoadCheckedUsage = 0x4eccf8;
constexpr Address kTextLoadChecked = 0x4ecce4;
constexpr Address kTextNoLevelArchive = 0x4ecccc;
constexpr Address kTextFallbackCommand = 0x4ecc58;
constexpr Address kTextNoLevel = 0x4ecd74;
constexpr Address kSaveConditionName = 0x4e4588;
constexpr Address kTextNotAllowed = 0x4ecd54;
constexpr Address kTextNoPlayer = 0x4ecd1c;
constexpr Address kTextSaving = 0x4ecd40;
constexpr Address kTextSaved = 0x4ecd38;

constexpr u32 kHeaderSize = 200;
constexpr u32 kPathSize = 128;
constexpr u32 kCommandSize = 1024;
constexpr i32 kLastNumberedName = 9999;

struct Header : Record<kHeaderSize> {
  static constexpr Field<i32, 0> calendar_time{};
  static constexpr Field<i32, 4> server_time{};
  static constexpr u32 description = 8;
  static constexpr u32 map_name = 72;
  static constexpr u32 slot_name = 136;
};

Ptr build_path(Machine& m, Address caller, Ptr slot, Address file) {
  return call_routine<Ptr>(m, caller, kSaveBuildPath, slot, file);
}

void copy_path(Machine& m, Ptr to, Ptr from) {
  u32 i = 0;
  for (; i < kPathSize - 1 && m.u8(from + i) != 0; ++i) m.set_u8(to + i, m.u8(from + i));
  m.set_u8(to + i, 0);
}

bool name_allowed(Machine& m, Address caller, Ptr name) {
  for (Address text : kForbidden)
    if (routines::call_direct(m, caller, crt_strstr, name, text) != 0) return false;
  return true;
}

// A 64-byte name field: at most 64 bytes, no terminator when it fills it.
void copy_field(Machine& m, Ptr to, Ptr from) {
  for (u32 i = 0; i < kNameSize; ++i) {
    const u8 c = m.u8(from + i);
    m.set_u8(to + i, c);
    if (c == 0) break;
  }
}

}  // namespace

GUEST_CDECL(0x442830, save_copy_game_state_file, void, (i32 direction)) {
  StackBuffer working(m, kPathSize), named(m, kPathSize);
  copy_path(m, working, build_path(m, self, kWorkingSlotName, kFileGameState));
  copy_path(m, named, build_path(m, self, kSaveSlotName, kFileGameState));
  if (direction == 0) {
    call_routine<void>(m, self, kVfsCopyFile, Ptr(working), Ptr(named));
  } else {
    call_routine<void>(m, self, kVfsCopyFile, Ptr(named), Ptr(working));
  }
}

GUEST_CDECL(0x4428f0, save_archive_game_state, i32, (i32 writing)) {
  engine_print_developer(m, self, kTextGameState);
  const Ptr path = build_path(m, self, kSaveSlotName, kFileGameState);
  if (writing != 0) {
    game_call<void>(m, self, game_export::write_game_state, path);
    return 1;
  }
  return game_call<i32>(m, self, game_export::read_game_state, path);
}

GUEST_CDECL(0x442940, save_archive_level_state, i32, (i32 reading)) {
  engine_print_developer(m, self, kTextLevelState);
  const Ptr path = build_path(m, self, kSaveSlotName, kFileLevel);
  if (reading == 0) {
    game_call<void>(m, self, game_export::write_level_state, path, 0);
    return 1;
  }
  const i32 result = game_call<i32>(m, self, game_export::read_level_state, path);
  if (result == 0) return 0;
  StackBuffer handle(m, 4);
  m.set_u32(handle, 0);
  call_routine<i32>(m, self, kVfsOpenFile, build_path(m, self, kSaveSlotName, kTextSaveHeader), Ptr(handle), 0, 1);
  const u32 file = m.u32(handle);
  if (file == 0) return result;
  StackBuffer header(m, kHeaderSize);
  call_routine<i32>(m, self, kVfsReadBytes, Ptr(header), i32(kHeaderSize), file);
  call(m, collision_read_area_portals, file);
  call_routine<void>(m, self, kVfsCloseHandle, file);
  return result;
}

GUEST_CDECL(0x442a00, save_header_read_write, i32, (i32 reading, i32 automatic)) {
  engine_print_developer(m, self, kTextHeader, automatic != 0 ? kWordAutomatic : kWordManual);
  StackBuffer header(m, kHeaderSize);
  fill_bytes(m, header, 0, kHeaderSize);
  const Ptr path = build_path(m, self, kSaveSlotName, kTextSaveHeader);
  if (reading == 0) {
    const u32 file = call_routine<u32>(m, self, kVfsCreateFile, path);
    if (file == 0) {
      engine_print(m, self, kTextCreateFailed, path);
      return 0;
    }
    set(m, header, Header::calendar_time, call(m, crt_time, Ptr(0)));
    call(m, string_format_bounded, header + Header::description, i32(kNameSize),
         automatic != 0 ? kTextDescriptionAutomatic : kTextStringFormat, call(m, config_string_get, 2));
    copy_field(m, header + Header::map_name, kMapBaseName);
    copy_field(m, header + Header::slot_name, kSaveSlotName);
    set(m, header, Header::server_time, server_time(m));
    call_routine<i32>(m, self, kVfsWriteBytes, Ptr(header), i32(kHeaderSize), file);
    call(m, collision_write_area_portals, file);
    call_routine<void>(m, self, kVfsCloseHandle, file);
    StackBuffer command(m, kPathSize);
    call(m, string_format_bounded, Ptr(command), i32(kPathSize), kTextFileCommand,
         build_path(m, self, kSaveSlotName, kFileCommandWritten));
    call_routine<void>(m, self, core::kCmdqueueSubmit, 0, Ptr(command));
    return 1;
  }
  StackBuffer handle(m, 4);
  m.set_u32(handle, 0);
  call_routine<i32>(m, self, kVfsOpenFile, path, Ptr(handle), 0, 1);
  const u32 file = m.u32(handle);
  if (file == 0) {
    engine_print(m, self, kTextOpenFailed, path);
    return 0;
  }
  call_routine<i32>(m, self, kVfsReadBytes, Ptr(header), i32(kHeaderSize), file);
  // A name that fills the field has no terminator of its own.
  copy_bytes(m, kMapBaseName, header + Header::map_name, kNameSize - 1);
  m.set_u8(kMapBaseName + kNameSize - 1, 0);
  m.set_i32(kServerTime, get(m, header, Header::server_time));
  call_routine<void>(m, self, kVfsCloseHandle, file);
  return 1;
}

GUEST_CDECL(0x442e30, save_find_free_name, void, (Ptr prefix, Ptr buffer, i32 size)) {
  for (i32 n = 0; n <= kLastNumberedName; ++n) {
    call(m, string_format_bounded, buffer, size, kTextNumberedName, prefix, n / 1000, n / 100 % 10, n / 10 % 10,
         n % 10);
    if (call_routine<i32>(m, self, kVfsLoadFile, build_path(m, self, buffer, kTextSaveHeader), Ptr(0), 1) <= 0) return;
  }
}

GUEST_CDECL(0x442bf0, server_cmd_load_game, void, ()) {
  if (call_routine<i32>(m, self, kCommandArgumentCount) != 2) {
    engine_print(m, self, kTextLoadUsage);
    return;
  }
  const Ptr name = call_routine<Ptr>(m, self, core::kCommandArgument, 1);
  engine_print(m, self, kTextLoading, name);
  if (!name_allowed(m, self, name)) {
    engine_print(m, self, kTextBadName);
    return;
  }
  copy_name(m, kSaveSlotName, name);
  if (call(m, save_header_read_write, 1, 0) == 0) return;
  call(m, save_copy_game_state_file, 1);
  call(m, server_spawn_map, kMapBaseName, 1, 0);
}

GUEST_CDECL(0x442cb0, server_cmd_load_checked, void, ()) {
  if (max_clients(m) > 1) return;
  if (server_clients(m) != 0 && get(m, client_record(m, 0), ServerClient::state) == kClientPrimed) return;
  if (call_routine<i32>(m, self, kCommandArgumentCount) != 2) {
    engine_print(m, self, kTextLoadCheckedUsage);
    return;
  }
  const Ptr name = call_routine<Ptr>(m, self, core::kCommandArgument, 1);
  engine_print(m, self, kTextLoadChecked, name);
  if (!name_allowed(m, self, name)) {
    engine_print(m, self, kTextBadName);
    return;
  }
  if (game_exports(m) == 0) call(m, server_init_game_library);
  copy_name(m, kSaveSlotName, name);
  const Ptr path = build_path(m, self, name, kFileLevel);
  if (call_routine<i32>(m, self, kVfsLoadFile, path, Ptr(0), 1) == -1) {
    engine_print(m, self, kTextNoLevelArchive);
    return;
  }
  if (game_call<i32>(m, self, game_export::check_level_archive, path) == 0) {
    StackBuffer command(m, kCommandSize);
    call(m, string_format_bounded, Ptr(command), i32(kCommandSize), kTextFallbackCommand, name);
    call_routine<void>(m, self, core::kCmdqueueSubmit, 0, Ptr(command));
    return;
  }
  if (call(m, save_header_read_write, 1, 0) == 0) return;
  call(m, save_copy_game_state_file, 1);
  call(m, server_spawn_map, kMapBaseName, 1, 0);
}

GUEST_CDECL(0x442ee0, server_save_game, void, (Ptr name, i32 automatic)) {
  if (m.i32(kServerState) != kLevelRunning) {
    engine_print(m, self, kTextNoLevel);
    return;
  }
  if (call_routine<double>(m, self, core::kCvarFloatOf, kSaveConditionName) != double(m.f32(kZeroF))) {
    engine_print(m, self, kTextNotAllowed);
    return;
  }
  const Ptr player = server_clients(m) != 0 ? get(m, client_record(m, 0), ServerClient::game_entity) : 0;
  const Ptr record = player != 0 ? get(m, player, GameEntity::game_record) : 0;
  if (record == 0 || m.u32(record + 176) == 0) {
    engine_print(m, self, kTextNoPlayer);
    return;
  }
  StackBuffer slot(m, kNameSize), map(m, kNameSize);
  if (name != 0) {
    copy_name(m, slot, name);
  } else {
    copy_name(m, map, kMapBaseName);
    for (u32 i = 0; m.u8(map + i) != 0; ++i)
      if (m.u8(map + i) == '/') m.set_u8(map + i, '_');
    call(m, save_find_free_name, Ptr(map), Ptr(slot), i32(kNameSize));
  }
  if (!name_allowed(m, self, slot)) {
    engine_print_developer(m, self, kTextBadName);
    return;
  }
  engine_print_developer(m, self, kTextSaving, Ptr(slot));
  copy_name(m, kSaveSlotName, slot);
  call(m, save_copy_game_state_file, 0);
  call(m, save_archive_level_state, 0);
  call(m, save_header_read_write, 0, automatic);
  engine_print(m, self, kTextSaved);
  reset_save_slot_name(m);
}

GUEST_CDECL(0x443100, server_cmd_save_game, void, ()) {
  const Ptr name = call_routine<i32>(m, self, kCommandArgumentCount) == 2
                       ? call_routine<Ptr>(m, self, core::kCommandArgument, 1)
                       : Ptr(0);
  call(m, server_save_game, name, 0);
}

GUEST_CDECL(0x443130, server_cmd_quick_save, void, ()) { call(m, server_save_game, Ptr(0), 1); }

}  // namespace engine
