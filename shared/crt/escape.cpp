#include "shared/crt/escape.h"

namespace crt {

namespace {
struct FrameEscapes {
  Ptr record = 0;
  i32 depth = 0;
};
FrameEscapes& frame_escapes() {
  thread_local FrameEscapes escapes;
  return escapes;
}
}  // namespace

FrameEscapeScope::FrameEscapeScope(Ptr record) : outer_record_(frame_escapes().record) {
  frame_escapes().record = record;
  ++frame_escapes().depth;
}

FrameEscapeScope::~FrameEscapeScope() {
  --frame_escapes().depth;
  frame_escapes().record = outer_record_;
}

i32 escape_frame_depth() { return frame_escapes().depth; }

void write_jump_record(Machine& m, Ptr record, u32 esp, u32 eip) {
  set(m, record, JumpRecord::ebp, m.ebp);
  set(m, record, JumpRecord::ebx, m.ebx);
  set(m, record, JumpRecord::edi, m.edi);
  set(m, record, JumpRecord::esi, m.esi);
  set(m, record, JumpRecord::esp, esp);
  set(m, record, JumpRecord::eip, eip);
  set(m, record, JumpRecord::registration, m.u32(m.fs_base));
  set(m, record, JumpRecord::try_level, -1);
  set(m, record, JumpRecord::cookie, kJumpRecordCookie);
  set(m, record, JumpRecord::unwind_function, 0u);
  for (u32 i = 0; i < 6; ++i) set(m, record, JumpRecord::unwind_data, 0u, i);
}

void long_jump_to(Machine& m, Ptr record, i32 value) {
  // Nothing of the guest changes before the throw.
  const FrameEscapes& frames = frame_escapes();
  if (frames.depth != 0 && record == frames.record) throw GuestEscape{record};
  if (escape_active(record)) long_jump(record, value);
  m.ebp = get(m, record, JumpRecord::ebp);
  m.ebx = get(m, record, JumpRecord::ebx);
  m.edi = get(m, record, JumpRecord::edi);
  m.esi = get(m, record, JumpRecord::esi);
  m.esp = get(m, record, JumpRecord::esp);
  m.eax = value == 0 ? 1u : u32(value);
  cpu::fail_no_translated_code(m, get(m, record, JumpRecord::eip));
}

}  // namespace crt
