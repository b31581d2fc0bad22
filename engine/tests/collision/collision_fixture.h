// A fixture for the collision model: the engine's image constants planted,
// stand-ins for the neighbours not translated yet (console variables, the
// file system over files held in memory, the byte-order routines, the
// loading screen), and a builder of map files so that a test states its
// room in a few lines.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../common/core_fixture.h"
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

// One draw of the debug drawing's draw routine.
struct Drawn {
  i32 colour;
  std::vector<V3> points;
};

struct CollisionServices {
  std::map<std::string, std::vector<u8>> files;
  struct Open {
    std::string name;
    i64 position = 0;
  };
  std::map<u32, Open> handles;
  u32 next_handle = 1;
  std::vector<std::string> cvars_declared;
  std::map<std::string, Ptr> cvars;  // name -> CvarRecord
  std::vector<u8> written;           // bytes written to any handle
  int loading_screen_calls = 0;
  int byte_order_calls = 0;
  std::vector<Drawn> draws;
};

class CollisionFixture : public CoreFixture {
 protected:
  CollisionFixture();
  ~CollisionFixture() override;

  CollisionServices services_c;

  static constexpr Address kDrawRoutine = 0x00c00100;
  static constexpr float kEpsilon = 0.125f;

  // Writes the map under `name` and loads it; returns the checksum word.
  i32 load(const MapBuilder& map, const std::string& name = "maps/test.bsp", i32 clientload = 0);
  Ptr cvar(const std::string& name);
  // A handle of the stand-in file system on a file held in memory.
  u32 open(const std::string& name) {
    const u32 handle = services_c.next_handle++;
    services_c.handles[handle] = {name, 0};
    return handle;
  }  // record of a declared variable, 0 when none
  void set_cvar(Address pointer, i32 value) { m.set_i32(m.u32(pointer) + 32, value); }

  Ptr vec(V3 v) { return floats({v.x, v.y, v.z}); }
  V3 vec_at(Ptr p) const { return {m.f32(p), m.f32(p + 4), m.f32(p + 8)}; }

  template <class F>
  auto world(F field) const {
    return get(m, kWorld, field);
  }

  // A sweep through model `model` and its 60-byte result.
  struct Trace {
    i32 all_solid, start_solid;
    float fraction;
    V3 end;
    V3 normal;
    float dist;
    i32 surface_flags, contents, entity, word56;
  };
  Trace read_trace(Ptr result) const;
  Trace sweep(V3 start, V3 end, std::optional<V3> mins = {}, std::optional<V3> maxs = {}, i32 model = 0,
              i32 mask = -1, i32 capsule = 0);
  Trace sweep_moved(V3 start, V3 end, V3 mins, V3 maxs, i32 model, V3 origin, V3 angles, i32 capsule = 0,
                    i32 mask = -1);
};

}  // namespace engine::testing
