// The game's texture parameters on their way to a stand-in driver: the wrap
// corrections, the anisotropy level chosen once per run and the calls it
// adds.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "gl_driver_fixture.h"
#include "host/opengl/gl_discovery.h"
#include "host/opengl/gl_texture_parameters.h"
#include "sys/platform.h"

namespace host::opengl {
namespace {

using testing::OpenGLTest;
namespace e = gl;

struct ParameterCall {
  std::uint32_t target, pname;
  double value;
  bool as_float;
  bool operator==(const ParameterCall&) const = default;
};

// What the stand-in driver answers and what it was given.
struct Driver {
  std::vector<ParameterCall> parameters;
  std::optional<gl::GLint> bound;      // none: glGetIntegerv writes nothing
  std::optional<gl::GLfloat> offered;  // none: glGetFloatv writes nothing
  int pending_errors = 0;
  int error_calls = 0, offered_calls = 0, bound_calls = 0;
  const char* renderer = "Mesa Intel(R) Graphics";
};
Driver driver;
std::vector<std::string> logged;

void RECOMP_GLAPI tex_parameteri(gl::GLenum target, gl::GLenum pname, gl::GLint value) {
  driver.parameters.push_back({target, pname, double(value), false});
}
void RECOMP_GLAPI tex_parameterf(gl::GLenum target, gl::GLenum pname, gl::GLfloat value) {
  driver.parameters.push_back({target, pname, double(value), true});
}
void RECOMP_GLAPI get_integerv(gl::GLenum name, gl::GLint* value) {
  ++driver.bound_calls;
  if (name == e::GL_TEXTURE_BINDING_2D && driver.bound) *value = *driver.bound;
}
void RECOMP_GLAPI get_floatv(gl::GLenum name, gl::GLfloat* value) {
  ++driver.offered_calls;
  if (name == e::GL_MAX_TEXTURE_MAX_ANISOTROPY && driver.offered) *value = *driver.offered;
  if (!driver.offered) driver.pending_errors = 1;  // GL_INVALID_ENUM without the extension
}
gl::GLenum RECOMP_GLAPI get_error() {
  ++driver.error_calls;
  if (driver.pending_errors == 0) return 0;
  --driver.pending_errors;
  return 0x500;
}
const gl::GLubyte* RECOMP_GLAPI get_string(gl::GLenum name) {
  return name == e::GL_RENDERER ? reinterpret_cast<const gl::GLubyte*>(driver.renderer) : nullptr;
}

constexpr std::uint32_t kTexture2D = 0x0DE1;

class TextureParameters : public OpenGLTest {
 protected:
  TextureParameters() {
    driver = {};
    logged.clear();
    forget_anisotropy_level();
    saved_setting_ = sys::environment("RECOMP_ANISOTROPY");
    sys::set_environment("RECOMP_ANISOTROPY", "16");
    host_state->log_line = [](std::string_view line) { logged.emplace_back(line); };
    offer("glTexParameteri", tex_parameteri);
    offer("glTexParameterf", tex_parameterf);
    offer("glGetIntegerv", get_integerv);
    offer("glGetFloatv", get_floatv);
    offer("glGetError", get_error);
    offer("glGetString", get_string);
    install_loader();
  }
  ~TextureParameters() override {
    forget_anisotropy_level();
    sys::set_environment("RECOMP_ANISOTROPY", saved_setting_.value_or(""));
  }

  // The engine's record of texture `t`, naming `image` and carrying `carried`.
  void engine_texture(std::uint32_t t, const std::string& image, std::uint32_t carried) {
    const std::uint32_t record = kEngineTextureRecords + kEngineTextureRecordSize * (t - kFirstEngineTexture);
    plant_text(record, image);
    m.set_u32(record + 80, carried);
  }

  // The game's glTexParameteri or glTexParameterf, with the float's bits.
  std::vector<ParameterCall> set_i(std::uint32_t pname, std::uint32_t value) {
    return set("glTexParameteri", pname, value);
  }
  std::vector<ParameterCall> set_f(std::uint32_t pname, float value) {
    return set("glTexParameterf", pname, std::bit_cast<std::uint32_t>(value));
  }
  std::vector<ParameterCall> set(const char* name, std::uint32_t pname, std::uint32_t word) {
    driver.parameters.clear();
    EXPECT_EQ(call_words(add_thunk(m, name, wrapped_opengl_function(name)), {kTexture2D, pname, word}, 16), 0u);
    return driver.parameters;
  }

 private:
  std::optional<std::string> saved_setting_;
};

TEST_F(TextureParameters, WrapModesClampWhereTheGameMeantEdges) {
  struct Case {
    const char* what;
    std::uint32_t pname, value;
    std::optional<gl::GLint> bound;
    std::string image;
    std::uint32_t carried;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"GL_CLAMP, whatever is bound", e::GL_TEXTURE_WRAP_S, e::GL_CLAMP, 0, "", 0, e::GL_CLAMP_TO_EDGE},
      {"GL_CLAMP on T", e::GL_TEXTURE_WRAP_T, e::GL_CLAMP, 1030, "textures/world/stone.tga", 1030, e::GL_CLAMP_TO_EDGE},
      {"a HUD image", e::GL_TEXTURE_WRAP_S, e::GL_REPEAT, 1030, "textures/hud/compass.tga", 1030, e::GL_CLAMP_TO_EDGE},
      {"capitals and backslashes", e::GL_TEXTURE_WRAP_T, e::GL_REPEAT, 2559, "Textures\\HUD\\Compass.TGA", 2559,
       e::GL_CLAMP_TO_EDGE},
      {"the first record", e::GL_TEXTURE_WRAP_S, e::GL_REPEAT, 1024, "textures/hud/bar", 1024, e::GL_CLAMP_TO_EDGE},
      {"hudplasma tiles", e::GL_TEXTURE_WRAP_S, e::GL_REPEAT, 1030, "textures/hud/hudplasma.tga", 1030, e::GL_REPEAT},
      {"HUDWater without extension", e::GL_TEXTURE_WRAP_S, e::GL_REPEAT, 1030, "textures/hud/HUDWater", 1030, e::GL_REPEAT},
      {"bubbles, any extension", e::GL_TEXTURE_WRAP_S, e::GL_REPEAT, 1030, "textures/hud/bubbles.png.old", 1030,
       e::GL_REPEAT},
      {"bubbles in a subfolder is clamped", e::GL_TEXTURE_WRAP_S, e::GL_REPEAT, 1030, "textures/hud/x/bubbles.tga", 1030,
       e::GL_CLAMP_TO_EDGE},
      {"outside the HUD folder", e::GL_TEXTURE_WRAP_S, e::GL_REPEAT, 1030, "textures/hudx/compass.tga", 1030, e::GL_REPEAT},
      {"texture 0", e::GL_TEXTURE_WRAP_S, e::GL_REPEAT, 0, "", 0, e::GL_REPEAT},
      {"texture 2560 has no record", e::GL_TEXTURE_WRAP_S, e::GL_REPEAT, 2560, "", 0, e::GL_REPEAT},
      {"a record of another texture", e::GL_TEXTURE_WRAP_S, e::GL_REPEAT, 1030, "textures/hud/compass.tga", 1031,
       e::GL_REPEAT},
      {"the driver writes no binding", e::GL_TEXTURE_WRAP_S, e::GL_REPEAT, std::nullopt, "", 0, e::GL_REPEAT},
      {"another parameter", e::GL_TEXTURE_MAG_FILTER, e::GL_CLAMP, 0, "", 0, e::GL_CLAMP},
      {"another wrap value", e::GL_TEXTURE_WRAP_S, 0x8370, 0, "", 0, 0x8370},  // GL_MIRRORED_REPEAT
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver.bound = c.bound;
    if (c.bound && *c.bound >= 1024 && *c.bound <= 2559) engine_texture(*c.bound, c.image, c.carried);
    const ParameterCall expected{kTexture2D, c.pname, double(c.expected), false};
    EXPECT_EQ(set_i(c.pname, c.value), std::vector<ParameterCall>{expected});
    const ParameterCall expected_float{kTexture2D, c.pname, double(float(c.expected)), true};
    EXPECT_EQ(set_f(c.pname, float(c.value)), std::vector<ParameterCall>{expected_float});
  }
  EXPECT_EQ(driver.offered_calls, 0) << "no minification filter was set";
}

TEST_F(TextureParameters, OnlyWholeFloatParametersAreRewritten) {
  driver.bound = 0;
  struct Case {
    float param, expected;
  };
  const Case cases[] = {
      {10496.0f, 33071.0f},  // GL_CLAMP
      {10497.5f, 10497.5f},
      {-10496.0f, -10496.0f},
      {INFINITY, INFINITY},
  };
  for (const Case& c : cases) {
    const auto calls = set_f(e::GL_TEXTURE_WRAP_S, c.param);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].value, double(c.expected)) << c.param;
  }
  EXPECT_EQ(driver.bound_calls, 0) << "only GL_REPEAT asks for the bound texture";
}

TEST_F(TextureParameters, MipmappedLinearFiltersGetTheRunsAnisotropy) {
  driver.offered = 16.0f;
  const ParameterCall level16{kTexture2D, e::GL_TEXTURE_MAX_ANISOTROPY, 16.0, true};
  const ParameterCall level1{kTexture2D, e::GL_TEXTURE_MAX_ANISOTROPY, 1.0, true};
  const auto min_i = [](std::uint32_t v) { return ParameterCall{kTexture2D, e::GL_TEXTURE_MIN_FILTER, double(v), false}; };

  EXPECT_EQ(set_i(e::GL_TEXTURE_MIN_FILTER, e::GL_LINEAR_MIPMAP_LINEAR),
            (std::vector<ParameterCall>{min_i(e::GL_LINEAR_MIPMAP_LINEAR), level16}));
  EXPECT_EQ(set_i(e::GL_TEXTURE_MIN_FILTER, e::GL_LINEAR_MIPMAP_NEAREST),
            (std::vector<ParameterCall>{min_i(e::GL_LINEAR_MIPMAP_NEAREST), level16}));
  EXPECT_EQ(set_i(e::GL_TEXTURE_MIN_FILTER, e::GL_LINEAR), (std::vector<ParameterCall>{min_i(e::GL_LINEAR), level1}));
  EXPECT_EQ(set_i(e::GL_TEXTURE_MIN_FILTER, 0x2702),  // GL_NEAREST_MIPMAP_LINEAR
            (std::vector<ParameterCall>{min_i(0x2702), level1}));
  EXPECT_EQ(set_f(e::GL_TEXTURE_MIN_FILTER, float(e::GL_LINEAR_MIPMAP_LINEAR)),
            (std::vector<ParameterCall>{{kTexture2D, e::GL_TEXTURE_MIN_FILTER, double(e::GL_LINEAR_MIPMAP_LINEAR), true},
                                        level16}));
  EXPECT_EQ(set_i(e::GL_TEXTURE_MAG_FILTER, e::GL_LINEAR).size(), 1u);

  // Chosen once: one query of the driver and one log line for the run.
  EXPECT_EQ(driver.offered_calls, 1);
  EXPECT_EQ(logged, std::vector<std::string>{"anisotropic filtering 16x (driver Mesa Intel(R) Graphics offers 16x)"});
}

TEST_F(TextureParameters, TheLevelComesFromTheDriverAndTheSetting) {
  struct Case {
    const char* what;
    std::optional<float> offered;
    const char* renderer;
    const char* setting;
    float level;
    std::string line;
  };
  const Case cases[] = {
      {"no extension: the query's error is drained", std::nullopt, "Mesa Intel", "16", 1.0f,
       "anisotropic filtering 1x (driver Mesa Intel offers 0x)"},
      {"a software renderer", 16.0f, "llvmpipe (LLVM 15.0.6, 256 bits)", "16", 1.0f,
       "anisotropic filtering 1x (driver llvmpipe (LLVM 15.0.6, 256 bits) offers 16x)"},
      {"the setting within the driver's maximum", 16.0f, "GeForce", "4", 4.0f,
       "anisotropic filtering 4x (driver GeForce offers 16x)"},
      {"a setting below 1", 16.0f, "GeForce", "0.5", 1.0f, "anisotropic filtering 1x (driver GeForce offers 16x)"},
      {"an unreadable setting counts as 16, capped by the driver", 8.0f, "GeForce", "lots", 8.0f,
       "anisotropic filtering 8x (driver GeForce offers 8x)"},
      {"not a number gives the driver's maximum", 2.5f, "GeForce", "NaN", 2.5f,
       "anisotropic filtering 2.5x (driver GeForce offers 2.5x)"},
      {"no renderer text", 16.0f, nullptr, "16", 16.0f, "anisotropic filtering 16x (driver  offers 16x)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forget_anisotropy_level();
    logged.clear();
    driver.offered = c.offered;
    driver.renderer = c.renderer;
    driver.pending_errors = 0;
    sys::set_environment("RECOMP_ANISOTROPY", c.setting);
    EXPECT_EQ(anisotropy_level(*host_state), c.level);
    EXPECT_EQ(driver.pending_errors, 0) << "no error left behind";
    EXPECT_EQ(logged, std::vector<std::string>{c.line});
    // Level 1 adds no calls at all.
    const std::size_t calls = set_i(e::GL_TEXTURE_MIN_FILTER, e::GL_LINEAR_MIPMAP_LINEAR).size();
    EXPECT_EQ(calls, c.level > 1.0f ? 2u : 1u);
  }
}

TEST(AnisotropySetting, ParsesTrimsAndClamps) {
  struct Case {
    std::optional<std::string> text;
    float expected;  // NaN: not a number
  };
  const Case cases[] = {
      {std::nullopt, 16.0f}, {"4", 4.0f},     {" 8\t\n", 8.0f},  {"+2", 2.0f},      {"2.5", 2.5f},
      {"0.5", 1.0f},         {"-3", 1.0f},    {"32", 16.0f},     {"inf", 16.0f},    {"-Infinity", 1.0f},
      {"1e50", 16.0f},       {"1e400", 16.0f}, {"1e-400", 1.0f}, {"", 16.0f},       {"4x", 16.0f},
      {"0x10", 16.0f},       {"\xff" "4", 16.0f}, {"nan", NAN},
  };
  for (const Case& c : cases) {
    const float got = anisotropy_setting_from(c.text);
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(got)) << *c.text;
    else
      EXPECT_EQ(got, c.expected) << (c.text ? *c.text : "(unset)");
  }
}

TEST(AnisotropySetting, SoftwareRenderersAreKnownByName) {
  for (const char* name : {"llvmpipe (LLVM 15)", "Gallium 0.4 on SOFTPIPE", "Google SwiftShader", "GDI Generic Software"})
    EXPECT_TRUE(is_software_renderer(name)) << name;
  for (const char* name : {"", "Mesa Intel(R) UHD Graphics 620", "NVIDIA GeForce GTX 1060/PCIe/SSE2", "llvm pipe"})
    EXPECT_FALSE(is_software_renderer(name)) << name;
}

}  // namespace
}  // namespace host::opengl
