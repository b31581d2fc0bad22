// A fixture for the shader system over a real game folder: the engine's
// file system and tagged memory answer the renderer's services, the
// engine's keyword and message texts are planted (messages name their own
// address), and stand-ins answer for the images, the command hand-over,
// the sort keyword, the surface parameters and the sky clouds.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/renderer/shaders/shaders.h"
#include "engine/tests/files/files_fixture.h"

namespace engine::testing {

struct ShaderPrint {
  i32 level;
  Address format;
  std::string text;
};

struct ImageRequest {
  std::string name;
  i32 mipmapped, allow_size_reduction, full_precision, wrap;
};

class ShaderFixture : public FileSystemFixture {
 protected:
  ShaderFixture();

 public:
  // --- what the stand-ins saw ---
  std::vector<ShaderPrint> prints;
  std::vector<ImageRequest> image_requests;
  std::vector<std::string> reloads;
  std::vector<float> cloud_heights;
  u32 submits = 0;

  // Image names the image stand-in knows (with extension), and the record
  // it hands out for each.
  std::map<std::string, Ptr> images;
  Ptr add_image(const std::string& name, i32 texture_unit = 0);
  Ptr default_image = 0, white_image = 0, density_image = 0;

  // --- console variables read through their record words ---
  void set_cvar(Address word, i32 value);

  // --- scripts and the system ---
  void write_script(const std::string& file, const std::string& text) { write_file("zyra/scripts/" + file, text); }
  // Starts the file system and the shader system.
  void start_shaders();
  // Parses `definition` (which starts with its opening brace) into the build
  // area as the lookup would for a shader named `name`; the parser's result.
  i32 parse(const std::string& definition, i32 lightmap = -1, const std::string& name = "test");
  // Looks a shader up as the exports would for 3D use.
  Ptr lookup(const std::string& name, i32 lightmap = -1, i32 flags = 1);

  // --- reading records ---
  std::string shader_name(Ptr shader) const { return text_at(shader); }
  Ptr stage(Ptr shader, u32 index) const;  // registered stage pointer
  Ptr build_stage(u32 index) const { return renderer::shaders::stage_at(renderer::shaders::kStageBuild, index); }
  i32 shader_count() const { return m.i32(renderer::shaders::kShaderCount); }
  Ptr table(u32 handle) const { return m.u32(renderer::shaders::kShaderTable + 4 * handle); }
  Ptr sorted(u32 index) const { return m.u32(renderer::shaders::kShaderSortedTable + 4 * index); }
  Ptr default_shader() const { return m.u32(renderer::shaders::kDefaultShader); }

  // Prints with the format at `format`, and whether any was made.
  int count_prints(Address format) const;
  bool warned(Address format) const { return count_prints(format) != 0; }

  static ShaderFixture* shaders;
};

}  // namespace engine::testing
