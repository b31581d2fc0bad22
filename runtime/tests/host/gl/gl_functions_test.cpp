#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/fake_sdl3/fake_sdl3_control.h"
#include "host/gl/gl_functions.h"

namespace {

using namespace gl;

// A real OpenGL context from the SDL3 stand-in: an OpenGL window of w x h
// pixels, its context current, the runtime's table loaded from it.
class GlContext : public ::testing::Test {
 protected:
  void SetUp() override {
    fake().reset();
    SKIP_WITHOUT_STAND_IN_GL(fake());
    auto set_attribute = fake().symbol<bool (*)(int, int)>("SDL_GL_SetAttribute");
    set_attribute(sdl3::SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    set_attribute(sdl3::SDL_GL_CONTEXT_MINOR_VERSION, 3);
    set_attribute(sdl3::SDL_GL_CONTEXT_PROFILE_MASK, sdl3::SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    auto create_window = fake().symbol<sdl3::SDL_Window* (*)(const char*, int, int, sdl3::SDL_WindowFlags)>(
        "SDL_CreateWindow");
    auto create_context = fake().symbol<sdl3::SDL_GLContext (*)(sdl3::SDL_Window*)>("SDL_GL_CreateContext");
    sdl3::SDL_Window* window = create_window("gl", 2, 2, sdl3::SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(create_context(window), nullptr) << "no OpenGL from the SDL3 stand-in (is Mesa's EGL installed?)";
    auto loaded = load_gl_functions(get_address());
    ASSERT_TRUE(loaded.has_value());
    gl = *loaded;
  }
  void TearDown() override { fake().reset(); }

  static const fake_sdl3::Control& fake() { return fake_sdl3::Control::load(FAKE_SDL3); }
  static GetAddress get_address() {
    auto get = fake().symbol<sdl3::SDL_FunctionPointer (*)(const char*)>("SDL_GL_GetProcAddress");
    return [get](const char* name) { return reinterpret_cast<void*>(get(name)); };
  }
  template <class F>
  F extra(const char* name) const {
    return reinterpret_cast<F>(get_address()(name));
  }

  // The 2 x 2 window's pixels as R, G, B, bottom row first.
  std::array<std::uint8_t, 12> read_window() const {
    std::array<std::uint8_t, 12> rgb{};
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(0, 0, 2, 2, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }

  GlFunctions gl;
};

TEST_F(GlContext, LoadsEveryEntryInItsOrderAndStopsAtTheFirstMissingOne) {
  const auto& names = gl_function_names();
  ASSERT_EQ(names.size(), 66u);
  EXPECT_STREQ(names.front(), "glViewport");
  EXPECT_STREQ(names[25], "glBlitFramebuffer");
  EXPECT_STREQ(names.back(), "glGetFloatv");

  std::vector<std::string> asked;
  const GetAddress real = get_address();
  auto without_blit = [&](const char* name) -> void* {
    asked.emplace_back(name);
    return std::string(name) == "glBlitFramebuffer" ? nullptr : real(name);
  };
  ::testing::internal::CaptureStderr();
  // Nothing in the presentation calls glBlitFramebuffer; the table still fails without it.
  EXPECT_FALSE(load_gl_functions(without_blit).has_value());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "this OpenGL has no glBlitFramebuffer\n");
  EXPECT_EQ(asked, std::vector<std::string>(names.begin(), names.begin() + 26));
}

TEST(DriverText, InvalidUtf8BecomesReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"Mesa 22.3.6", "Mesa 22.3.6"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xE2\x82\xAC 4\xF0\x9F\x98\x80", "\xE2\x82\xAC 4\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xC0\xAF", r + r},                 // overlong lead bytes are never valid
      {"\xE2\x82" "x", r + "x"},           // a sequence cut short is one replacement
      {"\xED\xA0\x80", r + r + r},         // surrogates are not text
      {"end\xE2", "end" + r},
      {"\xF4\x90\x80\x80", r + r + r + r}, // above U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(text_from_driver(c.bytes), c.text) << c.bytes;
}

TEST_F(GlContext, StringsOfTheDriverAndNoneForNull) {
  EXPECT_NE(gl_string(gl, GL_VERSION).find("Mesa"), std::string::npos);
  GlFunctions without = gl;
  without.glGetString = [](GLenum) -> const GLubyte* { return nullptr; };
  EXPECT_EQ(gl_string(without, GL_RENDERER), "");
}

TEST_F(GlContext, ShaderAndLinkFailuresCarryTheDriversLog) {
  const auto broken = compile_shader(gl, GL_FRAGMENT_SHADER, "#version 330 core\nvoid main() { nonsense; }\n");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("nonsense"), std::string::npos) << broken.error();

  // The source is passed with its length: text after it is never compiled.
  const std::string good = "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n";
  EXPECT_TRUE(compile_shader(gl, GL_FRAGMENT_SHADER, std::string_view(good + "garbage").substr(0, good.size())));

  const auto unlinked = link_program(gl, kFullViewportVertexStage,
                                     "#version 330 core\nfloat v_missing();\nout vec4 o;\n"
                                     "void main() { o = vec4(v_missing()); }\n",
                                     {});
  ASSERT_FALSE(unlinked);
  EXPECT_NE(unlinked.error().find("v_missing"), std::string::npos) << unlinked.error();

  const auto vertex_error = link_program(gl, "#version 330 core\nvoid main() { oops }\n", kPictureFragmentStage, {});
  ASSERT_FALSE(vertex_error);
  EXPECT_NE(vertex_error.error().find("error"), std::string::npos);
}

TEST_F(GlContext, ALongLogIsCutToWhatFitsTheBuffer) {
  std::string source = "#version 330 core\nvoid main() {\n";
  for (int i = 0; i < 300; ++i)
    source += "  float a" + std::to_string(i) + " = undefined_thing_" + std::to_string(i) + ";\n";
  source += "}\n";
  const auto broken = compile_shader(gl, GL_FRAGMENT_SHADER, source);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().size(), 2047u);  // the driver leaves room for its zero byte
  EXPECT_EQ(broken.error().find("undefined_thing_0"), broken.error().find("undefined_thing"));
}

TEST_F(GlContext, CreatedTexturesAreClampedSingleLevelAndLeftBound) {
  auto get_parameter = extra<void(RECOMP_GLAPI*)(GLenum, GLenum, GLint*)>("glGetTexParameteriv");
  for (GLenum filter : {GL_LINEAR, GL_NEAREST}) {
    const GLuint texture = create_texture(gl, filter);
    GLint bound = 0;
    gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), texture);
    const std::pair<GLenum, GLint> expected[] = {{GL_TEXTURE_MIN_FILTER, GLint(filter)},
                                                 {GL_TEXTURE_MAG_FILTER, GLint(filter)},
                                                 {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
                                                 {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE},
                                                 {GL_TEXTURE_MAX_LEVEL, 0}};
    for (const auto& [parameter, value] : expected) {
      GLint got = -1;
      get_parameter(GL_TEXTURE_2D, parameter, &got);
      EXPECT_EQ(got, value) << std::hex << parameter;
    }
  }
}

// The picture program fills the viewport with the texture, upside down when
// turned, and cuts out pure magenta only when keyed.
TEST_F(GlContext, PictureProgramTurnsAndKeys) {
  const auto program = build_picture_program(gl);
  ASSERT_TRUE(program) << program.error();
  EXPECT_NE(program->u_turn, -1);
  EXPECT_NE(program->u_key, -1);
  EXPECT_NE(program->vertex_array, 0u);

  // Rows as uploaded: first row magenta, green; second row red, white.
  const std::uint8_t texels[] = {255, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
  const GLuint texture = create_texture(gl, GL_NEAREST);
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);

  struct Case {
    int turn, key;
    std::array<std::uint8_t, 12> window;  // bottom row first
  } cases[] = {
      {0, 0, {255, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}},
      {1, 0, {255, 0, 0, 255, 255, 255, 255, 0, 255, 0, 255, 0}},
      {0, 1, {0, 0, 90, 0, 255, 0, 255, 0, 0, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glViewport(0, 0, 2, 2);
    gl.glClearColor(0.0f, 0.0f, 90 / 255.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glUseProgram(program->program);
    gl.glUniform1i(program->u_turn, c.turn);
    gl.glUniform1i(program->u_key, c.key);
    gl.glBindVertexArray(program->vertex_array);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(read_window(), c.window) << "turn " << c.turn << " key " << c.key;
  }
}

}  // namespace
