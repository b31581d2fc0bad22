// A fixture for the collision model: the engine's image constants planted,
// stand-ins for the neighbours that are not the subject (console variables,
// the file system over files held in memory, the loading screen), and a
// builder of map files so that a test states its room in a few lines.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../common/core_fixture.h"
#include "engine/collision/collision.h"
#include "map_builder.h"

namespace engine::testing {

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
