// Decal projection: a convex polygon swept along a vector is cut out of the
// world surfaces it can touch, as point fragments the caller turns into
// decal geometry.
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/renderer/world/world.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer::world;

namespace {

constexpr Address kNearCap = engine::kMinimumAmbient;    // one float of the image serves both
constexpr Address kFarCap = renderer::kLodScaleCap;     // and so does this one
constexpr Address kFaceFacingLimit = 0x4d5f98;
constexpr Address kSecondTriangleLimit = 0x4d5fa0;
constexpr Address kFrontLimit = kHalfF;
constexpr Address kBackLimit = 0x4d53e0;
constexpr Address kPlaneClassifyBox = 0x43c150;

constexpr u32 kClipPoints = 64;
constexpr u32 kClipBufferBytes = 12 * kClipPoints;
constexpr u32 kMaxEdgePlanes = 64;
constexpr i32 kCandidateCapacity = 64;
constexpr i32 kFront = 0, kBack = 1, kOn = 2;

double dot(const Machine& m, Ptr a, Ptr b) {
  return double(m.f32(a)) * m.f32(b) + double(m.f32(a + 4)) * m.f32(b + 4) + double(m.f32(a + 8)) * m.f32(b + 8);
}

void copy_vec(Machine& m, Ptr from, Ptr to) {
  for (u32 i = 0; i < 3; ++i) m.set_f32(to + 4 * i, m.f32(from + 4 * i));
}

// a - b into `out`, rounded per component.
void difference(Machine& m, Ptr a, Ptr b, Ptr out) {
  for (u32 i = 0; i < 3; ++i) m.set_f32(out + 4 * i, to_f32(double(m.f32(a + 4 * i)) - m.f32(b + 4 * i)));
}

u32 classify(Machine& m, Address caller, Ptr mins, Ptr maxs, Ptr plane) {
  return routines::call_routine<u32>(m, caller, kPlaneClassifyBox, mins, maxs, plane);
}

}  // namespace

GUEST_CDECL(0x482470, render_decal_collect_surfaces, void,
            (Ptr node, Ptr mins, Ptr maxs, Ptr list, i32 capacity, Ptr count, Ptr dir)) {
  while (get(m, node, BspNode::Contents{}) == -1) {
    const u32 side = classify(m, self, mins, maxs, get(m, node, BspNode::Plane{}));
    if (side == 1) {
      node = get(m, node, BspNode::Front{});
    } else if (side == 2) {
      node = get(m, node, BspNode::Back{});
    } else {
      call(m, render_decal_collect_surfaces, get(m, node, BspNode::Front{}), mins, maxs, list, capacity, count, dir);
      node = get(m, node, BspNode::Back{});
    }
  }
  const Ptr entries = get(m, node, BspNode::FirstLeafSurface{});
  const i32 n = get(m, node, BspNode::LeafSurfaceCount{});
  const i32 counter = m.i32(kVisitCounter);
  for (i32 e = 0; e < n; ++e) {
    if (m.i32(count) >= capacity) return;
    const Ptr surface = m.u32(entries + 4 * u32(e));
    const Ptr shader = get(m, surface, WorldSurface::Shader{});
    const Ptr data = get(m, surface, WorldSurface::Data{});
    bool accepted = false;
    if ((m.u8(shader + shader_field::kSurfaceFlags) & 0x30) == 0 && (m.u8(shader + shader_field::kDecalFlags) & 0x40) == 0) {
      const i32 type = m.i32(data);
      if (type == kFaceType) {
        const Ptr plane = FaceSurface::Plane::at(data);
        const u32 side = classify(m, self, mins, maxs, plane);
        accepted = side != 1 && side != 2 && !(dot(m, plane, dir) > m.f64(kFaceFacingLimit));
      } else {
        accepted = type == kPatchType;
      }
    }
    if (!accepted) {
      set(m, surface, WorldSurface::VisitCounter{}, counter);
    } else if (get(m, surface, WorldSurface::VisitCounter{}) != counter) {
      set(m, surface, WorldSurface::VisitCounter{}, counter);
      m.set_u32(list + 4 * u32(m.i32(count)), data);
      m.set_i32(count, m.i32(count) + 1);
    }
  }
}

GUEST_CDECL(0x4825c0, render_decal_clip_fragment, void,
            (i32 point_count, Ptr buffers, i32 plane_count, Ptr normals, Ptr distances, i32 max_points,
             Ptr point_buffer, i32, Ptr fragments, Ptr written_points, Ptr written_fragments, Ptr, Ptr)) {
  const double front_limit = m.f32(kFrontLimit), back_limit = m.f32(kBackLimit);
  const double zero = m.f32(kZeroF);
  i32 n = point_count;
  u32 current = 0;
  float d[kClipPoints + 1];
  i32 side[kClipPoints + 1];
  for (i32 i = 0; i < plane_count; ++i) {
    const Ptr in = buffers + kClipBufferBytes * current, out = buffers + kClipBufferBytes * (current ^ 1);
    const auto point = [&](i32 j) { return in + 12 * u32(j); };
    i32 appended = 0;
    // Appends to the other buffer; a polygon that would overflow it is
    // dropped rather than written past the buffer.
    bool overflow = false;
    const auto append = [&](const float p[3]) {
      if (appended == i32(kClipPoints)) {
        overflow = true;
        return;
      }
      for (u32 c = 0; c < 3; ++c) m.set_f32(out + 12 * u32(appended) + 4 * c, p[c]);
      ++appended;
    };
    if (n < 62 && n > 0) {
      i32 counts[3] = {0, 0, 0};
      const Ptr normal = normals + 12 * u32(i);
      const double distance = m.f32(distances + 4 * u32(i));
      for (i32 j = 0; j < n; ++j) {
        const double v = dot(m, normal, point(j)) - distance;
        d[j] = to_f32(v);
        side[j] = v > front_limit ? kFront : v < back_limit ? kBack : kOn;
        ++counts[side[j]];
      }
      side[n] = side[0];
      d[n] = d[0];
      if (counts[kFront] != 0 && counts[kBack] == 0) {
        for (i32 j = 0; j < n; ++j) {
          const float p[3] = {m.f32(point(j)), m.f32(point(j) + 4), m.f32(point(j) + 8)};
          append(p);
        }
      } else if (counts[kFront] != 0) {
        for (i32 j = 0; j < n; ++j) {
          const float p[3] = {m.f32(point(j)), m.f32(point(j) + 4), m.f32(point(j) + 8)};
          if (side[j] == kOn) {
            append(p);
            continue;
          }
          if (side[j] == kFront) append(p);
          if (side[j + 1] == kOn || side[j + 1] == side[j]) continue;
          const Ptr next = point((j + 1) % n);
          const double den = double(d[j]) - d[j + 1];
          const double t = den == zero ? zero : d[j] / den;
          float split[3];
          for (u32 c = 0; c < 3; ++c) split[c] = to_f32(p[c] + (double(m.f32(next + 4 * c)) - p[c]) * t);
          append(split);
        }
      }
    }
    n = overflow ? 0 : appended;
    current ^= 1;
    if (n == 0) return;
  }
  if (n <= 0) return;
  const i32 written = m.i32(written_points);
  if (i64(n) + written > max_points) return;
  const Ptr fragment = fragments + 8 * u32(m.i32(written_fragments));
  m.set_i32(fragment, written);
  m.set_i32(fragment + 4, n);
  const Ptr source = buffers + kClipBufferBytes * current;
  for (u32 k = 0; k < 3 * u32(n); ++k) m.set_f32(point_buffer + 12 * u32(written) + 4 * k, m.f32(source + 4 * k));
  m.set_i32(written_points, written + n);
  m.set_i32(written_fragments, m.i32(written_fragments) + 1);
}

GUEST_CDECL(0x4828b0, render_project_decal, i32,
            (i32 point_count, Ptr points, Ptr projection, i32 max_points, Ptr point_buffer, i32 max_fragments,
             Ptr fragments)) {
  const StackBuffer clip(m, 2 * kClipBufferBytes);
  const StackBuffer normals(m, 12 * (kMaxEdgePlanes + 2));
  const StackBuffer distances(m, 4 * (kMaxEdgePlanes + 2));
  const StackBuffer candidates(m, 4 * kCandidateCapacity);
  const StackBuffer box(m, 24);
  const StackBuffer dir(m, 12);
  const StackBuffer counters(m, 12);  // candidates, points, fragments
  const StackBuffer a(m, 12), b(m, 12), c(m, 12);
  const Ptr mins = box, maxs = Ptr(box) + 12;
  const Ptr candidate_count = counters, points_written = Ptr(counters) + 4, fragments_written = Ptr(counters) + 8;

  m.set_i32(kVisitCounter, m.i32(kVisitCounter) + 1);
  call(m, vec3_normalize_to, projection, Ptr(dir));

  for (u32 i = 0; i < 3; ++i) {
    m.set_f32(mins + 4 * i, 99999.0f);
    m.set_f32(maxs + 4 * i, -99999.0f);
  }
  const double far_cap = m.f32(kFarCap), near_cap = m.f32(kNearCap);
  const auto point = [&](i32 i) { return points + 12 * u32(i); };
  for (i32 i = 0; i < point_count; ++i) {
    call(m, bounds_extend, point(i), mins, maxs);
    for (u32 k = 0; k < 3; ++k) {
      const double p = m.f32(point(i) + 4 * k);
      m.set_f32(a + 4 * k, to_f32(p + m.f32(projection + 4 * k)));
      m.set_f32(b + 4 * k, to_f32(p - far_cap * m.f32(dir + 4 * k)));
    }
    call(m, bounds_extend, Ptr(a), mins, maxs);
    call(m, bounds_extend, Ptr(b), mins, maxs);
  }

  const i32 n = point_count > i32(kMaxEdgePlanes) ? i32(kMaxEdgePlanes) : point_count < 0 ? 0 : point_count;
  for (i32 i = 0; i < n; ++i) {
    const Ptr normal = normals + 12 * u32(i);
    difference(m, point((i + 1) % n), point(i), a);
    for (u32 k = 0; k < 3; ++k) {
      const double p = m.f32(point(i) + 4 * k);
      m.set_f32(b + 4 * k, to_f32(p - double(to_f32(p + m.f32(projection + 4 * k)))));
    }
    call(m, vec3_cross, Ptr(a), Ptr(b), normal);
    call(m, vec3_normalize, normal);
    m.set_f32(distances + 4 * u32(i), to_f32(dot(m, normal, point(i))));
  }
  copy_vec(m, dir, normals + 12 * u32(n));
  m.set_f32(distances + 4 * u32(n), to_f32(dot(m, dir, points) - near_cap));
  copy_vec(m, dir, normals + 12 * u32(n + 1));
  call(m, vec3_negate, normals + 12 * u32(n + 1));
  m.set_f32(distances + 4 * u32(n + 1), to_f32(dot(m, normals + 12 * u32(n + 1), points) - far_cap));
  const i32 plane_count = n + 2;

  m.set_i32(candidate_count, 0);
  const Ptr world = m.u32(kCurrentWorld);
  call(m, render_decal_collect_surfaces, get(m, world, WorldRecord::Nodes{}), mins, maxs, Ptr(candidates),
       kCandidateCapacity, candidate_count, Ptr(dir));
  m.set_i32(points_written, 0);
  m.set_i32(fragments_written, 0);
  const i32 count = m.i32(candidate_count);
  if (count == 0) return 0;

  // Clips the triangle of the three positions; true when the fragments are full.
  const auto clip_triangle = [&](Ptr p0, Ptr p1, Ptr p2) {
    copy_vec(m, p0, clip);
    copy_vec(m, p1, Ptr(clip) + 12);
    copy_vec(m, p2, Ptr(clip) + 24);
    call(m, render_decal_clip_fragment, 3, Ptr(clip), plane_count, Ptr(normals), Ptr(distances), max_points,
         point_buffer, max_fragments, fragments, points_written, fragments_written, mins, maxs);
    return m.i32(fragments_written) == max_fragments;
  };
  // The unit normal of (p0 - p1) x (p2 - p1), faced against dir.
  const auto facing = [&](Ptr p0, Ptr p1, Ptr p2) {
    difference(m, p0, p1, a);
    difference(m, p2, p1, b);
    call(m, vec3_cross, Ptr(a), Ptr(b), Ptr(c));
    call(m, vec3_normalize, Ptr(c));
    return dot(m, c, dir);
  };

  for (i32 k = 0; k < count; ++k) {
    const Ptr data = m.u32(candidates + 4 * u32(k));
    const i32 type = m.i32(data);
    if (type == kPatchType) {
      const i32 width = get(m, data, PatchGridSurface::Width{}), height = get(m, data, PatchGridSurface::Height{});
      for (i32 row = 0; row < height - 1; ++row) {
        for (i32 column = 0; column < width - 1; ++column) {
          const auto v = [&](i32 i) {
            return data + kPatchVertexes + WorldVertex::size * u32(row * width + column + i);
          };
          if (facing(v(0), v(width), v(1)) < m.f64(kFirstTriangleLimit) && clip_triangle(v(0), v(width), v(1)))
            return m.i32(fragments_written);
          if (facing(v(1), v(width), v(width + 1)) < m.f64(kSecondTriangleLimit) &&
              clip_triangle(v(1), v(width), v(width + 1)))
            return m.i32(fragments_written);
        }
      }
    } else if (type == kFaceType) {
      if (dot(m, FaceSurface::Plane::at(data), dir) > m.f64(kFaceFacingLimit)) continue;
      const i32 indexes = get(m, data, FaceSurface::IndexCount{});
      const Ptr index_array = data + u32(get(m, data, FaceSurface::IndexOffset{}));
      const auto corner = [&](i32 i) {
        return data + kFacePoints + kFacePointSize * m.u32(index_array + 4 * u32(i));
      };
      for (i32 i = 0; i < indexes; i += 3)
        if (clip_triangle(corner(i), corner(i + 1), corner(i + 2))) return m.i32(fragments_written);
    }
  }
  return m.i32(fragments_written);
}

}  // namespace engine
