// The event pool, the event registry and event construction.
#include "classes_fixture.h"

namespace engine::testing {
namespace {

class EventPool : public ClassesFixture {
 protected:
  i32 free_count() { return m.i32(P.g.free_count); }
  i32 pool_bytes() { return m.i32(P.g.pool_bytes); }
  Ptr alloc() { return cdecl<Ptr>(P.at.event_alloc, 80u); }
};

TEST_F(EventPool, InitFillsTheFreeListAndAllocationGrowsItByOne) {
  cdecl(P.at.event_pool_init);
  EXPECT_EQ(free_count(), 192);
  EXPECT_EQ(pool_bytes(), 15360);
  EXPECT_TRUE(event_list(P.g.in_use_list).empty());
  EXPECT_TRUE(event_list(P.g.pending_queue).empty());
  std::vector<Ptr> taken;
  for (int i = 0; i < 193; ++i) taken.push_back(alloc());
  EXPECT_EQ(free_count(), 0);
  EXPECT_EQ(pool_bytes(), 15360 + 80);
  EXPECT_EQ(event_list(P.g.in_use_list), taken);
}

TEST_F(EventPool, ReleasedBlocksComeBackOldestFirstWithTheirStampReset) {
  cdecl(P.at.event_pool_init);
  for (int i = 0; i < 190; ++i) alloc();
  const Ptr a = alloc(), b = alloc();
  m.set_i32(a + 0x44, 77);
  cdecl(P.at.event_pool_release, a);
  cdecl(P.at.event_pool_release, b);
  for (i32 time : {-250, 0, 1500}) {
    set_client_time(time);
    plant_f32(0x4d5740, 0.5f);
    const Ptr first = alloc();
    const Ptr second = alloc();
    if (time == -250) {
      EXPECT_EQ(first, a);
      EXPECT_EQ(second, b);
    }
    EXPECT_EQ(m.i32(first + 0x44), 0);
    EXPECT_EQ(m.f32(first + 0x40), float(time) * 0.5f);
  }
}

TEST_F(EventPool, ReleaseClearsPointersAimedAtTheEvent) {
  cdecl(P.at.event_pool_init);
  const Ptr e = alloc();
  thiscall(P.at.event_construct_empty, e);
  const Ptr sp = scratch(16);
  for (u32 i = 0; i < 16; i += 4) m.set_u32(sp + i, 0);
  thiscall(P.at.safe_pointer_set_target, sp, e);
  thiscall(P.at.event_delete, e, 1u);
  EXPECT_EQ(m.u32(sp + 12), 0u);
  EXPECT_EQ(free_count(), 192);
}

TEST_F(EventPool, ShutdownDeletesPendingAndInUseEventsAndFreesEveryBlock) {
  cdecl(P.at.event_pool_init);
  std::vector<Ptr> events;
  for (int i = 0; i < 5; ++i) {
    events.push_back(alloc());
    thiscall(P.at.event_construct_empty, events.back());
  }
  // Two of them move to the pending queue.
  const Ptr queue = m.u32(P.g.pending_queue);
  for (int i = 0; i < 2; ++i) {
    const Ptr e = events[std::size_t(i)];
    m.set_u32(m.u32(e + 0x4c) + 0x48, m.u32(e + 0x48));
    m.set_u32(m.u32(e + 0x48) + 0x4c, m.u32(e + 0x4c));
    m.set_u32(e + 0x48, queue);
    m.set_u32(e + 0x4c, m.u32(queue + 0x4c));
    m.set_u32(m.u32(queue + 0x4c) + 0x48, e);
    m.set_u32(queue + 0x4c, e);
  }
  // Each gets a pointer aimed at it, which its destruction must clear.
  std::vector<Ptr> pointers;
  for (Ptr e : events) {
    pointers.push_back(scratch(16));
    for (u32 i = 0; i < 16; i += 4) m.set_u32(pointers.back() + i, 0);
    thiscall(P.at.safe_pointer_set_target, pointers.back(), e);
  }
  cdecl(P.at.event_pool_shutdown);
  for (Ptr sp : pointers) EXPECT_EQ(m.u32(sp + 12), 0u);
  EXPECT_EQ(pool_bytes(), 0);
  EXPECT_EQ(free_count(), 0);
  EXPECT_EQ(m.i32(P.g.pending_count), 0);
  for (Address list : {P.g.free_list, P.g.pending_queue, P.g.in_use_list}) EXPECT_TRUE(event_list(list).empty());
  for (Ptr e : events) EXPECT_EQ(services.live.count(e), 0u);
}

TEST_F(EventPool, ClassUnitRegistersOnceAndTheFactoryUsesThePool) {
  cdecl(0x434100);
  const Ptr record = P.st.game_event_record;
  EXPECT_EQ(cdecl<Ptr>(P.at.class_find_by_name, text("gameevent")), record);
  EXPECT_EQ(m.u32(record + 0x10), 80u);
  EXPECT_EQ(m.u32(record + 0x0c), 0x434170u);
  cdecl(P.at.event_pool_init);
  const Ptr e = cdecl<Ptr>(0x434170);
  EXPECT_EQ(m.u32(e), P.vt.game_event);
  EXPECT_EQ(m.i32(e + 0x28), -1);
  EXPECT_EQ(event_list(P.g.in_use_list), std::vector<Ptr>{e});
  cdecl(0x434150);
  m.set_u32(record + 0x24, 0x5555);
  cdecl(0x434150);
  EXPECT_EQ(m.u32(record + 0x24), 0x5555u) << "destroyed once";
}

class EventRegistry : public ClassesFixture {
 protected:
  i32 number(Ptr definition) { return m.i32(definition + 8); }
  i32 lookups() { return m.i32(P.g.lookup_count); }
  i32 compares() { return m.i32(P.g.compare_count); }
  i32 hits() { return m.i32(P.g.last_hit_count); }
  i32 find(const std::string& name) { return cdecl<i32>(P.at.event_find_number_by_name, string(name)); }
  std::vector<i32> sorted() {
    std::vector<i32> out;
    const Ptr list = m.u32(P.g.sorted_list);
    for (i32 i = 1; i <= m.i32(list + 4); ++i) out.push_back(cdecl<i32>(P.at.event_number_in_name_order, i));
    return out;
  }
  std::vector<Ptr> documented() {
    std::vector<Ptr> out;
    const Ptr list = m.u32(P.g.documented_list);
    for (i32 i = 0; i < m.i32(list + 4); ++i) out.push_back(m.u32(m.u32(list) + 4 * u32(i)));
    return out;
  }
};

TEST_F(EventRegistry, FirstDefinitionCreatesTheRegistryAndNumbersFromTwo) {
  EXPECT_EQ(cdecl<i32>(P.at.event_count), 0);
  EXPECT_EQ(find("anything"), 0);
  EXPECT_EQ(lookups(), 0) << "no registry: nothing counted";
  m.set_u32(P.g.unsorted, 1);
  cdecl(P.at.event_registry_sort);
  EXPECT_EQ(m.u32(P.g.unsorted), 0u);

  const Ptr first = define("Click");
  EXPECT_EQ(number(first), 2);
  EXPECT_EQ(list_of_names(P.g.name_list), (std::vector<std::string>{"<none>", "Click"}));
  EXPECT_EQ(m.i32(P.g.placeholder_number), 1);
  EXPECT_EQ(cdecl<i32>(P.at.event_count), 3);
  EXPECT_EQ(m.u32(first), P.vt.game_event);
  EXPECT_EQ(m.u32(first + 0x30), P.vt.safe_pointer_event);
  EXPECT_EQ(m.i32(first + 0x28), -1);
  EXPECT_EQ(text_at(m.u32(first + 0x10)), "Click");
}

TEST_F(EventRegistry, NamesDifferingInCaseShareANumberAndFlagsMerge) {
  const Ptr a = define("Resize", 0x5);
  const Ptr b = define("RESIZE");
  EXPECT_EQ(number(a), number(b));
  EXPECT_EQ(m.u32(b + 0x10), m.u32(a + 0x10)) << "the registry's spelling";
  EXPECT_EQ((m.u32(b + 0xc) >> 4) & 0x1ff, 0x5u);
  const Ptr c = define("resize", 0x2);
  EXPECT_EQ((m.u32(c + 0xc) >> 4) & 0x1ff, 0x7u);
  EXPECT_EQ(m.u32(m.u32(m.u32(P.g.flag_list)) + 4 * u32(number(a) - 1)), 0x7u);
  EXPECT_EQ(documented(), (std::vector<Ptr>{a, b, c}));

  const Ptr hidden_name = define("_internal");
  const Ptr undocumented = define("Quiet", -1, nullptr, nullptr, nullptr);
  EXPECT_GT(number(hidden_name), 0);
  EXPECT_GT(number(undocumented), 0);
  EXPECT_EQ(documented().size(), 3u);
}

TEST_F(EventRegistry, LookupsSortOnceAndAnswerRepeatsFromTheLastHit) {
  define("Red");
  define("blue");
  define("Green");
  EXPECT_EQ(m.u32(P.g.unsorted), 1u);
  EXPECT_EQ(sorted().back(), 4) << "the newest name waits at the end until the next sort";
  const i32 green = find("GREEN");
  EXPECT_EQ(green, 4);
  EXPECT_EQ(m.u32(P.g.unsorted), 0u);
  EXPECT_EQ(sorted(), (std::vector<i32>{1, 3, 4, 2})) << "<none>, blue, Green, Red";
  const i32 l = lookups(), c = compares(), h = hits();
  EXPECT_EQ(find("green"), green);
  EXPECT_EQ(lookups(), l + 1);
  EXPECT_EQ(compares(), c + 1);
  EXPECT_EQ(hits(), h + 1);
  EXPECT_EQ(find("Purple"), 0);
  EXPECT_EQ(m.i32(P.g.last_hit), green) << "a miss leaves the last hit";
  define("_under");
  EXPECT_EQ(find("_UNDER"), 5) << "found after the next sort";
  EXPECT_EQ(find("red"), 2);

  for (i32 bad : {0, 6})
    expect_error(1, P.tx.index_out_of_range, [&] { cdecl(P.at.event_number_in_name_order, bad); });
  // A last hit left over from a larger registry is an engine error.
  m.set_i32(P.g.last_hit, 99);
  expect_error(1, P.tx.index_out_of_range, [&] { find("red"); });
}

class EventConstruction : public ClassesFixture {
 protected:
  EventConstruction() { cdecl(P.at.event_pool_init); }
  Ptr fresh() { return cdecl<Ptr>(P.at.event_alloc, 80u); }
  Ptr with_arguments(Ptr definition, std::vector<std::string> texts) {
    const Ptr e = fresh();
    thiscall(P.at.event_construct_copy, e, definition);
    const Ptr list = scratch(12);
    for (u32 i = 0; i < 12; i += 4) m.set_u32(list + i, 0);
    m.set_u32(e + 0x20, list);
    for (const auto& t : texts) {
      const Ptr v = scratch(36);
      thiscall(P.at.value_construct_from_text, v, text(t));
      thiscall(P.at.array_append, list, v);
      thiscall(P.at.value_destroy, v);
    }
    return e;
  }
};

TEST_F(EventConstruction, CopiesResetTheDepthAndShareArgumentTexts) {
  const Ptr definition = define("Moved");
  const Ptr source = with_arguments(definition, {"1", "two", "3.5"});
  m.set_u32(source + 0xc, 0xfffff003u);
  m.set_i32(source + 0x28, 42);
  const Ptr copy = fresh();
  thiscall(P.at.event_construct_copy, copy, source);
  EXPECT_EQ(m.u32(copy + 0xc), 0xfffff000u);
  EXPECT_EQ(m.i32(copy + 0x28), 42);
  EXPECT_EQ(m.u32(copy + 0x10), m.u32(definition + 0x10));
  const Ptr list = m.u32(copy + 0x20);
  ASSERT_NE(list, 0u);
  EXPECT_EQ(m.i32(list + 4), 3);
  EXPECT_EQ(m.i32(list + 8), 3);
  for (i32 i = 0; i < 3; ++i) {
    const Ptr a = m.u32(m.u32(source + 0x20)) + 36 * u32(i), b = m.u32(list) + 36 * u32(i);
    EXPECT_EQ(m.u32(a + 12), m.u32(b + 12));
    EXPECT_EQ(refs(a + 12), 1);
  }

  const Ptr plain = fresh();
  thiscall(P.at.event_construct_copy, plain, definition);
  EXPECT_EQ(m.u32(plain + 0x20), 0u) << "a definition has no arguments";
  const Ptr empty_source = with_arguments(definition, {});
  const Ptr from_empty = fresh();
  thiscall(P.at.event_construct_copy, from_empty, empty_source);
  ASSERT_NE(m.u32(from_empty + 0x20), 0u);
  for (u32 i = 0; i < 12; i += 4) EXPECT_EQ(m.u32(m.u32(from_empty + 0x20) + i), 0u);

  // Deleting the copy releases its argument texts.
  thiscall(P.at.event_delete, copy, 1u);
  EXPECT_EQ(refs(m.u32(m.u32(source + 0x20)) + 12), 0);

  const Ptr nameless = fresh();
  thiscall(P.at.event_construct_empty, nameless);
  expect_error(1, P.tx.index_out_of_range, [&] { thiscall(P.at.event_construct_copy, fresh(), nameless); });
  expect_error(1, P.tx.null_source, [&] { thiscall(P.at.event_construct_copy_checked, fresh(), 0u); });
}

TEST_F(EventConstruction, ByNameFindsAnySpellingAndReportsUnknownNames) {
  const Ptr definition = define("KeyDown", 0x9);
  const Ptr e = fresh();
  m.set_u32(e + 0xc, 0xffffffff);
  thiscall(P.at.event_construct_by_name, e, text("keydown"));
  EXPECT_EQ(m.i32(e + 8), m.i32(definition + 8));
  EXPECT_EQ(m.u32(e + 0xc), 0x90u);
  EXPECT_EQ(m.u32(e + 0x10), m.u32(definition + 0x10));

  const Ptr unknown = fresh();
  thiscall(P.at.event_construct_by_string, unknown, string("KeyUp"));
  EXPECT_EQ(m.i32(unknown + 8), 0);
  EXPECT_EQ(m.u32(unknown + 0x10), 0u);
  EXPECT_EQ(m.u32(unknown + 0xc), 0u);
  EXPECT_EQ(printed(), (std::vector<std::string>{"unknown event KeyUp"}));
  thiscall(P.at.event_delete, unknown, 1u);
}

TEST_F(EventConstruction, DestroyLeavesTheReceiversListAndFreesSpecifications) {
  define("Typed", -1, "s", "word");
  cdecl(P.at.event_build_all_argument_lists);
  const Ptr definition = m.u32(m.u32(m.u32(P.g.documented_list)));
  const Ptr specs = m.u32(definition + 0x24);
  ASSERT_NE(specs, 0u);
  const Ptr object = cdecl<Ptr>(P.at.receiver_create);
  const Ptr other = scratch(16);
  for (u32 i = 0; i < 16; i += 4) m.set_u32(other + i, 0);
  thiscall(P.at.safe_pointer_set_target, other, object);
  const Ptr e = fresh();
  thiscall(P.at.event_construct_copy, e, definition);
  thiscall(P.at.safe_pointer_set_target, e + 0x30, object);
  thiscall(P.at.event_destroy, e);
  EXPECT_EQ(m.u32(object + 4), other) << "the object's list without the event's pointer";
  EXPECT_EQ(m.u32(other + 8), other);
  thiscall(P.at.event_destroy, definition);
  EXPECT_EQ(m.u32(definition + 0x24), 0u);
  EXPECT_EQ(services.live.count(specs), 0u);
}

TEST_F(EventConstruction, MessagesCarryTheNameAndAreCut) {
  const Ptr definition = define("Long");
  const std::string long_text(1200, 'y');
  cdecl(P.at.event_print_message, definition, text("%s"), text(long_text));
  cdecl(P.at.event_print_message, scratch(80), text("plain"));  // no name: the placeholder
  ASSERT_EQ(printed().size(), 2u);
  EXPECT_EQ(printed()[0], "Long: " + long_text.substr(0, 1023));
  EXPECT_EQ(printed()[1], "<none>: plain");
}

TEST_F(EventConstruction, StaticObjectsOfTheEventFile) {
  for (Address init : {0x4330a0u, 0x4330f0u, 0x433140u}) cdecl(init);
  EXPECT_EQ(text_at(m.u32(0x662f90 + 0x10)), "PostSelf");
  EXPECT_EQ(m.i32(0x662f10 + 8), 3);
  EXPECT_EQ(m.u32(0x662fe0 + 0x28), 0xffffffffu);
  EXPECT_EQ(m.u32(0x662fe0), P.vt.game_event);
  for (Address exit : {0x4330e0u, 0x433130u, 0x433170u}) cdecl(exit);
  EXPECT_EQ(m.u32(0x662f90), P.vt.typed_object) << "destroyed";
}

}  // namespace
}  // namespace engine::testing
