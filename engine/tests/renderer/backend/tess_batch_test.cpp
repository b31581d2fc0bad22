// The batch's stage-set choice, its flush (limits, counters, debug
// overlays), the index-list drawing modes and the strip builder.
#include "backend_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::backend;
using Strings = std::vector<std::string>;

class TessBatchTest : public BackendFixture {};

TEST_F(TessBatchTest, StartChoosesTheStageSetAndIterator) {
  enum Set { kPlain, kFog, kViewFog };
  struct Case {
    const char* what;
    i32 fog;
    u32 view_fog, screen_effect, sky, sky_fog, two_d, flagged_shader, flagged_cvar;
    i32 fog_out;
    Set set;
    Address iterator;  // 0: the shader's own
  };
  const Address generic = render_stage_iterator_generic().address;
  const Case cases[] = {
      {"no fog", 0, 0, 0, 0, 0, 0, 0, 0, 0, kPlain, 0},
      {"fog volume", 5, 0, 0, 0, 0, 0, 0, 0, 5, kFog, generic},
      {"view fog replaces the volume", 5, 1, 0, 0, 0, 0, 0, 0, 9999, kViewFog, generic},
      {"view fog over a fog-0 batch", 0, 1, 0, 0, 0, 0, 0, 0, 9999, kViewFog, generic},
      {"screen effects keep their fog", 0, 1, 1, 0, 0, 0, 0, 0, 0, kPlain, 0},
      {"2D keeps its fog", 3, 1, 0, 0, 0, 1, 0, 0, 3, kFog, generic},
      {"sky keeps its fog without the sky switch", 3, 1, 0, 1, 0, 0, 0, 0, 3, kFog, 0},
      {"sky takes view fog with the switch", 3, 1, 0, 1, 1, 0, 0, 0, 9999, kViewFog, 0},
      {"flagged iterator", 0, 1, 0, 0, 0, 0, 1, 1, 9999, kPlain, routine::kIteratorFlagged},
      {"flagged shader without the variable", 0, 1, 0, 0, 0, 0, 1, 0, 9999, kViewFog, generic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ptr shader = make_shader(1);
    m.set_i32(shader + shader::kStageCount, 11);
    m.set_i32(shader + shader::kFogStageCount, 22);
    m.set_i32(shader + shader::kViewFogStageCount, 33);
    m.set_u32(shader + shader::kSky, c.sky);
    m.set_u32(shader + shader::kAllowsFlagged, c.flagged_shader);
    m.set_u32(kViewFogSwitch, c.view_fog);
    m.set_u32(kViewSkyFogSwitch, c.sky_fog);
    m.set_u32(batch::kInScreenEffect, c.screen_effect);
    m.set_u32(kBackend2dMode, c.two_d);
    set_int(cvar::kFlaggedIterator, i32(c.flagged_cvar));
    m.set_u32(batch::kIndexCount, 7);
    m.set_u32(batch::kLightBits, 7);
    invoke(render_batch_start, shader, c.fog);
    EXPECT_EQ(m.i32(batch::kFogNumber), c.fog_out);
    const u32 lists[] = {shader::kStageList, shader::kFogStageList, shader::kViewFogStageList};
    const i32 passes[] = {11, 22, 33};
    EXPECT_EQ(m.u32(batch::kStages), shader + lists[c.set]);
    EXPECT_EQ(m.i32(batch::kPassCount), passes[c.set]);
    EXPECT_EQ(m.u32(batch::kStageIterator), c.iterator == 0 ? kIteratorDouble : c.iterator);
    EXPECT_EQ(m.u32(batch::kIndexCount), 0u);
    EXPECT_EQ(m.u32(batch::kLightBits), 0u);
    EXPECT_EQ(m.u32(batch::kShader), shader);
  }
}

TEST_F(TessBatchTest, StartTakesVertexColoursFromTheVariableOrTheHardware) {
  const Ptr shader = make_shader(1);
  const struct {
    i32 vertex_light, hardware, expected;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 4, 1}, {0, 2, 0}};
  for (const auto& c : cases) {
    set_int(cvar::kVertexLight, c.vertex_light);
    m.set_i32(kHardwareType, c.hardware);
    invoke(render_batch_start, shader, 0);
    EXPECT_EQ(m.i32(batch::kHasVertexColours), c.expected) << c.vertex_light << " " << c.hardware;
  }
}

TEST_F(TessBatchTest, FlushCountsRunsTheIteratorAndEmptiesTheIndexes) {
  const Ptr shader = make_shader(1);
  fill_batch(shader, 4, {0, 1, 2, 2, 1, 3});
  m.set_i32(batch::kPassCount, 3);
  m.set_u32(kCountIndexPasses, 5);
  invoke(render_batch_flush);
  EXPECT_EQ(trace(), (Strings{"iterator", "log"}));
  EXPECT_EQ(words("log")[0], kFlushedText);
  EXPECT_EQ(m.u32(kCountBatches), 1u);
  EXPECT_EQ(m.u32(kCountVertexes), 4u);
  EXPECT_EQ(m.u32(kCountIndexes), 6u);
  EXPECT_EQ(m.u32(kCountIndexPasses), 5u + 18u);
  EXPECT_EQ(m.i32(batch::kIndexCount), 0);
  EXPECT_EQ(m.i32(batch::kVertexCount), 4) << "the vertex count waits for the next start";

  clear_trace();
  invoke(render_batch_flush);
  EXPECT_TRUE(trace().empty()) << "an empty batch draws nothing";
  EXPECT_EQ(m.u32(kCountBatches), 1u);
}

TEST_F(TessBatchTest, FlushChecksTheSentinelsBeforeAnythingElse) {
  const Ptr shader = make_shader(1);
  for (const Address sentinel : {batch::kIndexSentinel, batch::kVertexSentinel}) {
    fill_batch(shader, 3, {0, 1, 2});
    m.set_f32(sentinel, 1.0f);
    try {
      invoke(render_batch_flush);
      ADD_FAILURE() << "no error";
    } catch (const EngineError& error) {
      EXPECT_EQ(error.code, 1);
    }
    EXPECT_EQ(count("iterator"), 0u);
    m.set_u32(sentinel, 0);
  }
  // An empty batch is not checked.
  m.set_u32(batch::kIndexSentinel, 5);
  m.set_u32(batch::kIndexCount, 0);
  invoke(render_batch_flush);
  m.set_u32(batch::kIndexSentinel, 0);
}

TEST_F(TessBatchTest, ShadowAndDebugSortBatchesKeepTheirIndexes) {
  const Ptr shader = make_shader(1);
  m.set_u32(kShadowShader, shader);
  fill_batch(shader, 3, {0, 1, 2});
  invoke(render_batch_flush);
  EXPECT_EQ(trace(), (Strings{"shadow_end"}));
  EXPECT_EQ(m.i32(batch::kIndexCount), 3);
  m.set_u32(kShadowShader, 0);

  set_int(cvar::kDebugSort, 2);
  m.set_f32(shader + shader::kSort, 3.0f);
  clear_trace();
  invoke(render_batch_flush);
  EXPECT_TRUE(trace().empty());
  EXPECT_EQ(m.i32(batch::kIndexCount), 3);
  EXPECT_EQ(m.u32(kCountBatches), 0u);
  m.set_f32(shader + shader::kSort, 2.0f);
  invoke(render_batch_flush);
  EXPECT_EQ(count("iterator"), 1u) << "a sort equal to the limit is drawn";
}

TEST_F(TessBatchTest, TriangleOverlayLevels) {
  set_int(cvar::kPrimitiveMode, 2);
  const struct {
    i32 level;
    Strings expected;
  } cases[] = {
      {1, {"iterator", "bind", "glColor3f", "state", "glDisableClientState", "glDisableClientState", "glVertexPointer",
           "glLockArraysEXT", "log", "glDrawElements", "glUnlockArraysEXT", "log", "log"}},
      {2, {"iterator", "bind", "glColor3f", "state", "glDepthRange", "glDisableClientState", "glDisableClientState",
           "glVertexPointer", "glLockArraysEXT", "log", "glDrawElements", "glUnlockArraysEXT", "log", "state",
           "glDepthRange", "glDisable", "glBegin", "glColor4f", "glVertex3fv", "glVertex3fv", "glColor4f", "glVertex3fv",
           "glVertex3fv", "glColor4f", "glVertex3fv", "glVertex3fv", "glEnd", "glEnable", "glDepthRange", "log"}},
      {3, {"iterator", "bind", "glColor3f", "state", "glDepthRange", "state", "glDepthRange", "glDisable", "glBegin",
           "glColor4f", "glVertex3fv", "glVertex3fv", "glColor4f", "glVertex3fv", "glVertex3fv", "glColor4f",
           "glVertex3fv", "glVertex3fv", "glEnd", "glEnable", "glDepthRange", "log"}},
      {-1, {"iterator", "bind", "glColor3f", "state", "glDepthRange", "glDisableClientState", "glDisableClientState",
            "glVertexPointer", "glLockArraysEXT", "log", "glDrawElements", "glUnlockArraysEXT", "log", "glDepthRange",
            "log"}},
  };
  const Ptr shader = make_shader(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    set_int(cvar::kShowTriangles, c.level);
    fill_batch(shader, 3, {0, 1, 2});
    clear_trace();
    invoke(render_batch_flush);
    EXPECT_EQ(trace(), c.expected);
    EXPECT_EQ(words("state")[0], c.level == 1 ? 0x200u : 0x300u);
    if (c.level != 1) {
      // The last depth range is always back to 0..1.
      const u32 ranges = count("glDepthRange");
      const std::vector<u32> last = words("glDepthRange", ranges - 1);
      EXPECT_EQ(last[2], 0u);
      EXPECT_EQ(last[3], 0x3ff00000u);
    }
  }
}

TEST_F(TessBatchTest, AxesAreRedGreenBlueAlongZYX) {
  plant_f32(kAxisLength, 16.0f);
  set_int(cvar::kShowTriangles, 3);
  const Ptr shader = make_shader(1);
  fill_batch(shader, 3, {0, 1, 2});
  invoke(render_batch_flush);
  const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (u32 i = 0; i < 3; ++i)
    for (u32 c = 0; c < 3; ++c) EXPECT_EQ(bits_f32(words("glColor4f", i)[c]), colours[i][c]);
}

TEST_F(TessBatchTest, OverlaysStayOffIn2dAndWhenTheSceneHidesThem) {
  set_int(cvar::kShowTriangles, 1);
  set_int(cvar::kShowNormals, 2);
  const Ptr shader = make_shader(1);
  for (const auto& [two_d, flags] : {std::pair<u32, u8>{1, 0}, {0, 1}}) {
    m.set_u32(kBackend2dMode, two_d);
    m.set_u8(kSceneOverlayFlags, flags);
    fill_batch(shader, 3, {0, 1, 2});
    clear_trace();
    invoke(render_batch_flush);
    EXPECT_EQ(trace(), (Strings{"iterator", "log"}));
  }
  m.set_u32(kBackend2dMode, 0);
  m.set_u8(kSceneOverlayFlags, 0);
  set_int(cvar::kShowTriangles, 0);
  for (const auto& [level, tested] : {std::pair<i32, u32>{1, 0}, {2, 1}}) {
    set_int(cvar::kShowNormals, level);
    fill_batch(shader, 3, {0, 1, 2});
    clear_trace();
    invoke(render_batch_flush);
    EXPECT_EQ(words("normals"), (std::vector<u32>{batch::kBase, tested}));
  }
}

// Strips.

struct StripCase {
  const char* what;
  std::vector<u32> indexes;
  std::vector<std::vector<u32>> strips;
};

class StripTest : public BackendFixture {
 protected:
  // The strips drawn, from the trace: each glBegin starts one, each
  // glArrayElement adds its index.
  std::vector<std::vector<u32>> drawn_strips() const {
    std::vector<std::vector<u32>> strips;
    u32 element = 0;
    for (const std::string& name : trace()) {
      if (name == "glBegin") strips.emplace_back();
      if (name == "glArrayElement") strips.back().push_back(words("glArrayElement", element++)[0]);
    }
    return strips;
  }
};

TEST_F(StripTest, TrianglesContinueAStripOnlyAcrossItsNextEdge) {
  const StripCase cases[] = {
      {"two triangles share an edge", {0, 1, 2, 2, 1, 3}, {{0, 1, 2, 3}}},
      {"the even case continues", {0, 1, 2, 2, 1, 3, 2, 3, 4}, {{0, 1, 2, 3, 4}}},
      {"a disjoint triangle starts anew", {0, 1, 2, 2, 1, 3, 2, 3, 4, 5, 6, 7}, {{0, 1, 2, 3, 4}, {5, 6, 7}}},
      {"the wrong winding breaks the strip", {0, 1, 2, 1, 2, 3}, {{0, 1, 2}, {1, 2, 3}}},
      {"one triangle", {4, 5, 6}, {{4, 5, 6}}},
      {"a long quad strip", {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}, {{0, 1, 2, 3, 4, 5}}},
      {"a restart resets the parity", {0, 1, 2, 7, 8, 9, 9, 8, 10}, {{0, 1, 2}, {7, 8, 9, 10}}},
  };
  set_int(cvar::kPrimitiveMode, 1);
  for (const StripCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Ptr list = scratch(4 * u32(c.indexes.size()));
    for (u32 i = 0; i < c.indexes.size(); ++i) m.set_u32(list + 4 * i, c.indexes[i]);
    clear_trace();
    m.set_u32(kStatStripBegins, 0);
    m.set_u32(kStatStripElements, 0);
    invoke(render_draw_batch_elements, i32(c.indexes.size()), list);
    EXPECT_EQ(drawn_strips(), c.strips);
    EXPECT_EQ(count("glBegin"), count("glEnd"));
    u32 elements = 0;
    for (const auto& s : c.strips) elements += u32(s.size());
    EXPECT_EQ(m.u32(kStatStripBegins), u32(c.strips.size()));
    EXPECT_EQ(m.u32(kStatStripElements), elements);
    EXPECT_EQ(words("glBegin")[0], gl::kTriangleStrip);
  }
}

TEST_F(StripTest, ModesChooseElementsOrStrips) {
  const Ptr list = scratch(12);
  m.set_u32(list + 4, 1);
  m.set_u32(list + 8, 2);
  const struct {
    i32 mode;
    bool lock;
    Strings expected;
  } cases[] = {
      {0, true, {"glDrawElements"}},
      {0, false, {"glBegin", "glArrayElement", "glArrayElement", "glArrayElement", "glEnd"}},
      {1, true, {"glBegin", "glArrayElement", "glArrayElement", "glArrayElement", "glEnd"}},
      {2, false, {"glDrawElements"}},
      {3, true, {"glBegin", "glColor4ubv", "glTexCoord2fv", "glVertex3fv", "glColor4ubv", "glTexCoord2fv",
                 "glVertex3fv", "glColor4ubv", "glTexCoord2fv", "glVertex3fv", "glEnd"}},
      {7, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    set_int(cvar::kPrimitiveMode, c.mode);
    m.set_u32(kGlLockArrays, c.lock ? 0x60003020 : 0);
    m.set_u32(kStatStripBegins, 0);
    clear_trace();
    invoke(render_draw_batch_elements, 3, list);
    EXPECT_EQ(trace(), c.expected);
    if (c.expected.size() == 1)
      EXPECT_EQ(words("glDrawElements"), (std::vector<u32>{gl::kTriangles, 3, gl::kUnsignedInt, list}));
    if (c.mode == 7) EXPECT_EQ(m.u32(kStatStripBegins), 0u);
  }
}

TEST_F(StripTest, DiscreteElementSendsBothUnitsWhenTheSecondIsCurrent) {
  m.set_f32(batch::kStageTexcoords0 + 8 * 5, 0.25f);
  m.set_f32(batch::kStageTexcoords1 + 8 * 5 + 4, 0.75f);
  m.set_u32(kCurrentTextureUnit, 1);
  invoke(render_array_element_discrete, 5);
  EXPECT_EQ(trace(), (Strings{"glColor4ubv", "glMultiTexCoord2fARB", "glMultiTexCoord2fARB", "glVertex3fv"}));
  EXPECT_EQ(words("glColor4ubv")[0], batch::kStageColours + 20);
  EXPECT_EQ(words("glMultiTexCoord2fARB", 0), (std::vector<u32>{gl::kTexture0, f32_bits(0.25f), 0}));
  EXPECT_EQ(words("glMultiTexCoord2fARB", 1), (std::vector<u32>{gl::kTexture1, 0, f32_bits(0.75f)}));
  EXPECT_EQ(words("glVertex3fv")[0], batch::kPositions + 80);

  clear_trace();
  m.set_u32(kCurrentTextureUnit, 0);
  invoke(render_array_element_discrete, 5);
  EXPECT_EQ(trace(), (Strings{"glColor4ubv", "glTexCoord2fv", "glVertex3fv"}));
  EXPECT_EQ(words("glTexCoord2fv")[0], batch::kStageTexcoords0 + 40);
}

TEST_F(StripTest, ShortListsDrawNothing) {
  set_int(cvar::kPrimitiveMode, 1);
  const Ptr list = scratch(12);
  for (const i32 n : {0, -3, 2}) {
    invoke(render_draw_strip_elements, n, list, m.u32(renderer::gl_call::glArrayElement));
    EXPECT_TRUE(trace().empty()) << n;
  }
}

}  // namespace
}  // namespace engine::testing
