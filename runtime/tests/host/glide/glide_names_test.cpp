#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "host/glide/glide_fixture.h"
#include "host/glide/glide_names.h"
#include "host/mod/imports.h"

namespace host {
namespace {

using testing::GlideFixture;
using testing::ScopedEnvironment;

class GlideNames : public GlideFixture {
 protected:
  // Calls `implementation` with `arguments` words of `value`; gives eax and
  // how many bytes of the stack it removed beyond the return address.
  struct Answer {
    std::uint32_t eax;
    std::uint32_t removed_arguments;
  };
  Answer call_with(ImportImplementation implementation, std::uint32_t arguments, std::uint32_t value = 0) {
    const std::uint32_t esp_before = m.esp;
    for (std::uint32_t i = 0; i < arguments; ++i) m.push32(value);
    m.push32(kReturnSentinel);
    m.eax = 0xDEADBEEFu;
    implementation(m);
    const Answer answer{m.eax, (m.esp - (esp_before - 4 * arguments - 4) - 4) / 4};
    m.esp = esp_before;
    return answer;
  }
};

std::uint32_t declared_arguments(std::string_view name) {
  return static_cast<std::uint32_t>(std::stoul(std::string(name.substr(name.rfind('@') + 1)))) / 4;
}

TEST_F(GlideNames, EveryServedNameRemovesTheArgumentsItsNameDeclares) {
  const ScopedEnvironment scale("RECOMP_SCALE", "1");
  const ScopedEnvironment threads("RECOMP_THREADS", "1");
  use_manual_clock();
  // Every call runs on an open Glide with all arguments pointing at a
  // zeroed scratch block, which any call may read or write.
  open_with(1);
  constexpr std::uint32_t kScratch = 0x10000;
  std::set<std::string_view> names;
  for (const ImportFunction& entry : glide_names()) {
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " is listed twice";
    const std::uint32_t arguments = declared_arguments(entry.name);
    ::testing::internal::CaptureStdout();
    const Answer answer = call_with(entry.implementation, arguments, kScratch);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer.removed_arguments, arguments) << entry.name;
    EXPECT_EQ(resolve_glide(entry.name), entry.implementation) << entry.name;
  }
  EXPECT_EQ(names.size(), 50u);
}

TEST_F(GlideNames, FixedAnswersHoldOpenOrClosed) {
  struct Case {
    const char* name;
    std::uint32_t eax;
  };
  const Case cases[] = {
      {"_grSstScreenWidth@0", 640}, {"_grSstScreenHeight@0", 480},   {"_grTexMinAddress@4", 0},
      {"_grTexMaxAddress@4", 0x400000}, {"_guTexMemQueryAvail@4", 0x400000},
  };
  for (bool opened : {false, true}) {
    if (opened) open_with(2);  // the answers don't follow the scale
    for (const Case& c : cases) {
      const ImportImplementation implementation = resolve_glide(c.name);
      ASSERT_NE(implementation, nullptr) << c.name;
      EXPECT_EQ(call_with(implementation, declared_arguments(c.name), 7).eax, c.eax) << c.name << " open " << opened;
    }
  }
}

TEST_F(GlideNames, SharedImplementations) {
  EXPECT_EQ(resolve_glide("_grTexMinAddress@4"), glide_generic_stub(1));
  EXPECT_EQ(resolve_glide("_guTexMemQueryAvail@4"), resolve_glide("_grTexMaxAddress@4"));
  for (const char* name : {"_grDrawPlanarPolygonVertexList@8", "_grAADrawPolygonVertexList@8"})
    EXPECT_EQ(resolve_glide(name), resolve_glide("_grDrawPolygonVertexList@8")) << name;
  for (const char* name : {"_grDrawPlanarPolygon@12", "_grAADrawPolygon@12"})
    EXPECT_EQ(resolve_glide(name), resolve_glide("_grDrawPolygon@12")) << name;
}

TEST_F(GlideNames, OtherDecoratedNamesGetTheStubOfTheirArgumentCount) {
  struct Case {
    const char* name;
    int stub;  // -1: none
  };
  const Case cases[] = {
      {"_grsstwinopen@28", 7},          // case counts: not the table's open call
      {"_grGlideShutdown@0", 0},
      {"_grSstControl@4", 1},
      {"_grSomething@64", 16},
      {"_grSomething@+8", 2},
      {"@0", 0},
      {"_a@b@12", 3},                    // the last "@" counts
      {"_grSomething@68", -1},           // more than 16 arguments
      {"_grSomething@6", -1},            // not whole words
      {"_grSomething@", -1},
      {"_grSomething", -1},
      {"_grSomething@8x", -1},
      {"_grSomething@+", -1},
      {"_grSomething@-4", -1},
      {"_grSomething@ 8", -1},
      {"_grSomething@4294967296", -1},   // above 32 bits
      {"_grSomething@4294967292", -1},   // within 32 bits but far too many
      {"_grSomething@00000000000000000000000012", 3},
      {"", -1},
  };
  for (const Case& c : cases) {
    const ImportImplementation got = resolve_glide(c.name);
    if (c.stub < 0) {
      EXPECT_EQ(got, nullptr) << c.name;
    } else {
      EXPECT_EQ(got, glide_generic_stub(static_cast<unsigned>(c.stub))) << c.name;
    }
  }
}

TEST_F(GlideNames, GenericStubsRemoveTheirArgumentsAndAnswerZero) {
  for (unsigned k = 0; k <= 16; ++k) {
    const Answer answer = call_with(glide_generic_stub(k), k, 0x55);
    EXPECT_EQ(answer.eax, 0u) << k;
    EXPECT_EQ(answer.removed_arguments, k);
  }
  EXPECT_EQ(glide_generic_stub(17), nullptr);
}

TEST_F(GlideNames, TheImportResolverAsksTheGlideLibrary) {
  const ImportResolver resolver({glide_library()});
  EXPECT_EQ(resolver.resolve("glide2x.dll", "_grBufferSwap@4"), resolve_glide("_grBufferSwap@4"));
  EXPECT_EQ(resolver.resolve("glide2x.dll", "_grGlideInit@0"), glide_generic_stub(0));
  EXPECT_EQ(resolver.resolve("glide2x.dll", "grGlideInit"), nullptr);
}

}  // namespace
}  // namespace host
