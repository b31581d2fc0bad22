// The engine's millisecond clock and the processor classification.
#include "cpu/helpers.h"
#include "engine/platform/platform.h"
#include "engine/platform/win32.h"

namespace engine {

using namespace platform;

namespace {

constexpr u32 kIdFlag = 0x200000;  // flags bit 21: toggles only where the identification instruction exists

// The translated popfd keeps only the arithmetic flags and the direction.
void load_flags(Machine& m, u32 flags) {
  m.cf = flags & 1;
  m.set_pf((flags & 4) != 0);
  m.zf = (flags >> 6) & 1;
  m.sf = (flags >> 7) & 1;
  m.df = (flags >> 10) & 1;
  m.of = (flags >> 11) & 1;
}

// The identification instruction as the execution core answers it.
void identify(Machine& m, u32 leaf) {
  if (leaf == 0) {
    m.eax = 1;
    m.ebx = 0x756E6547;
    m.ecx = 0x6C65746E;
    m.edx = 0x49656E69;
  } else {
    m.eax = 0x543;
    m.ebx = 0;
    m.ecx = 0;
    m.edx = 0x1BF;
  }
}

}  // namespace

GUEST_CDECL(0x45a670, sys_time_ms, i32, ()) {
  if (m.u32(kTimeInitialised) == 0) {
    m.set_u32(kTimeBase, win32::call(m, self, win32::timeGetTime));
    m.set_u32(kTimeInitialised, 1);
  }
  return i32(win32::call(m, self, win32::timeGetTime) - m.u32(kTimeBase));
}

GUEST_CDECL(0x45a6a0, sys_processor_id, u32, ()) {
  if (call(m, sys_cpu_has_cpuid) == 0) return 0x20;
  if (call(m, sys_cpu_has_mmx) == 0) return 0x21;
  if (call(m, sys_cpu_has_3dnow) == 1) return 0x30;
  if (call(m, sys_cpu_has_sse) == 1) return 0x23;
  return 0x22;
}

GUEST_CDECL(0x45a6f0, sys_cpu_has_cpuid, i32, ()) {
  const u32 original = cpu::build_eflags(m);
  const bool was_set = (original & kIdFlag) != 0;
  load_flags(m, was_set ? original & ~kIdFlag : original | kIdFlag);
  const bool now_set = (cpu::build_eflags(m) & kIdFlag) != 0;
  return now_set != was_set ? 1 : 0;
}

GUEST_CDECL(0x45a7f0, sys_cpuid, void, (u32 leaf, Ptr results)) {
  // The instruction overwrites ebx, which the routine keeps for its caller.
  const u32 ebx = m.ebx;
  identify(m, leaf);
  m.set_u32(results, m.eax);
  m.set_u32(results + 4, m.ebx);
  m.set_u32(results + 8, m.ecx);
  m.set_u32(results + 12, m.edx);
  m.ebx = ebx;
}

GUEST_CDECL(0x45a870, sys_cpu_has_mmx, i32, ()) {
  StackBuffer r(m, 16);
  call(m, sys_cpuid, 1u, Ptr(r));
  return (m.u32(r + 12) & 0x800000) ? 1 : 0;
}

GUEST_CDECL(0x45a840, sys_cpu_has_sse, i32, ()) {
  StackBuffer r(m, 16);
  call(m, sys_cpuid, 1u, Ptr(r));
  return (m.u32(r + 12) & 0x2000000) ? 1 : 0;
}

GUEST_CDECL(0x45a740, sys_cpu_has_3dnow, i32, ()) {
  StackBuffer r(m, 16);
  call(m, sys_cpuid, 0u, Ptr(r));
  call(m, sys_cpuid, 0x80000000u, Ptr(r));
  if ((m.u32(r) & 0x80000000u) == 0) return 0;
  call(m, sys_cpuid, 0x80000001u, Ptr(r));
  return (m.u32(r + 12) & 0x80000000u) ? 1 : 0;
}

}  // namespace engine
