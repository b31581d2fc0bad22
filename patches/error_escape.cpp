#include "patches/error_escape.h"

#include <cstdio>

#include "patches/patch_table.h"
#include "shared/crt/escape.h"

namespace patches {

void main_loop_frame(Machine& m, cpu::TranslatedFunction frame) {
  const std::uint32_t esp = m.esp, ebx = m.ebx, ebp = m.ebp, esi = m.esi, edi = m.edi;
  const std::uint32_t x87_top = m.x87_top, handler_chain = m.u32(m.fs_base);
  try {
    const crt::FrameEscapeScope scope(kEngineErrorRecord);
    frame(m);
    return;
  } catch (const crt::GuestEscape& escape) {
    if (escape.record != kEngineErrorRecord) throw;
  }
  std::fputs("Com_Error: back to the main loop\n", stdout);
  m.esp = esp + 4;
  m.ebx = ebx;
  m.ebp = ebp;
  m.esi = esi;
  m.edi = edi;
  m.x87_top = x87_top;
  m.set_u32(m.fs_base, handler_chain);
  m.eax = 0;
}

void main_loop_frame_hook(Machine& m) { main_loop_frame(m, &run_replaced<kEngineFrame>); }

}  // namespace patches
