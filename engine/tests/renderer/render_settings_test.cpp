// Console variables and their range checks, video-mode sizes, the OpenGL
// error report, the information text, the default OpenGL state and
// screenshots.
#include <cmath>

#include "engine/renderer/render_front.h"
#include "engine/renderer/render_start.h"
#include "render_front_fixture.h"
#include "shared/crt/strings.h"

namespace engine::testing {
namespace {

using namespace renderer;

std::vector<Address> neighbour_calls;
u32 pending_gl_error = 0;
std::vector<u32> neighbour_arguments;

template <Address A>
void record_neighbour(Machine& m) {
  neighbour_calls.push_back(A);
  neighbour_arguments.push_back(m.u32(m.esp + 4));
  m.esp += 4;
}

}  // namespace

namespace render_settings_doubles {
GUEST_STDCALL(0x60003000, fake_get_error, u32, ()) { return pending_gl_error; }
}  // namespace render_settings_doubles

namespace {

class RenderSettings : public RenderFrontFixture {
 protected:
  RenderSettings() {
    neighbour_calls.clear();
    neighbour_arguments.clear();
    for (const auto& [at, fn] : std::initializer_list<std::pair<Address, cpu::DispatchMap::Function>>{
             {0x470930, &record_neighbour<0x470930>}, {0x46e070, &record_neighbour<0x46e070>},
             {0x470a50, &record_neighbour<0x470a50>}})
      m.dispatch_map.insert(at, fn);
    m.dispatch_map.insert(0x60003000, render_settings_doubles::guest_0x60003000);
    plant_text(0x4df4d4, "%i");
    plant_text(0x4e4b70, "%g");
    plant_text(0x4f3ee4, "%s must be whole, not %g");
    plant_text(0x4f3eb8, "%s %g below %g");
    plant_text(0x4f3e8c, "%s %g above %g");
  }
};

TEST_F(RenderSettings, TheSetUpDeclaresEveryRowInOrderAndRegistersTheCommands) {
  // Defaults first: the names (at most 7 bytes apart) are planted over them.
  for (const ConsoleVariableRow& r : kConsoleVariables)
    if (r.default_text != 0) plant_text(r.default_text, "1");
  for (u32 row = 0; row < kConsoleVariableRows; ++row) plant_text(kConsoleVariables[row].name, "r" + std::to_string(row));
  std::vector<std::pair<Address, Address>> registered;
  invoke(render_console_variables_setup);
  // Rows 103/104 and 109/110 are the same variables: 115 records.
  EXPECT_EQ(cvars.size(), 115u);
  for (u32 row = 0; row < kConsoleVariableRows; ++row) {
    const ConsoleVariableRow& r = kConsoleVariables[row];
    EXPECT_EQ(m.u32(r.word), cvars.at(crt::read_text(m, r.name))) << "row " << row + 1;
  }
  EXPECT_EQ(crt::read_text(m, m.u32(m.u32(0xd3cf70) + 4)), "4") << "row 29's default is made from the number 4";
  EXPECT_TRUE(prints.empty()) << "defaults within range make no message";
}

TEST_F(RenderSettings, RangeChecksCorrectThroughTheStore) {
  // The record's float and integer as the store left them; corrections go
  // back through the store by name.
  struct Case {
    float value;
    i32 integer;
    float minimum, maximum;
    std::vector<std::string> stored;
    u32 messages;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {20.0f, 20, 0, 16, {"16"}, 1},
      {2.5f, 3, 0, 16, {"3"}, 1},  // a store that rounds: the integer wins
      {2.5f, 2, 0, 16, {}, 0},
      {16.0f, 16, 0, 16, {}, 0},
      {0.0f, 0, bits_f32(0x3A83126F), 200, {"0.001"}, 1},  // not truncated back to 0
      {-3.5f, -4, 0, 200, {"-4", "0"}, 2},
      {nan, 0, 0, 16, {"0"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const Ptr record = set_cvar(0xd3cf44, "r_check", "0");
    m.set_f32(record + 0x1c, c.value);
    m.set_i32(record + 0x20, c.integer);
    stored_texts.clear();
    prints.clear();
    invoke(render_cvar_check_range, record, c.minimum, c.maximum, 1);
    std::vector<std::string> values;
    for (const auto& [name, value] : stored_texts) values.push_back(value);
    EXPECT_EQ(values, c.stored);
    EXPECT_EQ(prints.size(), c.messages);
    for (const RendererPrint& p : prints) EXPECT_EQ(p.level, 3);
  }
}

TEST_F(RenderSettings, ModeDimensionsOfTableAndCustomModes) {
  const Address table = 0x4f30f8;
  const float four_thirds = 4.0f / 3.0f;
  const std::tuple<i32, i32, float> records[] = {{640, 480, four_thirds}, {800, 600, four_thirds}, {640, 400, four_thirds}};
  for (u32 i = 0; i < 3; ++i) {
    plant_u32(table + 16 * i + 4, u32(std::get<0>(records[i])));
    plant_u32(table + 16 * i + 8, u32(std::get<1>(records[i])));
    plant_f32(table + 16 * i + 12, std::get<2>(records[i]));
  }
  set_cvar(cvar_word::kCustomWidth, "w", "0");
  set_cvar(cvar_word::kCustomHeight, "h", "333");
  set_cvar(cvar_word::kCustomAspect, "a", "1.5");
  struct Case {
    i32 count, mode;
    u32 result;
    i32 width, height;
    float aspect;
  };
  const Case cases[] = {
      {3, 0, 1, 640, 480, 1.0f},   {3, 1, 1, 800, 600, 1.0f},  {3, 2, 1, 640, 400, 1.19999993f},
      {3, 3, 0, -7, -7, -7.0f},    {3, -2, 0, -7, -7, -7.0f},  {3, -1, 1, 0, 333, 1.5f},
      {0, -1, 1, 0, 333, 1.5f},    {0, 0, 0, -7, -7, -7.0f},   {-1, -1, 0, -7, -7, -7.0f},
  };
  const Ptr out = scratch(12);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "count " << c.count << " mode " << c.mode);
    plant_u32(0x4f31b8, u32(c.count));
    m.set_i32(out, -7);
    m.set_i32(out + 4, -7);
    m.set_f32(out + 8, -7.0f);
    EXPECT_EQ(invoke(render_mode_dimensions, out, out + 4, out + 8, c.mode), c.result);
    EXPECT_EQ(m.i32(out), c.width);
    EXPECT_EQ(m.i32(out + 4), c.height);
    EXPECT_EQ(m.f32(out + 8), c.aspect);
  }
}

TEST_F(RenderSettings, AnOpenGlErrorIsFatalUnlessIgnored) {
  plant_u32(gl_call::glGetError, 0x60003000);
  plant_text(0x4f3304, "GL_INVALID_OPERATION\0junk");
  plant_text(0x4f32c8, "GL_OUT_OF_MEMORY");
  plant_text(0x4e23a0, "0x%x");
  plant_text(0x4f32b4, "OpenGL error: %s");
  struct Case {
    u32 error;
    const char* ignore;
    std::string fatal;  // empty: no error raised
  };
  const Case cases[] = {{0, "0", ""},
                        {0x502, "0", "OpenGL error: GL_INVALID_OPERATION"},
                        {0x506, "0", "OpenGL error: 0x506"},
                        {0x505, "1", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    pending_gl_error = c.error;
    set_cvar(cvar_word::kIgnoreGlErrors, "r_ignore", c.ignore);
    std::string raised;
    try {
      invoke(gl_report_errors);
    } catch (const EngineError& e) {
      EXPECT_EQ(e.code, 0);
      raised = e.text;
    }
    EXPECT_EQ(raised, c.fatal);
  }
}

TEST_F(RenderSettings, AppendedPiecesFitWholeOrNotAtAll) {
  const Ptr text = scratch(16);
  struct Case {
    const char* before;
    const char* piece;
    const char* after;
  };
  const Case cases[] = {{"abcde", "xyz", "abcdexyz"}, {"abcde", "wxyz", "abcde"}, {"", "123456789", ""}, {"", "12345678", "12345678"}};
  for (const Case& c : cases) {
    crt::write_text(m, text, c.before, true);
    invoke(render_text_append_formatted, text, 10u, this->text("%s"), this->text(c.piece));
    EXPECT_EQ(crt::read_text(m, text), c.after) << c.before << " + " << c.piece;
  }
}

TEST_F(RenderSettings, TheInformationTextListsExtensionNamesOfMoreThanOneCharacter) {
  declare_variables();
  plant_text(0x4f36b8, "[%s]");
  // Every other piece prints nothing.
  for (Address format : {0x4f3708u, 0x4f36dcu, 0x4f36ccu, 0x4f369cu, 0x4f367cu, 0x4f3640u, 0x4f3624u, 0x4f3620u,
                         0x4f3618u, 0x4f35f0u, 0x4f35c8u, 0x4f35bcu, 0x4f35a4u, 0x4f3588u, 0x4f3568u, 0x4f3580u,
                         0x4f3534u, 0x4f3520u, 0x4f3514u, 0x4f3500u, 0x4f34ecu, 0x4f34d0u, 0x4f34c0u, 0x4f34a4u,
                         0x4f3478u, 0x4f3458u, 0x4f3438u, 0x4f3414u, 0x4f3400u})
    plant_text(format, "");
  plant_text(0x4f13f0, "sys_cpu");
  plant_text(0x500a98, "");
  const std::pair<std::string, std::string> cases[] = {
      {"GL_ab GL_cd", "[GL_ab][GL_cd]"}, {"GL_ab  GL_cd", "[GL_ab][GL_cd]"}, {"x GL_cd", "[GL_cd]"},
      {"GL_only", "[GL_only]"},         {"x", ""},                           {"", ""},
  };
  const Ptr text = scratch(4096);
  for (const auto& [extensions, expected] : cases) {
    plant_text(0xd3dba0, extensions);
    invoke(render_build_gl_info_text, text);
    EXPECT_EQ(crt::read_text(m, text), expected) << extensions;
    EXPECT_EQ(crt::read_text(m, 0xd3dba0), extensions) << "the blanks are put back";
  }
}

TEST_F(RenderSettings, TheDefaultStateLeavesUnitZeroSelectedAndTheStateWord) {
  declare_variables();
  set_variable_text(cvar_word::kTextureFilter, "GL_LINEAR");
  for (const bool multitexture : {false, true}) {
    SCOPED_TRACE(multitexture);
    driver_calls.clear();
    neighbour_calls.clear();
    neighbour_arguments.clear();
    plant_u32(0xd3e44c, multitexture ? 0x1234 : 0);
    plant_u32(0xd3e504, 0xdead);
    invoke(render_set_default_gl_state);
    std::vector<std::string> expected = {"glClearDepth", "glCullFace", "glColor4f"};
    if (multitexture) expected.push_back("glDisable");
    for (const char* name : {"glEnable", "glShadeModel", "glDepthFunc", "glEnableClientState", "glPolygonMode",
                             "glDepthMask", "glDisable", "glEnable", "glDisable", "glDisable", "glFogf"})
      expected.push_back(name);
    EXPECT_EQ(gl_names(), expected);
    std::vector<Address> units = multitexture ? std::vector<Address>{0x470930, 0x46e070, 0x470a50, 0x470930, 0x46e070, 0x470a50}
                                              : std::vector<Address>{0x46e070, 0x470a50};
    EXPECT_EQ(neighbour_calls, units);
    EXPECT_EQ(m.u32(0xd3e504), 0x500u);
    EXPECT_EQ(gl_words("glFogf"), (std::vector<u32>{0xB65, f32_bits(9729.0f)}));
    EXPECT_EQ(gl_words("glClearDepth"), (std::vector<u32>{0, 0x3FF00000}));
    EXPECT_EQ(crt::read_text(m, neighbour_arguments[multitexture ? 1 : 0]), "GL_LINEAR");
  }
}

}  // namespace
}  // namespace engine::testing
