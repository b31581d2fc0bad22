// Loading and unloading the OpenGL library, the call-log switch and the
// logging wrappers, over stand-in imports and drivers.
#include <cstring>

#include "engine/renderer/gl_binding.h"
#include "engine/common/image_data.h"
#include "engine/renderer/renderer_services.h"
#include "renderer_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer;

constexpr Address kFolderName = kTextBasePathName;
constexpr Address kLogCountName = 0x4f3964;

class GlBinding : public RendererFixture {
 protected:
  GlBinding() {
    plant_names();
    plant_text(0x4f5650, "3dfx");
    plant_text(0x4f5648, "glide2x");
    plant_text(0x4f1140, "%s\\%s");
    plant_text(0x4f55dc, "loading %s");
    for (Address t : {0x4f5658u, 0x4f5604u, 0x4f2208u, 0x4f55d0u, 0x4f4170u, 0x4f4154u}) plant_text(t, "-");
    // The call log's texts and variables.
    plant_text(kLogCountName, "gl_log");
    plant_text(0x4df4d4, "%i");
    plant_text(kFolderName, "basedir");
    plant_text(0x500a98, "");
    plant_text(0x4f5688, "%s/gl.log");
    plant_text(0x4e4f54, "wt");
    plant_text(0x4df79c, "opened %s");
    plant_text(0x4f5670, "closed\n");
    set_cvar(kLogCountVariable, "gl_log", "0");
    set_cvar(0, "basedir", "logs");
  }

  u32 load(const std::string& name) { return invoke(gl_load_library, text(name)); }
  std::string log() { return services.files["logs/gl.log"]; }
  u32 slot(const char* name) const { return m.u32(kGlFunctions[row_of(name)].call_pointer); }
};

TEST_F(GlBinding, LoadBindsEveryNameIntoItsCallPointerAndDriverEntry) {
  missing = {"glAccum", "wglShareLists"};
  for (Address extension : kGlExtensionPointers) plant_u32(extension, 0xdead);
  ASSERT_EQ(load("opengl32"), 1u);

  EXPECT_EQ(loaded, std::vector<std::string>{"opengl32"});
  EXPECT_EQ(m.u32(kGlLibraryHandle), kLibraryHandle + 1);
  for (u32 row = 0; row < kGlFunctionCount; ++row) {
    const u32 expected = missing.count(kGlFunctions[row].name) ? 0 : kDriverBase + 16 * row;
    EXPECT_EQ(m.u32(kGlFunctions[row].call_pointer), expected) << kGlFunctions[row].name;
    EXPECT_EQ(m.u32(kGlFunctions[row].driver_entry), expected) << kGlFunctions[row].name;
  }
  for (u32 j = 0; j < kWglFunctionCount; ++j) {
    const u32 expected = missing.count(kWglFunctions[j].name) ? 0 : kWglBase + 16 * j;
    EXPECT_EQ(m.u32(kWglFunctions[j].call_pointer), expected) << kWglFunctions[j].name;
  }
  for (Address extension : kGlExtensionPointers) EXPECT_EQ(m.u32(extension), 0u);
  // The message names the library in the system folder; the log stays off.
  ASSERT_EQ(prints.size(), 3u);
  EXPECT_EQ(prints[1].text, "loading C:\\SYS\\opengl32");
  EXPECT_EQ(m.u32(kGlLogEnabled), 0u);
}

TEST_F(GlBinding, ABangNameIsShownAsItIsAndLoadedAsItIs) {
  ASSERT_EQ(load("!mesa.dll"), 1u);
  EXPECT_EQ(prints[1].text, "loading !mesa.dll");
  EXPECT_EQ(loaded, std::vector<std::string>{"!mesa.dll"});
}

TEST_F(GlBinding, FailedLoadsLeaveTheCallPointersAlone) {
  struct Case {
    std::string name, unloadable;
    Address message;
    std::vector<std::string> loads;
  };
  const Case cases[] = {
      {"3dfxgl", "glide2x", 0x4f5604, {"glide2x"}},
      {"opengl32", "opengl32", 0x4f2208, {"opengl32"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loaded.clear();
    prints.clear();
    unloadable = {c.unloadable};
    plant_u32(gl_call::glEnable, 0x1234);
    plant_u32(kGlLibraryHandle, 0x77);
    EXPECT_EQ(load(c.name), 0u);
    EXPECT_EQ(loaded, c.loads);
    EXPECT_EQ(prints.back().format, c.message);
    EXPECT_EQ(m.u32(gl_call::glEnable), 0x1234u);
    EXPECT_EQ(m.u32(kGlLibraryHandle), c.message == 0x4f2208 ? 0u : 0x77u);
  }
}

TEST_F(GlBinding, TheExtraLibraryIsLoadedFirstAndNotKept) {
  ASSERT_EQ(load("3dfxgl"), 1u);
  EXPECT_EQ(loaded, (std::vector<std::string>{"glide2x", "3dfxgl"}));
  EXPECT_EQ(m.u32(kGlLibraryHandle), kLibraryHandle + 2);
}

TEST_F(GlBinding, UnloadClearsTheCallPointersButKeepsTheDriverEntries) {
  ASSERT_EQ(load("opengl32"), 1u);
  prints.clear();
  invoke(gl_unload_library);
  EXPECT_EQ(freed, std::vector<u32>{kLibraryHandle + 1});
  EXPECT_EQ(prints.size(), 2u);
  EXPECT_EQ(m.u32(kGlLibraryHandle), 0u);
  for (const GlFunction& f : kGlFunctions) {
    EXPECT_EQ(m.u32(f.call_pointer), 0u) << f.name;
    EXPECT_NE(m.u32(f.driver_entry), 0u) << f.name;
  }
  for (const WglFunction& f : kWglFunctions) EXPECT_EQ(m.u32(f.call_pointer), 0u) << f.name;

  // Nothing loaded: one message, nothing freed.
  prints.clear();
  invoke(gl_unload_library);
  EXPECT_EQ(prints.size(), 1u);
  EXPECT_EQ(freed.size(), 1u);
}

// ---------------------------------------------------------------------------

TEST_F(GlBinding, TheLogCountsDownByItsVariableAndRestoresTheDriverEntries) {
  ASSERT_EQ(load("opengl32"), 1u);
  invoke(gl_set_logging, 0);  // off stays off
  EXPECT_EQ(m.u32(kGlLogEnabled), 0u);
  EXPECT_EQ(services.files.count("logs/gl.log"), 0u);

  store_cvar_text("gl_log", "3");
  invoke(gl_set_logging, 3);
  EXPECT_EQ(m.u32(kGlLogEnabled), 3u);
  EXPECT_EQ(cvar_int(m, kLogCountVariable), 3);
  for (const GlFunction& f : kGlFunctions) EXPECT_EQ(m.u32(f.call_pointer), f.wrapper) << f.name;
  EXPECT_EQ(m.u32(gl_call::wglSwapBuffers), kWglBase + 16 * 20);
  EXPECT_NE(m.u32(kGlLogFile), 0u);

  stored_texts.clear();
  for (int frame = 0; frame < 3; ++frame) invoke(gl_set_logging, 7);
  EXPECT_EQ(stored_texts, (std::vector<std::pair<std::string, std::string>>{
                              {"gl_log", "2"}, {"gl_log", "1"}, {"gl_log", "0"}}));
  EXPECT_EQ(m.u32(kGlLogEnabled), 0u);
  EXPECT_EQ(m.u32(kGlLogFile), 0u);
  for (const GlFunction& f : kGlFunctions) EXPECT_EQ(m.u32(f.call_pointer), m.u32(f.driver_entry)) << f.name;
  EXPECT_EQ(log().rfind("opened ", 0), 0u) << log();
  EXPECT_EQ(log().substr(log().size() - 8), "closed\r\n") << "the log is a text file";
}

TEST_F(GlBinding, ACallWithZeroTurnsTheLogOffWithoutCounting) {
  ASSERT_EQ(load("opengl32"), 1u);
  store_cvar_text("gl_log", "5");
  invoke(gl_set_logging, 1);
  stored_texts.clear();
  invoke(gl_set_logging, 0);
  EXPECT_TRUE(stored_texts.empty());
  EXPECT_EQ(cvar_int(m, kLogCountVariable), 5);
  EXPECT_EQ(m.u32(kGlLogFile), 0u);
  EXPECT_EQ(slot("glEnable"), kDriverBase + 16 * row_of("glEnable"));
}

TEST_F(GlBinding, TheLoadStartsTheLogWhenItsVariableAsks) {
  store_cvar_text("gl_log", "2");
  ASSERT_EQ(load("opengl32"), 1u);
  EXPECT_EQ(slot("glBegin"), kGlFunctions[row_of("glBegin")].wrapper);
  EXPECT_EQ(m.u32(kGlFunctions[row_of("glBegin")].driver_entry), kDriverBase + 16 * row_of("glBegin"));
}

TEST_F(GlBinding, ALogThatCannotBeOpenedWritesNothingAndStillReachesTheDriver) {
  plant_text(0x4e4f54, "r");  // opening a file that does not exist fails
  ASSERT_EQ(load("opengl32"), 1u);
  store_cvar_text("gl_log", "2");
  invoke(gl_set_logging, 1);
  EXPECT_EQ(m.u32(kGlLogFile), 0u);
  perform_call<Stdcall, u32>(m, kReturnSentinel, [&] { cpu::dispatch(m, m.u32(gl_call::glClear)); }, 0x4000u);
  ASSERT_EQ(driver_calls.size(), 1u);
  EXPECT_EQ(driver_calls[0].function, row_of("glClear"));
  EXPECT_TRUE(services.files.empty());
}

// ---------------------------------------------------------------------------
// The wrappers

class GlWrappers : public GlBinding {
 protected:
  GlWrappers() {
    plant_text(0x4e4f54, "wb");
    plant_text(0x4df79c, "");
    plant_text(0x4f5670, "");
    EXPECT_EQ(load("opengl32"), 1u);
    store_cvar_text("gl_log", "9");
    invoke(gl_set_logging, 1);
  }
  // The lines written since the last look: the log is closed (which
  // flushes it) and opened afresh.
  std::string take_lines() {
    invoke(gl_set_logging, 0);
    const std::string lines = log();
    services.files.erase("logs/gl.log");
    invoke(gl_set_logging, 1);
    return lines;
  }

  // Calls function `row` through its call pointer with these argument bytes.
  u32 call_through_table(u32 row, const std::string& arguments) {
    const u32 esp = m.esp, esi = m.esi, edi = m.edi, ebx = m.ebx, ebp = m.ebp;
    m.esp -= u32(arguments.size());
    std::memcpy(m.ptr(m.esp), arguments.data(), arguments.size());
    m.push32(kReturnSentinel);
    cpu::dispatch(m, m.u32(kGlFunctions[row].call_pointer));
    EXPECT_EQ(m.esp, esp) << kGlFunctions[row].name << " removed the wrong number of bytes";
    EXPECT_TRUE(m.esi == esi && m.edi == edi && m.ebx == ebx && m.ebp == ebp) << kGlFunctions[row].name;
    return m.eax;
  }
};

std::string arguments_of(u32 bytes, u32 seed) {
  std::string a(bytes, '\0');
  for (u32 i = 0; i < bytes; ++i) a[i] = char(seed * 31 + i * 7 + 1);
  return a;
}

TEST_F(GlWrappers, EveryWrapperWritesItsLineAndPassesItsArgumentsUnchanged) {
  for (u32 row = 0; row < kGlFunctionCount; ++row) {
    const std::string name = kGlFunctions[row].name;
    if (name != "glColor4ub" && name != "glRasterPos2fv") plant_text(kGlFunctions[row].format, name + "|");
  }
  // Value texts the wrappers compute from their arguments must exist too.
  for (Address t : {0x4f5864u, 0x4f58b0u, 0x4f5898u, 0x4f5880u, 0x4f5868u}) plant_text(t, "");
  plant_text(0x4f56f4, "%d");
  for (u32 row = 0; row < kGlFunctionCount; ++row) {
    const GlFunction& f = kGlFunctions[row];
    const std::string name = f.name;
    // Arguments for the forms that read them: a known enum, a pointer to floats.
    std::string arguments = arguments_of(f.argument_bytes, row);
    const bool reads_enum_tables = name == "glColorPointer" || name == "glTexCoordPointer" ||
                                   name == "glVertexPointer" || name == "glDrawElements" || name == "glDepthFunc" ||
                                   name.find("able") != std::string::npos;
    if (reads_enum_tables) std::memset(arguments.data(), 0, arguments.size());
    if (name == "glColor4fv") {
      const Ptr v = floats({1, 2, 3, 4});
      std::memcpy(arguments.data(), &v, 4);
    }
    driver_calls.clear();
    EXPECT_EQ(call_through_table(row, arguments), 0x1000 + row) << name;
    ASSERT_EQ(driver_calls.size(), 1u) << name;
    EXPECT_EQ(driver_calls[0].function, row) << name;
    EXPECT_EQ(driver_calls[0].arguments, arguments) << name;
    // The no-argument wrappers jump: the driver returns straight to the caller.
    EXPECT_EQ(driver_calls[0].return_address, f.argument_bytes == 0 ? kReturnSentinel : f.wrapper) << name;
    const std::string owner = name == "glColor4ub" ? "glColor4b" : name == "glRasterPos2fv" ? "glRasterPos2dv" : name;
    EXPECT_EQ(take_lines().substr(0, owner.size() + 1), owner + "|") << name;
  }
}

std::string word(u32 v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string single(float f) { return std::string(reinterpret_cast<const char*>(&f), 4); }
std::string twice(double d) { return std::string(reinterpret_cast<const char*>(&d), 8); }

TEST_F(GlWrappers, LinesShowTheirArgumentsWithFloatsWidened) {
  struct Case {
    const char* function;
    const char* format;
    std::string arguments;
    std::string line;
  };
  const Case cases[] = {
      {"glAlphaFunc", "alpha %x %g\n", word(0x204) + single(0.5f), "alpha 204 0.5\n"},
      {"glTexParameterf", "tp %x %x %g\n", word(0xde1) + word(0x2801) + single(1.5f), "tp de1 2801 1.5\n"},
      {"glTexEnvi", "te %x %x %x\n", word(0x2300) + word(0x2200) + word(0x2100), "te 2300 2200 2100\n"},
      {"glClearDepth", "cd %.17g\n", twice(0.1), "cd 0.10000000000000001\n"},
      {"glDepthRange", "dr %g %g\n", twice(0.0) + twice(1.0), "dr 0 1\n"},
      {"glColor4f", "c %g %g %g %g\n", single(1) + single(0.25f) + single(0) + single(-2), "c 1 0.25 0 -2\n"},
      {"glViewport", "vp %d %d %d %d\n", word(1) + word(2) + word(640) + word(480), "vp 1 2 640 480\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    plant_text(kGlFunctions[row_of(c.function)].format, c.format);
    driver_calls.clear();
    call_through_table(row_of(c.function), c.arguments);
    EXPECT_EQ(take_lines(), c.line);
    ASSERT_EQ(driver_calls.size(), 1u);
    EXPECT_EQ(driver_calls[0].arguments, c.arguments);
  }
  // glColor4fv shows what its pointer points at.
  plant_text(kGlFunctions[row_of("glColor4fv")].format, "cv %g %g %g %g\n");
  call_through_table(row_of("glColor4fv"), word(floats({0.5f, 1, 2, 3})));
  EXPECT_EQ(take_lines(), "cv 0.5 1 2 3\n");
}

TEST_F(GlWrappers, ValueTextsNameKnownValuesAndNumberTheRest) {
  plant_text(0x4f56f4, "#%d");
  const std::pair<Address, const char*> texts[] = {
      {0x4f5728, "POINTS"}, {0x4f5780, "TRIANGLES"}, {0x4f5734, "POLYGON"}, {0x4f5830, "SRC_ALPHA"},
      {0x4f5808, "ONE_MINUS_SRC_ALPHA"}, {0x4f5828, "ONE"}, {0x4f5c34, "FRONT"}, {0x4f38f0, "BACK"},
      {0x4f5d0c, "false"}, {0x4f5d04, "true"}, {0x4f5ce8, "other"}, {0x4f5d8c, "TEXTURE_2D"}};
  for (const auto& [at, t] : texts) plant_text(at, t);
  plant_text(kGlFunctions[row_of("glBegin")].format, "begin %s\n");
  plant_text(kGlFunctions[row_of("glBlendFunc")].format, "blend %s %s\n");
  plant_text(kGlFunctions[row_of("glCullFace")].format, "cull %s\n");
  plant_text(kGlFunctions[row_of("glDepthMask")].format, "mask %s\n");
  plant_text(kGlFunctions[row_of("glEnable")].format, "enable %s\n");
  struct Case {
    const char* function;
    std::string arguments;
    std::string line;
  };
  const Case cases[] = {
      {"glBegin", word(4), "begin TRIANGLES\n"},
      {"glBegin", word(9), "begin POLYGON\n"},
      {"glBegin", word(10), "begin #10\n"},
      {"glBlendFunc", word(0x302) + word(0x303), "blend SRC_ALPHA ONE_MINUS_SRC_ALPHA\n"},
      {"glBlendFunc", word(0x300) + word(1), "blend #768 ONE\n"},
      {"glCullFace", word(0x404), "cull FRONT\n"},
      {"glCullFace", word(0x405), "cull BACK\n"},
      {"glDepthMask", word(0x100), "mask false\n"},
      {"glDepthMask", word(1), "mask true\n"},
      {"glDepthMask", word(2), "mask other\n"},
      {"glEnable", word(0xde1), "enable TEXTURE_2D\n"},
      {"glEnable", word(0xde0), "enable #3552\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function + (" " + c.line));
    driver_calls.clear();
    call_through_table(row_of(c.function), c.arguments);
    EXPECT_EQ(take_lines(), c.line);
    ASSERT_EQ(driver_calls.size(), 1u);
    EXPECT_EQ(driver_calls[0].arguments, c.arguments);
  }
}

TEST_F(GlWrappers, ImageJumpTablesChooseTheTexts) {
  plant_text(0x4f56f4, "#%d");
  // glEnable: index table byte -> case table -> block.
  const Address index_table = 0x46a954, case_table = 0x46a93c;
  for (u32 i = 0; i < 159; ++i) m.set_u8(index_table + i, 5);
  m.set_u8(index_table + (0xb71 - 0xb44), 2);
  const Address blocks[] = {0x46a89b, 0x46a8a2, 0x46a8a9, 0x46a8b0, 0x46a8b7, 0x46a8fc};
  for (u32 i = 0; i < 6; ++i) plant_u32(case_table + 4 * i, blocks[i]);
  plant_text(0x4f5dbc, "DEPTH_TEST");
  // glVertexPointer: type - 0x1400 -> jump table -> block.
  const Address jump_table = 0x46dfc8;
  for (u32 i = 0; i < 11; ++i) plant_u32(jump_table + 4 * i, 0x46df91);
  plant_u32(jump_table + 4 * 6, 0x46df59);
  plant_text(0x4f5bb0, "FLOAT");
  plant_text(0x4f5b3c, "?");
  // glDepthFunc.
  for (u32 i = 0; i < 8; ++i) plant_u32(0x46a2a4 + 4 * i, 0x46a247 + 7 * i);
  plant_text(0x4f5c84, "LEQUAL_OR_SO");
  plant_text(kGlFunctions[row_of("glEnable")].format, "enable %s\n");
  plant_text(kGlFunctions[row_of("glVertexPointer")].format, "vp %d %s %d\n");
  plant_text(kGlFunctions[row_of("glDepthFunc")].format, "df %s\n");
  plant_text(kGlFunctions[row_of("glClear")].format, "clear %x\n");
  for (auto [at, t] : {std::pair{0x4f58b0u, "C\n"}, {0x4f5898u, "D\n"}, {0x4f5880u, "S\n"}, {0x4f5868u, "A\n"},
                       {0x4f5864u, "e\n"}})
    plant_text(at, t);
  struct Case {
    const char* function;
    std::string arguments;
    std::string line;
  };
  const Case cases[] = {
      {"glEnable", word(0xb71), "enable DEPTH_TEST\n"},
      {"glEnable", word(0xb44), "enable #2884\n"},
      {"glEnable", word(0xbe3), "enable #3043\n"},
      {"glVertexPointer", word(3) + word(0x1406) + word(16) + word(0x1234), "vp 3 FLOAT 16\n"},
      {"glVertexPointer", word(3) + word(0x1400) + word(0) + word(0), "vp 3 ? 0\n"},
      {"glVertexPointer", word(3) + word(0x140b) + word(0) + word(0), "vp 3 ? 0\n"},
      {"glDepthFunc", word(0x206), "df LEQUAL_OR_SO\n"},
      {"glDepthFunc", word(0x208), "df ?\n"},
      {"glClear", word(0x4700), "clear 4700\nC\nD\nS\nA\ne\n"},
      {"glClear", word(0x800), "clear 800\ne\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function + (" " + c.line));
    driver_calls.clear();
    call_through_table(row_of(c.function), c.arguments);
    EXPECT_EQ(take_lines(), c.line);
    ASSERT_EQ(driver_calls.size(), 1u);
    EXPECT_EQ(driver_calls[0].arguments, c.arguments);
  }
}

}  // namespace
}  // namespace engine::testing
