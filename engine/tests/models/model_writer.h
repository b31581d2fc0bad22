// The test side's writer of skeletal model, skeletal animation and animated
// mesh files, following their stored formats.
#pragma once

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/guest.h"

namespace engine::testing {

using namespace guest;

// Little-endian bytes appended to a file image.
class Bytes {
 public:
  std::string data;
  u32 size() const { return u32(data.size()); }
  Bytes& i32v(i32 v) { return u32v(u32(v)); }
  Bytes& u32v(u32 v) {
    for (int i = 0; i < 4; ++i) data.push_back(char(v >> (8 * i)));
    return *this;
  }
  Bytes& i16v(i16 v) {
    data.push_back(char(u16(v)));
    data.push_back(char(u16(v) >> 8));
    return *this;
  }
  Bytes& f32v(float f) { return u32v(std::bit_cast<u32>(f)); }
  Bytes& name(const std::string& s, u32 width) {
    std::string padded = s.substr(0, width);
    padded.resize(width, '\0');
    data += padded;
    return *this;
  }
  void put_i32(u32 at, i32 v) {
    for (int i = 0; i < 4; ++i) data[at + i] = char(u32(v) >> (8 * i));
  }
};

struct SklWeight {
  i32 bone;
  float weight;
  std::array<float, 3> offset;
};
struct SklVertex {
  std::array<float, 3> normal{0, 0, 1};
  std::array<float, 2> tex{0, 0};
  std::vector<SklWeight> weights;
};
struct SklSurface {
  std::string name;
  std::vector<std::array<i32, 3>> triangles;
  std::vector<SklVertex> vertices;
  i32 lod_min = 0;
};
struct SklBoneSpec {
  i32 parent;
  i32 layer_flag;
  std::string name;
};

struct SklFile {
  u32 ident = 0x204c4b53;
  u32 version = 3;
  std::vector<SklBoneSpec> bones;
  std::vector<SklSurface> surfaces;
  // Counts to write in place of the real ones (for damaged files).
  i32 triangle_count_override = -1, vertex_count_override = -1;

  std::string bytes() const {
    Bytes b;
    b.u32v(ident).u32v(version).name("skeleton", 64);
    b.i32v(i32(surfaces.size())).i32v(i32(bones.size())).i32v(92);
    const u32 surfaces_at_field = b.size();
    b.i32v(0).i32v(0);
    for (const auto& bone : bones) b.i32v(bone.parent).i32v(bone.layer_flag).name(bone.name, 64);
    b.put_i32(surfaces_at_field, i32(b.size()));
    for (const auto& s : surfaces) {
      const u32 start = b.size();
      b.i32v(0).name(s.name, 64);
      b.i32v(triangle_count_override >= 0 ? triangle_count_override : i32(s.triangles.size()));
      b.i32v(vertex_count_override >= 0 ? vertex_count_override : i32(s.vertices.size()));
      b.i32v(s.lod_min);
      const u32 fields = b.size();
      b.i32v(0).i32v(0).i32v(0).i32v(0);
      b.put_i32(fields, i32(b.size() - start));
      for (const auto& t : s.triangles) b.i32v(t[0]).i32v(t[1]).i32v(t[2]);
      b.put_i32(fields + 4, i32(b.size() - start));
      for (const auto& v : s.vertices) {
        for (float f : v.normal) b.f32v(f);
        for (float f : v.tex) b.f32v(f);
        b.i32v(i32(v.weights.size()));
        for (const auto& w : v.weights) b.i32v(w.bone).f32v(w.weight).f32v(w.offset[0]).f32v(w.offset[1]).f32v(w.offset[2]);
      }
      b.put_i32(fields + 8, i32(b.size() - start));
      for (std::size_t v = 0; v < s.vertices.size(); ++v) b.i32v(i32(v));
      b.put_i32(fields + 12, i32(b.size() - start));
    }
    return b.data;
  }
};

// A skeleton of `n` bones in a chain (bone i's parent is i - 1), no surfaces.
inline SklFile chain_skeleton(int n) {
  SklFile f;
  for (int i = 0; i < n; ++i) f.bones.push_back({i - 1, 0, "bone" + std::to_string(i)});
  return f;
}

using BoneKey = std::array<i16, 7>;  // rotation x y z w, position x y z
struct SkanFrame {
  std::array<float, 3> mins{-1, -1, -1}, maxs{1, 1, 1};
  float radius = 2;
  std::array<float, 3> delta{0, 0, 0};
  std::vector<BoneKey> keys;
};
struct SkanFile {
  u32 version = 3;
  i32 bone_count = 0;  // keys per frame
  float frame_time = 0.1f;
  float value_88 = 0;
  std::array<float, 3> total_delta{0, 0, 0};
  std::vector<SkanFrame> frames;
  i32 frame_count_override = -1;

  std::string bytes() const {
    Bytes b;
    b.u32v(0x4e414b53).u32v(version).name("animation", 64).u32v(0);
    b.i32v(frame_count_override >= 0 ? frame_count_override : i32(frames.size())).i32v(bone_count);
    b.f32v(frame_time).f32v(value_88).f32v(total_delta[0]).f32v(total_delta[1]).f32v(total_delta[2]);
    b.i32v(108);
    for (const auto& f : frames) {
      for (float v : f.mins) b.f32v(v);
      for (float v : f.maxs) b.f32v(v);
      b.f32v(f.radius);
      for (float v : f.delta) b.f32v(v);
      for (i32 k = 0; k < bone_count; ++k) {
        const BoneKey key = k < i32(f.keys.size()) ? f.keys[k] : BoneKey{0, 0, 0, 16384, 0, 0, 0};
        for (i16 v : key) b.i16v(v);
        b.i16v(0);
      }
    }
    return b.data;
  }
};

struct TanTag {
  std::string name;
  std::vector<std::array<float, 12>> orientations;  // one per frame
};
struct TanSurface {
  std::string name;
  i32 frames = 1;
  i32 vertices = 3;
  i32 triangles = 1;
};
struct TanFrame {
  std::array<float, 3> mins{-1, -1, -1}, maxs{1, 1, 1};
  std::array<float, 3> delta{0, 0, 0};
  float radius = 2, value_64 = 0;
};
struct TanFile {
  u32 version = 2;
  float frame_time = 0.1f;
  std::vector<TanFrame> frames;
  std::vector<TanTag> tags;
  std::vector<TanSurface> surfaces;
  i32 frame_count_override = -1;

  std::string bytes() const {
    Bytes b;
    const i32 frame_count = frame_count_override >= 0 ? frame_count_override : i32(frames.size());
    b.u32v(0x204e4154).u32v(version).name("mesh", 64);
    b.i32v(frame_count).i32v(i32(tags.size())).i32v(i32(surfaces.size()));
    b.f32v(frame_time).f32v(0).f32v(0).f32v(0);
    b.i32v(0).i32v(0);  // frames, surfaces
    for (int i = 0; i < 16; ++i) b.i32v(0);
    b.i32v(0);
    b.put_i32(100, i32(b.size()));
    for (const auto& f : frames) {
      for (float v : f.mins) b.f32v(v);
      for (float v : f.maxs) b.f32v(v);
      for (int i = 0; i < 6; ++i) b.f32v(0);
      for (float v : f.delta) b.f32v(v);
      b.f32v(f.radius).f32v(f.value_64);
    }
    for (std::size_t t = 0; t < tags.size(); ++t) {
      b.put_i32(108 + 4 * u32(t), i32(b.size()));
      b.name(tags[t].name, 64);
      for (const auto& o : tags[t].orientations)
        for (float v : o) b.f32v(v);
    }
    b.put_i32(104, i32(b.size()));
    for (const auto& s : surfaces) {
      const u32 start = b.size();
      b.i32v(0).name(s.name, 64).i32v(s.frames).i32v(s.vertices).i32v(0).i32v(s.triangles);
      const u32 fields = b.size();
      for (int i = 0; i < 5; ++i) b.i32v(0);
      b.put_i32(fields, i32(b.size() - start));
      for (i32 t = 0; t < s.triangles; ++t) b.i32v(0).i32v(1).i32v(2);
      b.put_i32(fields + 4, i32(b.size() - start));
      for (i32 v = 0; v < s.vertices; ++v) b.i32v(v);
      b.put_i32(fields + 8, i32(b.size() - start));
      for (i32 v = 0; v < s.vertices; ++v) b.f32v(0.5f).f32v(0.25f);
      b.put_i32(fields + 12, i32(b.size() - start));
      for (i32 v = 0; v < s.frames * s.vertices; ++v) b.i16v(i16(v)).i16v(1).i16v(2).i16v(3);
      b.put_i32(fields + 16, i32(b.size() - start));
    }
    return b.data;
  }
};

}  // namespace engine::testing
