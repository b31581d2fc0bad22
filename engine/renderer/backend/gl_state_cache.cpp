// The cache of per-batch OpenGL state: texture bindings, the active unit,
// culling, the texture environment and the packed state word. Each setter
// compares the request with the cached state and sends only the change.
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;
using namespace renderer::backend;

namespace {

constexpr Address kNullImageWarning = 0x4f746c;
constexpr Address kBadUnitFormat = 0x4f7484;
constexpr Address kBadEnvFormat = 0x4f7550;
constexpr Address kBadSourceBlend = 0x4f759c;
constexpr Address kBadDestinationBlend = 0x4f7574;

constexpr Address kSourceJumpTable = 0x47104c;
constexpr Address kDestinationIndexTable = 0x471094;
constexpr Address kDestinationJumpTable = 0x471070;

struct BlendCase {
  Address block;
  u32 factor;
};
constexpr BlendCase kSourceCases[] = {{0x470b33, 0},      {0x470b37, 1},      {0x470b3e, 0x0306},
                                      {0x470b45, 0x0307}, {0x470b4c, 0x0302}, {0x470b53, 0x0303},
                                      {0x470b5a, 0x0304}, {0x470b61, 0x0305}, {0x470b68, 0x0308}};
constexpr BlendCase kDestinationCases[] = {{0x470ba2, 0},      {0x470ba6, 1},      {0x470bad, 0x0300},
                                           {0x470bb4, 0x0301}, {0x470bbb, 0x0302}, {0x470bc2, 0x0303},
                                           {0x470bc9, 0x0304}, {0x470bd0, 0x0305}};

// The factor of the case block a jump-table entry selects; false for any
// other target (the table's default entry).
template <std::size_t N>
bool factor_of(const BlendCase (&cases)[N], Address block, u32& factor) {
  for (const BlendCase& c : cases) {
    if (c.block == block) {
      factor = c.factor;
      return true;
    }
  }
  return false;
}

constexpr Address kUnitComments[2][2] = {{0x4f7528, 0x4f74f8}, {0x4f74d0, 0x4f74a0}};

void set_wrap(Machine& m, Address caller, float wrap) {
  call_gl(m, caller, gl_call::glTexParameterf, 0x0DE1u, 0x2802u, wrap);
  call_gl(m, caller, gl_call::glTexParameterf, 0x0DE1u, 0x2803u, wrap);
}

}  // namespace

namespace renderer::backend {

void bind_image_texture(Machine& m, Address caller, Ptr image, u32 number) {
  if (cvar_int(m, kSubstituteImageVariable) != 0 && m.u32(kLightFalloffImage) != 0)
    number = m.u32(m.u32(kLightFalloffImage) + kImageTextureNumber);
  const Address bound = kBoundTexture + 4 * m.u32(kCurrentUnit);
  if (m.u32(bound) == number) return;
  if (image != 0) m.set_u32(image + kImageFrameUsed, m.u32(kFrameCounter));
  m.set_u32(bound, number);
  call_gl(m, caller, gl_call::glBindTexture, 0x0DE1u, number);
}

}  // namespace renderer::backend

GUEST_CDECL(0x4708b0, gl_state_bind_texture, void, (Ptr image)) {
  u32 number;
  if (image == 0) {
    renderer_print(m, self, 3, kNullImageWarning);
    number = m.u32(m.u32(kDefaultImage) + kImageTextureNumber);
  } else {
    number = m.u32(image + kImageTextureNumber);
  }
  bind_image_texture(m, self, image, number);
}

GUEST_CDECL(0x470930, gl_state_texture_unit, void, (i32 unit)) {
  if (u32(unit) == m.u32(kCurrentUnit)) return;
  if (unit != 0 && unit != 1) renderer_error(m, self, 1, kBadUnitFormat, unit);
  const u32 texture = 0x84C0u + u32(unit);
  call_gl(m, self, kActiveTextureEntry, texture);
  call(m, gl_log_write_comment, kUnitComments[unit][0]);
  call_gl(m, self, kClientActiveTextureEntry, texture);
  call(m, gl_log_write_comment, kUnitComments[unit][1]);
  m.set_u32(kCurrentUnit, u32(unit));
}

GUEST_CDECL(0x4709e0, gl_state_cull, void, (i32 mode)) {
  if (u32(mode) == m.u32(kCullMode)) return;
  m.set_u32(kCullMode, u32(mode));
  if (mode == 2) {
    call_gl(m, self, gl_call::glDisable, 0x0B44u);
    return;
  }
  call_gl(m, self, gl_call::glEnable, 0x0B44u);
  const bool mirrored = m.u32(kBackEndViewMirrored) != 0;
  const bool back = (mode == 1) != mirrored;
  call_gl(m, self, gl_call::glCullFace, back ? 0x0405u : 0x0404u);
}

GUEST_CDECL(0x470a50, gl_state_tex_env, void, (u32 env)) {
  const Address slot = kEnvMode + 4 * m.u32(kCurrentUnit);
  if (env == m.u32(slot)) return;
  m.set_u32(slot, env);
  switch (env) {
    case 0x2100: case 0x2101: case 0x0104: case 0x1E01: case 0x8503: case 0x8570:
      call_gl(m, self, gl_call::glTexEnvf, 0x2300u, 0x2200u, float(env));
      return;
    default:
      renderer_error(m, self, 1, kBadEnvFormat, env);
  }
}

GUEST_CDECL(0x470ad0, gl_state_apply_bits, void, (u32 bits)) {
  const u32 forced = m.u32(kForcedBits);
  const u32 diff = (bits | forced) ^ m.u32(kStateBits);
  if (diff == 0) return;

  if (diff & 0x800) call_gl(m, self, gl_call::glDepthFunc, (bits & 0x800) ? 0x0202u : 0x0203u);

  if (diff & 0xFF) {
    if ((bits & 0xFF) == 0) {
      call_gl(m, self, gl_call::glDisable, 0x0BE2u);
    } else {
      const u32 n = bits & 0xF;
      u32 source = 0, destination = 0;
      if (n < 1 || n > 9 || !factor_of(kSourceCases, m.u32(kSourceJumpTable + 4 * (n - 1)), source))
        renderer_error(m, self, 1, kBadSourceBlend);
      const u32 d = (bits & 0xF0) - 0x10;
      if (d > 0x70 ||
          !factor_of(kDestinationCases, m.u32(kDestinationJumpTable + 4 * m.u8(kDestinationIndexTable + d)), destination))
        renderer_error(m, self, 1, kBadDestinationBlend);
      call_gl(m, self, gl_call::glEnable, 0x0BE2u);
      call_gl(m, self, gl_call::glBlendFunc, source, destination);
    }
  }

  if (diff & 0x100) call_gl(m, self, gl_call::glDepthMask, (bits & 0x100) ? 1u : 0u);
  if (diff & 0x200) call_gl(m, self, gl_call::glPolygonMode, 0x0408u, (bits & 0x200) ? 0x1B01u : 0x1B02u);
  if (diff & 0x400) call_gl(m, self, (bits & 0x400) ? gl_call::glDisable : gl_call::glEnable, 0x0B71u);

  if (diff & 0x6000) {
    u32 mode = 0x2100;
    if (bits & 0x4000) {
      mode = 0x8503;
    } else if (bits & 0x2000) {
      if (m.u32(kCombineConfig) != 0x2000) {
        constexpr std::pair<u32, u32> kInterpolate[] = {{0x8571, 0x8575}, {0x8572, 0x2100}, {0x8580, 0x8577},
                                                        {0x8590, 0x0300}, {0x8581, 0x1702}, {0x8591, 0x0300},
                                                        {0x8582, 0x8577}, {0x8592, 0x0302}};
        for (const auto& [name, value] : kInterpolate) call_gl(m, self, gl_call::glTexEnvf, 0x2300u, name, float(value));
        m.set_u32(kCombineConfig, 0x2000);
      }
      mode = 0x8570;
    }
    const Address slot = kEnvMode + 4 * m.u32(kCurrentUnit);
    if (mode != m.u32(slot)) {
      m.set_u32(slot, mode);
      call_gl(m, self, gl_call::glTexEnvf, 0x2300u, 0x2200u, float(mode));
    }
  }

  if (diff & 0x70000000) {
    switch (bits & 0x70000000) {
      case 0:
        call_gl(m, self, gl_call::glDisable, 0x0BC0u);
        break;
      case 0x10000000:
        call_gl(m, self, gl_call::glEnable, 0x0BC0u);
        call_gl(m, self, gl_call::glAlphaFunc, 0x0204u, 0.0f);
        break;
      case 0x20000000:
        call_gl(m, self, gl_call::glEnable, 0x0BC0u);
        call_gl(m, self, gl_call::glAlphaFunc, 0x0201u, 0.5f);
        break;
      case 0x40000000:
        call_gl(m, self, gl_call::glEnable, 0x0BC0u);
        call_gl(m, self, gl_call::glAlphaFunc, 0x0206u, 0.5f);
        break;
      default:
        break;
    }
  }

  if (diff & 0x1000) {
    const float wrap = (bits & 0x1000) ? float(0x2900) : float(0x2901);
    if (m.u32(kActiveTextureEntry) == 0) {
      set_wrap(m, self, wrap);
    } else {
      const u32 remembered = m.u32(kCurrentUnit);
      call(m, gl_state_texture_unit, 0);
      set_wrap(m, self, wrap);
      call(m, gl_state_texture_unit, 1);
      set_wrap(m, self, wrap);
      if (remembered != 1) call(m, gl_state_texture_unit, i32(remembered));
      m.set_u32(kCurrentUnit, remembered);
    }
  }

  if (diff & 0x8000) call_gl(m, self, (forced & 0x8000) ? gl_call::glEnable : gl_call::glDisable, 0x0B60u);

  m.set_u32(kStateBits, bits | forced);
}

GUEST_CDECL(0x473b90, gl_log_write_comment, void, (Ptr text)) {
  const Ptr file = m.u32(kGlLogFile);
  if (file != 0) routines::call_routine(m, self, 0x4c2b00, file, kTextStringFormat, text);
}

}  // namespace engine
