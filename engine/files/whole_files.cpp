// Whole files: loaded into one tagged block with a closing zero, saved from
// one block; configuration files take part in the engine's journal.
#include "engine/common/core.h"
#include "engine/files/file_system_internal.h"
#include "engine/memory/tagged_memory.h"
#include "engine/text/strings.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace files;

namespace {

constexpr Address kTextBadName = 0x4e51c0;
constexpr Address kTextPlayingBack = 0x4e5180;  // (name)
constexpr Address kTextJournalShort = 0x4e515c;
constexpr Address kTextRecording = 0x4e513c;  // (name)
constexpr Address kTextReleaseNull = 0x4e51e0;
constexpr Address kTextSaveNull = 0x4e5210;
constexpr Address kTextCannotSave = 0x4e51fc;  // (name)

constexpr i32 kJournalRecord = 1, kJournalPlayBack = 2;

bool journal_mode_is(const Machine& m, Ptr name, i32 mode) {
  const Ptr journal = m.u32(kCvarJournal);
  return journal != 0 && m.i32(journal + kCvarInteger) == mode && crt::strstr(m, name, kConfigExtension) != 0;
}

void store_block(Machine& m, Ptr block_pointer, Ptr block) {
  if (block_pointer != 0) m.set_u32(block_pointer, block);
}

void save(Machine& m, Address caller, Ptr name, Ptr block, i32 length, i32 handle) {
  if (handle == 0) {
    engine_print(m, caller, kTextCannotSave, name);
    return;
  }
  routines::call_direct(m, caller, vfs_write_bytes, block, length, handle);
  routines::call_direct(m, caller, vfs_close_handle, handle);
}

}  // namespace

GUEST_CDECL(0x430df0, vfs_load_file, i32, (Ptr name, Ptr block_pointer, i32 quiet)) {
  require_started(m, self);
  if (name == 0 || m.u8(name) == 0) com_error(m, self, kErrorFatal, kTextBadName);
  const i32 journal = i32(m.u32(kEngineJournalDataFile));

  // A measuring call wrote nothing to the journal when it was recorded, so
  // it takes nothing from it when it is played back.
  if (block_pointer != 0 && journal_mode_is(m, name, kJournalPlayBack)) {
    engine_print_developer(m, self, kTextPlayingBack, name);
    StackBuffer word(m, 4);
    // A negative length is no length a recording writes.
    if (call(m, vfs_read_bytes, Ptr(word), 4, journal) != 4 || m.i32(word) < 0) {
      store_block(m, block_pointer, 0);
      return -1;
    }
    const i32 recorded = m.i32(word);
    const Ptr block = call(m, tagmem_alloc_file, recorded + 1);
    store_block(m, block_pointer, block);
    if (call(m, vfs_read_bytes, block, recorded, journal) != recorded) com_error(m, self, kErrorFatal, kTextJournalShort);
    m.set_u8(block + u32(recorded), 0);
    return recorded;
  }

  StackBuffer handle_variable(m, 4);
  m.set_u32(handle_variable, 0);
  const i32 length = call(m, vfs_open_file, name, Ptr(handle_variable), 0, quiet);
  const i32 handle = m.i32(handle_variable);
  if (handle == 0) {
    store_block(m, block_pointer, 0);
    return -1;
  }
  if (block_pointer == 0) {
    call(m, vfs_close_handle, handle);
    return length;
  }
  const Ptr block = call(m, tagmem_alloc_file, length + 1);
  m.set_u32(block_pointer, block);
  call(m, vfs_read_bytes, block, length, handle);
  m.set_u8(block + u32(length), 0);
  call(m, vfs_close_handle, handle);

  if (journal_mode_is(m, name, kJournalRecord)) {
    engine_print_developer(m, self, kTextRecording, name);
    StackBuffer word(m, 4);
    m.set_i32(word, length);
    call(m, vfs_write_bytes, Ptr(word), 4, journal);
    call(m, vfs_write_bytes, block, length, journal);
    call(m, vfs_flush_handle, journal);
  }
  return length;
}

GUEST_CDECL(0x431060, vfs_load_file_default, i32, (Ptr name, Ptr block_pointer)) {
  // Through the entry, where the game patches may wrap the loader.
  return call_address<Cdecl, i32>(m, vfs_load_file().address, name, block_pointer, 0);
}

GUEST_CDECL(0x431080, vfs_game_dir_name, Ptr, ()) { return kGameFolderName; }

GUEST_CDECL(0x431090, vfs_release_loaded_file, void, (Ptr block)) {
  require_started(m, self);
  if (block == 0) com_error(m, self, kErrorFatal, kTextReleaseNull);
  call(m, tagmem_free_for_cgame, block);
}

GUEST_CDECL(0x431100, vfs_writable_path, Ptr, (Ptr name)) {
  call(m, string_format_bounded, Ptr{kWritablePathText}, 128, Ptr{kTextPathJoinFormat}, Ptr{kGameFolderName}, name);
  call(m, vfs_replace_separators, Ptr{kWritablePathText});
  call(m, vfs_create_path, Ptr{kWritablePathText});
  return kWritablePathText;
}

GUEST_CDECL(0x431140, vfs_save_file, void, (Ptr name, Ptr block, i32 length)) {
  require_started(m, self);
  if (name == 0 || block == 0) com_error(m, self, kErrorFatal, kTextSaveNull);
  save(m, self, name, block, length, call(m, vfs_create_file, name));
}

GUEST_CDECL(0x4311c0, vfs_save_file_alt, void, (Ptr name, Ptr block, i32 length)) {
  save(m, self, name, block, length, call(m, vfs_create_file_alt, name));
}

}  // namespace engine
