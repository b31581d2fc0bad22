// A builder of version-12 map files, lump by lump, so that a test or a
// benchmark states its room in a few lines.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/collision/collision.h"

namespace engine::testing {

struct V3 {
  float x, y, z;
};

// A version-12 map file, lump by lump, in the file's own record layouts.
class MapBuilder {
 public:
  MapBuilder();

  i32 shader(i32 contents, i32 surface_flags = 0, i32 tolerance = 0);
  i32 plane(V3 normal, float dist);
  // A brush of the six axial sides of the box (-x, +x, -y, +y, -z, +z) and
  // any further sides; returns its number.
  i32 box_brush(V3 mins, V3 maxs, i32 shader_number, std::vector<std::pair<V3, float>> extra_sides = {},
                std::vector<i32> side_shaders = {});
  // A curved-patch surface of width x height control points, in row order.
  i32 patch(i32 shader_number, i32 width, i32 height, const std::vector<V3>& points);
  // A surface of another type, which collision leaves out.
  i32 flat_surface(i32 shader_number);
  i32 leaf(i32 cluster, i32 area, const std::vector<i32>& brushes, const std::vector<i32>& surfaces = {});
  i32 node(i32 plane_number, i32 front, i32 back);
  i32 submodel(V3 mins, V3 maxs, i32 first_surface, i32 surface_count, i32 first_brush, i32 brush_count);
  void entities(const std::string& text) { lumps_[kLumpEntities].assign(text.begin(), text.end()); }
  void visibility(i32 clusters, i32 row_bytes, const std::vector<u8>& rows);

  // The usual frame: one node on the plane x = 0 whose two children are
  // leaf 0, holding every brush and surface added so far, and the world model.
  MapBuilder& one_leaf_world(i32 cluster = 0, i32 area = 0);

  std::vector<u8> bytes() const;
  i32 version = kWorldVersion;
  i32 checksum = 0x1234abcd;
  // Lumps placed as given (offset, length) instead of where bytes() puts them.
  std::map<u32, std::pair<i32, i32>> lump_override;

  std::vector<u8>& lump(u32 number) { return lumps_[number]; }
  i32 brush_count() const { return brush_count_; }
  i32 surface_count() const { return surface_count_; }

 private:
  void word(u32 lump, i32 v);
  void real(u32 lump, float v);
  std::vector<u8> lumps_[20];
  i32 plane_count_ = 0, brush_count_ = 0, side_count_ = 0, surface_count_ = 0, vertex_count_ = 0;
  i32 leaf_brush_count_ = 0, leaf_surface_count_ = 0, leaf_count_ = 0, node_count_ = 0, shader_count_ = 0;
};

}  // namespace engine::testing
