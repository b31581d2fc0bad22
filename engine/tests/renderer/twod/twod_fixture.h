// A fixture for 2D drawing and text: the back end's recording driver and
// neighbours, plus recording stand-ins for the command submission, the
// clock, the shader table, the batch's room check, the draw-surface queue
// and the debug lines.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/renderer/twod/twod.h"
#include "engine/tests/renderer/backend/backend_fixture.h"

namespace engine::testing {

struct QueuedSurface {
  Ptr surface, shader;
  i32 fog;
  u32 flags;
};

struct DebugLine {
  std::array<float, 3> a, b;
  float red, green, blue, alpha;
};

class TwoDFixture : public BackendFixture {
 protected:
  TwoDFixture();

 public:
  // Positions in the trace at which commands were submitted.
  std::vector<size_t> submits;
  i32 clock_ms = 0;
  std::map<i32, Ptr> shaders;               // by handle, for the shader table
  std::vector<std::string> shader_lookups;  // names the lookup was asked for
  Ptr font_shader = 0;                      // what the lookup answers
  std::vector<std::pair<i32, i32>> room_checks;
  std::vector<QueuedSurface> queued;
  std::vector<DebugLine> debug_lines;
  struct Loaded {
    std::string name;
  };
  std::map<std::string, std::string> files;  // served by the load service
  std::vector<std::string> loads;            // names asked for
  std::vector<Ptr> released;

  // A shader whose first stage shows an image of the given sizes.
  Ptr picture_shader(i32 width, i32 height, i32 upload_width, i32 upload_height);

  static TwoDFixture* twod;
};

}  // namespace engine::testing
