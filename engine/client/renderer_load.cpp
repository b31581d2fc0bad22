// Loading the renderer: the service table handed over, the copy of the
// export table kept, the video-setting path, and the client's own services
// in the table (print, memory, statistics).
#include "engine/client/internal.h"
#include "engine/client/neighbours.h"
#include "engine/common/core.h"
#include "engine/common/engine_routines.h"
#include "engine/memory/tagged_memory.h"
#include "engine/renderer/render_start.h"
#include "engine/text/text_format.h"

namespace engine {

using namespace client_detail;
namespace nb = client_neighbours;

namespace {

constexpr Address kTextBeforeExchange = 0x4e29b4;
constexpr Address kTextAfterExchange = 0x4e2990;
constexpr Address kTextExchangeFailed = 0x4e2974;
constexpr i32 kRendererInterfaceVersion = 8;
constexpr u32 kPrintBufferSize = 4096;
constexpr i32 kRendererZeroedTag = 11;
constexpr i32 kRendererTag = 3;

constexpr u32 kExportTeardown = 0;
constexpr u32 kExportSetWindowRect = 46;
constexpr u32 kCgameRenderConfigChanged = 0x10;

constexpr Address kServiceTable[38] = {
    0x422020, 0x42d340, 0x45a670, 0x4221d0, 0x4221a0, 0x4392a0, 0x4392b0, 0x422190, 0x438de0, 0x42ee00,
    0x42f2a0, 0x42cd30, 0x42cdd0, 0x42cb50, 0x42cb60, 0x42c540, 0x429970, 0x4302c0, 0x430a00, 0x42ffa0,
    0x430c20, 0x430cf0, 0x431060, 0x431090, 0x431210, 0x431580, 0x431140, 0x449c90, 0x44d6b0, 0x44d7d0,
    0x44d740, 0x44dd60, 0x44ddd0, 0x42bb40, 0x426790, 0x4220c0,
    // The game library's debug-line buffer address and line count.
    0x66fd94, 0x66fd98,
};

}  // namespace

GUEST_CDECL(0x4221e0, client_load_renderer, void, ()) {
  engine_print(m, self, kTextBeforeExchange);
  const StackBuffer table(m, 4 * std::size(kServiceTable));
  for (u32 i = 0; i < std::size(kServiceTable); ++i) m.set_u32(table + 4 * i, kServiceTable[i]);
  const Ptr exports =
      routines::call_dispatched(m, self, render_exchange_interfaces, kRendererInterfaceVersion, Ptr(table));
  engine_print(m, self, kTextAfterExchange);
  if (exports == 0) com_error(m, self, kErrorFatal, kTextExchangeFailed);
  for (u32 i = 0; i < kRendererExportWords; ++i) m.set_u32(kClientRendererExports + 4 * i, m.u32(exports + 4 * i));
  routines::call_dispatched(m, self, cvar_store_text, kTextPausedName, kTextZero);
}

GUEST_CDECL(0x422100, client_shutdown_renderer, void, ()) {
  const Address teardown = m.u32(kClientRendererExports + 4 * kExportTeardown);
  if (teardown == 0) return;
  call_address<Cdecl, void>(m, teardown, i32(1));
  for (u32 i = 0; i < kRendererExportWords; ++i) m.set_u32(kClientRendererExports + 4 * i, 0);
}

GUEST_CDECL(0x4223a0, client_notify_render_config, i32, (i32 setting)) {
  const i32 result = call_address<Cdecl, i32>(m, m.u32(kClientRendererExports + 4 * kExportSetWindowRect), setting,
                                              kClientRenderConfig);
  const Ptr exports = m.u32(kClientCgameExports);
  if (exports != 0) call_address<Cdecl, void>(m, m.u32(exports + kCgameRenderConfigChanged));
  call_routine<void>(m, self, nb::kUiResetScreen);
  return result;
}

GUEST_CDECL(0x422020, client_renderer_print, void, (i32 level, Ptr format, VarArgs values)) {
  const StackBuffer text(m, kPrintBufferSize);
  // Longer texts are cut to the buffer.
  format_cut(m, text, kPrintBufferSize, format, values);
  switch (level) {
    case 0:
      engine_print(m, self, kTextStringFormat, Ptr(text));
      break;
    case 1:
    case 3:
      engine_print_developer(m, self, kTextStringFormat, Ptr(text));
      break;
    case 2:
      if (cvar_integer(m, kCvarDeveloper) == 2) engine_print_developer(m, self, kTextStringFormat, Ptr(text));
      break;
    default:
      break;
  }
}

GUEST_CDECL(0x4221d0, client_renderer_free_all, void, ()) {
  routines::call_dispatched(m, self, tagmem_free_tag, kRendererZeroedTag);
}

GUEST_CDECL(0x4221a0, client_renderer_alloc_zeroed, Ptr, (i32 size)) {
  const Ptr block = routines::call_dispatched(m, self, tagmem_alloc, size, kRendererZeroedTag);
  const u32 words = u32(size) / 4, rest = u32(size) % 4;
  for (u32 i = 0; i < words; ++i) m.set_u32(block + 4 * i, 0);
  for (u32 i = 0; i < rest; ++i) m.set_u8(block + 4 * words + i, 0);
  return block;
}

GUEST_CDECL(0x422190, client_renderer_alloc, Ptr, (i32 size)) {
  return routines::call_dispatched(m, self, tagmem_alloc, size, kRendererTag);
}

GUEST_CDECL(0x4220c0, client_store_renderer_stats, void, (i32 a, i32 b, i32 c, i32 d, i32 e, i32 f)) {
  const i32 values[] = {a, b, c, d, e, f};
  for (u32 i = 0; i < 6; ++i) m.set_i32(kClientRendererStats + 4 * i, values[i]);
}

}  // namespace engine
