// Scene drawing: the caller's scene request and the records gathered since
// the last scene become the scene description and the main view, which view
// rendering draws. World surfaces that look into another place are collected
// during the world walk; when one is on screen the scene is drawn once more
// from the other place first, so the main view is drawn over it.
#include <cstring>

#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/renderer/entities/entities.h"
#include "engine/renderer/front/front.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shaders/shaders.h"
#include "engine/renderer/view_records.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer;
using namespace renderer::front;

namespace {


constexpr Address kSceneCommentText = 0x4fa220;
constexpr Address kNoWorldText = 0x4fa200;
constexpr Address kCollectDuringViewText = 0x4fa240;
constexpr Address kNestedViewText = 0x4fa2a0;
constexpr Address kBadFixedOriginText = 0x4fa278;
const ImageF64 kSecondsPerMillisecond{kMsToSecondsD};

constexpr Address kNoRefreshVariable = 0xd3cf00;
constexpr Address kDynamicLightsVariable = 0xd3cf18;
constexpr Address kFixedViewVariable = 0xd3ceec;
constexpr Address kFixedOriginVariable = 0xd3e428;
constexpr Address kVideoHeight = backend::kVideoHeight;

constexpr Address kSceneCounter = 0xcdbd6c;

constexpr u32 kRequestBytesCopied = 0x50;
constexpr u32 kTextBytes = 256;
constexpr u32 kSecondaryBlockWords = 14;
constexpr u32 kViewExtraWords = 5;

// The secondary view.
constexpr Address kCollected = 0xcdc68c;
constexpr Address kCollectedCount = 0xcdc70c;
constexpr u32 kMaxCollected = 32;
constexpr Address kBoundsSource = world::kCurrentLeaf;
constexpr Address kBoundsMin = 0xcdc71c;
constexpr Address kBoundsMax = 0xcdc728;
constexpr Address kLastWarningMs = 0x736540;
constexpr float kBoundsReach = 8192.0f;

// Polygon flags.
constexpr u32 kPortalOnlyLegacy = 0x1, kSecondaryOnly = 0x4000, kPortalOnly = 0x400000, kAlsoInPortal = 0x800000;

// SceneDescription fields this file fills.
struct SceneDescription : Record<480> {
  using Head = Field<u8, 0x000, 0x50>;
  using Flags = Field<u32, 0x04c>;
  using AreaMask = Field<u32, 0x050, 8>;
  using AreaMaskChanged = Field<i32, 0x070>;
  using Seconds = Field<float, 0x074>;
  using Text = Field<u8, 0x078, 256>;
  using Entities = Field<i32, 0x178>;
  using FirstEntity = Field<u32, 0x17c>;
  using Specials = Field<i32, 0x180>;
  using FirstSpecial = Field<u32, 0x184>;
  using Lights = Field<i32, 0x188>;
  using FirstLight = Field<u32, 0x18c>;
  using Polygons = Field<i32, 0x190>;
  using FirstPolygon = Field<u32, 0x194>;
  using List1Used = Field<i32, 0x198>;
  using List1 = Field<u32, 0x19c>;
  using List2Used = Field<i32, 0x1a0>;
  using List2 = Field<u32, 0x1a4>;
  using SecondaryBlock = Field<u32, 0x1a8, 14>;
  using SecondaryEnabled = Field<i32, 0x1a8>;
  using SecondaryOrigin = Field<float, 0x1b0, 3>;
  using SecondaryRotation = Field<float, 0x1bc, 9>;
};

struct SceneRequest : Record<444> {
  using Viewport = Field<i32, 0x000, 4>;
  using Fov = Field<float, 0x010, 2>;
  using Origin = Field<float, 0x018, 3>;
  using Axes = Field<float, 0x024, 9>;
  using TimeMs = Field<i32, 0x048>;
  using Flags = Field<u32, 0x04c>;
  using AreaMask = Field<u32, 0x050, 8>;
  using Text = Field<u8, 0x070, 256>;
  using ViewExtras = Field<u32, 0x170, 5>;
  using SecondaryBlock = Field<u32, 0x184, 14>;
};

struct WorldSurfaceHead : Record<16> {
  using Shader = Field<u32, 0x04>;
  using Data = Field<u32, 0x0c>;
};

constexpr Address kDescription = kSceneDescription;

bool no_world_scene(const Machine& m, Ptr request) { return (get(m, request, SceneRequest::Flags{}) & 1) != 0; }

void copy_words(Machine& m, Ptr to, Ptr from, u32 words) {
  for (u32 i = 0; i < words; ++i) m.set_u32(to + 4 * i, m.u32(from + 4 * i));
}

// Every scene starts where the records of the last drawn scene end.
void start_next_scene(Machine& m) {
  m.set_u32(kFirstEntity, m.u32(kEntitiesUsed));
  m.set_u32(kFirstLight, m.u32(kLightsUsed));
  m.set_u32(kFirstSpecial, m.u32(kSpecialsUsed));
  m.set_u32(kFirstPolygon, m.u32(kPolygonsUsed));
}

void copy_area_mask(Machine& m, Ptr request) {
  set(m, kDescription, SceneDescription::AreaMaskChanged{}, 0);
  if (no_world_scene(m, request)) return;
  u32 difference = 0;
  for (u32 i = 0; i < 8; ++i) {
    const u32 old_word = get(m, kDescription, SceneDescription::AreaMask{}, i);
    const u32 new_word = get(m, request, SceneRequest::AreaMask{}, i);
    difference |= old_word ^ new_word;
    set(m, kDescription, SceneDescription::AreaMask{}, new_word, i);
  }
  if (difference != 0) set(m, kDescription, SceneDescription::AreaMaskChanged{}, 1);
}

void fill_record_ranges(Machine& m) {
  const Ptr buffer = current_frame_data(m);
  const auto range = [&](Address used, Address first) { return m.i32(used) - m.i32(first); };
  set(m, kDescription, SceneDescription::List1Used{}, m.i32(kList1Used));
  set(m, kDescription, SceneDescription::List1{}, buffer);
  set(m, kDescription, SceneDescription::List2Used{}, m.i32(kList2Used));
  set(m, kDescription, SceneDescription::List2{}, buffer + 0x80000);
  set(m, kDescription, SceneDescription::Entities{}, range(kEntitiesUsed, kFirstEntity));
  set(m, kDescription, SceneDescription::FirstEntity{}, buffer + kEntityRegion + 424 * m.u32(kFirstEntity));
  set(m, kDescription, SceneDescription::Specials{}, range(kSpecialsUsed, kFirstSpecial));
  set(m, kDescription, SceneDescription::FirstSpecial{}, buffer + kSpecialRegion + 84 * m.u32(kFirstSpecial));
  set(m, kDescription, SceneDescription::Lights{}, range(kLightsUsed, kFirstLight));
  set(m, kDescription, SceneDescription::FirstLight{}, buffer + kLightRegion + 44 * m.u32(kFirstLight));
  set(m, kDescription, SceneDescription::Polygons{}, range(kPolygonsUsed, kFirstPolygon));
  set(m, kDescription, SceneDescription::FirstPolygon{}, buffer + kPolygonRegion + 24 * m.u32(kFirstPolygon));
}

void build_main_view(Machine& m, Ptr view, Ptr request) {
  std::memset(m.ptr(view), 0, ViewParameters::size);
  copy_words(m, ViewParameters::Origin::at(view), SceneRequest::Origin::at(request), 3);
  copy_words(m, ViewParameters::Axes::at(view), SceneRequest::Axes::at(request), 9);
  copy_words(m, ViewParameters::VisibilityOrigin::at(view), SceneRequest::Origin::at(request), 3);
  set(m, view, ViewParameters::PortalFlag{}, 0u);
  const i32 y = get(m, request, SceneRequest::Viewport{}, 1);
  const i32 height = get(m, request, SceneRequest::Viewport{}, 3);
  set(m, view, ViewParameters::ViewportX{}, get(m, request, SceneRequest::Viewport{}, 0));
  set(m, view, ViewParameters::ViewportY{}, m.i32(kVideoHeight) - (y + height));
  set(m, view, ViewParameters::ViewportWidth{}, get(m, request, SceneRequest::Viewport{}, 2));
  set(m, view, ViewParameters::ViewportHeight{}, height);
  copy_words(m, ViewParameters::FovX::at(view), SceneRequest::Fov::at(request), 2);
  copy_words(m, view + 0x26c, SceneRequest::ViewExtras::at(request), kViewExtraWords);
}

bool portal_view(const Machine& m) { return get(m, kCurrentView, ViewParameters::PortalFlag{}) != 0; }
bool secondary_view(const Machine& m) { return m.u32(kNestedViewFlag) != 0; }

bool polygon_hidden(const Machine& m, u32 flags) {
  const bool portal = portal_view(m);
  if ((flags & kPortalOnlyLegacy) != 0 && !portal) return true;
  if (secondary_view(m) ? (flags & kSecondaryOnly) == 0 : (flags & kSecondaryOnly) != 0) return true;
  if (!portal) return (flags & kPortalOnly) != 0;
  return (flags & (kPortalOnly | kAlsoInPortal)) == 0;
}

void widen_bounds(Machine& m, Ptr record) {
  for (u32 a = 0; a < 3; ++a) {
    const float low = m.f32(record + 0x08 + 4 * a), high = m.f32(record + 0x14 + 4 * a);
    if (low < m.f32(kBoundsMin + 4 * a)) m.set_f32(kBoundsMin + 4 * a, low);
    if (high > m.f32(kBoundsMax + 4 * a)) m.set_f32(kBoundsMax + 4 * a, high);
  }
}

bool any_collected_on_screen(Machine& m, Address caller) {
  const u32 count = m.u32(kCollectedCount);
  for (u32 i = 0; i < count && i < kMaxCollected; ++i) {
    const Ptr surface = m.u32(kCollected + 4 * i);
    if (routines::call_dispatched(m, caller, render_portal_surface_offscreen,
                                  get(m, surface, WorldSurfaceHead::Data{}), get(m, surface, WorldSurfaceHead::Shader{}),
                                  i32(kWorldEntity)) == 0)
      return true;
  }
  return false;
}

}  // namespace

GUEST_CDECL(0x47b8d0, render_scene_draw, void, (Ptr request)) {
  if (m.u32(kRegistered) == 0) return;
  routines::call_routine<u32>(m, self, kGlLogComment, kSceneCommentText);
  if (cvar_int(m, kNoRefreshVariable) != 0) return;
  const i32 start = call_service<i32>(m, self, kTimeMs);
  if (m.u32(kWorldRecord) == 0 && !no_world_scene(m, request)) renderer_error(m, self, 1, kNoWorldText);

  std::memmove(m.ptr(SceneDescription::Text::at(kDescription)), m.ptr(SceneRequest::Text::at(request)), kTextBytes);
  m.set_u32(entities::kBonePoolUsed, 0);
  m.set_u32(backend::kBackend2dMode, 0);
  std::memmove(m.ptr(kDescription), m.ptr(request), kRequestBytesCopied);
  copy_area_mask(m, request);
  copy_words(m, SceneDescription::SecondaryBlock::at(kDescription), SceneRequest::SecondaryBlock::at(request),
             kSecondaryBlockWords);
  fill_record_ranges(m);
  set(m, kDescription, SceneDescription::Seconds{},
      to_f32(double(get(m, request, SceneRequest::TimeMs{})) * kSecondsPerMillisecond(m)));
  if (cvar_int(m, kDynamicLightsVariable) == 0 || cvar_int(m, world::cvar_word::kVertexLight) == 1 ||
      m.i32(backend::kHardwareKind) == 4)
    set(m, kDescription, SceneDescription::Lights{}, 0);
  m.set_u32(kSceneNumber, m.u32(kSceneNumber) + 1);
  m.set_u32(kSceneCounter, m.u32(kSceneCounter) + 1);

  const StackBuffer view(m, ViewParameters::size);
  build_main_view(m, view.address(), request);
  m.set_u32(kSecondaryDrawn, 0);
  m.set_u32(kPortalViewFlag, 0);
  routines::call_dispatched(m, self, render_draw_one_view, view.address());

  m.set_i32(kList1Used, get(m, kDescription, SceneDescription::List1Used{}));
  m.set_i32(kList2Used, get(m, kDescription, SceneDescription::List2Used{}));
  start_next_scene(m);
  const i32 end = call_service<i32>(m, self, kTimeMs);
  m.set_i32(kFrontEndMs, m.i32(kFrontEndMs) + (end - start));
}

GUEST_CDECL(0x47b3c0, render_add_scene_polygon_surfaces, void, ()) {
  m.set_u32(kEntityNumber, kWorldEntity);
  m.set_u32(kEntityKeyBits, kWorldEntity << 12);
  const i32 count = get(m, kDescription, SceneDescription::Polygons{});
  const Ptr first = get(m, kDescription, SceneDescription::FirstPolygon{});
  for (i32 i = 0; i < count; ++i) {
    const Ptr polygon = first + 24 * u32(i);
    if (polygon_hidden(m, m.u32(polygon + 0x14))) continue;
    const Ptr shader = routines::call_dispatched(m, self, render_shader_record, m.i32(polygon + 0x04));
    routines::call_dispatched(m, self, render_queue_draw_surface, polygon, shader, m.i32(polygon + 0x08), 0u);
  }
}

GUEST_CDECL(0x47bdb0, render_reset_visible_bounds, void, ()) {
  if (secondary_view(m)) return;
  m.set_u32(kBoundsSource, 0);
  m.set_u32(kCollectedCount, 0);
  for (u32 a = 0; a < 3; ++a) {
    m.set_f32(kBoundsMin + 4 * a, kBoundsReach);
    m.set_f32(kBoundsMax + 4 * a, -kBoundsReach);
  }
}

GUEST_CDECL(0x47bda0, render_secondary_view_clear, void, ()) {
  m.set_u32(kNestedViewFlag, 0);
  m.set_u32(kCollectedCount, 0);
}

GUEST_CDECL(0x47be10, render_collect_secondary_surface, void, (Ptr surface)) {
  if (secondary_view(m)) {
    const i32 now = m.i32(kSceneTimeMs);
    if (now - 1000 > m.i32(kLastWarningMs)) {
      renderer_print(m, self, 3, kCollectDuringViewText);
      m.set_i32(kLastWarningMs, now);
    }
    return;
  }
  const u32 count = m.u32(kCollectedCount);
  if (count < kMaxCollected) {
    m.set_u32(kCollected + 4 * count, surface);
    m.set_u32(kCollectedCount, count + 1);
  }
  const Ptr source = m.u32(kBoundsSource);
  if (source != 0) widen_bounds(m, source);
}

GUEST_CDECL(0x47bee0, render_draw_secondary_view, void, ()) {
  if (m.u32(kCollectedCount) == 0 || get(m, kDescription, SceneDescription::SecondaryEnabled{}) == 0 ||
      m.u32(kSecondaryDrawn) != 0)
    return;
  if (secondary_view(m)) {
    renderer_print(m, self, 3, kNestedViewText);
    return;
  }
  if (!any_collected_on_screen(m, self)) return;

  m.set_u32(kSecondaryDrawn, 1);
  const StackBuffer saved(m, ViewParameters::size);
  const StackBuffer view(m, ViewParameters::size);
  std::memmove(m.ptr(saved.address()), m.ptr(kCurrentView), ViewParameters::size);
  std::memmove(m.ptr(view.address()), m.ptr(kCurrentView), ViewParameters::size);
  const Ptr origin = ViewParameters::Origin::at(view.address());
  if (cvar_int(m, kFixedViewVariable) != 0) {
    const Ptr text = cvar_string(m, kFixedOriginVariable);
    if (call(m, crt_sscanf, text, kThreeNumbers, origin, origin + 4, origin + 8) != 3) {
      renderer_print(m, self, 3, kBadFixedOriginText, text);
      return;
    }
  } else {
    copy_words(m, origin, SceneDescription::SecondaryOrigin::at(kDescription), 3);
    call(m, matrix3_multiply, ViewParameters::Axes::at(kCurrentView),
         SceneDescription::SecondaryRotation::at(kDescription), ViewParameters::Axes::at(view.address()));
  }
  copy_words(m, ViewParameters::VisibilityOrigin::at(view.address()), origin, 3);
  m.set_u32(kNestedViewFlag, 1);
  if (routines::call_routine<u32>(m, self, kWorldLeafAt, origin) != 0)
    routines::call_dispatched(m, self, render_draw_one_view, view.address());

  std::memmove(m.ptr(kCurrentView), m.ptr(saved.address()), ViewParameters::size);
  m.set_u32(kNestedViewFlag, 0);
  m.set_u32(kCollectedCount, 0);
  routines::call_dispatched(m, self, render_set_world_orientation);
  routines::call_dispatched(m, self, render_setup_view_volume);
}

}  // namespace engine
