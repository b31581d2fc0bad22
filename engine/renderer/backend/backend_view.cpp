// The back end's view set-up and the walk over a sorted surface list:
// surfaces that share shader, fog and light bits go into one batch, the
// model-view matrix follows the entity, and each surface goes to the
// tessellator of its type. The image overview draws every image in a grid.
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;
using namespace renderer::backend;

namespace {

constexpr Address kFogDistanceZero = kZeroF;
constexpr Address kFlashScale = 0x4d5f68;
constexpr Address kPortalMatrix = 0x4f742c;
constexpr Address kFrontEndWordA = kSecondaryDrawn;
constexpr Address kFrontEndWordB = kPortalViewFlag;
constexpr Address kOverviewScale = kFogSBias;
constexpr Address kOverviewTimeFormat = 0x4f75c4;

// Scene and view fields in the back end's copies.
constexpr Address kSceneFlashByte = kBackEndScene + 0x48;
constexpr Address kBackEndSceneFlags = kBackEndScene + 0x4c;
constexpr Address kSceneEntities = kBackEndScene + 0x17c;
constexpr Address kSceneLightCount = kBackEndScene + 0x188;
constexpr Address kSceneLights = kBackEndScene + 0x18c;
constexpr Address kViewPortal = kBackEndView + 0x104;
constexpr Address kViewPlane = kBackEndView + 0x114;
constexpr Address kViewViewport = kBackEndView + 0x128;
constexpr Address kViewProjection = kBackEndView + 0x140;
constexpr Address kViewClearColour = kBackEndView + 0x22c;
constexpr Address kViewFogDistance = kBackEndView + 0x26c;

// ShaderRecord fields.
constexpr u32 kShaderKeepsBatch = 0x60;
constexpr u32 kShaderEntityShading = 0x1fc;
constexpr u32 kShaderFlagsByte = 0x208;

void call_surface_function(Machine& m, Address caller, Ptr surface) {
  const i32 type = m.i32(surface);
  routines::call_routine(m, caller, m.u32(kSurfaceFunctions + 4 * u32(type)), surface);
}

void transform_lights(Machine& m, Address caller) {
  routines::call_routine(m, caller, kTransformLights, m.i32(kSceneLightCount), m.u32(kSceneLights),
                         kBackEndOrientation);
}

void copy_world_orientation(Machine& m) {
  for (u32 i = 0; i < 124; i += 4) m.set_u32(kBackEndOrientation + i, m.u32(kBackEndWorldOrientation + i));
}

void start_batch(Machine& m, Address caller, Ptr& old_shader, Ptr shader, i32 fog) {
  if (old_shader != 0) routines::call_routine(m, caller, kBatchFlush);
  routines::call_routine(m, caller, kBatchStart, shader, fog);
  old_shader = shader;
}

}  // namespace

GUEST_CDECL(0x471110, render_backend_begin_view, void, ()) {
  const i32 finish = cvar_int(m, cvar_word::kFinishMode);
  if (finish == 1 && m.u32(kFinishDone) == 0) {
    call_gl(m, self, gl_call::glFinish);
    m.set_u32(kFinishDone, 1);
  } else if (finish == 0) {
    m.set_u32(kFinishDone, 1);
  }

  m.set_u32(kTwoDimensional, 0);
  call_gl(m, self, gl_call::glMatrixMode, 0x1701u);
  call_gl(m, self, gl_call::glLoadMatrixf, kViewProjection);
  call_gl(m, self, gl_call::glMatrixMode, 0x1700u);
  const i32 x = m.i32(kViewViewport), y = m.i32(kViewViewport + 4);
  const i32 w = m.i32(kViewViewport + 8), h = m.i32(kViewViewport + 12);
  call_gl(m, self, gl_call::glViewport, x, y, w, h);
  call_gl(m, self, gl_call::glScissor, x, y, w, h);
  call(m, gl_state_apply_bits, 0x100u);

  u32 mask = 0x100;
  if (cvar_int(m, cvar_word::kStencilMeasure) != 0 || cvar_int(m, cvar_word::kShadowMode) == 2) mask = 0x500;
  if ((m.u8(kBackEndSceneFlags) & 1) == 0) {
    if (m.f32(kViewFogDistance) != m.f32(kFogDistanceZero) && m.u32(kFrontEndWordA) == 0 &&
        m.u32(kFrontEndWordB) == 0) {
      const double s = m.f32(images::kOverbrightScale);
      call_gl(m, self, gl_call::glClearColor, to_f32(m.f32(kViewClearColour) * s),
              to_f32(m.f32(kViewClearColour + 4) * s), to_f32(m.f32(kViewClearColour + 8) * s), 0.0f);
      mask |= 0x4000;
    } else if (cvar_int(m, cvar_word::kSkyOff) != 0) {
      call_gl(m, self, gl_call::glClearColor, 0.8f, 0.7f, 0.4f, 1.0f);
      mask |= 0x4000;
    }
  }
  call_gl(m, self, gl_call::glClear, mask);

  if (m.u8(kBackEndSceneFlags) & 4) {
    const float c = to_f32(double(m.u8(kSceneFlashByte)) * m.f64(kFlashScale));
    call_gl(m, self, gl_call::glClearColor, c, c, c, 1.0f);
    call_gl(m, self, gl_call::glClear, 0x4000u);
    m.set_u32(kFlashCleared, 1);
    return;
  }
  m.set_u32(kFlashCleared, 0);
  m.set_u32(kCullMode, 0xFFFFFFFFu);
  m.set_u32(kSkyWord, 0);

  if (m.u32(kViewPortal) != 0) {
    const double nx = m.f32(kViewPlane), ny = m.f32(kViewPlane + 4), nz = m.f32(kViewPlane + 8);
    const auto dot = [&](Address v) { return (m.f32(v) * nx + m.f32(v + 4) * ny) + m.f32(v + 8) * nz; };
    const StackBuffer plane(m, 32);
    m.set_f64(plane + 0, dot(kBackEndView + 0x0c));
    m.set_f64(plane + 8, dot(kBackEndView + 0x18));
    m.set_f64(plane + 16, dot(kBackEndView + 0x24));
    m.set_f64(plane + 24, dot(kBackEndView) - m.f32(kViewPlane + 12));
    call_gl(m, self, gl_call::glLoadMatrixf, kPortalMatrix);
    call_gl(m, self, gl_call::glClipPlane, 0x3000u, plane.address());
    call_gl(m, self, gl_call::glEnable, 0x3000u);
  } else {
    call_gl(m, self, gl_call::glDisable, 0x3000u);
  }
}

GUEST_CDECL(0x4713f0, render_backend_execute_surface_list, void, (Ptr entries, i32 count)) {
  const float saved = m.f32(kSceneTime);
  call(m, render_backend_begin_view);
  m.set_u32(kBackEndSurfaceCount, m.u32(kBackEndSurfaceCount) + u32(count));
  m.set_u32(kBackEndEntity, kWorldEntityRecord);

  Ptr old_shader = 0;
  i32 old_fog = -1;
  u32 old_light_bits = 0, old_entity = 0xFFFFFFFFu, old_key = 0xFFFFFFFFu;
  i32 old_depth_hack = 0, depth_hack = 0;
  const StackBuffer parts(m, 16);  // entity, shader, fog, light bits
  for (i32 i = 0; i < count; ++i) {
    const Ptr entry = entries + 8 * u32(i);
    const u32 key = m.u32(entry);
    const Ptr surface = m.u32(entry + 4);
    const bool special = m.i32(surface) == kSpecialSurface;
    if (key == old_key && !special) {
      call_surface_function(m, self, surface);
      continue;
    }
    u32 entity, light_bits;
    Ptr shader;
    i32 fog;
    if (special) {
      entity = 1022;
      shader = m.u32(kSortedShaderTable + 4 * m.u32(surface + 8));
      fog = m.i32(surface + 0x50);
      light_bits = 0;
    } else {
      call(m, render_decompose_sort_key, key, parts + 0, parts + 4, parts + 8, parts + 12);
      entity = m.u32(parts);
      shader = m.u32(parts + 4);
      fog = m.i32(parts + 8);
      light_bits = m.u32(parts + 12);
    }

    if (shader != old_shader || fog != old_fog || light_bits != old_light_bits ||
        (m.u8(shader + kShaderFlagsByte) & 1) != 0 ||
        (entity != old_entity && m.u32(shader + kShaderKeepsBatch) == 0)) {
      start_batch(m, self, old_shader, shader, fog);
      old_fog = fog;
      old_light_bits = light_bits;
    }

    if (entity != old_entity) {
      depth_hack = 0;
      m.set_u32(kColourCallback, 0);
      if (entity == 1022) {
        m.set_f32(kSceneTime, saved);
        copy_world_orientation(m);
        m.set_u32(kBackEndEntity, kWorldEntityRecord);
        transform_lights(m, self);
      } else {
        const Ptr record = m.u32(kSceneEntities) + kEntityRecordBytes * entity;
        m.set_u32(kBackEndEntity, record);
        m.set_f32(kSceneTime, to_f32(double(saved) - m.f32(record + 0xc4)));
        routines::call_dispatched(m, self, render_entity_orientation, record, kBackEndView, kBackEndOrientation);
        if (m.u32(record + 0x170) != 0) transform_lights(m, self);
        if (m.u8(record + 4) & 4) depth_hack = 1;
      }
      call_gl(m, self, gl_call::glLoadMatrixf, kBackEndOrientation + 0x3c);
      if (depth_hack != old_depth_hack) {
        call_gl(m, self, gl_call::glDepthRange, 0.0, depth_hack == 1 ? 0.3 : 1.0);
        old_depth_hack = depth_hack;
      }
      old_entity = entity;
    }

    if (m.u32(m.u32(kBackEndEntity) + 0x15c) != 0 && m.u32(shader + kShaderEntityShading) != 0)
      routines::call_routine(m, self, kEntityShadingSetup);
    if (special) m.set_f32(kSceneTime, to_f32(double(saved) - m.f32(surface + 0x4c)));
    call_surface_function(m, self, surface);
    old_key = key;
  }

  if (old_shader != 0) routines::call_routine(m, self, kBatchFlush);
  m.set_f32(kSceneTime, saved);
  call_gl(m, self, gl_call::glLoadMatrixf, kBackEndWorldMatrix);
  if (depth_hack == 1) call_gl(m, self, gl_call::glDepthRange, 0.0, 1.0);
  routines::call_routine(m, self, kDrawShadowOverlay);
  routines::call_routine(m, self, kDrawFlares);
  routines::call_routine(m, self, kDrawScreenEffects);
}

GUEST_CDECL(0x4716e0, render_backend_execute_surface_list_b, void, (Ptr entries, i32 count)) {
  const float saved = m.f32(kSceneTime);
  m.set_u32(kBackEndSurfaceCount, m.u32(kBackEndSurfaceCount) + u32(count));
  m.set_u32(kBackEndEntity, kWorldEntityRecord);
  copy_world_orientation(m);
  Ptr old_shader = 0;
  for (i32 i = 0; i < count; ++i) {
    const Ptr surface = m.u32(entries + 8 * u32(i) + 4);
    const Ptr shader = m.u32(kSortedShaderTable + 4 * m.u32(surface + 8));
    const i32 fog = m.i32(surface + 0x50);
    if ((shader != old_shader || (m.u8(shader + kShaderFlagsByte) & 1) != 0) &&
        m.u32(shader + kShaderKeepsBatch) == 0)
      start_batch(m, self, old_shader, shader, fog);
    call_gl(m, self, gl_call::glLoadMatrixf, kBackEndOrientation + 0x3c);
    m.set_f32(kSceneTime, to_f32(double(saved) - m.f32(surface + 0x4c)));
    call_surface_function(m, self, surface);
  }
  if (old_shader != 0) routines::call_routine(m, self, kBatchFlush);
  m.set_f32(kSceneTime, saved);
  call_gl(m, self, gl_call::glLoadMatrixf, kBackEndWorldMatrix);
}

GUEST_CDECL(0x4717d0, render_debug_draw_images, void, (i32 quiet)) {
  using images::ImageRecord;
  const i32 width = m.i32(kVideoWidth), height = m.i32(kVideoHeight);
  routines::call_routine(m, self, k2dSetProjection, 0, 0, width, height, 0.0f, float(width), float(height), 0.0f,
                         0.0f, 1.0f);
  call_gl(m, self, gl_call::glClear, 0x4000u);
  call_gl(m, self, gl_call::glFinish);
  const u32 start = call_service(m, self, kTimeMs);

  const float cell_w = float(width / 20), cell_h = float(height / 15);
  const bool scaled = cvar_int(m, cvar_word::kImageOverview) == 2;
  const i32 count = m.i32(images::kImageCount);
  for (i32 i = 0; i < count; ++i) {
    const Ptr image = images::image_at(u32(i));
    const float x = float(i % 20) * cell_w, y = float(i / 20) * cell_h;
    float w = cell_w, h = cell_h;
    if (scaled) {
      const double k = m.f64(kOverviewScale);
      w = to_f32(double(get(m, image, ImageRecord::UploadWidth{})) * cell_w * k);
      h = to_f32(double(get(m, image, ImageRecord::UploadHeight{})) * cell_h * k);
    }
    bind_image_texture(m, self, image, get(m, image, ImageRecord::TextureNumber{}));
    call_gl(m, self, gl_call::glBegin, 7u);
    const float right = to_f32(double(x) + w), bottom = to_f32(double(y) + h);
    const float corners[4][4] = {{0, 0, x, y}, {1, 0, right, y}, {1, 1, right, bottom}, {0, 1, x, bottom}};
    for (const auto& c : corners) {
      call_gl(m, self, gl_call::glTexCoord2f, c[0], c[1]);
      call_gl(m, self, gl_call::glVertex2f, c[2], c[3]);
    }
    call_gl(m, self, gl_call::glEnd);
  }

  call_gl(m, self, gl_call::glFinish);
  const u32 end = call_service(m, self, kTimeMs);
  if (quiet == 0) renderer_print(m, self, 1, kOverviewTimeFormat, i32(end - start));
}

}  // namespace engine
