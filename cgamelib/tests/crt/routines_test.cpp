// The client-game library's C runtime entries, its start-up tables and its
// exit list in the library's own data.
#include <cmath>
#include <numbers>
#include <vector>

#include "cgamelib/crt/crt.h"
#include "cgamelib/dispatch_table.h"
#include "shared/testing/crt_fixture.h"

namespace cgamelib {
namespace crt_test {

std::vector<u32> calls;

GUEST_CDECL(0x7000, first, void, ()) { calls.push_back(1); }
GUEST_CDECL(0x7010, second, void, ()) { calls.push_back(2); }
GUEST_CDECL(0x7020, third, void, ()) { calls.push_back(3); }
GUEST_CDECL(0x7030, registers_at_start, void, ()) {
  calls.push_back(4);
  call(m, crt_atexit, Ptr{0x7000});
}
GUEST_THISCALL(0x7040, construct_element, void, (Ptr self)) { calls.push_back(self); }
GUEST_CDECL(0x7050, compare_words, i32, (Ptr a, Ptr b)) { return i32(m.u32(a)) - i32(m.u32(b)); }

}  // namespace crt_test

namespace {

using namespace crt_test;

class CgameCrt : public crt::testing::CrtFixture {
 protected:
  CgameCrt() : CrtFixture(cgamelib::dispatch_table()) {
    calls.clear();
    for (auto [address, function] :
         {std::pair{0x7000u, &guest_0x7000}, {0x7010u, &guest_0x7010}, {0x7020u, &guest_0x7020},
          {0x7030u, &guest_0x7030}, {0x7040u, &guest_0x7040}, {0x7050u, &guest_0x7050}})
      m.dispatch_map.insert(address, function);
  }
};

TEST_F(CgameCrt, StartUpCallsBothInitialiserTablesInOrderSkippingNulls) {
  plant_i32s(kFirstInitialisers, {0x7020, 0, 0, 0, 0x7010});
  m.set_u32(kFirstInitialisersEnd, 0x7000);  // past the end: not called
  m.set_u32(kInitialisers, 0x7030);
  m.set_u32(kInitialisers + 4 * 64, 0x7010);
  m.set_u32(kInitialisers + 4 * 128, 0x7020);
  invoke(crt_initialise);
  EXPECT_EQ(calls, (std::vector<u32>{3, 2, 4, 2, 3}));
}

TEST_F(CgameCrt, TheExitListLivesInTheLibrarysWordsAndRunsLastFirst) {
  EXPECT_EQ(invoke(crt_atexit, Ptr{0x7000}), 0);
  EXPECT_EQ(invoke(crt_atexit, Ptr{0x7010}), 0);
  const Ptr begin = m.u32(0x12351b30);
  ASSERT_NE(begin, 0u);
  EXPECT_EQ(m.u32(0x12351b2c), begin + 8);
  EXPECT_EQ(m.u32(begin + 4), 0x7010u);
  for (int i = 0; i < 31; ++i) invoke(crt_atexit, Ptr{0x7020});
  EXPECT_EQ(services.live.at(m.u32(0x12351b30)), 144u) << "grown by 16 bytes when full";
  invoke(crt_run_exit_list);
  ASSERT_EQ(calls.size(), 33u);
  EXPECT_EQ(calls[0], 3u);
  EXPECT_EQ(calls[31], 2u);
  EXPECT_EQ(calls[32], 1u);
  EXPECT_EQ(m.u32(0x12351b30), 0u);
  EXPECT_EQ(m.u32(0x12351b2c), 0u);
}

TEST_F(CgameCrt, EntriesReachTheSharedRoutines) {
  const Ptr s = text("Tag_Weapon");
  EXPECT_EQ(invoke(crt_strchr, s, i32('_')), s + 3);
  EXPECT_EQ(invoke(crt_strstr, s, text("")), s);
  EXPECT_EQ(invoke(crt_stricmp, s, text("tag_weapon")), 0);
  EXPECT_EQ(invoke(crt_isupper, i32('T')), 1);
  EXPECT_EQ(invoke(crt_tolower, i32('T')), 't');
  const Ptr d = scratch(16);
  invoke(crt_strncpy, d, s, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(d)), 3), "Tag");
  EXPECT_EQ(text_at(invoke(crt_strtok, text("a;b"), text(";"))), "a");
  EXPECT_EQ(invoke(crt_atoi, text("12")), 12);
  EXPECT_EQ(invoke(crt_atol, text("-3")), -3);
  EXPECT_EQ(invoke(crt_atof, text("1e3")), 1000.0);
  const Ptr v = scratch(8);
  EXPECT_EQ(invoke(crt_sscanf, text("5 6"), text("%d %d"), v, v + 4), 2);
  EXPECT_EQ(invoke(crt_sprintf, d, text("%03d"), 7), 3);
  EXPECT_EQ(text_at(d), "007");
  EXPECT_EQ(invoke(crt_vsprintf, d, text("%c"), words({'z'})), 1);

  const Ptr a = invoke(crt_operator_new, 8u);
  EXPECT_EQ(services.live.at(a), 8u);
  invoke(crt_operator_delete, a);
  const Ptr b = invoke(crt_nh_malloc, 4u, 1u);
  invoke(crt_free, b);
  EXPECT_EQ(services.released, (std::vector<Ptr>{a, b}));
  invoke(crt_vector_constructor, Ptr{0x20000000}, 0x764u, 2u, Ptr{0x7040}, Ptr{0});
  invoke(crt_vector_destructor, Ptr{0x20000000}, 0x764u, 0u, Ptr{0x7040});
  EXPECT_EQ(calls, (std::vector<u32>{0x20000000, 0x20000764}));
  const Ptr base = words({9, 4});
  invoke(crt_qsort, base, 2u, 4u, Ptr{0x7050});
  EXPECT_EQ(m.u32(base), 4u);

  EXPECT_EQ(invoke(crt_rand), 41);
  invoke_x87(0x120340b0, 1e10);
  EXPECT_EQ(m.eax, u32(10000000000ull));
  EXPECT_EQ(m.edx, 2u);
  invoke_x87(0x12035110, 0.0);
  EXPECT_NEAR(m.fpop(), std::numbers::pi / 2, 1e-15);
  invoke_x87(0x12035400, -1.0);
  EXPECT_NEAR(m.fpop(), -std::numbers::pi / 2, 1e-15);

  const Ptr out = invoke(crt_fopen, text("effects.txt"), text("w"));
  invoke(crt_fprintf, out, text("%d\n"), 1);
  EXPECT_EQ(invoke(crt_fclose, out), 0);
  EXPECT_EQ(services.files["effects.txt"], "1\r\n");

  const u32 esp = m.esp;
  m.eax = 0x1644;
  m.push32(kReturnSentinel);
  cpu::dispatch(m, 0x12034880);
  EXPECT_EQ(m.esp, esp - 0x1644);
}

TEST_F(CgameCrt, EveryListedRoutineHasAnEntry) { expect_every_listed_routine_declared(&crt::Routine::cgamelib); }

}  // namespace
}  // namespace cgamelib
