// A fixture for the renderer's world: map files served by name with
// positioning, tagged memory that keeps its live blocks, the renderer's
// console variables the loader reads, the engine constants and texts it
// uses, and recording stand-ins for the shader lookup, the model table, the
// patch subdivision, the texture upload, the command hand-over and the
// world-entity scan.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/renderer/world/world.h"
#include "engine/tests/renderer/renderer_fixture.h"
#include "world_map_writer.h"

namespace engine::testing {

struct ShaderRequest {
  std::string name;
  i32 lightmap;
};

struct UploadedTexture {
  std::string name;
  std::vector<u8> first_texel;
  std::vector<i32> words;  // width, height, the four options, wrap mode
};

struct BuiltGrid {
  i32 width, height;
  float subdivision;
  std::vector<Vec3> points;
};

class WorldFixture : public RendererFixture {
 protected:
  WorldFixture();

 public:
  std::map<std::string, std::string> files;
  // Shader records by name, made on first request; fields set through
  // shader_word() before the load keep their values.
  std::map<std::string, Ptr> shaders;
  std::vector<ShaderRequest> shader_requests;
  std::vector<UploadedTexture> uploads;
  std::vector<BuiltGrid> grids;
  u32 submits = 0, entity_scans = 0;
  Ptr world_at_scan = 0;
  u32 models_left = 700;
  std::vector<Ptr> model_records;

  Ptr shader_named(const std::string& name);
  void shader_word(const std::string& name, u32 offset, u32 value) { m.set_u32(shader_named(name) + offset, value); }
  void shader_float(const std::string& name, u32 offset, float value) { m.set_f32(shader_named(name) + offset, value); }
  void set(Address word, const std::string& value);

  // Loads `writer`'s map under the name given; the engine error, if any,
  // comes back as its text.
  std::string load(const WorldMapWriter& writer, const std::string& name = "maps/test.bsp");
  bool error_raised() const { return !last_error.empty(); }
  std::string last_error;

  // The loaded world's fields.
  template <class F>
  typename F::type world(F field, u32 i = 0) const {
    return get(m, renderer::world::kWorld, field, i);
  }
  Ptr surface(i32 index) const { return renderer::world::world_surface(m, index); }
  Ptr surface_data(i32 index) const { return m.u32(surface(index) + 0xc); }
  Ptr node(i32 index) const;
  Ptr leaf(i32 index) const;
  Ptr lump_buffer(const std::vector<u8>& bytes);
  std::vector<std::string> print_texts(i32 level) const;

  static WorldFixture* world_fixture;
};

}  // namespace engine::testing
