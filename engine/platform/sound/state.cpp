// The backend table's two fillings and the Miles library, loaded by file
// name from the base folder and bound by its exported names.
#include "engine/platform/platform.h"
#include "engine/platform/sound/sound.h"
#include "engine/platform/win32.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace sound;

namespace {

constexpr Address kMilesTable[8] = {0x45d3d0, 0x45bf00, 0x45cbd0, 0x45c290, 0x45d7c0, 0x45c2d0, 0x45d460, 0x45d710};
constexpr Address kOwnMixerTable[8] = {0, 0x43f0c0, 0x43f490, 0x43f190, 0x43f660, 0x43f1a0, 0x43f810, 0x4392c0};

constexpr u32 kBasePathFlags = 0x10;
constexpr Address kMilesFileNames[2] = {0x4f2f30, 0x4f2f24};
constexpr u32 kPathSize = 128;

void store_table(Machine& m, const Address (&table)[8]) {
  for (u32 k = 0; k < 8; ++k) m.set_u32(audio::kBackendTable + 4 * k, table[k]);
}

// The folder and the file name side by side when they fit, else the file name alone.
void build_path(Machine& m, Ptr path, Ptr dir, Ptr name) {
  const u32 dir_length = crt::text_length(m, dir), name_length = crt::text_length(m, name);
  u32 at = 0;
  if (dir_length + name_length < kPathSize) {
    std::memcpy(m.ptr(path), m.ptr(dir), dir_length);
    at = dir_length;
  }
  std::memcpy(m.ptr(path + at), m.ptr(name), name_length + 1);
}

}  // namespace

GUEST_CDECL(0x45db00, audio_output_use_miles_table, void, ()) { store_table(m, kMilesTable); }

GUEST_CDECL(0x45db60, audio_output_use_own_mixer_table, void, ()) { store_table(m, kOwnMixerTable); }

GUEST_CDECL(0x45dbc0, audio_output_load_miles, i32, ()) {
  if (m.u32(kMilesModule) != 0) return 1;
  const Ptr install_path = call(m, sys_default_install_path);
  const Ptr base = call_routine<Ptr>(m, self, kCvarDeclare, kTextBasePathName, install_path, kBasePathFlags);
  const Ptr dir = m.u32(base + kCvarString);
  StackBuffer path(m, kPathSize);
  u32 module = 0;
  for (const Address name : kMilesFileNames) {
    build_path(m, path, dir, name);
    module = win32::call(m, self, win32::LoadLibraryA, Ptr(path));
    m.set_u32(kMilesModule, module);
    if (module != 0) break;
  }
  if (module == 0) return 0;
  for (const MilesSlot& s : kMilesSlots) m.set_u32(s.slot, win32::call(m, self, win32::GetProcAddress, module, s.name));
  return 1;
}

GUEST_CDECL(0x45e200, audio_output_unload_miles, void, ()) {
  win32::call(m, self, win32::FreeLibrary, m.u32(kMilesModule));
  m.set_u32(kMilesModule, 0);
}

}  // namespace engine
