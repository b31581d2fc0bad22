// The stage iterators' GL call sequences and the animated-image frame.
#include <algorithm>

#include "backend_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::backend;
using Strings = std::vector<std::string>;

class StageIteratorTest : public BackendFixture {
 protected:
  StageIteratorTest() {
    set_int(cvar::kPrimitiveMode, 2);
    set_int(cvar::kDetail, 1);
  }
  // Names from the trace, without the per-stage generator calls.
  Strings gl_and_state() const {
    Strings names = trace();
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n == "log"; }),
                names.end());
    return names;
  }
};

TEST_F(StageIteratorTest, OneStageSetsItsArraysOnce) {
  const Ptr shader = make_shader(1);
  fill_batch(shader, 3, {0, 1, 2});
  m.set_u32(stage(shader, 0) + stage::kStateBits, 0x65);
  invoke(render_stage_iterator_generic);
  EXPECT_EQ(gl_and_state(), (Strings{"deform", "cull", "glEnableClientState", "glColorPointer", "glEnableClientState",
                                     "glTexCoordPointer", "glVertexPointer", "glLockArraysEXT", "bind", "state",
                                     "glDrawElements", "glUnlockArraysEXT"}));
  EXPECT_EQ(m.u32(kArraysSetOnce), 1u);
  EXPECT_EQ(words("state")[0], 0x65u);
  EXPECT_EQ(words("glVertexPointer"), (std::vector<u32>{3, gl::kFloat, 16, batch::kPositions}));
  EXPECT_EQ(words("glColorPointer"), (std::vector<u32>{4, gl::kUnsignedByte, 0, batch::kStageColours}));
}

TEST_F(StageIteratorTest, TwoStagesSetTheirPointersEveryPass) {
  const Ptr shader = make_shader(2);
  fill_batch(shader, 3, {0, 1, 2});
  m.set_i32(batch::kPassCount, 2);
  m.set_u32(kGlLockArrays, 0);
  m.set_u32(kGlUnlockArrays, 0);
  invoke(render_stage_iterator_generic);
  EXPECT_EQ(gl_and_state(),
            (Strings{"deform", "cull", "glDisableClientState", "glDisableClientState", "glVertexPointer",
                     "glEnableClientState", "glEnableClientState", "glEnableClientState", "glColorPointer",
                     "glTexCoordPointer", "bind", "state", "glDrawElements", "glEnableClientState", "glColorPointer",
                     "glTexCoordPointer", "bind", "state", "glDrawElements"}));
  EXPECT_EQ(m.u32(kArraysSetOnce), 0u);
}

TEST_F(StageIteratorTest, TwoTextureStageDrawsOnBothUnits) {
  const Ptr shader = make_shader(1);
  const Ptr p = stage(shader, 0);
  const Ptr lightmap = make_image();
  m.set_u32(p + stage::kBundle1, lightmap);
  m.set_u32(p + stage::kMultitexture, 2);
  m.set_u32(kBackend2dMode, 1);
  fill_batch(shader, 3, {0, 1, 2});
  invoke(render_stage_iterator_generic);
  EXPECT_EQ(gl_and_state(),
            (Strings{"deform", "cull", "glDisableClientState", "glDisableClientState", "glVertexPointer",
                     "glLockArraysEXT", "glEnableClientState", "glEnableClientState", "glEnableClientState",
                     "glColorPointer", "state", "glTexCoordPointer", "bind", "unit", "glEnable",
                     "glEnableClientState", "env", "glTexCoordPointer", "bind", "glDrawElements", "glDisable",
                     "glDisableClientState", "unit", "glUnlockArraysEXT"}));
  EXPECT_EQ(words("state")[0], 0u) << "no 2D bit on a two-texture stage";
  EXPECT_EQ(words("env")[0], gl::kAdd);
  EXPECT_EQ(words("bind", 1)[0], lightmap);
  EXPECT_EQ(words("glTexCoordPointer", 1)[3], batch::kStageTexcoords1);
  EXPECT_EQ(words("unit", 1)[0], 0u);
}

TEST_F(StageIteratorTest, VertexAlphaBlendSetsBothCombiners) {
  const Ptr shader = make_shader(1);
  const Ptr p = stage(shader, 0);
  m.set_u32(p + stage::kBundle1, make_image());
  m.set_u32(p + stage::kMultitexture, 1);
  m.set_u32(p + stage::kStateBits, 0x4000);
  fill_batch(shader, 3, {0, 1, 2});
  invoke(render_stage_iterator_generic);
  EXPECT_EQ(count("glTexEnvf"), 5u + 7u);
  EXPECT_EQ(words("glTexEnvf", 0), (std::vector<u32>{gl::kTextureEnv, gl::kCombineRgb, f32_bits(float(gl::kModulate))}));
  EXPECT_EQ(words("glTexEnvf", 5), (std::vector<u32>{gl::kTextureEnv, gl::kCombineRgb, f32_bits(float(gl::kInterpolate))}));
  EXPECT_EQ(words("glTexEnvf", 11), (std::vector<u32>{gl::kTextureEnv, gl::kOperand2Rgb, f32_bits(float(gl::kSrcAlpha))}));
  EXPECT_EQ(words("env")[0], gl::kCombine);
  EXPECT_EQ(m.u32(kBlendModeWord), 0x4000u);
  EXPECT_EQ(m.u32(kBlendCombineWord), 1u);
}

TEST_F(StageIteratorTest, BadMultitextureModeIsReportedAndStillDrawn) {
  const Ptr shader = make_shader(1);
  const Ptr p = stage(shader, 0);
  m.set_u32(p + stage::kBundle1, make_image());
  m.set_u32(p + stage::kMultitexture, 3);
  m.set_i32(p + stage::kBundle1 + bundle::kTexGen, 2);
  fill_batch(shader, 3, {0, 1, 2});
  invoke(render_stage_iterator_generic);
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].level, 3);
  EXPECT_EQ(prints[0].format, kBadMultitextureText);
  EXPECT_EQ(count("env"), 0u);
  EXPECT_EQ(count("glDrawElements"), 1u);
}

TEST_F(StageIteratorTest, StagesAreSkippedByDetailAndFade) {
  plant_f32(kFadeShowAbove, 0.5f);
  plant_f32(kFadeShowBelow, 0.25f);
  const struct {
    const char* what;
    u32 detail_stage;
    i32 detail_cvar, alpha;
    float fade;
    bool drawn;
  } cases[] = {
      {"detail off", 1, 0, 0, 0, false},       {"detail on", 1, 1, 0, 0, true},
      {"fade in below", 0, 0, 19, 0.4f, false}, {"fade in at the limit", 0, 0, 19, 0.5f, true},
      {"fade out above", 0, 0, 20, 0.3f, false}, {"fade out at the limit", 0, 0, 20, 0.25f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ptr shader = make_shader(1);
    const Ptr p = stage(shader, 0);
    m.set_u32(p + stage::kDetail, c.detail_stage);
    m.set_i32(p + stage::kAlphaGen, c.alpha);
    set_int(cvar::kDetail, c.detail_cvar);
    m.set_f32(kSceneFade, c.fade);
    fill_batch(shader, 3, {0, 1, 2});
    clear_trace();
    invoke(render_stage_iterator_generic);
    EXPECT_EQ(count("glDrawElements"), c.drawn ? 1u : 0u);
  }
}

TEST_F(StageIteratorTest, LightmapModeEndsTheLoopAfterTheLightmapStage) {
  const Ptr shader = make_shader(3);
  m.set_u32(stage(shader, 1) + stage::kBundle0Lightmap, 1);
  set_int(cvar::kLightmapMode, 1);
  fill_batch(shader, 3, {0, 1, 2});
  m.set_i32(batch::kPassCount, 3);
  invoke(render_stage_iterator_generic);
  EXPECT_EQ(count("glDrawElements"), 2u);
}

TEST_F(StageIteratorTest, FogPolygonOffsetAndLogAreAppliedAroundTheStages) {
  const Ptr shader = make_shader(1);
  m.set_u8(shader + shader::kFogFactorBits, 2);
  m.set_u32(shader + shader::kPolygonOffset, 1);
  set_variable_text(cvar::kPolygonOffsetFactor, "-1");
  set_variable_text(cvar::kPolygonOffsetUnits, "-2");
  set_int(cvar::kGlLog, 1);
  const struct {
    i32 fog;
    u32 factors;
  } cases[] = {{0, 0}, {4, 1}, {9999, 0}};
  for (const auto& c : cases) {
    fill_batch(shader, 3, {0, 1, 2});
    m.set_i32(batch::kFogNumber, c.fog);
    clear_trace();
    invoke(render_stage_iterator_generic);
    EXPECT_EQ(count("fog_factors"), c.factors) << c.fog;
  }
  EXPECT_EQ(words("format"), (std::vector<u32>{kGenericShaderText, shader}));
  EXPECT_EQ(words("log")[0], kFormattedLine);
  EXPECT_EQ(words("glPolygonOffset"), (std::vector<u32>{f32_bits(-1.0f), f32_bits(-2.0f)}));
  const Strings names = trace();
  EXPECT_EQ(names.back(), "glDisable");
  EXPECT_EQ(words("glDisable")[0], gl::kPolygonOffsetFill);
}

TEST_F(StageIteratorTest, DynamicLightsFollowTheStagesOnlyWhenAllowed) {
  m.set_i32(kLightCount, 0);  // the pass itself draws nothing here
  const struct {
    u32 bits, no_lights;
    float sort;
    bool pass;
  } cases[] = {{1, 0, 1.0f, true}, {0, 0, 1.0f, false}, {1, 1, 1.0f, false}, {1, 0, 1.5f, false}};
  for (const auto& c : cases) {
    const Ptr shader = make_shader(1);
    m.set_f32(shader + shader::kSort, c.sort);
    fill_batch(shader, 3, {0, 1, 2});
    m.set_u32(batch::kLightBits, c.bits);
    m.set_u32(batch::kNoLights, c.no_lights);
    m.set_i32(kLightCount, 1);
    m.set_u32(kLightArray, scratch(44));
    m.set_f32(m.u32(kLightArray) + 0x18, 100.0f);
    clear_trace();
    invoke(render_stage_iterator_generic);
    // The pass binds the light image after the stage's own bind.
    EXPECT_EQ(count("glDrawElements"), c.pass ? 2u : 1u) << c.bits << c.no_lights << c.sort;
  }
}

TEST_F(StageIteratorTest, AnimatedFrames) {
  plant_f32(kAnimationScale, 1024.0f);
  const struct {
    const char* what;
    float speed, time;
    u32 clamp;
    u32 entity_frame;
    i16 frame;
    u32 image;
  } cases[] = {
      {"time picks image 3", 1.0f, 3.5f, 0, 0, 0, 3},
      {"clamped past the end", 1.0f, 9.0f, 1, 0, 0, 7},
      {"wrapped past the end", 1.0f, 9.0f, 0, 0, 0, 1},
      {"negative time gives the first", 1.0f, -5.0f, 0, 0, 0, 0},
      {"entity frame", 1.0f, 0.0f, 0, 1, 13, 5},
      {"negative entity frame stays in the list", 1.0f, 0.0f, 0, 1, -3, 0},
  };
  const Ptr entity = scratch(0x100);
  m.set_u32(kBackendEntity, entity);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ptr u = scratch(0x13c);
    for (u32 i = 0; i < 8; ++i) m.set_u32(u + 4 * i, 0x1000 + i);
    m.set_i32(u + bundle::kImageCount, 8);
    m.set_f32(u + bundle::kSpeed, c.speed);
    m.set_u32(u + bundle::kEntityFrame, c.entity_frame);
    m.set_u8(u + bundle::kFlags, u8(c.clamp));
    m.set_f32(kShaderTime, c.time);
    m.set_u16(entity + 0x5a, u16(c.frame));
    clear_trace();
    invoke(render_bind_animated_image, u);
    EXPECT_EQ(words("bind")[0], 0x1000 + c.image);
  }
}

TEST_F(StageIteratorTest, VertexLitTakesColoursFromTheCallbackOrTheLighting) {
  const Ptr shader = make_shader(1);
  m.set_u32(stage(shader, 0) + stage::kStateBits, 0x22);
  fill_batch(shader, 3, {0, 1, 2});
  invoke(render_stage_iterator_vertex_lit);
  EXPECT_EQ(gl_and_state(), (Strings{"light_colours", "cull", "glEnableClientState", "glEnableClientState",
                                     "glColorPointer", "glTexCoordPointer", "glVertexPointer", "glLockArraysEXT",
                                     "bind", "state", "glDrawElements", "glUnlockArraysEXT"}));
  EXPECT_EQ(words("light_colours")[0], batch::kStageColours);
  EXPECT_EQ(words("glTexCoordPointer"), (std::vector<u32>{2, gl::kFloat, 16, batch::kTexcoords}));
  EXPECT_EQ(words("state")[0], 0x22u);

  m.set_u32(kColourCallback, kCallbackDouble);
  clear_trace();
  invoke(render_stage_iterator_vertex_lit);
  EXPECT_EQ(trace()[0], "callback");
  EXPECT_EQ(count("light_colours"), 0u);
}

TEST_F(StageIteratorTest, LightmappedDrawsBaseTimesLightmap) {
  const Ptr shader = make_shader(1);
  const Ptr p = stage(shader, 0);
  const Ptr lightmap = make_image();
  m.set_u32(p + stage::kBundle1, lightmap);
  m.set_i32(p + stage::kBundle1ImageCount, 1);
  for (const i32 mode : {0, 1}) {
    set_int(cvar::kLightmapMode, mode);
    fill_batch(shader, 3, {0, 1, 2});
    clear_trace();
    invoke(render_stage_iterator_lightmapped);
    EXPECT_EQ(gl_and_state(),
              (Strings{"cull", "state", "glVertexPointer", "glEnableClientState", "glColorPointer", "unit",
                       "glEnableClientState", "bind", "glTexCoordPointer", "unit", "glEnable", "env", "bind",
                       "glEnableClientState", "glTexCoordPointer", "glLockArraysEXT", "glDrawElements", "glDisable",
                       "glDisableClientState", "unit", "glUnlockArraysEXT"}));
    EXPECT_EQ(words("state")[0], 0x100u);
    EXPECT_EQ(words("env")[0], mode != 0 ? gl::kReplace : gl::kModulate);
    EXPECT_EQ(words("bind", 0)[0], m.u32(p + stage::kBundle0));
    EXPECT_EQ(words("bind", 1)[0], lightmap);
    EXPECT_EQ(words("glColorPointer")[3], batch::kWhiteColours);
    EXPECT_EQ(words("glTexCoordPointer", 1)[3], batch::kLightmapTexcoords);
  }
}

TEST_F(StageIteratorTest, BatchFlushRunsTheChosenIteratorEndToEnd) {
  const Ptr shader = make_shader(1);
  m.set_u32(shader + shader::kStageIterator, render_stage_iterator_generic().address);
  fill_batch(shader, 3, {0, 1, 2});
  invoke(render_batch_flush);
  EXPECT_EQ(count("glDrawElements"), 1u);
  EXPECT_EQ(m.i32(batch::kIndexCount), 0);
}

}  // namespace
}  // namespace engine::testing
