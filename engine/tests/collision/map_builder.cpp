#include "map_builder.h"

#include <cstring>

namespace engine::testing {

MapBuilder::MapBuilder() = default;

void MapBuilder::word(u32 lump, i32 v) {
  u8 b[4];
  std::memcpy(b, &v, 4);
  lumps_[lump].insert(lumps_[lump].end(), b, b + 4);
}
void MapBuilder::real(u32 lump, float v) {
  i32 w;
  std::memcpy(&w, &v, 4);
  word(lump, w);
}

i32 MapBuilder::shader(i32 contents, i32 surface_flags, i32 tolerance) {
  std::vector<u8>& l = lumps_[kLumpShaders];
  const std::string name = "textures/s" + std::to_string(shader_count_);
  std::vector<u8> record(64, 0);
  std::memcpy(record.data(), name.data(), name.size());
  l.insert(l.end(), record.begin(), record.end());
  word(kLumpShaders, surface_flags);
  word(kLumpShaders, contents);
  word(kLumpShaders, tolerance);
  return shader_count_++;
}

i32 MapBuilder::plane(V3 n, float dist) {
  real(kLumpPlanes, n.x);
  real(kLumpPlanes, n.y);
  real(kLumpPlanes, n.z);
  real(kLumpPlanes, dist);
  return plane_count_++;
}

i32 MapBuilder::box_brush(V3 mins, V3 maxs, i32 shader_number, std::vector<std::pair<V3, float>> extra,
                          std::vector<i32> side_shaders) {
  std::vector<std::pair<V3, float>> sides = {
      {{-1, 0, 0}, -mins.x}, {{1, 0, 0}, maxs.x}, {{0, -1, 0}, -mins.y},
      {{0, 1, 0}, maxs.y},   {{0, 0, -1}, -mins.z}, {{0, 0, 1}, maxs.z}};
  sides.insert(sides.end(), extra.begin(), extra.end());
  const i32 first = side_count_;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    word(kLumpBrushSides, plane(sides[i].first, sides[i].second));
    word(kLumpBrushSides, i < side_shaders.size() ? side_shaders[i] : shader_number);
    ++side_count_;
  }
  word(kLumpBrushes, first);
  word(kLumpBrushes, i32(sides.size()));
  word(kLumpBrushes, shader_number);
  return brush_count_++;
}

i32 MapBuilder::patch(i32 shader_number, i32 width, i32 height, const std::vector<V3>& points) {
  std::vector<i32> record(27, 0);
  record[0] = shader_number;
  record[2] = 2;
  record[3] = vertex_count_;
  record[24] = width;
  record[25] = height;
  for (i32 w : record) word(kLumpSurfaces, w);
  for (const V3& p : points) {
    real(kLumpVertices, p.x);
    real(kLumpVertices, p.y);
    real(kLumpVertices, p.z);
    for (int i = 0; i < 8; ++i) word(kLumpVertices, 0);
    ++vertex_count_;
  }
  return surface_count_++;
}

i32 MapBuilder::flat_surface(i32 shader_number) {
  std::vector<i32> record(27, 0);
  record[0] = shader_number;
  record[2] = 1;
  for (i32 w : record) word(kLumpSurfaces, w);
  return surface_count_++;
}

i32 MapBuilder::leaf(i32 cluster, i32 area, const std::vector<i32>& brushes, const std::vector<i32>& surfaces) {
  std::vector<i32> record(12, 0);
  record[0] = cluster;
  record[1] = area;
  record[8] = leaf_surface_count_;
  record[9] = i32(surfaces.size());
  record[10] = leaf_brush_count_;
  record[11] = i32(brushes.size());
  for (i32 w : record) word(kLumpLeafs, w);
  for (i32 b : brushes) word(kLumpLeafBrushes, b);
  for (i32 s : surfaces) word(kLumpLeafSurfaces, s);
  leaf_brush_count_ += i32(brushes.size());
  leaf_surface_count_ += i32(surfaces.size());
  return leaf_count_++;
}

i32 MapBuilder::node(i32 plane_number, i32 front, i32 back) {
  word(kLumpNodes, plane_number);
  word(kLumpNodes, front);
  word(kLumpNodes, back);
  for (int i = 0; i < 6; ++i) word(kLumpNodes, 0);
  return node_count_++;
}

i32 MapBuilder::submodel(V3 mins, V3 maxs, i32 first_surface, i32 surface_count, i32 first_brush, i32 brush_count) {
  for (float v : {mins.x, mins.y, mins.z, maxs.x, maxs.y, maxs.z}) real(kLumpSubmodels, v);
  for (i32 w : {first_surface, surface_count, first_brush, brush_count}) word(kLumpSubmodels, w);
  return i32(lumps_[kLumpSubmodels].size() / 40) - 1;
}

void MapBuilder::visibility(i32 clusters, i32 row_bytes, const std::vector<u8>& rows) {
  lumps_[kLumpVisibility].clear();
  word(kLumpVisibility, clusters);
  word(kLumpVisibility, row_bytes);
  lumps_[kLumpVisibility].insert(lumps_[kLumpVisibility].end(), rows.begin(), rows.end());
}

MapBuilder& MapBuilder::one_leaf_world(i32 cluster, i32 area) {
  std::vector<i32> brushes, surfaces;
  for (i32 b = 0; b < brush_count_; ++b) brushes.push_back(b);
  for (i32 s = 0; s < surface_count_; ++s) surfaces.push_back(s);
  leaf(cluster, area, brushes, surfaces);
  node(plane({1, 0, 0}, 0), -1, -1);
  submodel({-4096, -4096, -4096}, {4096, 4096, 4096}, 0, surface_count_, 0, brush_count_);
  return *this;
}

std::vector<u8> MapBuilder::bytes() const {
  std::vector<u8> file(kWorldHeaderSize, 0);
  auto put = [&](u32 at, i32 v) { std::memcpy(file.data() + at, &v, 4); };
  put(0, 0x50534249);
  put(4, version);
  put(8, checksum);
  for (u32 i = 0; i < 20; ++i) {
    const i32 offset = i32(file.size()), length = i32(lumps_[i].size());
    file.insert(file.end(), lumps_[i].begin(), lumps_[i].end());
    put(12 + 8 * i, offset);
    put(16 + 8 * i, length);
    if (const auto it = lump_override.find(i); it != lump_override.end()) {
      put(12 + 8 * i, it->second.first);
      put(16 + 8 * i, it->second.second);
    }
  }
  return file;
}

}  // namespace engine::testing
