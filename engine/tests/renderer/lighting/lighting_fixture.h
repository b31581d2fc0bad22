// A fixture for the lighting passes and the tessellators: the back-end
// fixture with the image constants they read, the six cube directions, a
// shader record opened in the batch, and service stand-ins for the
// definition file, the collision trace and the map's entity text.
#pragma once

#include <map>
#include <string>

#include "engine/renderer/lighting/lighting.h"
#include "engine/tests/renderer/backend/backend_fixture.h"

namespace engine::testing {

class LightingFixture : public BackendFixture {
 protected:
  LightingFixture();

 public:
  // What the stand-ins answer.
  std::map<std::string, std::string> files;  // the definition file, by name
  u32 released = 0;
  float trace_fraction = 1.0f;
  u32 trace_surface_flags = 0;
  float trace_end[3] = {0, 0, 0};
  u32 traces = 0;
  std::string entity_text;
  bool has_entity_text = true;

  Ptr shader = 0;  // opened in the batch
  Ptr entity = 0;  // a 424-byte record, made current
  Ptr light_words(float x, float y, float z, float r, float g, float b, float radius, u32 flags = 0);

  float cube(u32 k, u32 channel) const { return m.f32(renderer::lighting::kLightCube + 12 * k + 4 * channel); }
  void set_cube(u32 k, float r, float g, float b);
  void set_float_cvar(Address word, float value) { set_variable_text(word, std::to_string(value)); }

  static LightingFixture* lighting;
};

}  // namespace engine::testing
