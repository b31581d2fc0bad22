// OpenGL start-up and shutdown: the driver library and its window, the
// driver's texts, settings that depend on the renderer, the extensions the
// renderer uses with their entry points, and the reverse of all of it.
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/gl_binding.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/text/strings.h"
#include "sys/fatal.h"

namespace engine {

using namespace renderer;
using namespace renderer::backend;

namespace {

constexpr Address kDriverVariable = 0xd3e40c;
constexpr Address kDriverVariableName = 0x4f3e74;
constexpr Address kDriverNameA = 0x4f3e80;
constexpr Address kLastRendererName = 0x4f7d98;
constexpr Address kEmptyDefault = kTextEmpty;
constexpr Address kZeroText = kTextZero;
constexpr Address kHandleFormat = kTextDecimalFormat;

// Console-variable record words.
constexpr Address kExtensionsVariable = 0xd3cf14;
constexpr Address kCompressionVariable = 0xd3e3f8;
constexpr Address kAdditiveVariable = 0xd3e510;
constexpr Address kMultitextureVariable = 0xd3cef8;
constexpr Address kCombineVariable = 0xd3cf1c;
constexpr Address kVertexArrayVariable = 0xd3e46c;
constexpr Address kGammaExtensionVariable = 0xd3e49c;
constexpr Address kZeroFloat = kZeroF;

// Import slots.
constexpr Address kGetVersionEx = 0x4d50c0;

constexpr Address kResultTexts = 0x4f7634;

void store_text(Machine& m, Address caller, Address name, Address value) {
  call_service(m, caller, kCvarStoreText, name, value);
}

Ptr declare(Machine& m, Address caller, Address name, Address default_text, u32 flags) {
  return call_service(m, caller, renderer::kCvarDeclare, name, default_text, flags);
}

bool contains(Machine& m, Address caller, Ptr text, Address part) {
  return routines::call_dispatched(m, caller, crt_strstr, text, part) != 0;
}

u32 proc_address(Machine& m, Address caller, Address name) {
  return call_gl(m, caller, gl_call::wglGetProcAddress, name);
}

bool start_driver(Machine& m, Address caller, Ptr name) {
  return routines::call_direct(m, caller, render_start_gl_driver, name) != 0;
}

// The renderer-specific settings, written on the first start with a new
// renderer; `lowered` is the renderer text in lower case.
void apply_renderer_settings(Machine& m, Address caller, Ptr lowered) {
  const auto has = [&](Address part) { return contains(m, caller, lowered, part); };
  m.set_u32(kHardwareKind, 0);
  store_text(m, caller, 0x4f3b48, 0x4f3b58);
  if (has(0x4f7be0)) {
    store_text(m, caller, 0x4f3dc4, 0x4dfad8);
    declare(m, caller, 0x4f3dc4, kTextOne, 0x21);
  } else if (has(0x4f7bd8)) {
    store_text(m, caller, 0x4f3d68, 0x4e36a8);
    store_text(m, caller, 0x4f3e20, kZeroText);
  } else if (has(0x4f7bd0)) {
    store_text(m, caller, 0x4f3d68, 0x4e36a8);
  } else if (has(0x4f7bc4) || has(0x4f7bb8)) {
    store_text(m, caller, 0x4f3e04, kZeroText);
  } else {
    store_text(m, caller, 0x4f3dc4, kZeroText);
    if (has(0x4f7bac) || has(0x4f7ba4)) {
      store_text(m, caller, 0x4f3b74, kZeroText);
    } else if (has(0x4f7b9c)) {
      store_text(m, caller, 0x4f7b8c, 0x4f6f88);
      store_text(m, caller, 0x4f3e04, kZeroText);
    }
  }
}

void choose_hardware_kind(Machine& m, Address caller, Ptr lowered) {
  const auto has = [&](Address part) { return contains(m, caller, lowered, part); };
  if (has(0x4f7b84) || has(0x4f7b7c)) {
    store_text(m, caller, 0x4f30ac, kZeroText);
    m.set_u32(m.u32(cvar_word::kDebugLineStyle) + kCvarModified, 0);
    m.set_u32(kHardwareKind, 1);
  } else if (has(0x4f7be0) || has(0x4f7b74)) {
  } else if (has(0x4f7b68) || has(0x4f7b5c)) {
    m.set_u32(kHardwareKind, 3);
  } else if (has(0x4f7bac)) {
  } else if (has(0x4f7b50)) {
    m.set_u32(kHardwareKind, 4);
  } else if (has(0x4f7b44)) {
    m.set_u32(kHardwareKind, 2);
  }
}

void choose_extensions(Machine& m, Address caller) {
  const auto offered = [&](Address part) { return contains(m, caller, kExtensionsText, part); };
  const auto print = [&](Address text) { renderer_print(m, caller, 0, text); };
  print(0x4f7af4);

  m.set_u32(kTextureCompression, 0);
  if (offered(0x4f7ae8)) {
    if (cvar_int(m, kCompressionVariable) != 0) {
      m.set_u32(kTextureCompression, 1);
      print(0x4f7ad0);
    } else {
      print(0x4f7ab8);
    }
  } else {
    print(0x4f7a9c);
  }

  m.set_u32(kAdditiveCombine, 0);
  if (offered(0x4f7a88)) {
    if (cvar_int(m, kAdditiveVariable) != 0) {
      m.set_u32(kAdditiveCombine, 1);
      print(0x4f7a64);
    } else {
      print(0x4f7a40);
    }
  } else {
    print(0x4f7a18);
  }

  m.set_u32(kSwapIntervalEntry, proc_address(m, caller, 0x4f7a04));
  if (m.u32(kSwapIntervalEntry) != 0) {
    print(0x4f79e4);
    m.set_u32(m.u32(cvar_word::kSwapInterval) + kCvarModified, 1);
  } else {
    print(0x4f79c0);
  }

  const Address multitexture[3] = {kMultitextureCoordEntry, kActiveTextureEntry, kClientActiveTextureEntry};
  for (const Address entry : multitexture) m.set_u32(entry, 0);
  if (offered(0x4f79ac)) {
    if (cvar_int(m, kMultitextureVariable) == 0) {
      print(0x4f78e8);
    } else {
      const Address names[3] = {0x4f7994, 0x4f7980, 0x4f7964};
      for (u32 i = 0; i < 3; ++i) m.set_u32(multitexture[i], proc_address(m, caller, names[i]));
      if (m.u32(kActiveTextureEntry) != 0) {
        call_gl(m, caller, gl_call::glGetIntegerv, 0x84E2u, kTextureUnitCount);
        if (m.i32(kTextureUnitCount) <= 1) {
          for (const Address entry : multitexture) m.set_u32(entry, 0);
          print(0x4f790c);
        } else {
          print(0x4f7944);
        }
      }
    }
  } else {
    print(0x4f78c4);
  }

  m.set_u32(kCombineCapability, 0);
  if (offered(0x4f78a8) && offered(0x4f788c)) {
    if (cvar_float(m, kCombineVariable) == m.f32(kZeroFloat) || m.u32(kActiveTextureEntry) == 0) {
      print(0x4f783c);
    } else {
      m.set_u32(kCombineCapability, 1);
      print(0x4f7864);
    }
  } else {
    print(0x4f7810);
  }

  m.set_u32(kVertexArrayLockEntry, 0);
  m.set_u32(kVertexArrayUnlockEntry, 0);
  if (offered(0x4f77f0) && m.u32(kHardwareKind) != 2) {
    if (cvar_int(m, kVertexArrayVariable) == 0) {
      print(0x4f7764);
    } else {
      print(0x4f77c8);
      m.set_u32(kVertexArrayLockEntry, proc_address(m, caller, 0x4f77b8));
      m.set_u32(kVertexArrayUnlockEntry, proc_address(m, caller, 0x4f77a4));
      if (m.u32(kVertexArrayLockEntry) == 0 || m.u32(kVertexArrayUnlockEntry) == 0)
        renderer_error(m, caller, 0, Address{0x4f7790});
    }
  } else {
    print(0x4f7738);
  }

  m.set_u32(kGammaRampGetEntry, 0);
  m.set_u32(kGammaRampSetEntry, 0);
  if (offered(0x4f7720)) {
    if (cvar_int(m, cvar_word::kNoDeviceGamma) == 0 || cvar_int(m, kGammaExtensionVariable) == 0) {
      print(0x4f76a0);
    } else {
      m.set_u32(kGammaRampGetEntry, proc_address(m, caller, 0x4f7704));
      m.set_u32(kGammaRampSetEntry, proc_address(m, caller, 0x4f76e8));
      if (m.u32(kGammaRampGetEntry) != 0 && m.u32(kGammaRampSetEntry) != 0) {
        print(0x4f76c4);
      } else {
        m.set_u32(kGammaRampGetEntry, 0);
        m.set_u32(kGammaRampSetEntry, 0);
      }
    }
  } else {
    print(0x4f7678);
  }
}

}  // namespace

GUEST_CDECL(0x471f20, render_open_gl_window, void, ()) {
  const Ptr last_renderer = declare(m, self, kLastRendererName, 0x4f7dac, 1);
  renderer_print(m, self, 0, Address{0x4f7d78});

  m.set_u32(kDepthChangeAllowed, 0);
  {
    const StackBuffer version(m, 148);
    for (u32 i = 0; i < 148; i += 4) m.set_u32(version + i, 0);
    m.set_u32(version, 148);
    if (call_import_slot(m, self, kGetVersionEx, version.address()) == 0) {
      renderer_print(m, self, 0, Address{0x4f7d4c});
      renderer_error(m, self, 0, Address{0x4f7d20});
    }
    const u32 major = m.u32(version + 4), build = m.u32(version + 12), platform = m.u32(version + 16);
    if (major >= 5 || (major == 4 && platform == 2) || (major == 4 && platform == 1 && (build & 0xFFFF) >= 1111))
      m.set_u32(kDepthChangeAllowed, 1);
  }

  for (const auto& [name, target] : {std::pair{Address{0x4f1414}, kProgramInstance}, {0x4f1408, kWindowProcedure}}) {
    const Ptr record = declare(m, self, name, kEmptyDefault, 0);
    routines::call_routine(m, self, 0x4c2452, m.u32(record + kCvarString), kHandleFormat, target);
  }
  m.set_u32(kAllowSoftwareGl, declare(m, self, 0x4f7d0c, kZeroText, 0x20));
  m.set_u32(kForceSystemDriver, declare(m, self, 0x4f7cf8, kZeroText, 0x20));

  const Ptr requested = cvar_string(m, kDriverVariable);
  if (!start_driver(m, self, requested)) {
    Address fallbacks[2] = {kDriverNameB, kDriverNameA};
    u32 tries = 2;
    if (call(m, string_icompare, requested, kDriverNameA) == 0) {
      tries = 1;
    } else if (call(m, string_icompare, requested, kDriverNameB) == 0) {
      fallbacks[0] = kDriverNameA;
      tries = 1;
    }
    Address worked = 0;
    for (u32 i = 0; i < tries && worked == 0; ++i)
      if (start_driver(m, self, fallbacks[i])) worked = fallbacks[i];
    if (worked == 0) renderer_error(m, self, 0, Address{0x4f7cc0});
    store_text(m, self, kDriverVariableName, worked);
    m.set_u32(m.u32(kDriverVariable) + kCvarModified, 0);
  }

  const struct {
    u32 name;
    Address field;
    i32 size;
    Address missing;
  } texts[] = {{0x1F00, kVendorText, 1024, 0x4f7c90},
               {0x1F01, kRendererText, 1024, 0x4f7c60},
               {0x1F02, kVersionText, 1024, 0x4f7c30},
               {0x1F03, kExtensionsText, 2048, 0x4f7bfc}};
  for (const auto& t : texts) {
    const Ptr text = call_gl(m, self, gl_call::glGetString, t.name);
    if (text == 0) renderer_error(m, self, 0, t.missing);
    call(m, string_copy_bounded, t.field, text, t.size);
  }

  const StackBuffer lowered(m, 1024);
  call(m, string_copy_bounded, lowered.address(), kRendererText, 1024);
  call(m, string_to_lower, lowered.address());
  if (call(m, string_icompare, m.u32(last_renderer + kCvarString), kRendererText) != 0)
    apply_renderer_settings(m, self, lowered);
  choose_hardware_kind(m, self, lowered);
  store_text(m, self, kLastRendererName, kRendererText);

  if (cvar_int(m, kExtensionsVariable) == 0) {
    renderer_print(m, self, 0, Address{0x4f7b14});
  } else {
    choose_extensions(m, self);
  }
  routines::call_routine(m, self, kGammaProbe);
}

// A second entry just before the start-up that runs into it.
GUEST_CDECL(0x471f19, render_open_gl_window_entry2, Tail, ()) { return tail_jump(m, render_open_gl_window); }

GUEST_CDECL(0x4728f0, render_start_gl_driver, u32, (Ptr name)) {
  const StackBuffer lowered(m, 1024);
  call(m, string_copy_bounded, lowered.address(), name, 1024);
  call(m, string_to_lower, lowered.address());
  if (contains(m, self, lowered, kDriverNameA) || cvar_int(m, kForceSystemDriver) != 0) {
    m.set_u32(kDriverKind, 0);
  } else {
    m.set_u32(kDriverKind, 1);
    renderer_print(m, self, 0, Address{0x4f7e38}, name);
    if (contains(m, self, lowered, kDriverNameB)) m.set_u32(kDriverKind, 2);
  }
  routines::call_dispatched(m, self, crt_putenv, Address{0x4f7e20});

  bool ready = false;
  if (routines::call_dispatched(m, self, gl_load_library, lowered.address()) != 0) {
    const i32 mode = cvar_int(m, cvar_word::kModeNumber), colour = cvar_int(m, images::cvar_word::kColourBitsSetting),
              full_screen = cvar_int(m, cvar_word::kFullscreenChoice);
    const auto display = [&](i32 mode_number, i32 bits, i32 full) {
      const i32 result = routines::call_dispatched(m, self, render_set_display_mode, name, mode_number, bits, full);
      if (result == 1) {
        renderer_print(m, self, 0, Address{0x4f7dbc});
      } else if (result == 2) {
        renderer_print(m, self, 0, Address{0x4f7df0}, mode_number);
      }
      return result != 1 && result != 2;
    };
    ready = display(mode, colour, full_screen);
    if (!ready && m.u32(kDriverKind) == 0 && !(colour == 16 && full_screen == 1 && mode == 3))
      ready = display(3, 16, 1);
  }
  if (!ready) {
    routines::call_dispatched(m, self, gl_unload_library);
    return 0;
  }
  if (m.u32(kDriverKind) == 2) m.set_u32(kFullScreen, 1);
  return 1;
}

// An entry inside the first instructions of the driver start.
GUEST_CDECL(0x472927, render_start_gl_driver_inner_entry, void, ()) {
  sys::fatal_error("The game entered the OpenGL driver start in the middle, which this runtime does not support.");
}

GUEST_CDECL(0x473a30, render_close_gl_window, void, ()) {
  if (m.u32(gl_call::wglMakeCurrent) == 0) return;
  renderer_print(m, self, 0, Address{0x4f8594});
  routines::call_routine(m, self, kGammaRestore);
  const auto result_text = [&](u32 result) { return m.u32(kResultTexts + (result != 0 ? 4 : 0)); };

  const u32 released = call_gl(m, self, gl_call::wglMakeCurrent, 0u, 0u);
  renderer_print(m, self, 0, Address{0x4f856c}, result_text(released));
  if (m.u32(kGlContext) != 0) {
    const u32 deleted = call_gl(m, self, gl_call::wglDeleteContext, m.u32(kGlContext));
    renderer_print(m, self, 0, Address{0x4f8550}, result_text(deleted));
    m.set_u32(kGlContext, 0);
  }
  if (m.u32(kDeviceContext) != 0) {
    const u32 done = call_import_slot(m, self, kReleaseDc, m.u32(kMainWindow), m.u32(kDeviceContext));
    renderer_print(m, self, 0, Address{0x4f8538}, result_text(done));
    m.set_u32(kDeviceContext, 0);
  }
  if (m.u32(kMainWindow) != 0) {
    renderer_print(m, self, 0, Address{0x4f8520});
    call_import_slot(m, self, kShowWindow, m.u32(kMainWindow), 0u);
    call_import_slot(m, self, kDestroyWindow, m.u32(kMainWindow));
    m.set_u32(kMainWindow, 0);
    m.set_u32(kPixelFormatSet, 0);
  }
  if (m.u32(kGlLogFile) != 0) {
    routines::call_dispatched(m, self, crt_fclose, m.u32(kGlLogFile));
    m.set_u32(kGlLogFile, 0);
  }
  if (m.u32(kDisplayModeChanged) != 0) {
    renderer_print(m, self, 0, Address{0x4f8508});
    call_import_slot(m, self, kChangeDisplaySettings, 0u, 0u);
    m.set_u32(kDisplayModeChanged, 0);
  }
  routines::call_dispatched(m, self, gl_unload_library);
  for (u32 i = 0; i < kGlConfigBytes; i += 4) m.set_u32(kGlConfig + i, 0);
  for (u32 i = 0; i < kStateCacheBytes; i += 4) m.set_u32(kBoundTexture + i, 0);
}

}  // namespace engine
