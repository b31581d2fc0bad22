// Changes of the open window: another video mode, and the switch between a
// framed window and full screen. The OpenGL context stays as it is.
#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;
using namespace renderer::backend;

namespace {

constexpr Address kSetWindowPos = 0x4d5298;
constexpr Address kSetWindowLong = 0x4d5254;

constexpr u32 kFramedStyle = 0x10C80000, kPopupStyle = 0x90080000, kAdjustStyle = 0x90C80000;
constexpr u32 kDevmodeBytes = 148;
constexpr u32 kNoZOrder = 4, kFullScreenChange = 4;
constexpr i32 kExStyleIndex = -20, kStyleIndex = -16;

void clear(Machine& m, Ptr at, u32 bytes) {
  for (u32 i = 0; i < bytes; i += 4) m.set_u32(at + i, 0);
}

void place_window(Machine& m, Address caller, i32 width, i32 height) {
  call_import_slot(m, caller, kSetWindowPos, m.u32(kMainWindow), 0u, 0, 0, width, height, kNoZOrder);
}

// The framed window's outer size for the current video size.
std::pair<i32, i32> framed_size(Machine& m, Address caller) {
  const StackBuffer rect(m, 16);
  m.set_i32(rect, 0);
  m.set_i32(rect + 4, 0);
  m.set_i32(rect + 8, m.i32(kVideoWidth));
  m.set_i32(rect + 12, m.i32(kVideoHeight));
  call_import_slot(m, caller, kAdjustWindowRect, rect.address(), kAdjustStyle, 0u);
  return {m.i32(rect + 8) - m.i32(rect), m.i32(rect + 12) - m.i32(rect + 4)};
}

// ChangeDisplaySettingsA to the current video size at full screen.
u32 change_to_video_size(Machine& m, Address caller) {
  const StackBuffer mode(m, kDevmodeBytes);
  clear(m, mode, kDevmodeBytes);
  m.set_u16(mode + 36, kDevmodeBytes);
  m.set_u32(mode + 40, 0x180000);
  m.set_i32(mode + 108, m.i32(kVideoWidth));
  m.set_i32(mode + 112, m.i32(kVideoHeight));
  if (cvar_int(m, cvar_word::kDisplayRefresh) != 0) {
    m.set_i32(mode + 120, cvar_int(m, cvar_word::kDisplayRefresh));
    m.set_u32(mode + 40, 0x580000);
  }
  return call_import_slot(m, caller, kChangeDisplaySettings, mode.address(), kFullScreenChange);
}

void refresh_frequency(Machine& m, Address caller) {
  const StackBuffer mode(m, kDevmodeBytes);
  clear(m, mode, kDevmodeBytes);
  m.set_u16(mode + 36, kDevmodeBytes);
  if (call_import_slot(m, caller, kEnumDisplaySettings, 0u, 0xFFFFFFFFu, mode.address()) != 0)
    m.set_u32(kDisplayFrequency, m.u32(mode + 120));
}

void copy_block(Machine& m, Address to, Address from, u32 bytes) {
  for (u32 i = 0; i < bytes; i += 4) m.set_u32(to + i, m.u32(from + i));
}

}  // namespace

GUEST_CDECL(0x473d40, render_set_video_mode, u32, (i32 mode)) {
  const StackBuffer saved(m, kGlConfigBytes);
  copy_block(m, saved, kGlConfig, kGlConfigBytes);
  routines::call_dispatched(m, self, render_mode_dimensions, kVideoWidth, kVideoHeight, kWindowAspect, mode);

  const bool full_screen = m.u32(kDisplayModeChanged) != 0;
  std::pair<i32, i32> size{m.i32(kVideoWidth), m.i32(kVideoHeight)};
  if (!full_screen) size = framed_size(m, self);
  place_window(m, self, size.first, size.second);
  if (full_screen) {
    if (change_to_video_size(m, self) != 0) {
      copy_block(m, kGlConfig, saved, kGlConfigBytes);
      place_window(m, self, m.i32(kVideoWidth), m.i32(kVideoHeight));
      return 0;
    }
    refresh_frequency(m, self);
  }
  routines::call_routine(m, self, kMouseRecapture);
  return 1;
}

GUEST_CDECL(0x473ee0, render_set_fullscreen, u32, (i32 flag)) {
  const bool now_full = m.u32(kDisplayModeChanged) != 0;
  const Ptr window = m.u32(kMainWindow);
  if (flag != 0 && !now_full) {
    if (change_to_video_size(m, self) != 0) return 0;
    call_import_slot(m, self, kSetWindowLong, window, kExStyleIndex, 8u);
    call_import_slot(m, self, kSetWindowLong, window, kStyleIndex, kPopupStyle);
    // One pixel smaller first, so that the final size always reaches the window.
    place_window(m, self, m.i32(kVideoWidth) - 1, m.i32(kVideoHeight) - 1);
    place_window(m, self, m.i32(kVideoWidth), m.i32(kVideoHeight));
    m.set_u32(kDisplayModeChanged, 1);
    m.set_u32(kFullScreen, 1);
  } else if (flag == 0 && now_full) {
    m.set_u32(kDisplayModeChanged, 0);
    m.set_u32(kFullScreen, 0);
    call_import_slot(m, self, kSetWindowLong, window, kExStyleIndex, 0u);
    call_import_slot(m, self, kSetWindowLong, window, kStyleIndex, kFramedStyle);
    call_import_slot(m, self, kChangeDisplaySettings, 0u, 0u);
    const auto [w, h] = framed_size(m, self);
    place_window(m, self, w - 1, h - 1);
    place_window(m, self, w, h);
  }
  refresh_frequency(m, self);
  routines::call_routine(m, self, kMouseRecapture);
  return 1;
}

}  // namespace engine
