// Configuration strings: the level's shared texts, numbered in fixed ranges
// by kind, and the announcement of every change to the clients.
#include "engine/memory/tagged_memory.h"
#include "engine/server/internal.h"
#include "engine/text/strings.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace server_detail;

namespace {

constexpr Address kTextAnnounce = 0x4ed39c;
constexpr Address kTextSetBadIndex = 0x4ed3a8;
constexpr Address kTextGetBadIndex = 0x4ed3cc;
constexpr Address kTextBadStart = 0x4ed428;
constexpr Address kTextBadCount = 0x4ed408;
constexpr Address kTextRangeFull = 0x4ed3f0;

Address entry(i32 i) { return kConfigStrings + 4 * u32(i); }

bool same_text(const Machine& m, Ptr a, Ptr b) {
  for (;; ++a, ++b) {
    const u8 x = m.u8(a), y = m.u8(b);
    if (x != y) return false;
    if (x == 0) return true;
  }
}

}  // namespace

GUEST_CDECL(0x4458c0, config_string_set, void, (i32 i, Ptr text)) {
  if (i < 0 || i >= kConfigStringCount) com_error(m, self, kErrorDrop, kTextSetBadIndex, i);
  if (text == 0) text = kTextEmpty;
  const Ptr old = m.u32(entry(i));
  if (old == 0) return;
  if (same_text(m, old, text)) return;
  call(m, tagmem_free, old);
  m.set_u32(entry(i), call_routine<Ptr>(m, self, core::kEngineDuplicateString, text));
  if (m.i32(kServerState) == kLevelRunning || get(m, kServerLevel, ServerLevel::announce_while_loading) != 0)
    call(m, server_send_server_command, Ptr(0), kTextAnnounce, i, text);
}

GUEST_CDECL(0x445970, config_string_get, Ptr, (i32 i)) {
  if (i < 0 || i >= kConfigStringCount) com_error(m, self, kErrorDrop, kTextGetBadIndex, i);
  return m.u32(entry(i));
}

GUEST_CDECL(0x4459a0, config_index_find_or_add, i32, (Ptr name, i32 start, i32 size, i32 add)) {
  if (name == 0 || m.u8(name) == 0) return 0;
  if (start < 0 || start >= kConfigStringCount) com_error(m, self, kErrorDrop, kTextBadStart, start);
  if (size < 0 || size >= kConfigStringCount) com_error(m, self, kErrorDrop, kTextBadCount, size);
  i32 i = 1;
  for (; i < size; ++i) {
    // A range past the table's end holds no texts.
    const Ptr text = start + i < kConfigStringCount ? m.u32(entry(start + i)) : 0;
    if (text == 0 || m.u8(text) == 0) break;
    if (crt::stricmp(m, text, name) == 0) return i;
  }
  if (add == 0) return 0;
  if (i == size) com_error(m, self, kErrorDrop, kTextRangeFull);
  call(m, config_string_set, start + i, name);
  return i;
}

GUEST_CDECL(0x445a70, config_model_index, i32, (Ptr name)) {
  return call(m, config_index_find_or_add, name, kConfigModels, kConfigModelCount, i32(1));
}
GUEST_CDECL(0x445a90, config_sound_index, i32, (Ptr name)) {
  return call(m, config_index_find_or_add, name, kConfigSounds, kConfigSoundCount, i32(1));
}
GUEST_CDECL(0x445ab0, config_resource_index, i32, (Ptr name)) {
  return call(m, config_index_find_or_add, name, kConfigResources, kConfigResourceCount, i32(1));
}
GUEST_CDECL(0x445ad0, config_item_index, i32, (Ptr name)) {
  return call(m, config_index_find_or_add, name, kConfigItems, kConfigItemCount, i32(1));
}
GUEST_CDECL(0x445af0, config_text_set, void, (i32 i, Ptr text)) { call(m, config_string_set, kConfigTexts + i, text); }

}  // namespace engine
