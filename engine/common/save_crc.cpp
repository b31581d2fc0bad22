// Paths of a saved game's files, their deletion, and the CRC-16 the game
// library checksums its texts with.
#include "engine/common/core.h"
#include "engine/common/core_neighbours.h"
#include "engine/common/core_services.h"
#include "engine/common/text_helpers.h"
#include "engine/text/strings.h"

namespace engine {

namespace {

const Literal kSaveDirectory{"save"};
const Literal kSavePathFormat{"%s/%s_%s%s"};
const Literal kDeleting{"Deleting saved game %s.\n"};
const Literal kSuffixes[4] = {Literal{".sav"}, Literal{".lvl"}, Literal{".ent"}, Literal{".pic"}};

constexpr u32 kPathSize = 128;

}  // namespace

GUEST_CDECL(0x42eba0, save_build_path, Ptr, (Ptr save, Ptr suffix)) {
  const StackBuffer config(m, kPathSize);
  const Ptr record = core_cvar(m, kCvarConfigName);
  // A name of 128 characters or more is cut to fit.
  core_text::copy_cut(m, config, record != 0 ? get(m, record, CvarRecord::text) : Ptr{kTextEmpty}, kPathSize);
  for (Ptr p = config; m.u8(p) != 0; ++p) {
    if (m.u8(p) != '.') continue;
    m.set_u8(p, 0);
    break;
  }
  call(m, string_format_bounded, Ptr{kSavePathBuffer}, i32(kPathSize), kSavePathFormat.address(),
       kSaveDirectory.address(), Ptr(config), save, suffix);
  return kSavePathBuffer;
}

GUEST_CDECL(0x42ec50, save_delete_files, void, (Ptr save)) {
  engine_print_developer(m, self, kDeleting.address(), save);
  for (const Literal& suffix : kSuffixes)
    call_address<Cdecl, i32>(m, kVfsDeleteFile, call(m, save_build_path, save, suffix.address()));
}

GUEST_CDECL(0x42ecb0, crc16_init, void, (Ptr crc)) { m.set_u16(crc, 0xffff); }

GUEST_CDECL(0x42ecc0, crc16_compute, u32, (Ptr data, i32 length)) {
  const StackBuffer crc(m, 4);
  call(m, crc16_init, Ptr(crc));
  u32 value = m.u16(crc);
  for (i32 i = 0; i < length; ++i) {
    const u32 index = (value >> 8) ^ m.u8(data + u32(i));
    value = ((value << 8) & 0xffff) ^ m.u16(kCrc16Table + 2 * index);
  }
  return value;
}

}  // namespace engine
