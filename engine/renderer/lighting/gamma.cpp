// The display's gamma ramp: read and checked at GL start-up, loaded from the
// renderer's gamma tables, given back at shut-down. A GL extension takes the
// place of the desktop's gdi32 calls when the start-up found one.
#include "engine/renderer/lighting/lighting.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;
using namespace renderer::lighting;

namespace {

constexpr Address kSavedRamp = 0x96ce34;  // red, green, blue: 256 u16 each
constexpr u32 kRampBytes = 1536;
using backend::kCombineCapability;
using backend::kDeviceContext;
using backend::kDriverKind;
using backend::kGammaRampGetEntry;
using backend::kGammaRampSetEntry;
using backend::kGammaSupported;
constexpr Address kNotRisingText = 0x4faef4;
constexpr Address kSaturatedText = 0x4faeac;

// Import slots of the engine image.
constexpr Address kGetDeviceGammaRamp = 0x4d5024;
constexpr Address kSetDeviceGammaRamp = 0x4d5020;

template <Address Caller>
u32 desktop_dc(Machine& m) {
  const u32 window = Calls<Caller>::template call_slot<Stdcall>(m, kGetDesktopWindow);
  return Calls<Caller>::template call_slot<Stdcall>(m, kGetDc, window);
}

template <Address Caller>
void release_desktop_dc(Machine& m, u32 dc) {
  const u32 window = Calls<Caller>::template call_slot<Stdcall>(m, kGetDesktopWindow);
  Calls<Caller>::template call_slot<Stdcall>(m, kReleaseDc, window, dc);
}

}  // namespace

GUEST_CDECL(0x48ab90, render_gamma_read_device_ramp, void, ()) {
  m.set_i32(kGammaSupported, 0);
  if (m.u32(kGammaRampSetEntry) != 0) {
    m.set_i32(kGammaSupported, 1);
    const u32 dc = desktop_dc<self>(m);
    m.set_u32(kGammaSupported, call_slot<Stdcall>(m, kGammaRampGetEntry, dc, kSavedRamp));
    release_desktop_dc<self>(m, dc);
    return;
  }
  if (m.i32(kDriverKind) == 1) return;
  if (cvar_int(m, cvar_word::kNoDeviceGamma) != 0) return;
  const u32 dc = desktop_dc<self>(m);
  const u32 read = call_slot<Stdcall>(m, kGetDeviceGammaRamp, dc, kSavedRamp);
  m.set_u32(kGammaSupported, read);
  release_desktop_dc<self>(m, dc);
  if (read == 0) return;

  for (u32 channel = 0; channel < 3; ++channel) {
    const Ptr ramp = kSavedRamp + 512 * channel;
    if (m.u8(ramp + 1) >= m.u8(ramp + 2 * 255 + 1)) {
      renderer_print(m, self, 3, kNotRisingText);
      m.set_i32(kGammaSupported, 0);
      break;
    }
  }
  if (m.u8(kSavedRamp + 2 * 181 + 1) == 255) {
    renderer_print(m, self, 3, kSaturatedText);
    for (u32 channel = 0; channel < 3; ++channel)
      for (u32 i = 0; i < 255; ++i) m.set_u16(kSavedRamp + 512 * channel + 2 * i, u16(i << 8));
  }
  if (m.i32(kGammaSupported) != 0 && cvar_int(m, images::cvar_word::kOverbrightBits) != 0)
    m.set_i32(kCombineCapability, 0);
}

GUEST_CDECL(0x48ad00, render_gamma_set_tables, void, (Ptr red, Ptr green, Ptr blue)) {
  if (m.i32(kGammaSupported) == 0 || cvar_int(m, cvar_word::kNoDeviceGamma) != 0 || m.u32(kDeviceContext) == 0) return;
  StackBuffer ramp(m, kRampBytes);
  const Ptr tables[3] = {red, green, blue};
  for (u32 channel = 0; channel < 3; ++channel)
    for (u32 i = 0; i < 256; ++i) m.set_u16(ramp + 512 * channel + 2 * i, u16(m.u8(tables[channel] + i) * 257));
  if (m.u32(kGammaRampSetEntry) != 0)
    call_slot<Stdcall>(m, kGammaRampSetEntry, m.u32(kDeviceContext), Ptr(ramp));
  else
    call_slot<Stdcall>(m, kSetDeviceGammaRamp, m.u32(kDeviceContext), Ptr(ramp));
}

GUEST_CDECL(0x48add0, render_gamma_restore_device_ramp, void, ()) {
  if (m.i32(kGammaSupported) == 0) return;
  if (m.u32(kGammaRampSetEntry) != 0) {
    call_slot<Stdcall>(m, kGammaRampSetEntry, m.u32(kDeviceContext), kSavedRamp);
    return;
  }
  const u32 dc = desktop_dc<self>(m);
  call_slot<Stdcall>(m, kSetDeviceGammaRamp, dc, kSavedRamp);
  release_desktop_dc<self>(m, dc);
}

}  // namespace engine
