#include "platform_fixture.h"

#include <cstring>

#include "shared/crt/strings.h"

namespace engine::testing {
namespace {

using namespace engine::platform;

class EventRingTest : public PlatformTest {
 protected:
  EventRingTest() { plant_text(0x4f12b0, "event overflow\n"); }
  Ptr block(u32 size) { return invoke_routine_alloc(size); }
  Ptr invoke_routine_alloc(u32 size) {
    return routines::call_routine<Ptr>(m, 0, routines::kTagmemAllocZeroed, i32(size));
  }
};

TEST_F(EventRingTest, AFullRingDropsTheOldestEventAndFreesItsBlock) {
  const Ptr first = block(8);
  invoke(sys_post_event, 7u, kEventConsole, 1, 0, 8u, first);
  for (i32 i = 2; i <= 257; ++i) invoke(sys_post_event, 7u, kEventKey, i, 1, 0u, Ptr(0));
  EXPECT_EQ(printed_texts(), std::vector<std::string>{"event overflow\n"});
  EXPECT_EQ(live_blocks.count(first), 0u);
  const auto events = queued_events();
  ASSERT_EQ(events.size(), 256u);
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].value, i32(i + 2));
}

TEST_F(EventRingTest, TimeZeroIsStampedWithTheEngineClock) {
  time_now = 500;
  invoke(sys_time_ms);  // fixes the time base
  time_now = 742;
  invoke(sys_post_event, 0u, kEventKey, 1, 1, 0u, Ptr(0));
  invoke(sys_post_event, 99u, kEventKey, 1, 0, 0u, Ptr(0));
  const auto events = queued_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].time, 242u);
  EXPECT_EQ(events[1].time, 99u);
}

TEST_F(EventRingTest, AnEmptyRingGivesAnEmptyEventAtTheSystemTime) {
  time_now = 12345;
  const Ptr out = scratch(24);
  std::memset(m.ptr(out), 0xAB, 24);
  EXPECT_EQ(invoke(sys_get_event, Sret{out}).address, out);
  EXPECT_EQ(m.u32(out), 12345u);
  for (u32 i = 4; i < 24; i += 4) EXPECT_EQ(m.u32(out + i), 0u) << i;
}

TEST_F(EventRingTest, MessagesPostedDuringThePumpComeBackFromTheSameCall) {
  int pending_messages = 1;
  on("PeekMessageA", [&](Machine&, const std::vector<u32>&) { return u32(pending_messages); });
  on("GetMessageA", [&](Machine& mm, const std::vector<u32>& a) {
    mm.set_u32(a[0] + 16, 4321);  // the message's time
    --pending_messages;
    return 1u;
  });
  on("DispatchMessageA", [&](Machine& mm, const std::vector<u32>&) {
    routines::call_routine<void>(mm, 0, sys_post_event().address, mm.u32(kLastMessageTime), kEventChar, 'x', 0,
                                 0u, Ptr(0));
    return 0u;
  });
  const Ptr out = scratch(24);
  invoke(sys_get_event, Sret{out});
  EXPECT_EQ(m.u32(out + 4), kEventChar);
  EXPECT_EQ(m.u32(out), 4321u);
  EXPECT_EQ(m.i32(out + 8), 'x');
  EXPECT_EQ(call_names(), (std::vector<std::string>{"PeekMessageA", "GetMessageA", "TranslateMessage",
                                                    "DispatchMessageA", "PeekMessageA"}));
}

TEST_F(EventRingTest, TheQuitMessageEndsTheEngine) {
  returns("PeekMessageA", 1);
  returns("GetMessageA", 0);
  EXPECT_THROW(invoke(sys_get_event, Sret{scratch(24)}), QuitCalled);
}

TEST_F(EventRingTest, ATypedLineBecomesOneConsoleEvent) {
  crt::write_text(m, kConsolePending, "abc", true);
  const Ptr out = scratch(24);
  invoke(sys_get_event, Sret{out});
  EXPECT_EQ(m.u32(out + 4), kEventConsole);
  EXPECT_EQ(m.u32(out + 16), 4u);
  EXPECT_EQ(bytes_at(m.u32(out + 20), 4), std::string("abc\0", 4));
  EXPECT_EQ(invoke(sys_console_get_input), 0u);
}

}  // namespace
}  // namespace engine::testing
