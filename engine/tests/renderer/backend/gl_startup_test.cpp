// The OpenGL start-up's choices over stand-ins: the driver fall-back, the
// renderer-specific settings, the extensions, and the shutdown's order.
#include <algorithm>

#include "gl_backend_fixture.h"
#include "engine/dispatch_table.h"

namespace engine::testing {
namespace {

using namespace renderer;
using namespace renderer::backend;
using Lines = std::vector<std::string>;

class GlStartUp : public GlBackendFixture {
 protected:
  GlStartUp() {
    stand_in(0x465080, "load library", 1, false, 1);
    stand_in(0x4647e0, "unload library", 0, false);
    stand_in(0x472ab0, "display mode", 4, false, 0);
    stand_in(0x4cf446, "putenv", 1, false);
    stand_in(kGammaProbe, "gamma probe", 0, false);
    stand_in_slot(0x4d50c0, "GetVersionExA", 1, 1, [](Machine& mm, const std::vector<u32>& a) {
      EXPECT_EQ(mm.u32(a[0]), 148u);
      mm.set_u32(a[0] + 4, 4);
      mm.set_u32(a[0] + 12, 950);
      mm.set_u32(a[0] + 16, 1);
      return 1u;
    });
    stand_in_slot(gl_call::glGetString, "glGetString", 1, 0, [this](Machine&, const std::vector<u32>& a) {
      return a[0] == 0x1F01 ? renderer_name : a[0] == 0x1F03 ? extensions : plain;
    });
    stand_in_slot(gl_call::glGetIntegerv, "glGetIntegerv", 2, 0, [this](Machine& mm, const std::vector<u32>& a) {
      mm.set_i32(a[1], units);
      return 0u;
    });
    stand_in_slot(gl_call::wglGetProcAddress, "wglGetProcAddress", 1, 0x7000);
    plant_text(0x4e23a0, "%i");
    plant_text(0x500a98, "0");
    plant_text(0x4df958, "0");
    plant_text(0x4f3e80, "opengl32");
    plant_text(0x4f5650, "3dfxvgl");
    plant_text(0x4f3e74, "r_gldriver");
    plant_text(0x4f7d98, "r_lastrenderer");
    plant_text(0x4f7dac, "");
    plant_text(0x4f79ac, "GL_ARB_multitexture");
    plant_text(0x4f77f0, "GL_EXT_compiled_vertex_array");
    // Substrings no renderer here contains (an empty text would match all).
    for (const Address part : {0x4f7b84u, 0x4f7b7cu, 0x4f7b74u, 0x4f7b68u, 0x4f7b5cu, 0x4f7bacu, 0x4f7b50u, 0x4f7bd8u,
                               0x4f7bd0u, 0x4f7bc4u, 0x4f7bb8u, 0x4f7ba4u, 0x4f7b9cu, 0x4f7ae8u, 0x4f7a88u, 0x4f78a8u,
                               0x4f7720u})
      plant_text(part, "none" + std::to_string(part));
    plant_text(0x4f7be0, "voodoo");
    plant_text(0x4f7b44, "riva");
    plant_text(0x4f3dc4, "r_picmip");
    plant_text(0x4f3b48, "r_texturemode");
    set_variable_text(kDriverVariable, "opengl32");
    set_variable_text(0xd3cf14, "1");
    set_variable_text(0xd3cef8, "1");
    set_variable_text(0xd3e46c, "1");
    renderer_name = text("3Dfx Voodoo3");
    extensions = text("GL_ARB_multitexture GL_EXT_compiled_vertex_array");
    plain = text("text");
  }
  std::vector<std::string> stored_names() const {
    std::vector<std::string> names;
    for (const auto& [name, value] : stored_texts) names.push_back(name + "=" + value);
    return names;
  }
  static constexpr Address kDriverVariable = 0xd3e40c;
  Ptr renderer_name = 0, extensions = 0, plain = 0;
  i32 units = 2;
};

TEST_F(GlStartUp, FailedDriverFallsBackAndTheNameThatWorkedIsKept) {
  const struct {
    const char* requested;
    std::vector<u32> loads;  // answers of the library loads in order
    std::vector<std::string> tried;
    const char* stored;  // nullptr: none
    bool fatal;
  } cases[] = {
      {"opengl32", {0, 1}, {"opengl32", "3dfxvgl"}, "3dfxvgl", false},
      {"3dfxvgl", {0, 1}, {"3dfxvgl", "opengl32"}, "opengl32", false},
      {"mesa", {0, 0, 1}, {"mesa", "3dfxvgl", "opengl32"}, "opengl32", false},
      {"opengl32", {0, 0}, {"opengl32", "3dfxvgl"}, nullptr, true},
      {"mesa", {1}, {"mesa"}, nullptr, false},
  };
  plant_text(0x4f7cc0, "no driver");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    set_variable_text(kDriverVariable, c.requested);
    m.set_u32(m.u32(kDriverVariable) + 20, 1);
    std::vector<u32> answers = c.loads;
    std::vector<std::string> tried;
    stand_in(0x465080, "load library", 1, false, 0, [&](Machine& mm, const std::vector<u32>& a) {
      tried.push_back(text_at(a[0]));
      const u32 answer = answers.front();
      answers.erase(answers.begin());
      (void)mm;
      return answer;
    });
    stored_texts.clear();
    if (c.fatal) {
      try {
        invoke(render_open_gl_window);
        ADD_FAILURE() << "no error";
      } catch (const EngineError& e) {
        EXPECT_EQ(e.code, 0);
        EXPECT_EQ(e.text, "no driver");
      }
    } else {
      invoke(render_open_gl_window);
    }
    EXPECT_EQ(tried, c.tried);
    EXPECT_EQ(calls_of("unload library").size() > 0, c.loads.size() > 1);
    const auto stored = std::find(stored_texts.begin(), stored_texts.end(),
                                  std::pair<std::string, std::string>{"r_gldriver", c.stored ? c.stored : ""});
    EXPECT_EQ(stored != stored_texts.end(), c.stored != nullptr);
    if (c.stored) EXPECT_EQ(m.u32(m.u32(kDriverVariable) + 20), 0u);
    clear_trace();
  }
}

TEST_F(GlStartUp, RendererSettingsOnlyForANewRendererButHardwareKindAlways) {
  invoke(render_open_gl_window);
  const std::vector<std::string> first = stored_names();
  EXPECT_NE(std::find(first.begin(), first.end(), "r_texturemode=" + text_at(0x4f3b58)), first.end());
  EXPECT_NE(std::find(first.begin(), first.end(), "r_picmip=" + text_at(0x4dfad8)), first.end()) << "the voodoo row";
  EXPECT_EQ(first.back(), "r_lastrenderer=3Dfx Voodoo3");

  // The same renderer again: only the last-renderer text is written.
  renderer_name = text("RIVA TNT");
  set_cvar(0, "r_lastrenderer", "riva tnt");
  stored_texts.clear();
  m.set_u32(kHardwareKind, 0);
  invoke(render_open_gl_window);
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"r_lastrenderer=RIVA TNT"}));
  EXPECT_EQ(m.u32(kHardwareKind), 2u);
  EXPECT_EQ(m.u32(kVertexArrayLockEntry), 0u) << "hardware kind 2 never uses the vertex-array extension";
}

TEST_F(GlStartUp, ExtensionsAndTheirEntryPoints) {
  invoke(render_open_gl_window);
  EXPECT_EQ(m.u32(kActiveTextureEntry), 0x7000u);
  EXPECT_EQ(m.u32(kMultitextureCoordEntry), 0x7000u);
  EXPECT_EQ(m.i32(kTextureUnitCount), 2);
  EXPECT_EQ(m.u32(kVertexArrayLockEntry), 0x7000u);
  EXPECT_EQ(m.u32(kSwapIntervalEntry), 0x7000u);
  EXPECT_EQ(calls_of("gamma probe").size(), 1u);

  // One texture unit: no multitexture.
  units = 1;
  invoke(render_open_gl_window);
  EXPECT_EQ(m.u32(kActiveTextureEntry), 0u);
  EXPECT_EQ(m.u32(kClientActiveTextureEntry), 0u);

  // A missing vertex-array entry point is fatal.
  set_answer("wglGetProcAddress", 0);
  plant_text(0x4f7790, "no arrays");
  EXPECT_THROW(invoke(render_open_gl_window), EngineError);

  // Extensions off: nothing fetched, the flags keep their values, gamma still probed.
  set_variable_text(0xd3cf14, "0");
  m.set_u32(kTextureCompression, 1);
  clear_trace();
  invoke(render_open_gl_window);
  EXPECT_TRUE(calls_of("wglGetProcAddress").empty());
  EXPECT_EQ(m.u32(kTextureCompression), 1u);
  EXPECT_EQ(calls_of("gamma probe").size(), 1u);
}

TEST_F(GlStartUp, CloseBeforeStartDoesNothingAndCloseUndoesInOrder) {
  plant_u32(gl_call::wglMakeCurrent, 0);
  invoke(render_close_gl_window);
  EXPECT_TRUE(trace().empty());
  EXPECT_TRUE(prints.empty());

  stand_in_slot(gl_call::wglMakeCurrent, "wglMakeCurrent", 2, 1);
  stand_in_slot(gl_call::wglDeleteContext, "wglDeleteContext", 1, 0);
  stand_in_slot(0x4d5244, "ReleaseDC", 2, 1);
  stand_in_slot(0x4d5258, "ShowWindow", 2, 1);
  stand_in_slot(0x4d5214, "DestroyWindow", 1, 1);
  stand_in_slot(0x4d529c, "ChangeDisplaySettingsA", 2, 0);
  stand_in(kGammaRestore, "gamma restore", 0, false);
  stand_in(0x4c2b3c, "fclose", 1, false);
  plant_u32(kGlContext, 0x10001);
  plant_u32(kDeviceContext, 32);
  plant_u32(kMainWindow, 0x99);
  plant_u32(kPixelFormatSet, 1);
  plant_u32(renderer::kGlLogFile, 0x1234);
  plant_u32(kDisplayModeChanged, 1);
  plant_u32(kVideoWidth, 640);
  plant_u32(kBoundTexture + 40, 5);
  invoke(render_close_gl_window);
  EXPECT_EQ(trace(), (Lines{"gamma restore", "wglMakeCurrent", "wglDeleteContext", "ReleaseDC", "ShowWindow",
                            "DestroyWindow", "fclose", "ChangeDisplaySettingsA", "unload library"}));
  for (const Address cleared : {kGlContext, kDeviceContext, kMainWindow, kPixelFormatSet, renderer::kGlLogFile,
                                kDisplayModeChanged, kVideoWidth, kBoundTexture + 40})
    EXPECT_EQ(m.u32(cleared), 0u) << std::hex << cleared;
}

TEST_F(GlStartUp, EveryEntryIsInTheDispatchMap) {
  const Address entries[] = {0x4708b0, 0x470930, 0x4709e0, 0x470a50, 0x470ad0, 0x471b30, 0x471cc0, 0x471a40,
                             0x471e70, 0x471110, 0x4713f0, 0x4716e0, 0x4717d0, 0x471f20, 0x471f19, 0x4728f0,
                             0x472927, 0x473a30, 0x473bd0, 0x473bb0, 0x473c40, 0x473cd0, 0x473d00, 0x473d40,
                             0x473ee0, 0x473b90, 0x472ab0, 0x472b34, 0x4730e0, 0x473510, 0x4735e0, 0x473938};
  const cpu::DispatchMap map = cpu::build_dispatch_map(engine::dispatch_table());
  for (const Address a : entries) EXPECT_NE(map.find(a), nullptr) << std::hex << a;
}

}  // namespace
}  // namespace engine::testing
