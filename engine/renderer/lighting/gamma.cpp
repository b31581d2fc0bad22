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
constexpr Address kDeviceGamma = 0xd3e3bc;
constexpr Address kDriverKind = 0xd3e3b4;
constexpr Address kDeviceContext = 0xcdad44;
constexpr Address kExtGetRamp = 0xcdb7fc;
constexpr Address kExtSetRamp = 0xcdbb4c;
constexpr Address kTextureCombine = 0x72d65c;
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
  m.set_i32(kDeviceGamma, 0);
  if (m.u32(kExtSetRamp) != 0) {
    m.set_i32(kDeviceGamma, 1);
    const u32 dc = desktop_dc<self>(m);
    m.set_u32(kDeviceGamma, call_slot<Stdcall>(m, kExtGetRamp, dc, kSavedRamp));
    release_desktop_dc<self>(m, dc);
    return;
  }
  if (m.i32(kDriverKind) == 1) return;
  if (cvar_int(m, cvar::kNoDeviceGamma) != 0) return;
  const u32 dc = desktop_dc<self>(m);
  const u32 read = call_slot<Stdcall>(m, kGetDeviceGammaRamp, dc, kSavedRamp);
  m.set_u32(kDeviceGamma, read);
  release_desktop_dc<self>(m, dc);
  if (read == 0) return;

  for (u32 channel = 0; channel < 3; ++channel) {
    const Ptr ramp = kSavedRamp + 512 * channel;
    if (m.u8(ramp + 1) >= m.u8(ramp + 2 * 255 + 1)) {
      renderer_print(m, self, 3, kNotRisingText);
      m.set_i32(kDeviceGamma, 0);
      break;
    }
  }
  if (m.u8(kSavedRamp + 2 * 181 + 1) == 255) {
    renderer_print(m, self, 3, kSaturatedText);
    for (u32 channel = 0; channel < 3; ++channel)
      for (u32 i = 0; i < 255; ++i) m.set_u16(kSavedRamp + 512 * channel + 2 * i, u16(i << 8));
  }
  if (m.i32(kDeviceGamma) != 0 && cvar_int(m, cvar::kOverbright) != 0) m.set_i32(kTextureCombine, 0);
}

GUEST_CDECL(0x48ad00, render_gamma_set_tables, void, (Ptr red, Ptr green, Ptr blue)) {
  if (m.i32(kDeviceGamma) == 0 || cvar_int(m, cvar::kNoDeviceGamma) != 0 || m.u32(kDeviceContext) == 0) return;
  StackBuffer ramp(m, kRampBytes);
  const Ptr tables[3] = {red, green, blue};
  for (u32 channel = 0; channel < 3; ++channel)
    for (u32 i = 0; i < 256; ++i) m.set_u16(ramp + 512 * channel + 2 * i, u16(m.u8(tables[channel] + i) * 257));
  if (m.u32(kExtSetRamp) != 0)
    call_slot<Stdcall>(m, kExtSetRamp, m.u32(kDeviceContext), Ptr(ramp));
  else
    call_slot<Stdcall>(m, kSetDeviceGammaRamp, m.u32(kDeviceContext), Ptr(ramp));
}

GUEST_CDECL(0x48add0, render_gamma_restore_device_ramp, void, ()) {
  if (m.i32(kDeviceGamma) == 0) return;
  if (m.u32(kExtSetRamp) != 0) {
    call_slot<Stdcall>(m, kExtSetRamp, m.u32(kDeviceContext), kSavedRamp);
    return;
  }
  const u32 dc = desktop_dc<self>(m);
  call_slot<Stdcall>(m, kSetDeviceGammaRamp, dc, kSavedRamp);
  release_desktop_dc<self>(m, dc);
}

}  // namespace engine
