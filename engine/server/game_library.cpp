// The game library: loaded with the engine function table, started,
// stopped and offered console lines; its allocations and forwarded
// command names.
#include "engine/common/engine_routines.h"
#include "engine/memory/tagged_memory.h"
#include "engine/platform/platform.h"
#include "engine/server/internal.h"

namespace engine {

using namespace server_detail;

namespace {

constexpr Address kTextLibraryMissing = 0x4ed384;
constexpr Address kTextLibraryVersion = 0x4ed368;
constexpr i32 kInterfaceVersion = 4;
constexpr i32 kGameTag = 4;
constexpr u32 kErrorTextSize = 4096;

// The engine function table, slot by slot.
constexpr Address kImportTable[kGameImportSlots] = {
    0x42d110, 0x42d2a0, 0x42d2f0, 0x42d340, 0x45a670, 0x4452d0, 0x438de0, 0x42ee00, 0x42f2a0, 0x42cb50,  // 0
    0x42cb60, 0x42cb80, 0x4452c0, 0x430df0, 0x431090, 0x431140, 0x430020, 0x4301a0, 0x431100, 0x430b00,  // 10
    0x430a00, 0x42ffa0, 0x432b40, 0x430c20, 0x42fc10, 0x42eba0, 0x42c460, 0x423e90, 0x444480, 0x4458c0,  // 20
    0x445970, 0x445b10, 0x445ba0, 0x444510, 0x4491a0, 0x449330, 0x42a8e0, 0x4445e0, 0x444660, 0x4446d0,  // 30
    0x42ad50, 0x4488f0, 0x448890, 0x448ee0, 0x448f30, 0x445ab0, 0x445ad0, 0x445a90, 0x444fd0, 0x445af0,  // 40
    0x431080, 0x444850, 0x445050, 0x444870, 0x444890, 0x4448a0, 0x4448c0, 0x444940, 0x444970, 0x4449a0,  // 50
    0x4449d0, 0x444a00, 0x444a30, 0x444a60, 0x444a90, 0x444ad0, 0x444b10, 0x444b40, 0x444b70, 0x444bd0,  // 60
    0x444ba0, 0x444c00, 0x444c70, 0x444c40, 0x4448e0, 0x444910, 0x444cd0, 0x444ca0, 0x444d00, 0x444da0,  // 70
    0x444e70, 0x444ea0, 0x444f90, 0x444f90, 0x444ed0, 0x444f70, 0x444f00, 0x444f30, 0x444fb0, 0x41c4e0,  // 80
    0x41c520, 0x41c550, 0x41c580, 0x445110, 0x4451b0, 0x448520, 0x4485f0, 0x432f90, 0x433000, 0x42ecc0,  // 90
    kDebugLines, kDebugLineCount, 0x444700, 0x444740, 0x444770,                                          // 100
};

}  // namespace

GUEST_CDECL(0x445370, server_init_game_library, void, ()) {
  StackBuffer table(m, 4 * kGameImportSlots);
  fill_bytes(m, table, 0, 4 * kGameImportSlots);
  if (game_exports(m) != 0) call(m, server_shutdown_game_library);
  for (u32 k = 0; k < kGameImportSlots; ++k) m.set_u32(table + 4 * k, kImportTable[k]);
  const Ptr exports = routines::call_dispatched(m, self, sys_load_game_library, Ptr(table));
  m.set_u32(kGameExports, exports);
  if (exports == 0) com_error(m, self, kErrorDrop, kTextLibraryMissing);
  const i32 version = m.i32(exports + game_export::version);
  if (version != kInterfaceVersion) com_error(m, self, kErrorDrop, kTextLibraryVersion, version, kInterfaceVersion);
  const i32 now = call_routine<i32>(m, self, kEngineEventTime);
  game_call<void>(m, self, game_export::start, server_time(m), now);
  if (server_clients(m) != 0)
    for (i32 i = 0; i < max_clients(m); ++i) set(m, client_record(m, i), ServerClient::game_entity, 0u);
}

GUEST_CDECL(0x4452e0, server_shutdown_game_library, void, ()) {
  const Ptr exports = game_exports(m);
  if (exports == 0) return;
  call_routine<void>(m, self, m.u32(exports + game_export::stop));
  // The text lies in the library's memory, which the unload takes away.
  StackBuffer text(m, kErrorTextSize);
  m.set_u8(text, 0);
  if (const Ptr error = m.u32(exports + game_export::error_text); error != 0) {
    u32 i = 0;
    for (; i < kErrorTextSize - 1 && m.u8(error + i) != 0; ++i) m.set_u8(text + i, m.u8(error + i));
    m.set_u8(text + i, 0);
  }
  routines::call_dispatched(m, self, sys_unload_game_library);
  call(m, tagmem_free_tag, kGameTag);
  m.set_u32(kGameExports, 0);
  if (m.u8(text) != 0) com_error(m, self, kErrorDrop, Ptr(text));
}

GUEST_CDECL(0x445880, server_game_console_command, i32, ()) {
  if (m.i32(kServerState) != kLevelRunning) return 0;
  return game_call<i32>(m, self, game_export::on_console_command);
}

GUEST_CDECL(0x4452d0, tagmem_alloc_for_game, Ptr, (i32 size)) { return call(m, tagmem_alloc, size, kGameTag); }

GUEST_CDECL(0x4452c0, server_register_forwarded_command, void, (Ptr name)) {
  call_routine<void>(m, self, kCommandRegister, name, Ptr(0));
}

}  // namespace engine
