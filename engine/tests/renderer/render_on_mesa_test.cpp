// The renderer on Mesa through the SDL3 stand-in: its start-up with the real
// driver, one view of a few synthetic world surfaces queued out of order,
// the surface list sorted by key and drawn in that order, and a screenshot
// of the result decoded as a TGA file.
#include <cmath>
#include <memory>
#include <numbers>

#include "mesa_window.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/render_start.h"
#include "engine/renderer/view_records.h"
#include "host/kernel32/modules.h"
#include "host/mod/host_state.h"
#include "host/opengl/gl_discovery.h"
#include "host/video/video_state.h"
#include "render_front_fixture.h"
#include "support/fake_sdl3/fake_sdl3_control.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#include <stb_image.h>

namespace engine::testing {
namespace {

using namespace renderer;

// A synthetic world surface: kind, colour, four corners in world space.
struct QuadSurface : Record<68> {
  using Kind = Field<u32, 0>;
  using Colour = Field<float, 4, 3>;
  using Corners = Field<float, 16, 12>;
  using SortedIndex = Field<u32, 64>;
};

struct DrawnSurface {
  u32 key, shader, entity, fog, flags;
};
std::vector<DrawnSurface> drawn;
std::vector<std::pair<Ptr, i32>> queued_lists;
std::vector<Ptr> world_surfaces;
std::vector<std::pair<Ptr, std::pair<i32, u32>>> world_queue;  // surface, shader record, fog, flags

constexpr Address kFrameBlock = 0x30000000;
constexpr Address kShaders = 0x31000000;

void nothing(Machine& m) { m.esp += 4; }

}  // namespace

namespace render_mesa_doubles {
using namespace renderer;

GUEST_CDECL(0x60004000, fake_time, u32, ()) { return 1234; }
GUEST_CDECL(0x60004010, fake_alloc_frame, Ptr, (u32 size)) {
  EXPECT_EQ(size, kFrameDataBytes);
  return kFrameBlock;
}
// The world walk: the current entity is the world; the surfaces are queued
// in the order given, not in drawing order.
GUEST_CDECL(0x4861b0, fake_collect_world, void, ()) {
  m.set_u32(kEntityKeyBits, kWorldEntity << 12);
  for (const auto& [surface, shader_fog] : world_queue) {
    const u32 shader = kShaders + 0x100 * get(m, surface, QuadSurface::SortedIndex{});
    call(m, render_queue_draw_surface, surface, shader, shader_fog.first, shader_fog.second);
  }
}
// The back end, run at once: each surface in list order under the view's
// projection and world model-view.
GUEST_CDECL(0x47aaf0, fake_queue_surface_list, void, (Ptr list, i32 count)) {
  queued_lists.emplace_back(list, count);
  call_gl(m, self, gl_call::glDisable, 0xDE1u);
  const Ptr v = kCurrentView;
  const i32 x = get(m, v, ViewParameters::ViewportX{}), y = get(m, v, ViewParameters::ViewportY{});
  const i32 w = get(m, v, ViewParameters::ViewportWidth{}), h = get(m, v, ViewParameters::ViewportHeight{});
  call_gl(m, self, gl_call::glViewport, x, y, w, h);
  call_gl(m, self, gl_call::glScissor, x, y, w, h);
  call_gl(m, self, gl_call::glMatrixMode, 0x1701u);
  call_gl(m, self, gl_call::glLoadMatrixf, kCurrentView + ViewParameters::Projection::offset);
  call_gl(m, self, gl_call::glMatrixMode, 0x1700u);
  call_gl(m, self, gl_call::glLoadMatrixf, kCurrentWorldOrientation + OrientationRecord::ModelView::offset);
  const StackBuffer parts(m, 16);
  for (i32 i = 0; i < count; ++i) {
    const Ptr entry = list + 8 * u32(i);
    call(m, render_decompose_sort_key, m.u32(entry), parts + 0, parts + 4, parts + 8, parts + 12);
    drawn.push_back({m.u32(entry), m.u32(parts + 4), m.u32(parts), m.u32(parts + 8), m.u32(parts + 12)});
    const Ptr surface = m.u32(entry + 4);
    call_gl(m, self, gl_call::glColor3f, m.f32(surface + 4), m.f32(surface + 8), m.f32(surface + 12));
    call_gl(m, self, gl_call::glBegin, 7u);  // GL_QUADS
    for (u32 c = 0; c < 4; ++c) call_gl(m, self, gl_call::glVertex3fv, surface + 16 + 12 * c);
    call_gl(m, self, gl_call::glEnd);
  }
}
GUEST_CDECL(0x47ab70, fake_queue_surface_list_b, void, (Ptr list, i32 count)) { queued_lists.emplace_back(list, count); }

}  // namespace render_mesa_doubles

namespace {

class RenderOnMesa : public RenderFrontFixture {
 protected:
  static const fake_sdl3::Control& fake() { return fake_sdl3::Control::load(FAKE_SDL3); }

  RenderOnMesa() : host_(host::new_host_state("game")) {
    fake().reset();
    drawn.clear();
    queued_lists.clear();
    world_queue.clear();
    m.host = host_.get();
    host::opengl::install_opengl_names(*host_);
  }
  ~RenderOnMesa() override {
    host_->video.reset();
    m.host = nullptr;
    fake().reset();
  }

  bool open_window() { return open_mesa_window(m); }

  void plant_start_up_data() {
    for (const ConsoleVariableRow& r : kConsoleVariables)
      if (r.default_text != 0) plant_text(r.default_text, "0");
    for (u32 row = 0; row < kConsoleVariableRows; ++row) plant_text(kConsoleVariables[row].name, "r" + std::to_string(row));
    plant_text(0x4df4d4, "%i");
    plant_text(0x4e4b70, "%g");
    for (Address neighbour : {0x43d540u, 0x46fb50u, 0x47c0d0u, 0x47bda0u, 0x47b320u, 0x47a9a0u, 0x470190u, 0x479dd0u,
                              0x4707a0u, 0x475220u, 0x470930u, 0x46e070u, 0x470a50u, 0x47bdb0u, 0x480fd0u, 0x47b3c0u,
                              0x47bee0u, 0x470ad0u, 0x4708b0u, 0x47aa20u})
      m.dispatch_map.insert(neighbour, &nothing);
    namespace d = render_mesa_doubles;
    const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
        {0x60004000, d::guest_0x60004000}, {0x60004010, d::guest_0x60004010}, {0x4861b0, d::guest_0x4861b0},
        {0x47aaf0, d::guest_0x47aaf0},     {0x47ab70, d::guest_0x47ab70}};
    for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
    plant_text(0x4f339c, "echo %s");
  }

  // Image constants of the view set-up.
  void plant_view_constants() {
    plant_f32(kZeroF, 0.0f);
    plant_f32(kOneF, 1.0f);
    plant_f64(kOneD, 1.0);
    plant_f32(0x4d5f00, 0.5f);
    plant_f64(0x4d5ef8, std::numbers::pi / 180.0);
    plant_f64(0x4d57a0, std::numbers::pi / 360.0);
    plant_f32(0x4d5ef0, -2.0f);
    // From x forward, y left, z up to OpenGL's eye space.
    plant_f32s(0x4f3fd8, {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1});
  }

  // A quad at distance 10 in front of the viewer, spanning y (left) and z (up).
  Ptr quad(float y0, float y1, float z0, float z1, float r, float g, float b, u32 sorted_index) {
    const Ptr s = scratch(QuadSurface::size);
    set(m, s, QuadSurface::Kind{}, 99u);
    plant_f32s(QuadSurface::Colour::at(s), {r, g, b});
    plant_f32s(QuadSurface::Corners::at(s), {10, y0, z0, 10, y1, z0, 10, y1, z1, 10, y0, z1});
    set(m, s, QuadSurface::SortedIndex{}, sorted_index);
    const Ptr shader = kShaders + 0x100 * sorted_index;
    m.set_u32(shader + 0x48, sorted_index);
    m.set_f32(shader + 0x4c, 3.0f);  // beyond any mirror or portal
    m.set_u32(kSortedShaders + 4 * sorted_index, shader);
    return s;
  }

  std::unique_ptr<::HostState> host_;
};

TEST_F(RenderOnMesa, StartUpViewSortAndScreenshotOnTheRealDriver) {
  SKIP_WITHOUT_STAND_IN_GL(fake());
  ASSERT_TRUE(open_window());
  plant_start_up_data();
  plant_view_constants();

  // The window's size as the driver reports it.
  const Ptr viewport = scratch(16);
  call_gl(m, 0, gl_call::glGetIntegerv, 0x0BA2u, viewport);  // GL_VIEWPORT
  const i32 width = m.i32(viewport + 8), height = m.i32(viewport + 12);
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  m.set_i32(kWindowWidth, width);
  m.set_i32(0xd3e3cc, height);

  const Ptr services = scratch(4 * kServiceCount);
  for (u32 k = 0; k < kServiceCount; ++k) m.set_u32(services + 4 * k, m.u32(kServiceTable + 4 * k));
  m.set_u32(services + 4 * kTimeMs, 0x60004000);
  m.set_u32(services + 4 * kAllocTag3, 0x60004010);
  ASSERT_EQ(invoke(render_exchange_interfaces, 8, services), kExportTable);
  for (const RendererPrint& p : prints) EXPECT_NE(p.format, 0x4f3f3cu) << "no OpenGL error after the start-up";
  EXPECT_EQ(m.u32(kFrameData), kFrameBlock);
  EXPECT_EQ(cvars.size(), 116u) << "the renderer's 115 and the detected system's";
  EXPECT_FLOAT_EQ(m.f32(m.u32(cvar_word::kNearDistance) + 0x1c), 0.001f) << "a near distance of 0 is raised";

  // The scene: the world only, no fog, far distance fixed.
  const float fov_x = 90.0f;
  const float fov_y = float(2.0 * std::atan(double(height) / width) * 180.0 / std::numbers::pi);
  m.set_f32(kSceneFovX, fov_x);
  m.set_f32(kSceneFovY, fov_y);
  m.set_u32(kSceneFlags, 1);
  m.set_u32(kList1Base, kFrameBlock);
  m.set_u32(kList2Base, kFrameBlock + 0x80000);
  m.set_u32(kList1Count, 0);
  m.set_u32(kList2Count, 0);

  // Red on the left, blue on the right, green over the middle of both;
  // queued green first, so only the sort puts it on top.
  const Ptr green = quad(-2, 2, -2, 2, 0, 1, 0, 9);
  const Ptr red = quad(1, 8, -3, 3, 1, 0, 0, 2);
  const Ptr blue = quad(-8, -1, -3, 3, 0, 0, 1, 4);
  world_queue = {{green, {3, 1}}, {red, {0, 0}}, {blue, {0, 2}}};

  const Ptr view = scratch(640);
  set(m, view, ViewParameters::Axes{}, 1.0f, 0);
  set(m, view, ViewParameters::Axes{}, 1.0f, 4);
  set(m, view, ViewParameters::Axes{}, 1.0f, 8);
  set(m, view, ViewParameters::ViewportWidth{}, width);
  set(m, view, ViewParameters::ViewportHeight{}, height);
  set(m, view, ViewParameters::FovX{}, fov_x);
  set(m, view, ViewParameters::FovY{}, fov_y);

  call_gl(m, 0, gl_call::glClearColor, 0.0f, 0.0f, 0.0f, 1.0f);
  call_gl(m, 0, gl_call::glClear, 0x4100u);
  invoke(render_draw_one_view, view);

  // The list was sorted by key: shader order, the world's entity, fog and flags.
  ASSERT_EQ(drawn.size(), 3u);
  const u32 world = kWorldEntity << 12;
  EXPECT_EQ(drawn[0].key, (2u << 22) | world);
  EXPECT_EQ(drawn[1].key, (4u << 22) | world | 2);
  EXPECT_EQ(drawn[2].key, (9u << 22) | world | (3u << 3) | 1);
  EXPECT_EQ(drawn[2].shader, kShaders + 0x900);
  EXPECT_EQ(drawn[2].entity, kWorldEntity);
  EXPECT_EQ(drawn[2].fog, 3u);
  EXPECT_EQ(drawn[2].flags, 1u);
  ASSERT_EQ(queued_lists.size(), 2u);
  EXPECT_EQ(queued_lists[0], (std::pair<Ptr, i32>{kFrameBlock, 3}));
  EXPECT_EQ(queued_lists[1], (std::pair<Ptr, i32>{kFrameBlock + 0x80000, 0}));
  EXPECT_EQ(m.f32(kCurrentView + ViewParameters::FarDistance::offset), 2048.0f);

  // The screenshot command with a name of its own.
  arguments = {"screenshot", "shots/view.tga"};
  invoke(render_screenshot_command);
  ASSERT_EQ(saved_names, (std::vector<std::string>{"shots/view.tga"}));
  EXPECT_EQ(submitted, (std::vector<std::string>{"echo shots/view.tga"}));
  const std::string& file = saved_files[0];
  ASSERT_EQ(file.size(), 18u + 3u * u32(width) * u32(height));

  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file.data()), int(file.size()), &w, &h,
                                          &channels, 3);
  ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
  ASSERT_EQ(w, width);
  ASSERT_EQ(h, height);
  // Rows from the top; distance 10 with a 90-degree view spans y = ±10.
  const auto at = [&](double y, double z) {
    const int column = int(std::lround((0.5 - y / 20.0) * width));
    const double half_height = 10.0 * height / width;
    const int row = int(std::lround((0.5 - z / (2 * half_height)) * height));
    const stbi_uc* p = pixels + 3 * (row * width + column);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(0, 0), (std::array<int, 3>{0, 255, 0})) << "green on top";
  EXPECT_EQ(at(1.5, 0), (std::array<int, 3>{0, 255, 0})) << "green over red";
  EXPECT_EQ(at(-1.5, 0), (std::array<int, 3>{0, 255, 0})) << "green over blue";
  EXPECT_EQ(at(5, 0), (std::array<int, 3>{255, 0, 0})) << "red on the left";
  EXPECT_EQ(at(-5, 0), (std::array<int, 3>{0, 0, 255})) << "blue on the right";
  EXPECT_EQ(at(5, 2.5), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(at(5, 4), (std::array<int, 3>{0, 0, 0})) << "above the quads";
  EXPECT_EQ(at(0, -2.5), (std::array<int, 3>{0, 0, 0})) << "between the quads, below green";
  stbi_image_free(pixels);
}

}  // namespace
}  // namespace engine::testing
