// The function table against what is independently known of it: the
// OpenGL 1.1 prototypes the runtime forwards, the packing of the name texts,
// and the words the call table and the driver entries occupy.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "engine/renderer/gl_functions.h"
#include "host/opengl/gl_entries.h"

namespace {

using namespace engine::renderer;
using guest::Address;
using guest::u32;

template <class... Ps>
constexpr u32 stack_bytes_of(void (*)(Ps...)) {
  return ((std::is_same_v<Ps, double> ? 8u : 4u) + ... + 0u);
}

// Argument bytes of every core function the runtime forwards, by name.
std::map<std::string, u32> prototype_bytes() {
  std::map<std::string, u32> bytes;
#define PROTOTYPE_ROW(slot, name, result, params) \
  if (slot < 334) bytes[#name] = stack_bytes_of(static_cast<void (*) params>(nullptr));
  using namespace gl;
  RECOMP_GL_ENTRIES(PROTOTYPE_ROW, PROTOTYPE_ROW)
#undef PROTOTYPE_ROW
  return bytes;
}

TEST(GlFunctionTable, NamesAndArgumentBytesMatchThePublishedPrototypes) {
  const auto known = prototype_bytes();
  std::set<std::string> seen;
  for (const GlFunction& f : kGlFunctions) {
    seen.insert(f.name);
    const auto it = known.find(f.name);
    if (it == known.end()) continue;
    EXPECT_EQ(f.argument_bytes, it->second) << f.name;
  }
  EXPECT_EQ(seen.size(), kGlFunctionCount) << "a name appears twice";
  for (const auto& [name, bytes] : known) EXPECT_TRUE(seen.count(name)) << name << " is missing";
  // The two the runtime does not forward (the game never calls them).
  std::set<std::string> extra;
  for (const std::string& name : seen)
    if (!known.count(name)) extra.insert(name);
  EXPECT_EQ(extra, (std::set<std::string>{"glGetTexLevelParameterfv", "glGetTexLevelParameteriv"}));
}

TEST(GlFunctionTable, RowsFollowTheByteOrderOfTheNamesAndWrappersRiseWithThem) {
  for (u32 i = 1; i < kGlFunctionCount; ++i) {
    EXPECT_LT(std::string(kGlFunctions[i - 1].name), std::string(kGlFunctions[i].name)) << i;
    EXPECT_LT(kGlFunctions[i - 1].wrapper, kGlFunctions[i].wrapper) << kGlFunctions[i].name;
    EXPECT_NE(kGlFunctions[i].wrapper, 0x4690b0u) << "the mode-text routine lies among the wrappers";
  }
  EXPECT_EQ(kGlFunctions[0].wrapper, 0x468fb0u);
  EXPECT_EQ(kGlFunctions[kGlFunctionCount - 1].wrapper, 0x46e000u);
  // Two wrappers reuse another's format text; every other format is new and rising.
  Address last = 0;
  for (const GlFunction& f : kGlFunctions) {
    const std::string name = f.name;
    if (name == "glColor4ub" || name == "glRasterPos2fv") {
      const char* owner = name == "glColor4ub" ? "glColor4b" : "glRasterPos2dv";
      const auto* o = std::find_if(std::begin(kGlFunctions), std::end(kGlFunctions),
                                   [&](const GlFunction& g) { return std::string(g.name) == owner; });
      EXPECT_EQ(f.format, o->format) << name;
      continue;
    }
    EXPECT_GT(f.format, last) << name;
    last = f.format;
  }
  for (u32 i = 1; i < kWglFunctionCount; ++i)
    if (i != 16) EXPECT_LT(std::string(kWglFunctions[i - 1].name), std::string(kWglFunctions[i].name)) << i;
}

TEST(GlFunctionTable, NameTextsArePackedDownwardsInResolutionOrder) {
  Address end = 0x4f55d0;
  auto check = [&](const std::string& name, Address text) {
    const bool short_place = name == "glGetTexLevelParameterfv" || name == "glGetTexLevelParameteriv";
    const u32 size = short_place ? 24 : (u32(name.size()) + 1 + 3) & ~3u;
    EXPECT_EQ(text + size, end) << name;
    end = text;
  };
  for (const GlFunction& f : kGlFunctions) check(f.name, f.name_text);
  for (const WglFunction& f : kWglFunctions) check(f.name, f.name_text);
  EXPECT_EQ(end, 0x4f4188u);
}

TEST(GlFunctionTable, CallPointersAndDriverEntriesFillTheirAreasWordForWord) {
  std::set<Address> area;  // the call-table area: 368 words
  const std::set<std::string> returning = {"glAreTexturesResident", "glGenLists", "glGetError", "glGetString",
                                           "glIsEnabled", "glIsList", "glIsTexture", "glRenderMode"};
  std::set<Address> runs;
  for (const GlFunction& f : kGlFunctions) {
    EXPECT_TRUE(area.insert(f.call_pointer).second) << f.name;
    if (returning.count(f.name)) {
      EXPECT_TRUE(area.insert(f.driver_entry).second) << f.name;
    } else {
      EXPECT_TRUE(runs.insert(f.driver_entry).second) << f.name;
    }
  }
  for (const WglFunction& f : kWglFunctions) EXPECT_TRUE(area.insert(f.call_pointer).second) << f.name;
  for (Address extension : {0xcdb7fcu, 0xcdba84u, 0xcdbb4cu}) EXPECT_TRUE(area.insert(extension).second);
  std::set<Address> expected_area;
  for (Address a = 0xcdb700; a <= 0xcdbcbf; a += 4) expected_area.insert(a);
  EXPECT_EQ(area, expected_area);

  std::set<Address> expected_runs;
  const std::pair<Address, Address> spans[] = {{0x72d660, 0x72d8c8}, {0x72dccc, 0x72dd3c}, {0x72e140, 0x72e24c},
                                               {0x72e254, 0x72e380}};
  for (const auto& [first, last] : spans)
    for (Address a = first; a <= last; a += 4) expected_runs.insert(a);
  EXPECT_EQ(runs, expected_runs);
  EXPECT_FALSE(runs.count(kGlLogEnabled));
}

TEST(GlFunctionTable, NamedCallPointersComeFromTheTable) {
  EXPECT_EQ(gl_call::glAccum, 0xcdb9e4u);
  EXPECT_EQ(gl_call::glViewport, 0xcdba8cu);
  EXPECT_EQ(gl_call::wglSwapBuffers, 0xcdbb84u);
}

}  // namespace
