// Models named by a shader, and the shader flag keywords.
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shading/shading.h"
#include "engine/text/strings.h"

namespace engine {

using namespace renderer;
using namespace renderer::shading;

namespace {

constexpr Address kNoMemoryFormat = 0x4fb358;
constexpr Address kNoImageFormat = 0x4fb328;
constexpr Address kFlagKeywords = 0x4fb388;
constexpr u32 kFlagKeywordCount = 35;

// The image of a stage list's first stage, or 0.
Ptr first_stage_image(const Machine& m, Ptr shader, u32 list) {
  const Ptr stage = m.u32(shader + list);
  return stage == 0 ? 0 : m.u32(stage + 8);
}

}  // namespace

GUEST_CDECL(0x491e40, render_model_from_shader, Ptr, (Ptr name)) {
  StackBuffer stem(m, 128);
  call(m, path_remove_extension, name, Ptr(stem));
  const Ptr shader = call_address<Cdecl, Ptr>(m, kShaderLookupOrCreate, Ptr(stem), -1, 0, 0, 0);
  if (shader == 0) return 0;
  const Ptr body = call_service<Ptr>(m, self, kAllocTag11, ShaderModelBody::size);
  if (body == 0) renderer_error(m, self, kErrorDrop, kNoMemoryFormat, name);
  set(m, body, ShaderModelBody::Shader{}, shader);
  Ptr image = first_stage_image(m, shader, 0x194);
  if (image == 0) image = first_stage_image(m, shader, 0x1b8);
  if (image == 0) renderer_error(m, self, kErrorDrop, kNoImageFormat, name);
  set(m, body, ShaderModelBody::Width{}, float(m.i32(image + 0x40)));
  set(m, body, ShaderModelBody::Height{}, float(m.i32(image + 0x44)));
  const double half = m.f32(kHalfF);
  set(m, body, ShaderModelBody::ScaledWidth{}, to_f32(double(get(m, body, ShaderModelBody::Width{})) * half));
  set(m, body, ShaderModelBody::ScaledHeight{}, to_f32(double(get(m, body, ShaderModelBody::Height{})) * half));
  set(m, body, ShaderModelBody::Parameter{}, m.u32(shader + 0xa0));
  return body;
}

GUEST_CDECL(0x491f20, render_shader_apply_flag_keyword, void, (Ptr token, Ptr first, Ptr second)) {
  for (u32 k = 0; k < kFlagKeywordCount; ++k) {
    const Ptr entry = kFlagKeywords + 16 * k;
    if (call(m, string_icompare, token, m.u32(entry)) != 0) continue;
    m.set_u32(first, m.u32(first) | m.u32(entry + 8));
    m.set_u32(second, m.u32(second) | m.u32(entry + 12));
    if (m.i32(entry + 4) != 0) m.set_u32(second, m.u32(second) & ~1u);
    return;
  }
}

}  // namespace engine
