// Event receivers, the pending queue, and the event system's start-up and
// shutdown, over a synthetic class tree.
#include "classes_fixture.h"

namespace engine::testing {
namespace {

class Receivers : public ClassesFixture {
 protected:
  // A tree: Base handles Ping and Pong, Child overrides Pong and hides
  // Quiet; Late registers after its subclass.
  void SetUp() override {
    ping = define("Ping");
    pong = define("Pong");
    quiet = define("Quiet");
    base_ping = handler();
    base_pong = handler();
    child_pong = handler();
    root = make_class("TypedObject", "<none>", {});
    child = make_class("Child", "Late", {{pong, child_pong}, {quiet, 0}});
    late = make_class("Late", "TypedObject", {{ping, base_ping}, {pong, base_pong}, {quiet, handler()}});
    cdecl(P.at.event_system_init);
    a = make_receiver(child);
    b = make_receiver(child);
    plain = make_receiver(root);
  }

  Ptr post(Ptr receiver, Ptr definition, float delay, i32 tag = 0) {
    const Ptr e = cdecl<Ptr>(P.at.event_alloc, 80u);
    thiscall(P.at.event_construct_copy, e, definition);
    thiscall(P.at.receiver_post_event, receiver, e, delay, tag);
    return e;
  }
  std::vector<Ptr> pending() { return event_list(P.g.pending_queue); }
  void run() { cdecl(P.at.event_queue_run_due); }
  std::vector<std::pair<Address, Ptr>> calls() {
    std::vector<std::pair<Address, Ptr>> out;
    for (const Handled& h : handled) out.emplace_back(h.handler, h.receiver);
    return out;
  }

  Ptr ping = 0, pong = 0, quiet = 0;
  Address base_ping = 0, base_pong = 0, child_pong = 0;
  TestClass root, child, late;
  Ptr a = 0, b = 0, plain = 0;
};

TEST_F(Receivers, DueEventsRunInDueOrderThroughTheResponseMaps) {
  set_client_time(1000);
  post(a, pong, 20.0f);
  post(b, ping, 5.0f);
  post(a, ping, 20.0f);  // same due time: behind the first
  post(b, pong, 0.0f);
  EXPECT_EQ(m.i32(P.g.pending_count), 4);
  set_client_time(1010);
  run();
  EXPECT_EQ(calls(), (std::vector<std::pair<Address, Ptr>>{{child_pong, b}, {base_ping, b}}));
  set_client_time(1020);
  run();
  EXPECT_EQ(calls(), (std::vector<std::pair<Address, Ptr>>{
                         {child_pong, b}, {base_ping, b}, {child_pong, a}, {base_ping, a}}));
  EXPECT_TRUE(pending().empty());
  EXPECT_EQ(m.i32(P.g.pending_count), 0);
  EXPECT_EQ(m.i32(P.g.free_count), 192) << "every event went back to the pool";
}

TEST_F(Receivers, UnhandledEventsAreDeletedAndNumbersPastTheMapReported) {
  const Ptr hidden = post(a, quiet, 0.0f);
  EXPECT_TRUE(pending().empty()) << "the null handler hides the inherited one";
  EXPECT_EQ(m.u32(hidden), P.vt.typed_object) << "deleted";
  EXPECT_EQ(thiscall(P.at.receiver_has_pending_event, a, quiet), 0u);

  // A definition registered after the maps were built.
  const Ptr later = define("Later");
  const Ptr e = post(a, later, 0.0f);
  EXPECT_EQ(printed(), (std::vector<std::string>{"Later: not in the map of Child"}));
  EXPECT_EQ(m.u32(e), P.vt.game_event) << "left as it was";
  EXPECT_EQ(thiscall(P.at.receiver_process_event, a, e), 0u);
  EXPECT_EQ(printed().size(), 2u);
  // A rebuild takes it in.
  cdecl(P.at.class_build_all_response_maps);
  EXPECT_EQ(thiscall(P.at.receiver_process_event, a, e), 0u) << "known now, but nobody handles it";
  EXPECT_EQ(printed().size(), 2u);
}

TEST_F(Receivers, ThePassLimitLeavesTheRestForTheNextFrame) {
  set_cvar(P.g.cvar_limit, 3);
  for (int i = 0; i < 10; ++i) post(a, ping, 0.0f);
  run();
  EXPECT_EQ(handled.size(), 4u);
  EXPECT_EQ(printed(), (std::vector<std::string>{"too many events"}));
  EXPECT_EQ(pending().size(), 6u);
}

TEST_F(Receivers, EventsPostedByHandlersRunInTheSamePassWhenDue) {
  const Address poster = handler([&](Ptr receiver, Ptr) {
    classes::receiver_post_new_event(m, P, receiver, ping, 0.0f, 9);
  });
  const TestClass chain = make_class("Chain", "Child", {{pong, poster}});
  cdecl(P.at.class_build_all_response_maps);
  const Ptr c = make_receiver(chain);
  post(c, pong, 0.0f);
  run();
  ASSERT_EQ(handled.size(), 2u);
  EXPECT_EQ(handled[1].handler, base_ping);
  EXPECT_TRUE(pending().empty());
}

TEST_F(Receivers, CancelShiftAndDestroyTouchOnlyTheReceiversEvents) {
  const Ptr a1 = post(a, ping, 10.0f), b1 = post(b, ping, 20.0f), a2 = post(a, pong, 30.0f),
            b2 = post(b, pong, 40.0f);
  EXPECT_EQ(thiscall(P.at.receiver_has_pending_event, a, pong), 1u);
  EXPECT_EQ(thiscall(P.at.receiver_has_pending_event, plain, pong), 0u);

  EXPECT_EQ(thiscall(P.at.receiver_shift_pending_event, a, ping, 25.0f), 1u);
  EXPECT_EQ(pending(), (std::vector<Ptr>{b1, a2, a1, b2})) << "a1 moves behind a2 (due 35)";
  EXPECT_EQ(m.f32(a1 + 0x40), 35.0f);
  EXPECT_EQ(thiscall(P.at.receiver_shift_pending_event, a, ping, -30.0f), 1u);
  EXPECT_EQ(pending(), (std::vector<Ptr>{b1, a2, a1, b2})) << "a negative shift keeps its place";
  EXPECT_EQ(thiscall(P.at.receiver_shift_pending_event, plain, ping, 1.0f), 0u);

  thiscall(P.at.receiver_cancel_events, b, pong);
  EXPECT_EQ(pending(), (std::vector<Ptr>{b1, a2, a1}));
  // Destroying a receiver removes exactly its events.
  thiscall(P.at.receiver_delete_self, a, 0u);
  EXPECT_EQ(pending(), (std::vector<Ptr>{b1}));
  EXPECT_EQ(m.i32(P.g.pending_count), 1);
  (void)b2;
}

TEST_F(Receivers, ProcessingChecksTheDepthAndTimesHandlers) {
  const Ptr e = cdecl<Ptr>(P.at.event_alloc, 80u);
  thiscall(P.at.event_construct_copy, e, ping);
  m.set_u32(e + 0xc, m.u32(e + 0xc) | 1);
  expect_error(1, P.tx.reentered, [&] { thiscall(P.at.receiver_process_event, a, e); });

  const Address meddler = handler([&](Ptr, Ptr event) { m.set_u32(event + 0xc, m.u32(event + 0xc) + 1); });
  const TestClass bad = make_class("Bad", "Child", {{ping, meddler}});
  cdecl(P.at.class_build_all_response_maps);
  const Ptr r = make_receiver(bad);
  const Ptr f = cdecl<Ptr>(P.at.event_alloc, 80u);
  thiscall(P.at.event_construct_copy, f, ping);
  expect_error(1, P.tx.depth_changed, [&] { thiscall(P.at.receiver_process_event, r, f); });

  set_cvar(P.g.cvar_handler_time, 5);
  clock_step = 7;
  const Ptr g = cdecl<Ptr>(P.at.event_alloc, 80u);
  thiscall(P.at.event_construct_copy, g, ping);
  EXPECT_EQ(thiscall(P.at.receiver_process_event, a, g), 1u);
  EXPECT_EQ(debugger_texts, (std::vector<std::string>{"Ping: 7 ms"}));
}

TEST_F(Receivers, TracingPrintsEachProcessedEvent) {
  set_cvar(P.g.cvar_trace, 1);
  set_client_time(50);
  const Ptr e = cdecl<Ptr>(P.at.event_alloc, 80u);
  thiscall(P.at.event_construct_copy, e, pong);
  const Ptr list = scratch(12);
  for (u32 i = 0; i < 12; i += 4) m.set_u32(list + i, 0);
  m.set_u32(e + 0x20, list);
  for (const char* t : {"1", "two%s"}) {
    const Ptr v = scratch(36);
    thiscall(P.at.value_construct_from_text, v, text(t));
    thiscall(P.at.array_append, list, v);
  }
  m.set_u32(e + 0xc, m.u32(e + 0xc) | (1u << 2));
  thiscall(P.at.receiver_process_event, a, e);
  EXPECT_EQ(printed(), (std::vector<std::string>{"50 0 net Pong '1' 'two%s'\n"}));
  set_cvar(P.g.cvar_trace, 2);
  const Ptr f = cdecl<Ptr>(P.at.event_alloc, 80u);
  thiscall(P.at.event_construct_copy, f, ping);
  thiscall(P.at.receiver_process_event, a, f);
  EXPECT_EQ(debugger_texts, (std::vector<std::string>{"50 0 Ping\n"}));
}

TEST_F(Receivers, InactiveSystemDoesNothingAndRestartKeepsThePoolCounter) {
  const i32 bytes = m.i32(P.g.pool_bytes);
  EXPECT_EQ(bytes, 15360);
  post(a, ping, 100.0f);
  const Ptr used = cdecl<Ptr>(P.at.event_alloc, 80u);
  thiscall(P.at.event_construct_empty, used);
  cdecl(P.at.event_system_shutdown);
  EXPECT_EQ(m.i32(P.g.pool_bytes), 0);
  EXPECT_EQ(m.u32(P.g.name_list), 0u);
  EXPECT_EQ(m.u8(P.g.active), 0);
  cdecl(P.at.event_system_shutdown);  // nothing more

  const Ptr e = scratch(80);
  thiscall(P.at.event_construct_empty, e);
  m.set_u32(e + 0xc, 3);
  EXPECT_EQ(thiscall(P.at.receiver_process_event, a, e), 0u) << "inactive: not even the depth check";
  thiscall(P.at.receiver_post_event, a, e, 0.0f, 0);
  EXPECT_EQ(m.u32(e), P.vt.game_event) << "neither queued nor deleted";

  // The registry starts over with the placeholder; the definitions register again.
  Ptr again = define("Ping");
  EXPECT_EQ(m.i32(again + 8), 2);
  cdecl(P.at.event_system_init);
  cdecl(P.at.event_system_init);  // a restart passes through shutdown
  EXPECT_EQ(m.i32(P.g.pool_bytes), bytes);
  EXPECT_EQ(m.i32(P.g.free_count), 192);
  EXPECT_EQ(cvars.size(), 4u) << "declared again, the same records";
}

TEST_F(Receivers, RespondsToByName) {
  EXPECT_EQ(thiscall(P.at.typed_object_responds_to, a, text("PONG")), 1u);
  EXPECT_EQ(thiscall(P.at.typed_object_responds_to, a, text("quiet")), 0u);
  EXPECT_EQ(thiscall(P.at.typed_object_responds_to, plain, text("ping")), 0u);
  EXPECT_EQ(thiscall(P.at.typed_object_responds_to, a, 0u), 0u) << "word 0";
  const i32 l = m.i32(P.g.lookup_count), c = m.i32(P.g.compare_count), h = m.i32(P.g.last_hit_count);
  thiscall(P.at.typed_object_responds_to, a, text("pong"));
  thiscall(P.at.typed_object_responds_to, a, text("Pong"));
  EXPECT_EQ(m.i32(P.g.lookup_count), l + 2);
  EXPECT_EQ(m.i32(P.g.last_hit_count), h + 1);
  EXPECT_GE(m.i32(P.g.compare_count), c + 3);
  define("Newer");
  EXPECT_EQ(thiscall(P.at.typed_object_responds_to, a, text("newer")), 0u);
  EXPECT_EQ(developer_texts.back(), "|responds|newer is past the map of Child");
}

TEST_F(Receivers, StatisticsAfterEachPass) {
  set_cvar(P.g.cvar_statistics, 2);
  post(a, ping, 100.0f);
  run();
  EXPECT_EQ(printed().back(), "1 191 192");
  set_cvar(P.g.cvar_statistics, 1);
  run();
  EXPECT_EQ(printed().back().substr(0, 2), "0 ") << "no lookups since start-up";
}

}  // namespace
}  // namespace engine::testing
