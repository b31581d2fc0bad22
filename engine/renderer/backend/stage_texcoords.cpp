// The texture coordinates of a stage's two bundles: a generator, then the
// bundle's modifiers in list order, each chosen through the engine image's
// jump tables.
#include <cstring>

#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/renderer_services.h"
#include "sys/fatal.h"

namespace engine {

using namespace renderer;
using namespace renderer::backend;

namespace {

constexpr u32 kEntityScroll = 0xbc;

template <class... Args>
void run(Machine& m, Address caller, Address target, const Args&... args) {
  routines::call_routine<u32>(m, caller, target, args...);
}

[[noreturn]] void unknown_block(const char* table) {
  sys::fatal_error(std::string("The engine's ") + table + " jump table names a block this routine does not have.");
}

void copy_pairs(Machine& m, Ptr out, Address from, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    m.set_u32(out + 8 * i, m.u32(from + 16 * i));
    m.set_u32(out + 8 * i + 4, m.u32(from + 16 * i + 4));
  }
}

void project(Machine& m, Ptr u, Ptr out, u32 n) {
  const double sx = m.f32(u + bundle::kVectorS), sy = m.f32(u + bundle::kVectorS + 4), sz = m.f32(u + bundle::kVectorS + 8);
  const double tx = m.f32(u + bundle::kVectorT), ty = m.f32(u + bundle::kVectorT + 4), tz = m.f32(u + bundle::kVectorT + 8);
  for (u32 i = 0; i < n; ++i) {
    const Ptr v = batch::kPositions + 16 * i;
    const double x = m.f32(v), y = m.f32(v + 4), z = m.f32(v + 8);
    m.set_f32(out + 8 * i, to_f32(x * sx + (y * sy + z * sz)));
    m.set_f32(out + 8 * i + 4, to_f32(x * tx + (y * ty + z * tz)));
  }
}

// False when the generator code is unknown: the routine then stops.
bool generate(Machine& m, Address caller, Ptr u, Ptr out) {
  const i32 g = m.i32(u + bundle::kTexGen);
  if (u32(g - 1) >= 6) {
    renderer_print(m, caller, 1, kBadTexGenText, g, m.u32(batch::kShader) + shader::kName);
    return false;
  }
  const i32 count = m.i32(batch::kVertexCount);
  const u32 n = count > 0 ? u32(count) : 0;
  switch (m.u32(kTexGenTable + 4 * u32(g - 1))) {
    case 0x47dac7:
      std::memset(m.ptr(out), 0, 8 * n);
      break;
    case 0x47dae7:
      copy_pairs(m, out, batch::kTexcoords, n);
      break;
    case 0x47db1e:
      copy_pairs(m, out, batch::kLightmapTexcoords, n);
      break;
    case 0x47db52:
      project(m, u, out, n);
      break;
    case 0x47dba7:
      run(m, caller, routine::kTexcoordsFog, out);
      break;
    case 0x47dbaf:
      run(m, caller, routine::kTexcoordsEnvironment, out);
      break;
    default:
      unknown_block("texture-coordinate generator");
  }
  return true;
}

void modify(Machine& m, Address caller, Ptr u, Ptr out) {
  for (i32 j = 0; j < m.i32(u + bundle::kModifierCount); ++j) {
    const Ptr mod = m.u32(u + bundle::kModifiers) + bundle::kModifierSize * u32(j);
    const u32 k = m.u32(mod);
    if (k >= 12) continue;
    switch (m.u32(kTexModTable + 4 * k)) {
      case 0x47dbe3:
        j = 4;
        break;
      case 0x47dbea:
        run(m, caller, routine::kTexmodWaveA, mod + 4, out);
        break;
      case 0x47dbf6:
        run(m, caller, routine::kTexmodScroll, m.u32(kBackendEntity) + kEntityScroll, out);
        break;
      case 0x47dc09:
        run(m, caller, routine::kTexmodScroll, mod + 0x40, out);
        break;
      case 0x47dc15:
        run(m, caller, routine::kTexmodScale, mod + 0x30, out);
        break;
      case 0x47dc21:
        run(m, caller, routine::kTexmodWaveB, mod + 4, out);
        break;
      case 0x47dc2d:
        run(m, caller, routine::kTexmodTransform, mod, out);
        break;
      case 0x47dc36:
        run(m, caller, routine::kTexmodRotate, m.f32(mod + 0x48), out);
        break;
      case 0x47dc42:
        run(m, caller, routine::kTexmodOffset, mod + 0x40, out);
        break;
      case 0x47dc4e:
        run(m, caller, routine::kTexmodViewOffset, mod + 0x38, out);
        break;
      case 0x47dc5a:
        run(m, caller, routine::kTexmodAxisProjection, mod + 0x30, out);
        break;
      default:
        unknown_block("texture-coordinate modifier");
    }
  }
}

}  // namespace

GUEST_CDECL(0x47da90, render_compute_stage_texcoords, void, (Ptr p)) {
  for (u32 b = 0; b < 2; ++b) {
    const Ptr u = p + stage::kBundle0 + stage::kBundleSize * b;
    const Ptr out = b == 0 ? batch::kStageTexcoords0 : batch::kStageTexcoords1;
    if (m.u32(u) == 0) return;
    if (!generate(m, self, u, out)) return;
    modify(m, self, u, out);
  }
}

}  // namespace engine
