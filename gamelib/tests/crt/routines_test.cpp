// The game library's C runtime entries: each reaches the shared routine
// with the library's own state.
#include <cmath>
#include <numbers>
#include <vector>

#include "gamelib/crt/crt.h"
#include "gamelib/dispatch_table.h"
#include "shared/crt/callbacks.h"
#include "shared/crt/thread_data.h"
#include "shared/testing/crt_fixture.h"

namespace gamelib {
namespace crt_test {

std::vector<u32> calls;

GUEST_THISCALL(0x7010, construct_element, void, (Ptr self)) { calls.push_back(self); }
GUEST_THISCALL(0x7020, destroy_element, void, (Ptr self)) { calls.push_back(self + 1); }
GUEST_CDECL(0x7030, compare_words, i32, (Ptr a, Ptr b)) { return i32(m.u32(a) > m.u32(b)) - i32(m.u32(a) < m.u32(b)); }
GUEST_CDECL(0x7040, at_exit, void, ()) { calls.push_back(0x7040); }

}  // namespace crt_test

namespace {

using namespace crt_test;

class GameCrt : public crt::testing::CrtFixture {
 protected:
  GameCrt() : CrtFixture(gamelib::dispatch_table()) {
    calls.clear();
    m.dispatch_map.insert(0x7010, &guest_0x7010);
    m.dispatch_map.insert(0x7020, &guest_0x7020);
    m.dispatch_map.insert(0x7030, &guest_0x7030);
    m.dispatch_map.insert(0x7040, &guest_0x7040);
  }
};

TEST_F(GameCrt, TextRoutines) {
  const Ptr s = text("Model_Head.tga");
  EXPECT_EQ(invoke(crt_strchr, s, i32('.')), s + 10);
  EXPECT_EQ(invoke(crt_strstr, s, text("Head")), s + 6);
  EXPECT_EQ(invoke(crt_strncmp, s, text("Model_Hand"), 7u), 0);
  EXPECT_EQ(invoke(crt_stricmp, s, text("MODEL_HEAD.TGA")), 0);
  EXPECT_EQ(invoke(crt_stricmp, text("a"), text("B")), -1);
  EXPECT_EQ(invoke(crt_strnicmp, text("models/x"), text("MODELS/y"), 7u), 0);
  EXPECT_EQ(invoke(crt_strnicmp, text("models/x"), text("MODELS/y"), 8u), -1);
  EXPECT_EQ(invoke(crt_isupper, i32('Q')), 1);
  EXPECT_EQ(invoke(crt_isupper, i32('q')), 0);
  EXPECT_EQ(invoke(crt_tolower, i32('Q')), 'q');
  const Ptr d = scratch(8);
  invoke(crt_strncpy, d, text("ab"), 4u);
  EXPECT_EQ(m.u32(d), 0x00006261u);
  const Ptr words = text("a b");
  EXPECT_EQ(text_at(invoke(crt_strtok, words, text(" "))), "a");
  EXPECT_EQ(text_at(invoke(crt_strtok, Ptr{0}, text(" "))), "b");
}

TEST_F(GameCrt, NumbersAndFormats) {
  EXPECT_EQ(invoke(crt_atoi, text(" -12x")), -12);
  EXPECT_EQ(invoke(crt_atol, text("7")), 7);
  EXPECT_EQ(invoke(crt_atof, text("2.9")), 2.9);
  // Vec3 from a text: three floats.
  const Ptr v = scratch(12);
  EXPECT_EQ(invoke(crt_sscanf, text("0 0 -24"), text("%f %f %f"), v, v + 4, v + 8), 3);
  EXPECT_EQ(f32_at(v, 2), -24.0f);
  const Ptr buffer = scratch(64);
  EXPECT_EQ(invoke(crt_sprintf, buffer, text("%d/%.2f"), 3, 0.5), 6);
  EXPECT_EQ(text_at(buffer), "3/0.50");
  EXPECT_EQ(invoke(crt_vsprintf, buffer, text("%s%g"), argument_list({"x", 1e-5})), 7);
  EXPECT_EQ(text_at(buffer), "x1e-005");
}

TEST_F(GameCrt, MemoryAndIterators) {
  const Ptr a = invoke(crt_operator_new, 12u);
  const Ptr b = invoke(crt_malloc, 4u);
  const Ptr c = invoke(crt_nh_malloc, 4u, 1u);
  EXPECT_EQ(services.live.size(), 3u);
  invoke(crt_operator_delete, a);
  invoke(crt_free, b);
  invoke(crt_free, c);
  EXPECT_TRUE(services.live.empty());
  invoke(crt_vector_constructor, Ptr{0x20000000}, 40u, 2u, Ptr{0x7010}, Ptr{0x7020});
  invoke(crt_vector_destructor, Ptr{0x20000000}, 40u, 2u, Ptr{0x7020});
  EXPECT_EQ(calls, (std::vector<u32>{0x20000000, 0x20000028, 0x20000029, 0x20000001}));
  const Ptr base = words({3, 1, 2});
  invoke(crt_qsort, base, 3u, 4u, Ptr{0x7030});
  EXPECT_EQ(m.u32(base) * 100 + m.u32(base + 4) * 10 + m.u32(base + 8), 123u);
  const u32 esp = m.esp;
  m.eax = 0x1710;
  m.push32(kReturnSentinel);
  cpu::dispatch(m, 0x1113a080);
  EXPECT_EQ(m.esp, esp - 0x1710);
}

TEST_F(GameCrt, MathematicsAndRandomNumbers) {
  invoke_x87(0x11139dc4, -7.9);
  EXPECT_EQ(m.eax, u32(-7));
  EXPECT_EQ(invoke(crt_floor, 8.0), 8.0);
  EXPECT_EQ(invoke(crt_floor, -0.5), -1.0);
  invoke_x87(0x1113ad90, 0.5);
  EXPECT_NEAR(m.fpop(), std::numbers::pi / 6, 1e-15);

  // The seed lives at +0x14 of the thread data; callers that draw in line
  // and the routine advance the same one.
  const Ptr thread = invoke(crt_thread_data);
  EXPECT_EQ(m.u32(thread + 0x14), 1u);
  EXPECT_EQ(invoke(crt_rand), 41);
  const u32 seed = m.u32(thread + 0x14) * 214013u + 2531011u;
  m.set_u32(thread + 0x14, seed);
  EXPECT_EQ(invoke(crt_rand), i32(((seed * 214013u + 2531011u) >> 16) & 0x7fff));
  // Each module has its own sequence.
  EXPECT_EQ(crt::rand_next(m, crt::Profile{crt::ModuleId::engine}), 41);
}

TEST_F(GameCrt, ExitListAndStreams) {
  EXPECT_EQ(invoke(crt_atexit, Ptr{0x7040}), 0);
  crt::run_exit_list(m, kCrt, 0x11000000);
  EXPECT_EQ(calls, (std::vector<u32>{0x7040}));
  const Ptr out = invoke(crt_fopen, text("classes.txt"), text("w"));
  EXPECT_EQ(invoke(crt_fprintf, out, text("%s\n"), text("Entity")), 7) << "characters of the text, before line ends widen";
  EXPECT_EQ(invoke(crt_fclose, out), 0);
  EXPECT_EQ(services.files["classes.txt"], "Entity\r\n");
}

TEST_F(GameCrt, EveryListedRoutineHasAnEntry) { expect_every_listed_routine_declared(&crt::Routine::gamelib); }

}  // namespace
}  // namespace gamelib
