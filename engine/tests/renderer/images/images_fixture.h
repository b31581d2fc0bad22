// A fixture for the renderer's images: the front-end fixture's recording
// driver and console variables, with files served from a map, tagged
// memory that keeps its live blocks, and recording stand-ins for the GL
// state cache, the shader lookup, the command hand-over and the gamma ramp.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/renderer/images/images.h"
#include "engine/tests/renderer/render_front_fixture.h"

namespace engine::testing {

// A TGA file, bottom row first, from top-first RGBA texels, through the
// maintained encoder: `components` 1 (grey, type 3), 3 or 4 (type 2, or 10
// when `run_length`).
std::string encode_tga(const std::vector<u8>& rgba, u32 width, u32 height, int components, bool run_length);

// An 18-byte TGA header.
std::string tga_header(u8 type, u16 width, u16 height, u8 depth, u8 id_length = 0, u8 colour_map = 0);

class ImagesFixture : public RenderFrontFixture {
 protected:
  ImagesFixture();

 public:
  std::map<std::string, std::string> files;
  std::vector<std::string> loaded_names, opened_names;
  u32 releases = 0;
  std::vector<Ptr> bound;       // gl_state_bind_texture's arguments
  std::vector<i32> units;       // gl_state_texture_unit's arguments
  std::map<std::string, Ptr> shaders;  // by name, as the lookup stand-in hands them out
  std::vector<std::string> shader_requests;
  u32 submits = 0, ramps = 0;

  // The renderer's console variable at `word` set to `value`.
  void set(Address word, const std::string& value) { set_variable_text(word, value); }
  // Plants the engine constants the image code reads.
  void plant_constants();

  std::vector<u8> texels(Ptr at, u32 count) const;
  Ptr put_texels(const std::vector<u8>& bytes);
  Ptr name(const std::string& text) { return this->text(text); }
  std::string image_name(Ptr image) const;

  static ImagesFixture* images;
};

}  // namespace engine::testing
