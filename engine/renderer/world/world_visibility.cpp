// Which leaves of the world a view may see, and the walk that queues the
// surfaces of the seen leaves inside the view volume once per view.
#include "engine/common/engine_routines.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/view_records.h"
#include "engine/renderer/world/visibility.h"
#include "engine/renderer/world/world.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer;
using namespace renderer::world;

namespace {

constexpr Address kNoWorldText = 0x4fabb8;
constexpr Address kClusterFormat = 0x4fabd4;
constexpr Address kPatchLightBits = 0x486070;      // (patch, light bits) -> light bits
constexpr u32 kLightSize = 44;
constexpr u32 kLightRadius = 0x18, kLightEntityPosition = 0x20;

Ptr loaded(const Machine& m) { return m.u32(kCurrentWorld); }

Ptr world_or_error(Machine& m, Address caller) {
  const Ptr world = loaded(m);
  if (world == 0) renderer_error(m, caller, kErrorDrop, kNoWorldText);
  return world;
}

Ptr leaf_holding(Machine& m, Address caller, Ptr point) {
  const Ptr world = world_or_error(m, caller);
  Ptr node = get(m, world, WorldRecord::Nodes{});
  const double x = m.f32(point), y = m.f32(point + 4), z = m.f32(point + 8);
  while (get(m, node, BspNode::Contents{}) == -1) {
    const Ptr plane = get(m, node, BspNode::Plane{});
    const double d = ((x * m.f32(plane) + y * m.f32(plane + 4)) + z * m.f32(plane + 8)) - m.f32(plane + 12);
    node = greater_ordered(d, m.f32(engine::kZeroF)) ? get(m, node, BspNode::Front{}) : get(m, node, BspNode::Back{});
  }
  return node;
}

bool stamped(const Machine& m, Ptr node) { return get(m, node, BspNode::VisibleMark{}) == m.i32(kVisibilityStamp); }

void mark_visible_leaves(Machine& m, Address caller) {
  const Ptr leaf = leaf_holding(m, caller, kCurrentView + ViewParameters::VisibilityOrigin::offset);
  const i32 cluster = get(m, leaf, BspNode::Cluster{});
  const Ptr print_cluster = m.u32(visibility_cvar::kPrintCluster);
  const i32 modified = m.i32(print_cluster + kCvarModified);
  if (cluster == m.i32(kLastViewCluster) && m.i32(kSceneAreasChanged) == 0 && modified == 0) return;
  if (modified != 0 || m.i32(print_cluster + kCvarInteger) != 0) {
    m.set_i32(print_cluster + kCvarModified, 0);
    if (m.i32(print_cluster + kCvarInteger) != 0)
      renderer_print(m, caller, 0, kClusterFormat, cluster, get(m, leaf, BspNode::Area{}));
  }
  const i32 stamp = m.i32(kVisibilityStamp) + 1;
  m.set_i32(kVisibilityStamp, stamp);
  m.set_i32(kLastViewCluster, cluster);

  const Ptr world = loaded(m);
  const i32 count = get(m, world, WorldRecord::NodeCount{});
  const Ptr nodes = get(m, world, WorldRecord::Nodes{});
  if (cvar_int(m, visibility_cvar::kNoVisibility) != 0 || cluster == -1) {
    for (i32 i = 0; i < count; ++i) {
      const Ptr node = nodes + BspNode::size * u32(i);
      if (get(m, node, BspNode::Contents{}) != 1) set(m, node, BspNode::VisibleMark{}, stamp);
    }
    return;
  }
  const i32 clusters = get(m, world, WorldRecord::ClusterCount{});
  const Ptr rows = get(m, world, WorldRecord::Visibility{});
  const Ptr row = (rows == 0 || cluster < 0 || cluster >= clusters)
                      ? get(m, world, WorldRecord::NoVisibility{})
                      : rows + u32(cluster) * u32(get(m, world, WorldRecord::ClusterBytes{}));
  for (i32 i = 0; i < count; ++i) {
    const Ptr node = nodes + BspNode::size * u32(i);
    const i32 c = get(m, node, BspNode::Cluster{});
    if (c < 0 || c >= clusters) continue;
    if ((m.u8(row + u32(c >> 3)) & (1u << (c & 7))) == 0) continue;
    const i32 area = get(m, node, BspNode::Area{});
    if ((m.u8(kSceneAreaBytes + u32(area >> 3)) & (1u << (area & 7))) != 0) continue;
    if (stamped(m, node)) continue;
    for (Ptr up = node; up != 0 && !stamped(m, up); up = get(m, up, BspNode::Parent{}))
      set(m, up, BspNode::VisibleMark{}, stamp);
  }
}

bool no_cull(const Machine& m) { return cvar_int(m, visibility_cvar::kNoCull) != 0; }

u32 cull_local_box(Machine& m, Address caller, Ptr box) {
  return routines::call_dispatched(m, caller, render_cull_local_box, box);
}

// Whether a curved patch survives its sphere and box tests.
bool patch_visible(Machine& m, Address caller, Ptr patch) {
  if (cvar_int(m, visibility_cvar::kNoCurves) != 0) return false;
  const Ptr centre = patch + 0x24;
  const float radius = m.f32(patch + 0x30);
  const u32 sphere = m.u32(kEntityNumber) == kWorldEntity
                         ? routines::call_dispatched(m, caller, render_cull_sphere, centre, radius)
                         : routines::call_dispatched(m, caller, render_cull_local_sphere, centre, radius);
  if (sphere == 2) {
    count(m, stat::kPatchSphereOut);
    return false;
  }
  if (sphere == 0) {
    count(m, stat::kPatchSphereIn);
    return true;
  }
  count(m, stat::kPatchSphereClip);
  const u32 box = cull_local_box(m, caller, patch + 0x0c);
  if (box == 2) {
    count(m, stat::kPatchBoxOut);
    return false;
  }
  count(m, box == 0 ? stat::kPatchBoxIn : stat::kPatchBoxClip);
  return true;
}

bool face_visible(Machine& m, Ptr shader, Ptr face) {
  const i32 cull_type = shader != 0 ? m.i32(shader + 0xb4) : 2;
  if (cull_type == 2 || cvar_int(m, visibility_cvar::kFacePlaneCull) == 0) return true;
  const Ptr eye = kCurrentOrientation + OrientationRecord::ViewOrigin::offset;
  const double d = (double(m.f32(eye)) * m.f32(face + 4) + double(m.f32(eye + 4)) * m.f32(face + 8)) +
                   double(m.f32(eye + 8)) * m.f32(face + 12);
  const double distance = m.f32(face + 0x10), epsilon = m.f32(kFacingEpsilon);
  if (cull_type == 0) return !less_ordered(d, distance - epsilon);
  return !greater_ordered(d, distance + epsilon);
}

bool surface_visible(Machine& m, Address caller, Ptr shader, Ptr data) {
  if (no_cull(m)) return true;
  switch (m.i32(data)) {
    case kPatchType:
      return patch_visible(m, caller, data);
    case kTrianglesType:
      return cull_local_box(m, caller, data + 0x0c) != 2;
    case kFaceType:
      return face_visible(m, shader, data);
    default:
      return true;
  }
}

i32 light_count(const Machine& m) { return m.i32(kSceneLightCount); }
Ptr light(const Machine& m, i32 i) { return m.u32(kSceneLights) + kLightSize * u32(i); }

u32 face_light_bits(Machine& m, Ptr face, u32 bits, u32 position) {
  const double distance = m.f32(face + 0x10);
  for (i32 i = 0; i < light_count(m) && i < 32; ++i) {
    if ((bits & (1u << i)) == 0) continue;
    const Ptr l = light(m, i), p = l + position;
    const double d = ((double(m.f32(p)) * m.f32(face + 4) + double(m.f32(p + 4)) * m.f32(face + 8)) +
                      double(m.f32(p + 8)) * m.f32(face + 12)) -
                     distance;
    const double radius = m.f32(l + kLightRadius);
    if (less_ordered(d, -radius) || greater_ordered(d, radius)) bits &= ~(1u << i);
  }
  return bits;
}

}  // namespace

namespace renderer::world {

// The cube of light i's reach, at `position` within its record, against a
// box; the patch light test of the world walk and of sub-models alike.
u32 box_light_bits(Machine& m, Ptr mins, Ptr maxs, u32 bits, u32 position) {
  for (i32 i = 0; i < light_count(m) && i < 32; ++i) {
    if ((bits & (1u << i)) == 0) continue;
    const Ptr l = light(m, i), p = l + position;
    const double radius = m.f32(l + kLightRadius);
    for (u32 k = 0; k < 3; ++k) {
      const double at = m.f32(p + 4 * k);
      if (greater_ordered(at - radius, m.f32(maxs + 4 * k)) || less_ordered(at + radius, m.f32(mins + 4 * k))) {
        bits &= ~(1u << i);
        break;
      }
    }
  }
  return bits;
}

void add_world_surface(Machine& m, Address caller, Ptr header, u32 light_bits, SurfaceSpace space) {
  const i32 view = m.i32(kViewCounter);
  if (get(m, header, WorldSurface::VisitCounter{}) == view) return;
  set(m, header, WorldSurface::VisitCounter{}, view);
  const Ptr shader = get(m, header, WorldSurface::Shader{});
  const Ptr data = get(m, header, WorldSurface::Data{});
  if (!surface_visible(m, caller, shader, data)) return;

  u32 lit = 0;
  if (light_bits != 0) {
    const u32 frame = 4 * m.u32(kFrameBufferIndex);
    const u32 position = space == SurfaceSpace::kWorld ? 0 : kLightEntityPosition;
    const i32 type = m.i32(data);
    if (type == kFaceType) {
      lit = face_light_bits(m, data, light_bits, position);
      m.set_u32(data + 0x18 + frame, lit);
      if (lit == 0) count(m, stat::kDlightCulledSurfaces);
    } else if (type == kPatchType && space == SurfaceSpace::kEntity) {
      lit = routines::call_routine<u32>(m, caller, kPatchLightBits, data, light_bits);
    } else if (type == kPatchType) {
      lit = box_light_bits(m, data + 0x0c, data + 0x18, light_bits, position);
      m.set_u32(data + 0x04 + frame, lit);
      if (lit == 0) count(m, stat::kDlightCulledSurfaces);
    } else if (type == kTrianglesType) {
      lit = light_bits;
      m.set_u32(data + 0x04 + frame, lit);
    }
    if (lit != 0 && (type == kFaceType || type == kPatchType || type == kTrianglesType)) count(m, stat::kDlitSurfaces);
  }

  if (shader != 0 && m.i32(shader + 0xa4) != 0) {
    routines::call_routine<u32>(m, caller, kNoteSpecialSurface, header);
    return;
  }
  routines::call_dispatched(m, caller, render_queue_draw_surface, data, shader, get(m, header, WorldSurface::FogIndex{}),
                            lit != 0 ? 1u : 0u);
}

}  // namespace renderer::world

GUEST_CDECL(0x486140, render_world_leaf_at, Ptr, (Ptr point)) { return leaf_holding(m, self, point); }

GUEST_CDECL(0x4861b0, render_collect_world_surfaces, void, ()) {
  if (cvar_int(m, visibility_cvar::kDrawWorld) == 0) return;
  if ((m.u8(kSceneFlags) & 1) != 0) return;
  m.set_u32(kEntityNumber, kWorldEntity);
  m.set_u32(kEntityKeyBits, kWorldEntity << 12);
  if (cvar_int(m, visibility_cvar::kLockVisibility) == 0) mark_visible_leaves(m, self);
  const Ptr world = world_or_error(m, self);
  routines::call_dispatched(m, self, bounds_clear, kCurrentView + ViewParameters::VisibleMins::offset,
                            kCurrentView + ViewParameters::VisibleMaxs::offset);
  if (m.i32(kSceneLightCount) > 32) m.set_i32(kSceneLightCount, 32);
  const i32 lights = m.i32(kSceneLightCount);
  const u32 mask = lights >= 32 ? 0xffffffffu : lights <= 0 ? 0u : (1u << lights) - 1;
  routines::call_dispatched(m, self, render_walk_world_node, get(m, world, WorldRecord::Nodes{}), 31u, mask);
}

GUEST_CDECL(0x486440, render_walk_world_node, void, (Ptr node, u32 planes, u32 lights)) {
  const bool culling = !no_cull(m);
  for (;;) {
    if (!stamped(m, node)) return;
    if (culling) {
      const auto test = [&](u32 i) {
        if ((planes & (1u << i)) == 0) return true;
        const u32 side = call_address<Cdecl, u32>(m, plane_classify_box().address, node + BspNode::BoundsMin::offset,
                                                  node + BspNode::BoundsMax::offset, kCurrentView + kViewPlanes + 20 * i);
        if (side == 2) return false;
        if (side == 1) planes &= ~(1u << i);
        return true;
      };
      for (u32 i = 0; i < 4; ++i)
        if (!test(i)) return;
      if (m.i32(kCurrentView + ViewParameters::ExtraPlanes::offset) != 0 && !test(4)) return;
    }
    if (get(m, node, BspNode::Contents{}) != -1) break;
    routines::call_dispatched(m, self, render_walk_world_node, get(m, node, BspNode::Front{}), planes, lights);
    node = get(m, node, BspNode::Back{});
  }

  count(m, stat::kLeafsVisited);
  for (u32 k = 0; k < 3; ++k) {
    const Ptr mins = kCurrentView + ViewParameters::VisibleMins::offset + 4 * k;
    const Ptr maxs = kCurrentView + ViewParameters::VisibleMaxs::offset + 4 * k;
    const float low = get(m, node, BspNode::BoundsMin{}, k), high = get(m, node, BspNode::BoundsMax{}, k);
    if (low < m.f32(mins)) m.set_f32(mins, low);
    if (high > m.f32(maxs)) m.set_f32(maxs, high);
  }
  m.set_u32(kCurrentLeaf, node);
  const Ptr list = get(m, node, BspNode::FirstLeafSurface{});
  const i32 n = get(m, node, BspNode::LeafSurfaceCount{});
  for (i32 i = 0; i < n; ++i) add_world_surface(m, self, m.u32(list + 4 * u32(i)), lights, SurfaceSpace::kWorld);
}

}  // namespace engine
