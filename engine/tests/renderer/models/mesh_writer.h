// A writer of the two mesh-model formats, so that a test states its model
// in a few lines: IDP3 with frames, tags and surfaces, IDP4 with frames and
// LOD tables of weighted surfaces. Every count and offset is consistent
// unless a test overwrites it afterwards (`put32`).
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace engine::testing {

inline void put32(std::string& s, std::size_t at, std::uint32_t v) {
  if (s.size() < at + 4) s.resize(at + 4, '\0');
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}
inline void putf(std::string& s, std::size_t at, float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, 4);
  put32(s, at, b);
}
inline void put_name(std::string& s, std::size_t at, const std::string& name) {
  if (s.size() < at + 64) s.resize(at + 64, '\0');
  std::memcpy(s.data() + at, name.data(), std::min<std::size_t>(name.size(), 64));
}
inline std::uint32_t get32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(s[at + i])) << (8 * i);
  return v;
}

struct MeshTagSpec {
  std::string name;
  std::array<float, 3> origin{};
  std::array<float, 9> axes{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct MeshSurfaceSpec {
  std::string name = "body";
  std::vector<std::string> shaders{"skin"};
  int vertexes = 3;
  int triangles = 1;
  int frames = 1;
  int ident = 0x33504449;
};

struct MeshSpec {
  int version = 15;
  std::vector<std::array<float, 6>> frames{{-1, -1, -1, 1, 1, 1}};  // mins, maxs
  std::vector<std::vector<MeshTagSpec>> tags;                        // per frame
  std::vector<MeshSurfaceSpec> surfaces{MeshSurfaceSpec{}};
};

// Offsets of the written parts.
struct MeshLayout {
  std::size_t frames = 0, tags = 0;
  std::vector<std::size_t> surfaces;
};

inline std::string write_mesh(const MeshSpec& spec, MeshLayout* layout = nullptr) {
  std::string s(0x6c, '\0');
  MeshLayout l;
  put32(s, 0, 0x33504449);
  put32(s, 4, std::uint32_t(spec.version));
  const std::size_t tags_per_frame = spec.tags.empty() ? 0 : spec.tags[0].size();
  put32(s, 0x4c, std::uint32_t(spec.frames.size()));
  put32(s, 0x50, std::uint32_t(tags_per_frame));
  put32(s, 0x54, std::uint32_t(spec.surfaces.size()));
  l.frames = s.size();
  for (const auto& f : spec.frames) {
    const std::size_t at = s.size();
    s.resize(at + 56, '\0');
    for (int i = 0; i < 6; ++i) putf(s, at + 4 * i, f[i]);
    putf(s, at + 0x24, 1.5f);
  }
  l.tags = s.size();
  for (const auto& frame_tags : spec.tags)
    for (const auto& t : frame_tags) {
      const std::size_t at = s.size();
      s.resize(at + 112, '\0');
      put_name(s, at, t.name);
      for (int i = 0; i < 3; ++i) putf(s, at + 0x40 + 4 * i, t.origin[i]);
      for (int i = 0; i < 9; ++i) putf(s, at + 0x4c + 4 * i, t.axes[i]);
    }
  const std::size_t first_surface = s.size();
  for (const auto& surf : spec.surfaces) {
    const std::size_t at = s.size();
    l.surfaces.push_back(at);
    s.resize(at + 108, '\0');
    put32(s, at, std::uint32_t(surf.ident));
    put_name(s, at + 4, surf.name);
    put32(s, at + 0x48, std::uint32_t(surf.frames));
    put32(s, at + 0x4c, std::uint32_t(surf.shaders.size()));
    put32(s, at + 0x50, std::uint32_t(surf.vertexes));
    put32(s, at + 0x54, std::uint32_t(surf.triangles));
    put32(s, at + 0x5c, std::uint32_t(s.size() - at));
    for (const auto& name : surf.shaders) {
      const std::size_t e = s.size();
      s.resize(e + 68, '\0');
      put_name(s, e, name);
      put32(s, e + 64, 0xdeadbeef);
    }
    put32(s, at + 0x58, std::uint32_t(s.size() - at));
    for (int t = 0; t < surf.triangles; ++t)
      for (int k = 0; k < 3; ++k) put32(s, s.size(), std::uint32_t((t + k) % std::max(surf.vertexes, 1)));
    put32(s, at + 0x60, std::uint32_t(s.size() - at));
    for (int v = 0; v < surf.vertexes; ++v) {
      putf(s, s.size(), float(v) / 4);
      putf(s, s.size(), 1.0f - float(v) / 4);
    }
    put32(s, at + 0x64, std::uint32_t(s.size() - at));
    for (int v = 0; v < surf.vertexes * surf.frames; ++v) {
      put32(s, s.size(), std::uint32_t(v) * 0x10001u);
      put32(s, s.size(), 0x00400040u);
    }
    put32(s, at + 0x68, std::uint32_t(s.size() - at));
  }
  put32(s, 0x5c, std::uint32_t(l.frames));
  put32(s, 0x60, std::uint32_t(l.tags));
  put32(s, 0x64, std::uint32_t(first_surface));
  put32(s, 0x68, std::uint32_t(s.size()));
  if (layout) *layout = l;
  return s;
}

struct WeightedSurfaceSpec {
  std::string shader = "skin";
  int vertexes = 3;
  int weights = 2;  // per vertex
  int triangles = 1;
  int ident = 7;
};

struct WeightedSpec {
  int version = 1;
  int frames = 1;
  int matrices = 2;
  std::vector<std::vector<WeightedSurfaceSpec>> lods{{WeightedSurfaceSpec{}}};
};

inline std::string write_weighted(const WeightedSpec& spec) {
  std::string s(0x60, '\0');
  put32(s, 0, 0x34504449);
  put32(s, 4, std::uint32_t(spec.version));
  put32(s, 0x48, std::uint32_t(spec.frames));
  put32(s, 0x4c, std::uint32_t(spec.matrices));
  put32(s, 0x50, std::uint32_t(s.size()));
  put32(s, 0x54, std::uint32_t(spec.lods.size()));
  for (int f = 0; f < spec.frames; ++f) {
    const std::size_t at = s.size();
    s.resize(at + 56 + 48 * std::size_t(spec.matrices), '\0');
    for (int i = 0; i < 6; ++i) putf(s, at + 4 * i, i < 3 ? -2.0f : 2.0f);
  }
  put32(s, 0x58, std::uint32_t(s.size()));
  for (const auto& lod : spec.lods) {
    const std::size_t table = s.size();
    s.resize(table + 12, '\0');
    put32(s, table, std::uint32_t(lod.size()));
    put32(s, table + 4, 12);
    for (const auto& surf : lod) {
      const std::size_t at = s.size();
      s.resize(at + 168, '\0');
      put32(s, at, std::uint32_t(surf.ident));
      put_name(s, at + 0x44, surf.shader);
      put32(s, at + 0x84, 0xdeadbeef);
      put32(s, at + 0x88, std::uint32_t(-std::int64_t(at)));  // back to the file's header
      put32(s, at + 0x8c, std::uint32_t(surf.vertexes));
      put32(s, at + 0x94, std::uint32_t(surf.triangles));
      put32(s, at + 0x98, std::uint32_t(s.size() - at));
      for (int t = 0; t < 3 * surf.triangles; ++t) put32(s, s.size(), std::uint32_t(t % std::max(surf.vertexes, 1)));
      put32(s, at + 0x90, std::uint32_t(s.size() - at));
      for (int v = 0; v < surf.vertexes; ++v) {
        const std::size_t vertex = s.size();
        s.resize(vertex + 36 + 20 * std::size_t(surf.weights), '\0');
        putf(s, vertex + 0x0c, float(v));
        put32(s, vertex + 0x20, std::uint32_t(surf.weights));
        for (int w = 0; w < surf.weights; ++w) {
          put32(s, vertex + 36 + 20 * w, std::uint32_t(w));
          putf(s, vertex + 36 + 20 * w + 4, 0.5f);
        }
      }
      put32(s, at + 0xa4, std::uint32_t(s.size() - at));
    }
    put32(s, table + 8, std::uint32_t(s.size() - table));
  }
  put32(s, 0x5c, std::uint32_t(s.size()));
  return s;
}

}  // namespace engine::testing
