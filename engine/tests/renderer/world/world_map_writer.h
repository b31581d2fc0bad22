// A writer of version-12 world map files for the renderer's tests: each
// lump is built record by record in the file's layout, so that a test states
// its world (a room, a patch, a fog volume, a light grid) in a few lines.
#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cpu/guest.h"

namespace engine::testing {

using namespace guest;

struct Vec3 {
  float x, y, z;
};

struct MapVertex {
  Vec3 position{};
  float st[2] = {0, 0};
  float lightmap[2] = {0, 0};
  Vec3 normal{0, 0, 1};
  std::array<u8, 4> colour{255, 255, 255, 255};
};

class WorldMapWriter {
 public:
  enum Lump : u32 {
    kShaders = 0, kPlanes = 1, kLightmaps = 2, kSurfaces = 3, kVertexes = 4, kIndexes = 5, kLeafSurfaces = 7,
    kLeaves = 8, kNodes = 9, kBrushSides = 10, kBrushes = 11, kFogs = 12, kModels = 13, kVisibility = 15,
    kLightGrid = 16, kLights = 17, kLeafLights = 18
  };

  i32 shader(const std::string& name, u32 surface_flags = 0);
  i32 plane(Vec3 normal, float distance);
  // A lightmap of 128 x 128 texels of one colour.
  void lightmap(u8 r, u8 g, u8 b);

  // Surfaces; each returns its number. A face's normal is its plane's.
  i32 face(i32 shader_number, const std::vector<MapVertex>& points, const std::vector<i32>& indexes, Vec3 normal,
           i32 fog = -1, i32 lightmap = 0);
  i32 triangles(i32 shader_number, const std::vector<MapVertex>& vertexes, const std::vector<i32>& indexes,
                i32 fog = -1);
  i32 patch(i32 shader_number, i32 width, i32 height, const std::vector<MapVertex>& points, Vec3 lod_min = {},
            Vec3 lod_max = {}, float subdivision = 0, i32 fog = -1, i32 lightmap = 0);
  i32 flare(i32 shader_number, Vec3 origin, Vec3 colour, Vec3 normal, i32 fog = -1);
  // A record of any type, with every other word 0.
  i32 raw_surface(i32 type, i32 shader_number = 0);
  // Overwrites word `index` of surface record `surface`.
  void surface_word(i32 surface, u32 index, i32 value);

  i32 leaf(i32 cluster, const std::vector<i32>& surfaces, Vec3 mins = {-512, -512, -512}, Vec3 maxs = {512, 512, 512},
           i32 area = 0);
  // Children: a node number, or -1 - leaf.
  i32 node(i32 plane_number, i32 front, i32 back, Vec3 mins = {-512, -512, -512}, Vec3 maxs = {512, 512, 512});
  i32 model(Vec3 mins, Vec3 maxs, i32 first_surface, i32 surface_count);
  // A box brush of its six axial sides in the order -x, +x, -y, +y, -z, +z.
  i32 box_brush(Vec3 mins, Vec3 maxs);
  i32 fog(const std::string& shader_name, i32 brush, i32 visible_side = -1);
  void visibility(i32 clusters, i32 row_bytes, const std::vector<u8>& rows);
  void light_grid(const std::vector<std::array<u8, 8>>& samples);
  i32 light(Vec3 origin, Vec3 colour, float radius, i32 leaf, i32 word_a = 0, i32 word_b = 0, Vec3 vector = {},
            float value = 0);
  void leaf_lights(const std::vector<i32>& words);

  // A room: one node on the plane x = 0 whose front child is leaf 0 and back
  // child leaf 1, each holding the surfaces given, and the world model over
  // every surface with the bounds given.
  WorldMapWriter& room(const std::vector<i32>& front_surfaces, const std::vector<i32>& back_surfaces,
                       Vec3 mins = {-512, -512, -512}, Vec3 maxs = {512, 512, 512});

  std::vector<u8> bytes() const;
  std::string file() const;
  std::vector<u8>& lump(u32 n) { return lumps_[n]; }
  i32 version = 12;
  std::map<u32, std::pair<u32, u32>> placement;  // lump -> (offset, length) written instead

 private:
  void word(u32 lump, i32 v);
  void real(u32 lump, float v);
  void vec(u32 lump, Vec3 v);
  i32 vertex(const MapVertex& v);
  i32 surface_record(const std::array<i32, 27>& words);
  i32 count(u32 lump, u32 record) const { return i32(lumps_[lump].size() / record); }
  std::vector<u8> lumps_[20];
};

}  // namespace engine::testing
