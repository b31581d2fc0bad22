// Drawing of the curved patch a sweep last hit, facet by facet, for looking
// at patch collision in the running game.
#include <array>
#include <cmath>
#include <utility>

#include "engine/collision/internal.h"
#include "engine/common/image_data.h"

namespace engine {

using namespace collision_detail;

namespace {

constexpr Address kDrawCvar = 0x6582ac;
constexpr Address kSizeCvar = 0x6582b0;
constexpr Address kDrawCvarName = 0x4e3efc;
constexpr Address kSizeCvarName = 0x4e3eec;
constexpr Address kSizeDefault = kTextTwo;
constexpr Address kTextCutAway = 0x4e3ec4;
constexpr i32 kColourFacet = 1, kColourBlock = 2, kColourHit = 4;
constexpr float kBoxMins[3] = {-15, -15, -28}, kBoxMaxs[3] = {15, 15, 28};

// How far the drawing box reaches along the plane's normal.
double box_push_out(const Machine& m, Ptr normal) {
  double product = 0;
  for (u32 j = 0; j < 3; ++j) {
    const double n = component(m, normal, j);
    const double corner = greater_ordered(n, k_base(m)) ? kBoxMaxs[j] : kBoxMins[j];
    product += corner * -n;
  }
  return std::fabs(product);
}

// (plane, inward) of slot k of a facet: the borders, then the surface plane.
std::pair<i32, i32> facet_plane(const Machine& m, Ptr facet, i32 k) {
  if (k < get(m, facet, PatchFacet::border_count))
    return {get(m, facet, PatchFacet::border_planes, u32(k)), get(m, facet, PatchFacet::border_inward, u32(k))};
  return {get(m, facet, PatchFacet::surface_plane), 0};
}

void load_plane(Machine& m, Ptr out, Ptr source, bool negate) {
  if (negate) {
    for (u32 a = 0; a < 3; ++a)
      m.set_f32(out + 4 * a, to_f32(component(m, kZeroVector, a) - component(m, source, a)));
    m.set_f32(out + 12, -m.f32(source + 12));
  } else {
    copy_bytes(m, out, source, 16);
  }
}

}  // namespace

GUEST_CDECL(0x429970, collision_draw_debug_patch, void, (Ptr draw)) {
  if (m.u32(kDrawCvar) == 0) m.set_u32(kDrawCvar, call_address<Cdecl, u32>(m, kCvarDeclare, kDrawCvarName, kTextZero, 0));
  const Ptr patch = m.u32(kDebugPatch);
  if (patch == 0) return;
  if (m.u32(kSizeCvar) == 0)
    m.set_u32(kSizeCvar, call_address<Cdecl, u32>(m, kCvarDeclare, kSizeCvarName, kSizeDefault, 0));

  StackBuffer locals(m, 16 + 4 + 36);
  const Ptr plane = locals, w_word = locals + 16, triangle = locals + 20;
  const Ptr planes = get(m, patch, PatchCollision::planes), facets = get(m, patch, PatchCollision::facets);
  auto size = [&] { return double(m.f32(m.u32(kSizeCvar) + kCvarFloat)); };
  for (i32 f = 0; f < get(m, patch, PatchCollision::facet_count); ++f) {
    const Ptr facet = facets + u32(f) * PatchFacet::size;
    const i32 borders = get(m, facet, PatchFacet::border_count);
    for (i32 k = 0; k <= borders; ++k) {
      const auto [own, inward] = facet_plane(m, facet, k);
      load_plane(m, plane, patch_plane(planes, own), inward != 0);
      double dist = double(m.f32(plane + 12)) + size();
      m.set_f32(plane + 12, to_f32(dist));
      m.set_f32(plane + 12, to_f32(double(m.f32(plane + 12)) + box_push_out(m, plane)));
      m.set_u32(w_word, call(m, collision_polygon_for_plane, Ptr(plane), m.f32(plane + 12)));
      for (i32 j = 0; j <= borders && m.u32(w_word) != 0; ++j) {
        const auto [other, other_inward] = facet_plane(m, facet, j);
        if (other == own) continue;
        load_plane(m, plane, patch_plane(planes, other), other_inward == 0);
        dist = double(m.f32(plane + 12)) - size();
        m.set_f32(plane + 12, to_f32(dist));
        m.set_f32(plane + 12, to_f32(double(m.f32(plane + 12)) - box_push_out(m, plane)));
        call(m, collision_polygon_chop, Ptr(w_word), Ptr(plane), m.f32(plane + 12), kClipEpsilon);
      }
      const Ptr w = m.u32(w_word);
      if (w == 0) {
        engine_print(m, self, kTextCutAway);
        continue;
      }
      call_address<Cdecl, u32>(m, draw, facet == m.u32(kDebugFacet) ? kColourHit : kColourFacet,
                               get(m, w, CollisionPolygon::count), w + CollisionPolygon::points);
      call(m, collision_polygon_free, w);
    }
  }

  const Ptr block[4] = {kPatchDebugBlockPoints, kPatchDebugBlockPoints + 12, kPatchDebugBlockPoints + 24,
                        kPatchDebugBlockPoints + 36};
  for (const auto& corners : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{2, 3, 0}}) {
    for (u32 i = 0; i < 3; ++i) copy_bytes(m, triangle + 12 * i, block[corners[i]], 12);
    call_address<Cdecl, u32>(m, draw, kColourBlock, 3, Ptr(triangle));
  }
}

}  // namespace engine
