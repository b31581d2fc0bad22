// A fixture for the back end's shading: the recording OpenGL driver of the
// front-end fixture, every console variable at 0, and recording stand-ins
// for the GL state cache, the generators and the other neighbours the
// batch and the iterators reach by address. GL calls and neighbour calls
// land in one ordered trace.
#pragma once

#include <string>
#include <vector>

#include "engine/renderer/backend/backend.h"
#include "engine/tests/renderer/render_front_fixture.h"

namespace engine::testing {

struct BackendNeighbour {
  Address address;
  const char* name;
  u32 words;     // argument words recorded
  bool stdcall;  // removes its arguments
};

class BackendFixture : public RenderFrontFixture {
 protected:
  BackendFixture();

 public:
  static constexpr Address kIteratorDouble = 0x60003000;
  static constexpr Address kCallbackDouble = 0x60003010;
  static constexpr Address kFormattedLine = 0x5e000000;

  // Calls in order: GL functions by name, neighbours by their short names.
  std::vector<std::string> trace() const;
  // Argument words of the n-th call named `name` in the trace.
  std::vector<u32> words(const std::string& name, u32 n = 0) const;
  u32 count(const std::string& name) const;
  void clear_trace() { driver_calls.clear(); }

  // A shader record and stages in scratch memory.
  Ptr make_shader(u32 stages);
  Ptr stage(Ptr shader, u32 i) const { return m.u32(shader + renderer::backend::shader::kStageList + 4 * i); }
  Ptr make_image();
  // Opens the batch for `shader` with `vertexes` vertexes and the triangles given.
  void fill_batch(Ptr shader, u32 vertexes, const std::vector<u32>& indexes);
  void set_int(Address word, i32 value) { set_variable_text(word, std::to_string(value)); }

  // The jump tables of the engine image, with the codes the shader parser
  // stores mapped as the tests assume.
  void plant_jump_tables();
};

}  // namespace engine::testing
