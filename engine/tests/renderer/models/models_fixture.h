// A fixture for the model table: the images fixture's files and recording
// services, plus stand-ins for the shader lookup (a shader record per name,
// "missing..." names come back defaulted), the model system's services, the
// shader-model builder and the registration's neighbours, which record the
// order of their calls.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/renderer/models/models.h"
#include "engine/tests/renderer/images/images_fixture.h"
#include "mesh_writer.h"

namespace engine::testing {

class ModelsFixture : public ImagesFixture {
 protected:
  ModelsFixture();

 public:
  std::vector<std::string> calls;  // neighbours of the registration, in order
  std::map<std::string, Ptr> shader_records;
  std::vector<std::vector<i32>> shader_flags;  // mip, reduce, repeat of each lookup
  std::map<std::string, i32> definitions;       // model_register's answers by name
  std::map<i32, Ptr> definition_records;
  std::vector<i32> released_definitions;
  std::map<std::string, Ptr> shader_bodies;  // render_model_from_shader's answers
  u32 frees = 0;

  i32 load(const std::string& name) { return invoke(render_load_model_by_name, text(name)); }
  Ptr record(i32 index) const { return renderer::models::model_at(u32(index)); }
  i32 kind(i32 index) const { return m.i32(record(index) + 0x40); }
  u32 slot(i32 index, u32 level) const { return m.u32(record(index) + 0x50 + 4 * level); }
  i32 level_count(i32 index) const { return m.i32(record(index) + 0x68); }
  std::string name_of(i32 index) const;
  bool printed_level(i32 level, Address format) const;
  // A definition with surfaces of the given shader names and flags.
  Ptr make_definition(const std::vector<std::pair<std::vector<std::string>, u32>>& surfaces);
  Ptr shader_named(const std::string& name);

  static ModelsFixture* models;
};

}  // namespace engine::testing
