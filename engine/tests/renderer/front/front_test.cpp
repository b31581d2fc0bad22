// The front end: the command list and its submission (directly and through
// the render thread), frame start and finish, scene records, lattice noise,
// the sort keyword and the shader name entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/crt/crt.h"
#include "engine/renderer/front/front.h"
#include "engine/tests/renderer/render_front_fixture.h"
#include "shared/crt/strings.h"

namespace front_test_doubles {
using namespace guest;
std::vector<std::vector<u32>> lists;  // command ids of each executed list
void record_list(Machine& m, Ptr list) {
  std::vector<u32> ids;
  Ptr at = list;
  for (;;) {
    const u32 id = m.u32(at);
    ids.push_back(id);
    if (id == 0 || ids.size() > 70000) break;
    at += id == 1 || id == 2 ? 1132 : id == 3 ? 8 : 4;
  }
  lists.push_back(ids);
}
GUEST_CDECL(0x471b30, fake_run_commands, void, (Ptr list)) { record_list(m, list); }
std::vector<std::string> calls;
GUEST_CDECL(0x46e070, fake_filter_mode, void, (Ptr name)) { calls.push_back("filter " + crt::read_text(m, name)); }
GUEST_CDECL(0x46ff70, fake_colour_mappings, void, ()) { calls.push_back("colours"); }
// The render thread's hand-shake.
u32 thread_started = 1;
GUEST_CDECL(0x473cd0, fake_await_idle, void, ()) { calls.push_back("await"); }
GUEST_CDECL(0x473d00, fake_hand_over, void, (Ptr list)) {
  calls.push_back("hand over " + std::to_string(list));
  if (list != 0) record_list(m, list);
}
GUEST_CDECL(0x473bd0, fake_thread_start, u32, (Address loop)) {
  calls.push_back("start " + std::to_string(loop));
  return thread_started;
}
}  // namespace front_test_doubles

namespace engine::testing {
namespace {

using namespace renderer::front;
namespace d = front_test_doubles;

class FrontTest : public RenderFrontFixture {
 protected:
  FrontTest() {
    d::lists.clear();
    d::calls.clear();
    m.dispatch_map.insert(0x471b30, d::guest_0x471b30);
    m.dispatch_map.insert(0x46e070, d::guest_0x46e070);
    m.dispatch_map.insert(0x46ff70, d::guest_0x46ff70);
    m.dispatch_map.insert(0x47aa20, guest_0x47aa20);
    buffer = scratch(0x1d5be0);
    m.set_u32(kFrameBuffers, buffer);
    m.set_u32(kRegistered, 1);
    for (const Address word : {kSuppressBackEndVariable, kRenderThreadVariable, kWaitReportVariable, 0xd3e45cu,
                               0xd3e440u, 0xd3e494u, 0xd3e404u, 0xd3cf6cu, 0xad6630u})
      set_variable(word, 0);
    variable_text(0xd3cf3c, "linear");
    variable_text(0xd3cf40, "back");
    plant_text(0x4f5c34, "GL_FRONT");
  }
  void variable_text(Address word, const std::string& value) {
    set_variable(word, 0);
    m.set_u32(m.u32(word) + 4, text(value));
  }
  u32 used() const { return m.u32(buffer + kCommandBytesUsed); }
  Ptr buffer;
};

TEST_F(FrontTest, ListKeepsRoomForItsEndMarker) {
  u32 taken = 0;
  while (reserve_command(m, 4) != 0) ++taken;
  EXPECT_EQ(used(), 262140u);
  EXPECT_EQ(taken, 65535u);
  invoke(render_submit_commands);
  ASSERT_EQ(d::lists.size(), 1u);
  EXPECT_EQ(m.u32(buffer + kCommandList + 262140), 0u);
  EXPECT_EQ(used(), 0u);
  invoke(render_submit_commands);
  EXPECT_EQ(d::lists.back(), (std::vector<u32>{0})) << "an empty list stops at once";
}

TEST_F(FrontTest, SubmissionNeedsARegisteredRendererAndCanBeSuppressed) {
  reserve_command(m, 4);
  m.set_u32(kRegistered, 0);
  m.set_u32(buffer + kCommandList + 4, 0x77);
  invoke(render_submit_commands);
  EXPECT_EQ(used(), 4u);
  EXPECT_EQ(m.u32(buffer + kCommandList + 4), 0x77u) << "not even the end marker";
  m.set_u32(kRegistered, 1);
  set_variable(kSuppressBackEndVariable, 1);
  invoke(render_submit_commands);
  EXPECT_TRUE(d::lists.empty());
  EXPECT_EQ(used(), 0u);
}

TEST_F(FrontTest, SurfaceListCommandsCopyTheSceneAndView) {
  for (u32 i = 0; i < 480; i += 4) m.set_u32(0xcdc73c + i, 0x5c000000 + i);
  for (u32 i = 0; i < 640; i += 4) m.set_u32(0xcdc378 + i, 0x7e000000 + i);
  invoke(render_queue_surface_list_command, 0x1234u, 9);
  invoke(render_queue_surface_list_command_b, 0x5678u, 3);
  const Ptr first = buffer + kCommandList;
  EXPECT_EQ(m.u32(first), 1u);
  EXPECT_EQ(m.u32(first + 4 + 476), 0x5c000000u + 476);
  EXPECT_EQ(m.u32(first + 0x1e4 + 636), 0x7e000000u + 636);
  EXPECT_EQ(m.u32(first + 0x464), 0x1234u);
  EXPECT_EQ(m.i32(first + 0x468), 9);
  EXPECT_EQ(m.u32(first + 1132), 2u);
  EXPECT_EQ(used(), 2264u);
}

class RenderThreadTest : public FrontTest {
 protected:
  RenderThreadTest() {
    d::thread_started = 1;
    m.dispatch_map.insert(0x473cd0, d::guest_0x473cd0);
    m.dispatch_map.insert(0x473d00, d::guest_0x473d00);
    m.dispatch_map.insert(0x473bd0, d::guest_0x473bd0);
    m.set_u32(kThreadInUse, 1);
    set_variable(kWaitReportVariable, 1);
  }
  std::string hand_over() const { return "hand over " + std::to_string(buffer + kCommandList); }
};

TEST_F(RenderThreadTest, SubmissionCountsTheThreadsStateAndWaitsBeforeAndAfter) {
  struct Case {
    u32 busy;
    bool suppressed;
    Address text;
    std::vector<std::string> calls;
  };
  const Case cases[] = {{1, false, 0x4e4d04, {"await", "", "await"}},
                        {0, false, 0x4df968, {"await", "", "await"}},
                        {0, true, 0x4df968, {"await", "await"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.busy) + (c.suppressed ? " suppressed" : ""));
    d::calls.clear();
    d::lists.clear();
    prints.clear();
    m.set_u32(kBusySubmissions, 10);
    m.set_u32(kIdleSubmissions, 20);
    m.set_u32(kThreadBusy, c.busy);
    set_variable(kSuppressBackEndVariable, c.suppressed ? 1 : 0);
    reserve_command(m, 4);
    invoke(render_submit_commands);
    std::vector<std::string> expected = c.calls;
    for (auto& call : expected)
      if (call.empty()) call = hand_over();
    EXPECT_EQ(d::calls, expected);
    EXPECT_EQ(m.u32(kBusySubmissions), c.busy ? 11u : 10u);
    EXPECT_EQ(m.u32(kIdleSubmissions), c.busy ? 20u : 21u);
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0].format, c.text);
    EXPECT_EQ(prints[0].level, 0);
    EXPECT_EQ(used(), 0u);
  }
  set_variable(kWaitReportVariable, 0);
  prints.clear();
  invoke(render_submit_commands);
  EXPECT_TRUE(prints.empty()) << "the report is asked for by the variable";
}

TEST_F(RenderThreadTest, FrameFinishHandsTheListOverWithoutWaitingForIt) {
  invoke(render_frame_finish, Ptr(0), Ptr(0));
  EXPECT_EQ(d::calls, (std::vector<std::string>{"await", hand_over()}));
  EXPECT_EQ(d::lists, (std::vector<std::vector<u32>>{{4, 0}}));
  EXPECT_EQ(m.u32(kIdleSubmissions), 1u);
}

TEST_F(RenderThreadTest, StartAndStopFollowTheVariableAndTheThreadsStart) {
  plant_text(0x4fa078, "starting");
  plant_text(0x4fa068, "started");
  plant_text(0x4fa05c, "failed");
  struct Case {
    i32 variable;
    u32 started;
    std::vector<std::string> calls, texts;
    u32 in_use;
  };
  const std::string start = "start " + std::to_string(0x471cc0);
  const Case cases[] = {{0, 1, {}, {}, 0},
                        {1, 1, {start}, {"starting", "started"}, 1},
                        {1, 0, {start}, {"starting", "failed"}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.variable) + " " + std::to_string(c.started));
    d::calls.clear();
    prints.clear();
    d::thread_started = c.started;
    set_variable(kRenderThreadVariable, c.variable);
    m.set_u32(kThreadInUse, 1);
    invoke(render_thread_setup);
    EXPECT_EQ(d::calls, c.calls);
    std::vector<std::string> texts;
    for (const auto& p : prints) texts.push_back(p.text);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(m.u32(kThreadInUse), c.in_use);
  }
  d::calls.clear();
  invoke(render_thread_shutdown);
  EXPECT_TRUE(d::calls.empty()) << "no thread, nothing to stop";
  m.set_u32(kThreadInUse, 1);
  invoke(render_thread_shutdown);
  EXPECT_EQ(d::calls, (std::vector<std::string>{"hand over 0"}));
  EXPECT_EQ(m.u32(kThreadInUse), 0u);
}

TEST_F(FrontTest, SwapFlipsOnlyBetweenTwoBuffers) {
  for (u32 i = 0; i < 11; ++i) m.set_u32(kSceneCounters + 4 * i, 5);
  invoke(render_swap_frame_data);
  EXPECT_EQ(m.u32(kFrameIndex), 0u);
  for (u32 i = 0; i < 11; ++i) EXPECT_EQ(m.u32(kSceneCounters + 4 * i), 0u);
  set_variable(kRenderThreadVariable, 1);
  invoke(render_swap_frame_data);
  EXPECT_EQ(m.u32(kFrameIndex), 0u) << "no second buffer was made";
  const Ptr second = scratch(0x1d5be0);
  m.set_u32(kFrameBuffers + 4, second);
  m.set_u32(second + kCommandBytesUsed, 44);
  invoke(render_swap_frame_data);
  EXPECT_EQ(m.u32(kFrameIndex), 1u);
  EXPECT_EQ(m.u32(second + kCommandBytesUsed), 0u);
}

TEST_F(FrontTest, FrameStartChoosesTheDrawBuffer) {
  struct Case {
    u32 stereo;
    i32 frame;
    const char* draw_buffer;
    u32 expected;  // 0: error
  };
  const Case cases[] = {{0, 0, "back", 0x0405},   {0, 0, "gl_FrOnT", 0x0404}, {1, 1, "back", 0x0402},
                        {1, 2, "gl_front", 0x0403}, {1, 0, "back", 0},        {0, 1, "back", 0}};
  set_variable(0xd3e404, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stereo) + " " + std::to_string(c.frame) + " " + c.draw_buffer);
    m.set_u32(0xd3e3dc, c.stereo);
    variable_text(0xd3cf40, c.draw_buffer);
    m.set_u32(buffer + kCommandBytesUsed, 0);
    const u32 frames = m.u32(0xcdbd68);
    if (c.expected == 0) {
      const u32 esp = m.esp;
      try {
        invoke(render_frame_start, c.frame);
        ADD_FAILURE() << "no error";
      } catch (const EngineError& e) {
        EXPECT_EQ(e.code, 0);
      }
      m.esp = esp;
      continue;
    }
    invoke(render_frame_start, c.frame);
    EXPECT_EQ(m.u32(0xcdbd68), frames + 1);
    EXPECT_EQ(m.u32(buffer + kCommandList), 3u);
    EXPECT_EQ(m.u32(buffer + kCommandList + 4), c.expected);
  }
}

TEST_F(FrontTest, FrameStartActsOnChangedVariablesAfterSynchronising) {
  m.set_u32(m.u32(0xd3cf3c) + 20, 1);
  m.set_u32(m.u32(0xd3e494) + 20, 1);
  set_variable(0xd3e404, 1);
  invoke(render_frame_start, 0);
  EXPECT_EQ(d::calls, (std::vector<std::string>{"filter linear", "colours"}));
  EXPECT_EQ(d::lists.size(), 2u);
  EXPECT_EQ(m.u32(m.u32(0xd3cf3c) + 20), 0u);
  EXPECT_EQ(m.u32(m.u32(0xd3e494) + 20), 0u);
}

TEST_F(FrontTest, OverdrawRequestsTheConfigurationCannotServeAreRefused) {
  plant_text(0x4fa188, "few stencil bits %d");
  plant_text(0x4fa13c, "shadows");
  set_variable(0xd3e404, 1);
  set_variable(0xd3e45c, 1);
  m.set_i32(0xd3e3b0, 8);
  set_variable(0xd3e440, 2);
  invoke(render_frame_start, 0);
  ASSERT_FALSE(prints.empty());
  EXPECT_EQ(prints.back().format, 0x4fa13cu) << "the shadow message, not the stencil one";
  m.set_i32(0xd3e3b0, 2);
  invoke(render_frame_start, 0);
  EXPECT_EQ(prints.back().text, "few stencil bits 2");
  EXPECT_EQ(m.u32(m.u32(0xd3e45c) + 20), 0u);
}

TEST_F(FrontTest, FrameFinishRunsTheListAndHandsOutTheTimes) {
  m.set_u32(0xcdc97c, 12);
  m.set_u32(0xcdb6fc, 34);
  m.set_u32(kSceneCounters, 9);
  invoke(render_frame_finish, Ptr(0), Ptr(0));
  EXPECT_EQ(d::lists, (std::vector<std::vector<u32>>{{4, 0}}));
  EXPECT_EQ(m.u32(0xcdc97c), 0u);
  EXPECT_EQ(m.u32(0xcdb6fc), 0u);
  EXPECT_EQ(m.u32(kSceneCounters), 0u);
  const Ptr times = scratch(8);
  m.set_u32(0xcdc97c, 5);
  m.set_u32(0xcdb6fc, 6);
  invoke(render_frame_finish, times, times + 4);
  EXPECT_EQ(m.u32(times), 5u);
  EXPECT_EQ(m.u32(times + 4), 6u);
  m.set_u32(buffer + kCommandBytesUsed, 262140);
  invoke(render_frame_finish, times, times + 4);
  EXPECT_EQ(d::lists.size(), 2u) << "a full list skips the end of the frame";
}

TEST_F(FrontTest, ReportModeFourWithoutLightsPrintsNothingButClears) {
  set_variable(0xd3cf6c, 4);
  m.set_u32(0xcdb280, 7);
  m.set_u32(0xcdc938, 7);
  invoke(render_report_counters);
  EXPECT_TRUE(prints.empty());
  EXPECT_EQ(m.u32(0xcdb280), 0u);
  EXPECT_EQ(m.u32(0xcdc938), 0u);
  m.set_u32(0xcdb280 + 44, 3);
  invoke(render_copy_state_record);
  EXPECT_EQ(m.u32(0x736510 + 44), 3u);
}

TEST_F(FrontTest, EntitiesStopAtTheLimitAndAreFoundAcrossScenes) {
  const Ptr description = scratch(364);
  for (u32 i = 0; i < 1022; ++i) {
    m.set_u32(description + 200, 100 + i);
    invoke(render_scene_add_entity, description);
    if (i == 3) invoke(render_scene_reset);
  }
  EXPECT_EQ(m.i32(kEntitiesUsed), 1021);
  EXPECT_EQ(m.i32(kFirstEntity), 4);
  EXPECT_EQ(invoke(render_scene_find_entity, 101u), buffer + kEntityRegion + 424);
  EXPECT_EQ(invoke(render_scene_find_entity, 100u + 1021), 0u) << "the 1,022nd was ignored";
  m.set_i32(kEntitiesUsed, 0);
  m.set_i32(description, 8);
  const u32 esp = m.esp;
  EXPECT_THROW(invoke(render_scene_add_entity, description), EngineError);
  m.esp = esp;
}

TEST_F(FrontTest, PolygonsTakeTheFirstFogTheirBoxTouches) {
  const Ptr world = scratch(0x100);
  const Ptr fogs = scratch(92 * 3);
  m.set_u32(0xcdbd80, world);
  m.set_i32(world + 0xb4, 3);
  m.set_u32(world + 0xb8, fogs);
  plant_f32s(fogs + 92 + 4, {0, 0, 0, 10, 10, 10});
  plant_f32s(fogs + 184 + 4, {20, 20, 20, 30, 30, 30});
  struct Case {
    std::vector<float> xyz;
    i32 fog;
  };
  const Case cases[] = {{{11, 11, 11, 19, 19, 19}, 0}, {{10, 10, 10, 15, 15, 15}, 1}, {{25, 25, 25}, 2}, {{}, 0}};
  for (const auto& c : cases) {
    const Ptr vertexes = scratch(24 * 4);
    for (u32 v = 0; v < c.xyz.size() / 3; ++v)
      for (u32 a = 0; a < 3; ++a) m.set_f32(vertexes + 24 * v + 4 * a, c.xyz[3 * v + a]);
    if (c.xyz.empty())
      for (u32 a = 0; a < 3; ++a) m.set_f32(vertexes + 4 * a, 50.0f);
    const i32 n = m.i32(kPolygonsUsed);
    invoke(render_scene_add_polygons, 4, i32(c.xyz.size() / 3), vertexes, 0u);
    const Ptr polygon = buffer + kPolygonRegion + 24 * u32(n);
    EXPECT_EQ(m.i32(polygon + 8), c.fog) << n;
    EXPECT_EQ(m.u32(polygon), 5u);
  }
  EXPECT_EQ(m.i32(kPolygonsUsed), 4);
  EXPECT_EQ(m.i32(kPolygonVertexesUsed), 5);
  invoke(render_scene_add_polygons, 4, -1, scratch(24), 0u);
  invoke(render_scene_add_polygons, 4, 3068, scratch(24), 0u);
  EXPECT_EQ(m.i32(kPolygonsUsed), 4);
  m.set_u32(0xcdbd80, 0);
  invoke(render_scene_add_polygons, 4, 1, scratch(24), 0u);
  EXPECT_EQ(m.i32(buffer + kPolygonRegion + 24 * 4 + 8), 0) << "no world, no fog";
}

TEST_F(FrontTest, SpecialRecordsTakeTheirFieldsFromTheDescription) {
  const Ptr description = bytes(pattern(364));
  const Ptr first = buffer + kSpecialRegion;
  std::memset(m.ptr(first), 0xcc, 84);
  invoke(render_scene_add_special, description);
  struct Field {
    u32 to, from, bytes;
  };
  const Field fields[] = {{0x04, 0x08, 4},  {0x0c, 0x44, 12}, {0x18, 0x5c, 4}, {0x1c, 0x1c, 36},
                          {0x40, 0xb8, 3},  {0x44, 0x5a, 1},  {0x48, 0x04, 4}, {0x4c, 0xc4, 4}};
  EXPECT_EQ(m.u32(first), 14u);
  for (const auto& f : fields)
    EXPECT_EQ(bytes_at(first + f.to, f.bytes), bytes_at(description + f.from, f.bytes)) << std::hex << f.to;
  for (const u32 untouched : {0x08u, 0x43u, 0x45u, 0x50u, 0x53u}) EXPECT_EQ(m.u8(first + untouched), 0xcc) << untouched;
  EXPECT_EQ(m.i32(kSpecialsUsed), 1);

  m.set_i32(kSpecialsUsed, 1023);
  invoke(render_scene_add_special, description);
  EXPECT_EQ(m.i32(kSpecialsUsed), 1024) << "the 1,024th is taken";
  invoke(render_scene_add_special, description);
  EXPECT_EQ(m.i32(kSpecialsUsed), 1024);
  m.set_u32(kRegistered, 0);
  m.set_i32(kSpecialsUsed, 0);
  invoke(render_scene_add_special, description);
  EXPECT_EQ(m.i32(kSpecialsUsed), 0);
}

TEST_F(FrontTest, WeakLightsAndSomeHardwareGetNoLights) {
  plant_f32(0x4d5338, 0.0f);
  const Ptr origin = floats({1, 2, 3});
  invoke(render_scene_add_light, origin, 0.0f, 1.0f, 1.0f, 1.0f, 0u);
  m.set_i32(0xd3e3b8, 4);
  invoke(render_scene_add_light, origin, 5.0f, 1.0f, 1.0f, 1.0f, 0u);
  EXPECT_EQ(m.i32(kLightsUsed), 0);
  m.set_i32(0xd3e3b8, 1);
  invoke(render_scene_add_light, origin, 5.0f, 0.5f, 0.25f, 1.0f, 9u);
  EXPECT_EQ(m.i32(kLightsUsed), 1);
  EXPECT_EQ(m.f32(buffer + kLightRegion + 0x18), 5.0f);
  EXPECT_EQ(m.u32(buffer + kLightRegion + 0x1c), 9u);
}

class NoiseTest : public RenderFrontFixture {
 protected:
  NoiseTest() {
    plant_f32(0x4d566c, 1.0f / 32768);
    plant_f64(0x4d5390, 1.0);
    plant_f32(0x4d5f74, 1.0f / 128);
    plant_f32(0x4d53e8, 1.0f);
  }
};

TEST_F(NoiseTest, TablesAreTheSameAfterOtherRandomDraws) {
  invoke(render_noise_init);
  const std::vector<u8> first(m.ptr(kNoiseLattice), m.ptr(kNoiseLattice) + 2048);
  invoke(crt_rand);
  invoke(render_noise_init);
  EXPECT_EQ(std::vector<u8>(m.ptr(kNoiseLattice), m.ptr(kNoiseLattice) + 2048), first);
  for (u32 i = 0; i < 256; ++i) EXPECT_LT(m.u32(kNoisePermutation + 4 * i), 256u);
}

TEST_F(NoiseTest, WholePointsGiveLatticeValuesAndTheNoiseRepeats) {
  invoke(render_noise_init);
  const auto perm = [&](i32 i) { return i32(m.u32(kNoisePermutation + 4 * (u32(i) & 255))); };
  const auto lattice = [&](i32 x, i32 y, i32 z, i32 t) {
    return m.f32(kNoiseLattice + 4 * u32(perm(x + perm(y + perm(z + perm(t))))));
  };
  EXPECT_EQ(float(invoke(render_noise_4d, 3.0f, 5.0f, 7.0f, 2.0f)), lattice(3, 5, 7, 2));
  EXPECT_EQ(float(invoke(render_noise_4d, -1.0f, 0.0f, 0.0f, 0.0f)), lattice(-1, 0, 0, 0));
  const double a = invoke(render_noise_4d, -0.5f, 1.25f, 2.5f, 0.75f);
  EXPECT_EQ(a, invoke(render_noise_4d, 255.5f, 257.25f, 258.5f, 256.75f));
  const double mid = invoke(render_noise_4d, -0.5f, 0.0f, 0.0f, 0.0f);
  EXPECT_NEAR(mid, (double(lattice(-1, 0, 0, 0)) + lattice(0, 0, 0, 0)) / 2, 1e-6);
}

class ShaderKeywordsTest : public RenderFrontFixture {};

TEST_F(ShaderKeywordsTest, SortTakesAClassANumberOrNothing) {
  const char* keywords[] = {"portal", "sky", "opaque", "banner", "underwater", "additive", "nearest", "post", "decal"};
  const Address at[] = {0x4f88dc, 0x4f88d8, 0x4f88d0, 0x4f88c8, 0x4f88bc, 0x4f88b4, 0x4f88a8, 0x4f88a0, 0x4f8894};
  for (u32 i = 0; i < 9; ++i) plant_text(at[i], keywords[i]);
  plant_text(0x4f88e4, "missing sort in %s");
  crt::write_text(m, 0x7352e8, "textures/wall", true);
  struct Case {
    std::string text;
    float sort;
  };
  const Case cases[] = {{"SKY", 3}, {"decal", 9}, {"Nearest", 11}, {"12.5", 12.5f}, {"word", 0}, {"post", 17}};
  for (const auto& c : cases) {
    const Ptr cursor = scratch(4);
    m.set_u32(cursor, text(c.text + " rest"));
    invoke(render_shader_parse_sort, cursor);
    EXPECT_EQ(m.f32(0x735334), c.sort) << c.text;
  }
  const Ptr cursor = scratch(4);
  const Ptr source = text("\nnext");
  m.set_u32(cursor, source);
  invoke(render_shader_parse_sort, cursor);
  EXPECT_EQ(m.f32(0x735334), 17.0f) << "unchanged";
  ASSERT_FALSE(prints.empty());
  EXPECT_EQ(prints.back().text, "missing sort in textures/wall");
  EXPECT_EQ(crt::read_text(m, m.u32(cursor)), "next") << "the next line's token is not consumed";
}

TEST_F(ShaderKeywordsTest, NameEntriesGoToTheHeadOfTheirBucket) {
  plant_u32(renderer::kServiceTable + 4 * renderer::kAllocTag3, 0x4392e0);
  const Ptr a = invoke(render_shader_name_add, text("wall"), 7);
  const Ptr b = invoke(render_shader_name_add, text("wall"), 7);
  const Ptr c = invoke(render_shader_name_add, text(std::string(70, 'x')), 1023);
  EXPECT_EQ(m.u32(kShaderNameBuckets + 4 * 7), b);
  EXPECT_EQ(m.u32(b + 0x48), a);
  EXPECT_EQ(m.u32(a + 0x48), 0u);
  EXPECT_EQ(crt::read_text(m, b, 64), "wall");
  EXPECT_EQ(m.u32(kShaderNameBuckets + 4 * 1023), c);
  EXPECT_EQ(crt::read_text(m, c, 64), std::string(64, 'x'));
  EXPECT_EQ(m.u32(c + 0x40), 0u);
}

}  // namespace
}  // namespace engine::testing
