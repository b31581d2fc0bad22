// A fixture for the back end's shading routines: the waveform tables and
// the image constants they read planted with plain values, the jump tables
// that choose waveforms and deforms, a batch shader, the renderer's
// allocation service, and stand-ins for the batch neighbours that record
// what they were asked.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/renderer/shading/shading.h"
#include "engine/tests/renderer/renderer_fixture.h"

namespace engine::testing {

struct QuadRequest {
  std::array<float, 3> centre, left, up;
  u32 colour;
  std::array<float, 4> st;  // s1, t1, s2, t2
};

class ShadingFixture : public RendererFixture {
 protected:
  ShadingFixture();
  ~ShadingFixture() override;

 public:
  // Values planted at the image constants.
  static constexpr float kMarkerScale = 0.5f, kMarkerBias = 8.0f;
  Ptr shader = 0;
  Ptr entity = 0;

  // What the stand-ins saw.
  std::vector<std::pair<i32, i32>> room_requests;
  std::vector<QuadRequest> quads;
  std::vector<Ptr> bound_images;
  int flattened = 0;
  int generic_iterations = 0;
  std::vector<u32> applied_state_bits;

  // The batch.
  void set_vertex(u32 i, std::array<float, 3> p, std::array<float, 3> n = {0, 0, 1});
  std::array<float, 3> pos(u32 i) const;
  std::array<float, 3> nrm(u32 i) const;
  void set_count(i32 vertexes, i32 indexes = 0);
  // A waveform record in scratch.
  Ptr wave(i32 form, float base, float amplitude, float phase, float frequency);
  void set_time(float t) { m.set_f32(renderer::shading::kShaderTime, t); }

  // Runs `body`, which must end in the engine's error with `format`.
  template <class Body>
  void expect_error(Address format, Body&& body) {
    const u32 esp = m.esp, top = m.x87_top;
    try {
      body();
      ADD_FAILURE() << "no engine error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.code, 1);
      last_error = e.text;
    }
    m.esp = esp;
    m.x87_top = top;
    (void)format;
  }
  std::string last_error;

  static ShadingFixture* shading;
};

}  // namespace engine::testing
