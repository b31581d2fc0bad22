// The GL state cache: only changes reach the driver, in the cache's order,
// and the cache words follow what was sent.
#include "gl_backend_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::backend;
using Lines = std::vector<std::string>;

class GlStateCache : public GlBackendFixture {
 protected:
  GlStateCache() {
    plant_blend_tables();
    plant_multitexture(false);
    stand_in(0x4c2b00, "fprintf", 3, false);
  }
  void state(u32 bits, u32 forced = 0, u32 combine = 0) {
    plant_u32(kStateBits, bits);
    plant_u32(kForcedBits, forced);
    plant_u32(kCombineConfig, combine);
  }
  // A 124-byte image record with its texture number.
  Ptr image(u32 number) {
    const Ptr at = scratch(124);
    m.set_u32(at + 0x50, number);
    return at;
  }
};

struct BitsCase {
  const char* what;
  u32 before, forced, combine, request;
  Lines sent;
  u32 after;
};

TEST_F(GlStateCache, StateWordSendsOnlyTheChangedGroupsInOrder) {
  const Lines interpolate = {"glTexEnvf 8960 34161 34165", "glTexEnvf 8960 34162 8448", "glTexEnvf 8960 34176 34167",
                             "glTexEnvf 8960 34192 768",   "glTexEnvf 8960 34177 5890", "glTexEnvf 8960 34193 768",
                             "glTexEnvf 8960 34178 34167", "glTexEnvf 8960 34194 770"};
  Lines combine_sent = interpolate;
  combine_sent.push_back("glTexEnvf 8960 8704 34160");
  const BitsCase cases[] = {
      {"the same word again", 0x500, 0, 0, 0x500, {}, 0x500},
      {"depth test back on", 0x500, 0, 0, 0x100, {"glEnable 2929"}, 0x100},
      {"blending src-alpha, one-minus-src-alpha", 0x100, 0, 0, 0x165, {"glEnable 3042", "glBlendFunc 770 771"}, 0x165},
      {"additive", 0, 0, 0, 0x22, {"glEnable 3042", "glBlendFunc 1 1"}, 0x22},
      {"saturate and one-minus-dst-alpha", 0, 0, 0, 0x89, {"glEnable 3042", "glBlendFunc 776 773"}, 0x89},
      {"dst-colour by zero", 0, 0, 0, 0x13, {"glEnable 3042", "glBlendFunc 774 0"}, 0x13},
      {"blending off", 0x22, 0, 0, 0, {"glDisable 3042"}, 0},
      {"depth writes and lines", 0, 0, 0, 0x300, {"glDepthMask 1", "glPolygonMode 1032 6913"}, 0x300},
      {"fill and no depth writes", 0x300, 0, 0, 0, {"glDepthMask 0", "glPolygonMode 1032 6914"}, 0},
      {"depth equal", 0, 0, 0, 0x800, {"glDepthFunc 514"}, 0x800},
      {"alpha greater 0", 0, 0, 0, 0x10000000, {"glEnable 3008", "glAlphaFunc 516 0"}, 0x10000000},
      {"alpha less 0.5", 0, 0, 0, 0x20000000, {"glEnable 3008", "glAlphaFunc 513 0.5"}, 0x20000000},
      {"alpha at least 0.5", 0x10000000, 0, 0, 0x40000000, {"glEnable 3008", "glAlphaFunc 518 0.5"}, 0x40000000},
      {"alpha test off", 0x40000000, 0, 0, 0, {"glDisable 3008"}, 0},
      {"code 3 keeps the test", 0x10000000, 0, 0, 0x30000000, {}, 0x30000000},
      {"bits without meaning are only kept", 0, 0, 0, 0x80010000, {}, 0x80010000},
      {"combine4 wins over interpolate", 0, 0, 0, 0x6000, {"glTexEnvf 8960 8704 34051"}, 0x6000},
      {"interpolating set-up loaded", 0, 0, 0, 0x2000, combine_sent, 0x2000},
      {"interpolating set-up already loaded", 0, 0, 0x2000, 0x2000, {"glTexEnvf 8960 8704 34160"}, 0x2000},
      {"back to modulate", 0x2000, 0, 0x2000, 0, {"glTexEnvf 8960 8704 8448"}, 0},
      {"forced fog without the bit requested", 0, 0x8000, 0, 0, {"glEnable 2912"}, 0x8000},
      {"fog requested but not forced", 0, 0, 0, 0x8000, {"glDisable 2912"}, 0x8000},
      {"fog off once no longer forced", 0x8000, 0, 0, 0, {"glDisable 2912"}, 0},
      {"wrap clamp on the single unit", 0, 0, 0, 0x1000,
       {"glTexParameterf 3553 10242 10496", "glTexParameterf 3553 10243 10496"}, 0x1000},
      {"every group at once, in the cache's order", 0x40000400, 0x8000, 0, 0x10001B65,
       {"glDepthFunc 514", "glEnable 3042", "glBlendFunc 770 771", "glDepthMask 1", "glPolygonMode 1032 6913",
        "glEnable 2929", "glEnable 3008", "glAlphaFunc 516 0", "glTexParameterf 3553 10242 10496",
        "glTexParameterf 3553 10243 10496", "glEnable 2912"},
       0x10009B65},
  };
  for (const BitsCase& c : cases) {
    SCOPED_TRACE(c.what);
    state(c.before, c.forced, c.combine);
    plant_u32(kEnvMode, (c.before & 0x4000) ? 0x8503 : (c.before & 0x2000) ? 0x8570 : 0x2100);
    clear_trace();
    invoke(gl_state_apply_bits, c.request);
    EXPECT_EQ(described_trace(), c.sent);
    EXPECT_EQ(m.u32(kStateBits), c.after);
  }
}

TEST_F(GlStateCache, TextureModeIsSentOnlyWhenTheUnitHasAnother) {
  state(0x4000);
  plant_u32(kCurrentUnit, 1);
  plant_u32(kEnvMode + 4, 0x8570);
  invoke(gl_state_apply_bits, 0x2000u);
  EXPECT_EQ(described_trace().back(), "glTexEnvf 8960 34194 770") << "no mode call: unit 1 has combine already";
  EXPECT_EQ(m.u32(kCombineConfig), 0x2000u);
}

TEST_F(GlStateCache, BadBlendCodesAreErrors) {
  const struct {
    u32 bits;
    Address text;
  } cases[] = {{0x10, 0x4f759c}, {0x0A, 0x4f759c}, {0x91, 0x4f7574}, {0xA1, 0x4f7574}, {0x01, 0x4f7574}};
  plant_text(0x4f759c, "bad source");
  plant_text(0x4f7574, "bad destination");
  for (const auto& c : cases) {
    state(0);
    clear_trace();
    try {
      invoke(gl_state_apply_bits, c.bits);
      ADD_FAILURE() << "no error for " << c.bits;
    } catch (const EngineError& e) {
      EXPECT_EQ(e.code, 1);
      EXPECT_EQ(e.text, c.text == 0x4f759c ? "bad source" : "bad destination") << std::hex << c.bits;
    }
    EXPECT_EQ(described_trace(), Lines{}) << "nothing is sent before the error";
  }
  // A destination index that the image's byte table sends to the default entry.
  state(0);
  m.set_u8(0x471094 + 0x20, 8);
  EXPECT_THROW(invoke(gl_state_apply_bits, 0x31u), EngineError);
}

TEST_F(GlStateCache, WrapChangeWithMultitextureSetsBothUnitsAndKeepsTheCurrentOne) {
  plant_multitexture(true);
  plant_text(0x4f7528, "unit 0 on");
  const Lines both = {"glTexParameterf 3553 10242 10497", "glTexParameterf 3553 10243 10497"};
  for (const u32 unit : {0u, 1u}) {
    SCOPED_TRACE(unit);
    state(0x1000);
    plant_u32(kCurrentUnit, unit);
    clear_trace();
    invoke(gl_state_apply_bits, 0u);
    Lines expected;
    if (unit == 1) expected = {"glActiveTextureARB 33984", "glClientActiveTextureARB 33984"};
    expected.insert(expected.end(), both.begin(), both.end());
    expected.insert(expected.end(), {"glActiveTextureARB 33985", "glClientActiveTextureARB 33985"});
    expected.insert(expected.end(), both.begin(), both.end());
    if (unit == 0) expected.insert(expected.end(), {"glActiveTextureARB 33984", "glClientActiveTextureARB 33984"});
    EXPECT_EQ(described_trace(), expected);
    EXPECT_EQ(m.u32(kCurrentUnit), unit);
  }
}

TEST_F(GlStateCache, TextureUnitSwitchesBothSidesAndLogsEach) {
  plant_multitexture(true);
  const Ptr file = scratch(16);
  plant_u32(renderer::kGlLogFile, file);
  plant_u32(kCurrentUnit, 0);
  invoke(gl_state_texture_unit, 1);
  invoke(gl_state_texture_unit, 1);
  EXPECT_EQ(trace(), (Lines{"glActiveTextureARB", "fprintf", "glClientActiveTextureARB", "fprintf"}));
  EXPECT_EQ(calls_of("glActiveTextureARB")[0], std::vector<u32>{0x84C1});
  EXPECT_EQ(calls_of("fprintf")[0], (std::vector<u32>{file, 0x4e0c6c, 0x4f74d0}));
  EXPECT_EQ(calls_of("fprintf")[1][2], 0x4f74a0u);
  EXPECT_EQ(m.u32(kCurrentUnit), 1u);

  plant_u32(renderer::kGlLogFile, 0);
  clear_trace();
  invoke(gl_state_texture_unit, 0);
  EXPECT_EQ(trace(), (Lines{"glActiveTextureARB", "glClientActiveTextureARB"})) << "no log, no comments";

  plant_text(0x4f7484, "unit %d");
  try {
    invoke(gl_state_texture_unit, 2);
    ADD_FAILURE() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.text, "unit 2");
  }
}

TEST_F(GlStateCache, CullingFollowsTheModeAndTheMirror) {
  const struct {
    i32 mode;
    u32 mirror;
    Lines sent;
  } cases[] = {{0, 0, {"glEnable 2884", "glCullFace 1028"}},
               {1, 0, {"glEnable 2884", "glCullFace 1029"}},
               {0, 1, {"glEnable 2884", "glCullFace 1029"}},
               {1, 1, {"glEnable 2884", "glCullFace 1028"}},
               {7, 1, {"glEnable 2884", "glCullFace 1029"}},
               {2, 1, {"glDisable 2884"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    plant_u32(0xcdb08c, c.mirror);
    plant_u32(kCullMode, 0xFFFFFFFF);
    clear_trace();
    invoke(gl_state_cull, c.mode);
    invoke(gl_state_cull, c.mode);
    EXPECT_EQ(described_trace(), c.sent) << "the second request sends nothing";
    EXPECT_EQ(m.i32(kCullMode), c.mode);
  }
}

TEST_F(GlStateCache, TextureEnvironmentAcceptsSixModesPerUnit) {
  for (const u32 env : {0x2100u, 0x2101u, 0x0104u, 0x1E01u, 0x8503u, 0x8570u}) {
    plant_u32(kEnvMode, 0);
    clear_trace();
    invoke(gl_state_tex_env, env);
    invoke(gl_state_tex_env, env);
    EXPECT_EQ(described_trace(), Lines{"glTexEnvf 8960 8704 " + std::to_string(env)});
  }
  plant_u32(kCurrentUnit, 1);
  plant_u32(kEnvMode + 4, 0x2100);
  clear_trace();
  invoke(gl_state_tex_env, 0x2100u);
  EXPECT_TRUE(described_trace().empty()) << "unit 1 keeps its own mode";

  plant_text(0x4f7550, "env %d");
  try {
    invoke(gl_state_tex_env, 0x1234u);
    ADD_FAILURE() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.text, "env 4660");
  }
  EXPECT_EQ(m.u32(kEnvMode + 4), 0x1234u) << "stored before it is checked";
}

TEST_F(GlStateCache, BindingSendsNewNumbersAndStampsTheImage) {
  plant_u32(kFrameCounter, 41);
  const Ptr a = image(7), b = image(9), defaults = image(3), falloff = image(99);
  plant_u32(kDefaultImage, defaults);
  plant_u32(kLightFalloffImage, falloff);
  invoke(gl_state_bind_texture, a);
  plant_u32(kFrameCounter, 42);
  invoke(gl_state_bind_texture, a);
  EXPECT_EQ(described_trace(), Lines{"glBindTexture 3553 7"});
  EXPECT_EQ(m.u32(a + 0x54), 41u) << "an unchanged binding leaves the stamp";
  EXPECT_EQ(m.u32(kBoundTexture), 7u);

  plant_u32(kCurrentUnit, 1);
  invoke(gl_state_bind_texture, b);
  EXPECT_EQ(m.u32(kBoundTexture + 4), 9u);
  EXPECT_EQ(m.u32(kBoundTexture), 7u);

  plant_u32(kCurrentUnit, 0);
  clear_trace();
  prints.clear();
  invoke(gl_state_bind_texture, 0u);
  EXPECT_EQ(described_trace(), Lines{"glBindTexture 3553 3"});
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].level, 3);
  EXPECT_EQ(prints[0].format, 0x4f746cu);

  // The debugging substitute: its texture is bound, the request is stamped.
  set_variable_text(kSubstituteImageVariable, "1");
  clear_trace();
  plant_u32(kFrameCounter, 50);
  invoke(gl_state_bind_texture, b);
  EXPECT_EQ(described_trace(), Lines{"glBindTexture 3553 99"});
  EXPECT_EQ(m.u32(b + 0x54), 50u);
  EXPECT_EQ(m.u32(falloff + 0x54), 0u);
}

}  // namespace
}  // namespace engine::testing
