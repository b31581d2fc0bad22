// Video-mode sizes, the OpenGL error report, the GL information text and
// the default OpenGL state.
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/render_start.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "shared/crt/format.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace renderer;

namespace {


struct VideoModeRecord : Record<16> {
  using Description = Field<u32, 0>;
  using Width = Field<i32, 4>;
  using Height = Field<i32, 8>;
  using DisplayAspect = Field<float, 12>;
};

// OpenGL 1.1 error names: text and the bytes copied of it (with its zero).
constexpr std::pair<Address, u32> kErrorNames[] = {{0x4f3330, 16}, {0x4f331c, 17}, {0x4f3304, 21},
                                                   {0x4f32f0, 18}, {0x4f32dc, 19}, {0x4f32c8, 17}};
constexpr Address kErrorNumberFormat = kTextDecimalFormat;
constexpr Address kGlErrorFatalFormat = 0x4f32b4;

constexpr u32 kInfoTextSize = 4096;
constexpr Address kDetectedSystemName = kTextProcessorName;
constexpr Address kDetectedSystemDefault = kTextEmpty;
constexpr Address kWords[4] = {0x4f10e0, 0x4f10d8, 0x4f36fc, 0x4f36f0};

// GlDisplayConfig fields.
constexpr Address kWindowHeight = backend::kVideoHeight;


}  // namespace

GUEST_CDECL(0x45fe20, render_mode_dimensions, u32, (Ptr width, Ptr height, Ptr pixel_aspect, i32 mode)) {
  if (mode < -1 || mode >= m.i32(kModeCount)) return 0;
  if (mode == -1) {
    m.set_i32(width, cvar_int(m, cvar_word::kCustomWidth));
    m.set_i32(height, cvar_int(m, cvar_word::kCustomHeight));
    m.set_u32(pixel_aspect, m.u32(m.u32(cvar_word::kCustomAspect) + kCvarFloat));
    return 1;
  }
  const Ptr record = kModeTable + 16 * u32(mode);
  const i32 w = get(m, record, VideoModeRecord::Width{}), h = get(m, record, VideoModeRecord::Height{});
  m.set_i32(width, w);
  m.set_i32(height, h);
  m.set_f32(pixel_aspect, to_f32(double(w) / (double(h) * get(m, record, VideoModeRecord::DisplayAspect{}))));
  return 1;
}

GUEST_CDECL(0x45fc70, gl_report_errors, void, ()) {
  const u32 error = call_gl(m, self, gl_call::glGetError);
  if (error == 0) return;
  if (cvar_int(m, cvar_word::kIgnoreGlErrors) != 0) return;
  const StackBuffer name(m, 64);
  if (error >= 0x500 && error <= 0x505) {
    const auto [text, bytes] = kErrorNames[error - 0x500];
    for (u32 i = 0; i < bytes; ++i) m.set_u8(name + i, m.u8(text + i));
  } else {
    routines::call_routine<u32>(m, self, routines::kStringFormatBounded, name.address(), 64, kErrorNumberFormat, error);
  }
  renderer_error(m, self, kErrorFatal, kGlErrorFatalFormat, name.address());
}

GUEST_CDECL(0x4606f0, render_text_append_formatted, void, (Ptr text, u32 size, Ptr format, VarArgs values)) {
  const StackBuffer piece(m, kInfoTextSize);
  crt::format_into_bounded(m, piece, kInfoTextSize - 1, format, values);
  m.set_u8(piece + kInfoTextSize - 1, 0);
  const u32 have = crt::text_length(m, text), add = crt::text_length(m, piece);
  if (have + add < size - 1) {
    for (u32 i = 0; i <= add; ++i) m.set_u8(text + have + i, m.u8(piece + i));
  }
}

GUEST_CDECL(0x460790, render_build_gl_info_text, void, (Ptr text)) {
  const auto append = [&](Address format, const auto&... values) {
    call(m, render_text_append_formatted, text, kInfoTextSize, format, values...);
  };
  const Ptr detected = call_service(m, self, renderer::kCvarDeclare, kDetectedSystemName, kDetectedSystemDefault, 0);
  m.set_u8(text, 0);
  append(0x4f3708, backend::kVendorText);
  append(0x4f36dc, backend::kRendererText);
  append(0x4f36cc, backend::kVersionText);

  Ptr at = backend::kExtensionsText;
  for (;;) {
    const Ptr blank = crt::strchr(m, at, ' ');
    if (blank != 0) m.set_u8(blank, 0);
    if (crt::text_length(m, at) > 1) append(0x4f36b8, at);
    if (blank == 0) break;
    m.set_u8(blank, ' ');
    at = blank + 1;
  }

  append(0x4f369c, m.u32(0xd3e3a0));
  append(0x4f367c, m.u32(0xd3e3a4));
  append(0x4f3640, m.u32(0xd3e3a8), m.u32(0xd3e3ac), m.u32(0xd3e3b0));
  append(0x4f3624, cvar_int(m, cvar_word::kModeNumber), m.u32(kWindowWidth), m.u32(kWindowHeight),
         kWords[cvar_int(m, cvar_word::kFullscreenChoice) == 1 ? 3 : 2]);
  if (m.u32(0xd3e3d4) != 0) {
    append(0x4f3620, m.u32(0xd3e3d4));
  } else {
    append(0x4f3618);
  }
  append(m.u32(backend::kGammaSupported) != 0 ? 0x4f35f0 : 0x4f35c8, m.u32(images::kOverbrightBits));
  append(0x4f35bc, m.u32(detected + kCvarString));
  append(0x4f35a4);

  const i32 choice = cvar_int(m, backend::cvar::kPrimitiveMode);
  const bool combine = m.u32(backend::kVertexArrayLockEntry) != 0;
  if (choice == 1 || (choice == 0 && !combine)) {
    append(0x4f3588);
  } else if (choice == 2 || (choice == 0 && combine)) {
    append(0x4f3568);
  } else if (choice == -1) {
    append(0x4f3580);
  } else if (choice == 3) {
    append(0x4f3534);
  }

  append(0x4f3520, cvar_string(m, cvar_word::kTextureFilter));
  append(0x4f3514, cvar_int(m, images::cvar_word::kSizeReduction));
  append(0x4f3500, cvar_int(m, images::cvar_word::kTextureBits));
  const auto word = [&](bool on) { return kWords[on ? 1 : 0]; };
  append(0x4f34ec, word(m.u32(backend::kActiveTextureEntry) != 0));
  append(0x4f34d0, word(combine));
  append(0x4f34c0, word(m.u32(0xd3e3c4) != 0));
  append(0x4f34a4, word(m.u32(0xd3e3c0) != 0));

  const u32 kind = m.u32(backend::kHardwareKind);
  if (cvar_int(m, world::cvar_word::kVertexLight) != 0 || kind == 4) append(0x4f3478);
  if (kind == 3) append(0x4f3458);
  if (kind == 2) append(0x4f3438);
  if (m.u32(0xd3e3e0) != 0) append(0x4f3414);
  if (cvar_int(m, cvar_word::kFinishMode) != 0) append(0x4f3400);
}

GUEST_CDECL(0x4605d0, render_set_default_gl_state, void, ()) {
  call_gl(m, self, gl_call::glClearDepth, 1.0);
  call_gl(m, self, gl_call::glCullFace, 0x404u);
  call_gl(m, self, gl_call::glColor4f, 1.0f, 1.0f, 1.0f, 1.0f);
  if (m.u32(backend::kActiveTextureEntry) != 0) {
    routines::call_routine<u32>(m, self, kTextureUnit, 1);
    routines::call_routine<u32>(m, self, kSetTextureFilterMode, cvar_string(m, cvar_word::kTextureFilter));
    routines::call_routine<u32>(m, self, kTexEnv, 0x2100);
    call_gl(m, self, gl_call::glDisable, 0xDE1u);
    routines::call_routine<u32>(m, self, kTextureUnit, 0);
  }
  call_gl(m, self, gl_call::glEnable, 0xDE1u);
  routines::call_routine<u32>(m, self, kSetTextureFilterMode, cvar_string(m, cvar_word::kTextureFilter));
  routines::call_routine<u32>(m, self, kTexEnv, 0x2100);
  call_gl(m, self, gl_call::glShadeModel, 0x1D01u);
  call_gl(m, self, gl_call::glDepthFunc, 0x203u);
  call_gl(m, self, gl_call::glEnableClientState, 0x8074u);
  m.set_u32(backend::kStateBits, 0x500);
  call_gl(m, self, gl_call::glPolygonMode, 0x408u, 0x1B02u);
  call_gl(m, self, gl_call::glDepthMask, 1u);
  call_gl(m, self, gl_call::glDisable, 0xB71u);
  call_gl(m, self, gl_call::glEnable, 0xC11u);
  call_gl(m, self, gl_call::glDisable, 0xB44u);
  call_gl(m, self, gl_call::glDisable, 0xBE2u);
  call_gl(m, self, gl_call::glFogf, 0xB65u, 9729.0f);
}

}  // namespace engine
