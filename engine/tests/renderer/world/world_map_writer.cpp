#include "world_map_writer.h"

#include <cstring>

namespace engine::testing {

void WorldMapWriter::word(u32 lump, i32 v) {
  u8 b[4];
  std::memcpy(b, &v, 4);
  lumps_[lump].insert(lumps_[lump].end(), b, b + 4);
}
void WorldMapWriter::real(u32 lump, float v) { word(lump, std::bit_cast<i32>(v)); }
void WorldMapWriter::vec(u32 lump, Vec3 v) {
  real(lump, v.x);
  real(lump, v.y);
  real(lump, v.z);
}

i32 WorldMapWriter::shader(const std::string& name, u32 surface_flags) {
  std::vector<u8> record(64, 0);
  std::memcpy(record.data(), name.data(), std::min<std::size_t>(name.size(), 63));
  lumps_[kShaders].insert(lumps_[kShaders].end(), record.begin(), record.end());
  word(kShaders, i32(surface_flags));
  word(kShaders, 1);
  word(kShaders, 0);
  return count(kShaders, 76) - 1;
}

i32 WorldMapWriter::plane(Vec3 normal, float distance) {
  vec(kPlanes, normal);
  real(kPlanes, distance);
  return count(kPlanes, 16) - 1;
}

void WorldMapWriter::lightmap(u8 r, u8 g, u8 b) {
  for (u32 i = 0; i < 128 * 128; ++i) lumps_[kLightmaps].insert(lumps_[kLightmaps].end(), {r, g, b});
}

i32 WorldMapWriter::vertex(const MapVertex& v) {
  vec(kVertexes, v.position);
  real(kVertexes, v.st[0]);
  real(kVertexes, v.st[1]);
  real(kVertexes, v.lightmap[0]);
  real(kVertexes, v.lightmap[1]);
  vec(kVertexes, v.normal);
  lumps_[kVertexes].insert(lumps_[kVertexes].end(), v.colour.begin(), v.colour.end());
  return count(kVertexes, 44) - 1;
}

i32 WorldMapWriter::surface_record(const std::array<i32, 27>& words) {
  for (i32 w : words) word(kSurfaces, w);
  return count(kSurfaces, 108) - 1;
}

namespace {
void put_vec(std::array<i32, 27>& w, u32 at, Vec3 v) {
  w[at] = std::bit_cast<i32>(v.x);
  w[at + 1] = std::bit_cast<i32>(v.y);
  w[at + 2] = std::bit_cast<i32>(v.z);
}
}  // namespace

i32 WorldMapWriter::face(i32 shader_number, const std::vector<MapVertex>& points, const std::vector<i32>& indexes,
                         Vec3 normal, i32 fog, i32 lightmap) {
  std::array<i32, 27> w{};
  w[0] = shader_number, w[1] = fog, w[2] = 1;
  w[3] = count(kVertexes, 44), w[4] = i32(points.size());
  w[5] = count(kIndexes, 4), w[6] = i32(indexes.size());
  w[7] = lightmap;
  put_vec(w, 21, normal);
  for (const MapVertex& p : points) vertex(p);
  for (i32 i : indexes) word(kIndexes, i);
  return surface_record(w);
}

i32 WorldMapWriter::triangles(i32 shader_number, const std::vector<MapVertex>& vertexes,
                              const std::vector<i32>& indexes, i32 fog) {
  std::array<i32, 27> w{};
  w[0] = shader_number, w[1] = fog, w[2] = 3;
  w[3] = count(kVertexes, 44), w[4] = i32(vertexes.size());
  w[5] = count(kIndexes, 4), w[6] = i32(indexes.size());
  w[7] = 5;
  for (const MapVertex& p : vertexes) vertex(p);
  for (i32 i : indexes) word(kIndexes, i);
  return surface_record(w);
}

i32 WorldMapWriter::patch(i32 shader_number, i32 width, i32 height, const std::vector<MapVertex>& points,
                          Vec3 lod_min, Vec3 lod_max, float subdivision, i32 fog, i32 lightmap) {
  std::array<i32, 27> w{};
  w[0] = shader_number, w[1] = fog, w[2] = 2;
  w[3] = count(kVertexes, 44);
  w[7] = lightmap;
  put_vec(w, 15, lod_min);
  put_vec(w, 18, lod_max);
  w[24] = width, w[25] = height;
  w[26] = std::bit_cast<i32>(subdivision);
  for (const MapVertex& p : points) vertex(p);
  return surface_record(w);
}

i32 WorldMapWriter::flare(i32 shader_number, Vec3 origin, Vec3 colour, Vec3 normal, i32 fog) {
  std::array<i32, 27> w{};
  w[0] = shader_number, w[1] = fog, w[2] = 4;
  put_vec(w, 12, origin);
  put_vec(w, 15, colour);
  put_vec(w, 21, normal);
  return surface_record(w);
}

i32 WorldMapWriter::raw_surface(i32 type, i32 shader_number) {
  std::array<i32, 27> w{};
  w[0] = shader_number, w[1] = -1, w[2] = type;
  return surface_record(w);
}

void WorldMapWriter::surface_word(i32 surface, u32 index, i32 value) {
  std::memcpy(lumps_[kSurfaces].data() + 108 * u32(surface) + 4 * index, &value, 4);
}

i32 WorldMapWriter::leaf(i32 cluster, const std::vector<i32>& surfaces, Vec3 mins, Vec3 maxs, i32 area) {
  word(kLeaves, cluster);
  word(kLeaves, area);
  for (float v : {mins.x, mins.y, mins.z, maxs.x, maxs.y, maxs.z}) word(kLeaves, i32(v));
  word(kLeaves, count(kLeafSurfaces, 4));
  word(kLeaves, i32(surfaces.size()));
  word(kLeaves, 0);
  word(kLeaves, 0);
  for (i32 s : surfaces) word(kLeafSurfaces, s);
  return count(kLeaves, 48) - 1;
}

i32 WorldMapWriter::node(i32 plane_number, i32 front, i32 back, Vec3 mins, Vec3 maxs) {
  word(kNodes, plane_number);
  word(kNodes, front);
  word(kNodes, back);
  for (float v : {mins.x, mins.y, mins.z, maxs.x, maxs.y, maxs.z}) word(kNodes, i32(v));
  return count(kNodes, 36) - 1;
}

i32 WorldMapWriter::model(Vec3 mins, Vec3 maxs, i32 first_surface, i32 surface_count) {
  vec(kModels, mins);
  vec(kModels, maxs);
  for (i32 w : {first_surface, surface_count, 0, 0}) word(kModels, w);
  return count(kModels, 40) - 1;
}

i32 WorldMapWriter::box_brush(Vec3 mins, Vec3 maxs) {
  const i32 first = count(kBrushSides, 8);
  const std::pair<Vec3, float> sides[] = {{{-1, 0, 0}, -mins.x}, {{1, 0, 0}, maxs.x}, {{0, -1, 0}, -mins.y},
                                          {{0, 1, 0}, maxs.y},   {{0, 0, -1}, -mins.z}, {{0, 0, 1}, maxs.z}};
  for (const auto& [normal, distance] : sides) {
    word(kBrushSides, plane(normal, distance));
    word(kBrushSides, 0);
  }
  word(kBrushes, first);
  word(kBrushes, 6);
  word(kBrushes, 0);
  return count(kBrushes, 12) - 1;
}

i32 WorldMapWriter::fog(const std::string& shader_name, i32 brush, i32 visible_side) {
  std::vector<u8> name(64, 0);
  std::memcpy(name.data(), shader_name.data(), std::min<std::size_t>(shader_name.size(), 63));
  lumps_[kFogs].insert(lumps_[kFogs].end(), name.begin(), name.end());
  word(kFogs, brush);
  word(kFogs, visible_side);
  return count(kFogs, 72) - 1;
}

void WorldMapWriter::visibility(i32 clusters, i32 row_bytes, const std::vector<u8>& rows) {
  lumps_[kVisibility].clear();
  word(kVisibility, clusters);
  word(kVisibility, row_bytes);
  lumps_[kVisibility].insert(lumps_[kVisibility].end(), rows.begin(), rows.end());
}

void WorldMapWriter::light_grid(const std::vector<std::array<u8, 8>>& samples) {
  lumps_[kLightGrid].clear();
  for (const auto& s : samples) lumps_[kLightGrid].insert(lumps_[kLightGrid].end(), s.begin(), s.end());
}

i32 WorldMapWriter::light(Vec3 origin, Vec3 colour, float radius, i32 leaf, i32 word_a, i32 word_b, Vec3 vector,
                          float value) {
  vec(kLights, origin);
  vec(kLights, colour);
  real(kLights, radius);
  word(kLights, leaf);
  word(kLights, word_a);
  word(kLights, word_b);
  vec(kLights, vector);
  real(kLights, value);
  return count(kLights, 56) - 1;
}

void WorldMapWriter::leaf_lights(const std::vector<i32>& words) {
  lumps_[kLeafLights].clear();
  for (i32 w : words) word(kLeafLights, w);
}

WorldMapWriter& WorldMapWriter::room(const std::vector<i32>& front_surfaces, const std::vector<i32>& back_surfaces,
                                     Vec3 mins, Vec3 maxs) {
  const i32 split = plane({1, 0, 0}, 0);
  leaf(0, front_surfaces, {0, mins.y, mins.z}, maxs);
  leaf(1, back_surfaces, mins, {0, maxs.y, maxs.z});
  node(split, -1, -2, mins, maxs);
  model(mins, maxs, 0, count(kSurfaces, 108));
  return *this;
}

std::vector<u8> WorldMapWriter::bytes() const {
  std::vector<u8> file(172, 0);
  auto put = [&](u32 at, u32 v) { std::memcpy(file.data() + at, &v, 4); };
  put(0, 0x50534249);
  put(4, u32(version));
  for (u32 i = 0; i < 20; ++i) {
    u32 offset = u32(file.size()), length = u32(lumps_[i].size());
    file.insert(file.end(), lumps_[i].begin(), lumps_[i].end());
    if (const auto it = placement.find(i); it != placement.end()) offset = it->second.first, length = it->second.second;
    put(12 + 8 * i, offset);
    put(16 + 8 * i, length);
  }
  return file;
}

std::string WorldMapWriter::file() const {
  const std::vector<u8> b = bytes();
  return std::string(b.begin(), b.end());
}

}  // namespace engine::testing
