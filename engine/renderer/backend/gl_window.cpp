// The display mode and the game window: full screen at the exact size, else
// at the first listed mode large enough, else a framed window; then the
// window class, the window, its device context and its pixel format.
#include <algorithm>

#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/text/strings.h"
#include "sys/fatal.h"

namespace engine {

using namespace renderer;
using namespace renderer::backend;

namespace {

constexpr Address kDepthBitsVariable = 0xd3e3e4;
constexpr Address kStencilBitsVariable = 0xd3e458;
constexpr Address kStereoVariable = 0xd3e42c;
constexpr Address kClassName = 0x4f82cc;

// Import slots.
constexpr Address kGetDeviceCaps = 0x4d5050;
constexpr Address kMessageBox = 0x4d51e0;
constexpr Address kLoadIcon = 0x4d522c;
constexpr Address kLoadCursor = 0x4d523c;
constexpr Address kRegisterClass = 0x4d5240;
constexpr Address kUpdateWindow = 0x4d5250;
constexpr Address kSetForegroundWindow = 0x4d5260;
constexpr Address kSetFocus = 0x4d5270;
constexpr Address kCreateWindowEx = 0x4d5290;

constexpr u32 kFramedStyle = 0x10C80000, kPopupStyle = 0x90080000, kTopmost = 8;
constexpr u32 kDevmodeBytes = 148;
constexpr u32 kDmFields = 40, kDmBitsPerPel = 104, kDmPelsWidth = 108, kDmPelsHeight = 112, kDmFrequency = 120;

constexpr Address kReportOneTable = 0x4730a8;
constexpr Address kReportTwoTable = 0x4730c4;
constexpr Address kReportOneCases[7] = {0x472e1a, 0x472e2b, 0x472e3c, 0x472e4d, 0x472e5e, 0x472e6f, 0x472e80};
constexpr Address kReportTwoCases[7] = {0x472f16, 0x472f9f, 0x472fb0, 0x472fc1, 0x472fd2, 0x472fe3, 0x472ff4};
constexpr Address kReportTexts[6] = {0x4f7ef8, 0x4f7eec, 0x4f7ee0, 0x4f7ecc, 0x4f7ec0, 0x4f7eb0};
constexpr Address kReportFormat = 0x4f7e9c;

void clear(Machine& m, Ptr at, u32 bytes) {
  for (u32 i = 0; i < bytes; i += 4) m.set_u32(at + i, 0);
}

// The report of a refused display change: the case the image's table picks
// for results -5 to 1; any other result (or a case the table does not name)
// takes the last one, which prints the result.
void report_refusal(Machine& m, Address caller, Address table, const Address (&cases)[7], i32 result) {
  if (result >= -5 && result <= 1) {
    const Address block = m.u32(table + 4 * u32(result + 5));
    for (u32 k = 0; k < 6; ++k) {
      if (cases[k] == block) {
        renderer_print(m, caller, 0, kReportTexts[k]);
        return;
      }
    }
  }
  renderer_print(m, caller, 0, kReportFormat, result);
}

void restore_display(Machine& m, Address caller) { call_import_slot(m, caller, kChangeDisplaySettings, 0u, 0u); }

void refresh_frequency(Machine& m, Address caller) {
  const StackBuffer mode(m, kDevmodeBytes);
  clear(m, mode, kDevmodeBytes);
  m.set_u16(mode + 36, kDevmodeBytes);
  if (call_import_slot(m, caller, kEnumDisplaySettings, 0u, 0xFFFFFFFFu, mode.address()) != 0)
    m.set_u32(kDisplayFrequency, m.u32(mode + kDmFrequency));
}

void release_device_context(Machine& m, Address caller) {
  call_import_slot(m, caller, kReleaseDc, m.u32(kMainWindow), m.u32(kDeviceContext));
  m.set_u32(kDeviceContext, 0);
}

u32 tear_window_down(Machine& m, Address caller) {
  call_import_slot(m, caller, kShowWindow, m.u32(kMainWindow), 0u);
  call_import_slot(m, caller, kDestroyWindow, m.u32(kMainWindow));
  m.set_u32(kMainWindow, 0);
  m.set_u32(kPixelFormatSet, 0);
  return 0;
}

}  // namespace

GUEST_CDECL(0x472ab0, render_set_display_mode, i32, (Ptr name, i32 mode, i32 colour, i32 full_screen)) {
  renderer_print(m, self, 0, Address{0x4f814c}, mode);
  if (routines::call_dispatched(m, self, render_mode_dimensions, kVideoWidth, kVideoHeight, kWindowAspect, mode) == 0) {
    renderer_print(m, self, 0, Address{0x4f8134});
    return 2;
  }
  const i32 width = m.i32(kVideoWidth), height = m.i32(kVideoHeight);
  renderer_print(m, self, 0, Address{0x4f8128}, width, height, full_screen == 0 ? Address{0x4f8148} : Address{0x4f8144});

  const u32 desktop = call_import_slot(m, self, kGetDesktopWindow);
  const u32 dc = call_import_slot(m, self, kGetDc, desktop);
  m.set_u32(kDesktopColourBits, call_import_slot(m, self, kGetDeviceCaps, dc, 12u));
  m.set_u32(kDesktopWidth, call_import_slot(m, self, kGetDeviceCaps, dc, 8u));
  m.set_u32(kDesktopHeight, call_import_slot(m, self, kGetDeviceCaps, dc, 10u));
  call_import_slot(m, self, kReleaseDc, call_import_slot(m, self, kGetDesktopWindow), dc);

  const i32 desktop_bits = m.i32(kDesktopColourBits);
  if (m.i32(kDriverKind) == 2) {
    call_service(m, self, kCvarStoreText, Address{0x4f30ac}, kTextZero);
    m.set_u32(m.u32(cvar_word::kDebugLineStyle) + kCvarModified, 0);
  } else if ((desktop_bits < 15 || desktop_bits == 24) && (colour == 0 || (full_screen == 0 && colour >= 15))) {
    if (call_import_slot(m, self, kMessageBox, 0u, Address{0x4f8000}, Address{0x4f8110}, 0x31u) != 1) return 2;
  }

  const auto success = [&] {
    refresh_frequency(m, self);
    m.set_i32(kFullScreen, full_screen);
    return 0;
  };

  if (full_screen == 0) {
    if (m.u32(kDisplayModeChanged) != 0) restore_display(m, self);
    m.set_u32(kDisplayModeChanged, 0);
    if (call(m, render_create_gl_window, name, width, height, colour, 0) == 0) return 2;
    return success();
  }

  const StackBuffer settings(m, kDevmodeBytes);
  clear(m, settings, kDevmodeBytes);
  m.set_u16(settings + 36, kDevmodeBytes);
  u32 fields = 0x180000;
  m.set_i32(settings + kDmPelsWidth, width);
  m.set_i32(settings + kDmPelsHeight, height);
  if (cvar_int(m, cvar_word::kDisplayRefresh) != 0) {
    m.set_i32(settings + kDmFrequency, cvar_int(m, cvar_word::kDisplayRefresh));
    fields = 0x580000;
  }
  if (colour == 0) {
    renderer_print(m, self, 0, Address{0x4f7f7c}, desktop_bits);
  } else if (m.u32(kDepthChangeAllowed) != 0) {
    m.set_i32(settings + kDmBitsPerPel, colour);
    fields |= 0x40000;
    renderer_print(m, self, 0, Address{0x4f7fe4}, colour);
  } else {
    renderer_print(m, self, 0, Address{0x4f7fa4});
  }
  m.set_u32(settings + kDmFields, fields);

  const auto full_screen_window = [&](bool mark_changed) -> i32 {
    if (call(m, render_create_gl_window, name, width, height, colour, 1) != 0) {
      if (mark_changed) m.set_u32(kDisplayModeChanged, 1);
      return success();
    }
    renderer_print(m, self, 0, Address{0x4f7f2c});
    restore_display(m, self);
    m.set_u32(kDisplayModeChanged, 0);
    return 2;
  };

  if (m.u32(kDisplayModeChanged) != 0) {
    renderer_print(m, self, 0, Address{0x4f7f4c});
    return full_screen_window(false);
  }

  renderer_print(m, self, 0, Address{0x4f7f18});
  i32 result = i32(call_import_slot(m, self, kChangeDisplaySettings, settings.address(), 4u));
  if (result == 0) {
    renderer_print(m, self, 0, Address{0x4f2204});
    return full_screen_window(true);
  }

  renderer_print(m, self, 0, Address{0x4f7f0c});
  report_refusal(m, self, kReportOneTable, kReportOneCases, result);
  renderer_print(m, self, 0, Address{0x4f7e78});
  const StackBuffer listed(m, kDevmodeBytes);
  clear(m, listed, kDevmodeBytes);
  m.set_u16(listed + 36, kDevmodeBytes);
  bool found = false;
  for (u32 n = 0; call_import_slot(m, self, kEnumDisplaySettings, 0u, n, listed.address()) != 0; ++n) {
    if (m.u32(listed + kDmPelsWidth) >= u32(width) && m.u32(listed + kDmPelsHeight) >= u32(height) &&
        m.u32(listed + kDmBitsPerPel) >= 15) {
      found = true;
      break;
    }
  }
  if (found) {
    result = i32(call_import_slot(m, self, kChangeDisplaySettings, listed.address(), 4u));
    if (result == 0) {
      renderer_print(m, self, 0, Address{0x4f7e64});
      return full_screen_window(true);
    }
  }

  renderer_print(m, self, 0, Address{0x4f7e6c});
  report_refusal(m, self, kReportTwoTable, kReportTwoCases, result);
  renderer_print(m, self, 0, Address{0x4f7f2c});
  restore_display(m, self);
  m.set_u32(kDisplayModeChanged, 0);
  m.set_u32(kFullScreen, 0);
  return call(m, render_create_gl_window, name, width, height, colour, 0) != 0 ? 1 : 2;
}

// An entry inside the display-mode routine that depends on its frame.
GUEST_CDECL(0x472b34, render_set_display_mode_report_entry, void, ()) {
  sys::fatal_error("The game entered the display-mode set-up in the middle, which this runtime does not support.");
}

GUEST_CDECL(0x4730e0, render_create_gl_window, u32, (Ptr name, i32 width, i32 height, i32 colour, i32 full_screen)) {
  if (m.u32(kWindowClassRegistered) == 0) {
    const StackBuffer wc(m, 40);
    clear(m, wc, 40);
    m.set_u32(wc + 4, m.u32(kWindowProcedure));
    m.set_u32(wc + 16, m.u32(kProgramInstance));
    m.set_u32(wc + 20, call_import_slot(m, self, kLoadIcon, m.u32(kProgramInstance), 1u));
    m.set_u32(wc + 24, call_import_slot(m, self, kLoadCursor, 0u, 0x7F00u));
    m.set_u32(wc + 28, 17);
    m.set_u32(wc + 36, kClassName);
    if ((call_import_slot(m, self, kRegisterClass, wc.address()) & 0xFFFF) == 0)
      renderer_error(m, self, 0, Address{0x4f8298});
    m.set_u32(kWindowClassRegistered, 1);
    renderer_print(m, self, 0, Address{0x4f827c});
  }

  if (m.u32(kMainWindow) != 0) {
    renderer_print(m, self, 0, Address{0x4f81f8});
  } else {
    const bool popup = full_screen != 0 || call(m, string_icompare, name, kDriverNameB) == 0;
    i32 w = width, h = height, x = 0, y = 0;
    if (!popup) {
      const StackBuffer rect(m, 16);
      m.set_i32(rect, 0);
      m.set_i32(rect + 4, 0);
      m.set_i32(rect + 8, width);
      m.set_i32(rect + 12, height);
      call_import_slot(m, self, kAdjustWindowRect, rect.address(), kFramedStyle, 0u);
      w = m.i32(rect + 8) - m.i32(rect);
      h = m.i32(rect + 12) - m.i32(rect + 4);
      const Ptr vx = call_service(m, self, renderer::kCvarDeclare, Address{0x4f30d8}, kTextEmpty, 0u);
      const Ptr vy = call_service(m, self, renderer::kCvarDeclare, Address{0x4f30cc}, kTextEmpty, 0u);
      x = std::max(m.i32(vx + kCvarInteger), 0);
      y = std::max(m.i32(vy + kCvarInteger), 0);
      const i32 dw = m.i32(kDesktopWidth), dh = m.i32(kDesktopHeight);
      if (w < dw && h < dh) {
        if (x + w > dw) x = dw - w;
        if (y + h > dh) y = dh - h;
      }
    }
    const u32 window = call_import_slot(m, self, kCreateWindowEx, popup ? kTopmost : 0u, kClassName, kClassName,
                                        popup ? kPopupStyle : kFramedStyle, x, y, w, h, 0u, 0u,
                                        m.u32(kProgramInstance), 0u);
    m.set_u32(kMainWindow, window);
    if (window == 0) renderer_error(m, self, 0, Address{0x4f8250});
    call_import_slot(m, self, kShowWindow, window, 5u);
    call_import_slot(m, self, kUpdateWindow, window);
    renderer_print(m, self, 0, Address{0x4f822c}, x, y, w, h);
  }

  renderer_print(m, self, 0, Address{0x4f81dc});
  if (m.u32(kDeviceContext) == 0) {
    renderer_print(m, self, 0, Address{0x4f81cc});
    m.set_u32(kDeviceContext, call_import_slot(m, self, kGetDc, m.u32(kMainWindow)));
    if (m.u32(kDeviceContext) == 0) {
      renderer_print(m, self, 0, kTextFailed);
      return tear_window_down(m, self);
    }
    renderer_print(m, self, 0, Address{0x4f55d0});
  }

  const i32 desktop_bits = m.i32(kDesktopColourBits);
  i32 bits = colour != 0 ? colour : desktop_bits;
  i32 depth = cvar_int(m, kDepthBitsVariable);
  if (depth == 0) depth = bits > 16 ? 24 : 16;
  i32 stencil = depth < 24 ? 0 : cvar_int(m, kStencilBitsVariable);

  if (m.u32(kPixelFormatSet) == 0) {
    const auto attempt = [&] {
      call(m, render_fill_pixel_format, kPixelFormat, u32(bits), u32(depth), u32(stencil), cvar_int(m, kStereoVariable));
      return call(m, render_setup_gl_context, kPixelFormat);
    };
    i32 result = attempt();
    if (result == 2) {
      renderer_print(m, self, 3, Address{0x4f81bc});
      release_device_context(m, self);
      return tear_window_down(m, self);
    }
    if (result != 0) {
      bool retried = false;
      if (!(cvar_int(m, images::cvar_word::kColourBitsSetting) == desktop_bits && stencil == 0)) {
        bits = std::min(bits, desktop_bits);
        stencil = 0;
        retried = attempt() == 0;
      }
      if (!retried) {
        if (m.u32(kDeviceContext) != 0) release_device_context(m, self);
        renderer_print(m, self, 0, Address{0x4f818c});
        return tear_window_down(m, self);
      }
    }
    if (!(m.u32(kPixelFormat + 4) & 2) && cvar_int(m, kStereoVariable) != 0) {
      renderer_print(m, self, 0, Address{0x4f8160});
      m.set_u32(kStereoEnabled, 0);
    }
  }

  m.set_u32(kColourBits, m.u8(kPixelFormat + 9));
  m.set_u32(kDepthBits, m.u8(kPixelFormat + 23));
  m.set_u32(kStencilBits, m.u8(kPixelFormat + 24));
  call_import_slot(m, self, kSetForegroundWindow, m.u32(kMainWindow));
  call_import_slot(m, self, kSetFocus, m.u32(kMainWindow));
  return 1;
}

}  // namespace engine
