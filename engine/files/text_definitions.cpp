// The text-definition cache: companion files of data files holding a
// number, a count and that many small integers, kept in a ring of 64.
#include "engine/files/file_system_internal.h"
#include "engine/common/image_data.h"
#include "engine/text/tokenizer.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace files;

namespace {

constexpr Address kTextDefinitionExtension = 0x4e5808;
constexpr Address kTextTooManyValues = 0x4e57e4;  // (name)
const ImageF32 kValueWhenMissing{kMinusOneF};

constexpr i32 kMostValues = 512;
constexpr u32 kExtensionLength = 4;
constexpr u32 kDefinitionNameSize = 128;

Ptr record_of(i32 slot) { return kTextDefs + TextDefRecord::size * u32(slot); }

// The slot holding `name`, loading it when it is not cached; -1 when there
// is no definition.
i32 find_or_load(Machine& m, Address caller, Ptr name) {
  const i32 in_use = std::min(m.i32(kTextDefsInUse), kTextDefSlots);
  for (i32 slot = 0; slot < in_use; ++slot)
    if (routines::call_direct(m, caller, crt_stricmp, name, TextDefRecord::name.at(record_of(slot))) == 0) return slot;
  return routines::call_direct(m, caller, textdef_load, name);
}

}  // namespace

GUEST_CDECL(0x432d70, textdef_load, i32, (Ptr name)) {
  const i32 slot = m.i32(kTextDefNextSlot);
  const Ptr record = record_of(slot);
  // The name must leave room to replace its extension and fit the record.
  const u32 length = crt::text_length(m, name);
  if (length < kExtensionLength || length >= TextDefRecord::name.count) return -1;

  StackBuffer definition_name(m, kDefinitionNameSize), block(m, 4);
  crt::strncpy(m, definition_name, name, length - kExtensionLength);
  m.set_u8(definition_name + length - kExtensionLength, 0);
  crt::write_text(m, definition_name + length - kExtensionLength, crt::read_text(m, kTextDefinitionExtension, 63),
                  true);
  m.set_u32(block, 0);
  call_address<Cdecl, i32>(m, vfs_load_file().address, Ptr(definition_name), Ptr(block), 1);
  const Ptr text = m.u32(block);
  if (text == 0) return -1;

  crt::write_text(m, TextDefRecord::name.at(record), crt::read_text(m, name), true);
  StackBuffer cursor(m, 4);
  m.set_u32(cursor, text);
  set(m, record, TextDefRecord::value, to_f32(call(m, crt_atof, call(m, text_read_token_ext, Ptr(cursor), 1))));
  const i32 count = call(m, crt_atoi, call(m, text_read_token_ext, Ptr(cursor), 1));
  set(m, record, TextDefRecord::count, count);
  if (count > kMostValues) {
    engine_print_developer(m, self, kTextTooManyValues, name);
    m.set_u8(record, 0);
    call(m, vfs_release_loaded_file, text);
    return -1;
  }
  for (i32 i = 0; i < count; ++i)
    set(m, record, TextDefRecord::values, u8(call(m, crt_atoi, call(m, text_read_token_ext, Ptr(cursor), 1))), u32(i));
  call(m, vfs_release_loaded_file, text);

  m.set_i32(kTextDefNextSlot, slot + 1 == kTextDefSlots ? 0 : slot + 1);
  if (m.i32(kTextDefsInUse) < kTextDefSlots) m.set_i32(kTextDefsInUse, m.i32(kTextDefsInUse) + 1);
  return slot;
}

GUEST_CDECL(0x432f90, textdef_find, double, (Ptr name)) {
  const i32 slot = find_or_load(m, self, name);
  if (slot < 0) return kValueWhenMissing(m);
  return get(m, record_of(slot), TextDefRecord::value);
}

GUEST_CDECL(0x433000, textdef_find_field, Ptr, (Ptr name, Ptr count_out)) {
  const i32 slot = find_or_load(m, self, name);
  if (slot < 0) {
    m.set_i32(count_out, 0);
    return 0;
  }
  m.set_i32(count_out, get(m, record_of(slot), TextDefRecord::count));
  return TextDefRecord::values.at(record_of(slot));
}

}  // namespace engine
