// Class records and their registry, the root object, object allocation and
// safe pointers.
#include "classes_fixture.h"

namespace engine::testing {
namespace {

using CR = classes::ClassRecord;

class ClassRecords : public ClassesFixture {
 protected:
  Ptr find(const std::string& name) { return cdecl<Ptr>(P.at.class_find_by_name, text(name)); }
  Ptr super_of(Ptr record) { return m.u32(record + 0x20); }
  std::vector<u32> map_of(Ptr record) {
    std::vector<u32> out;
    for (i32 k = 0; k < m.i32(record + 0x18); ++k) out.push_back(m.u32(m.u32(record + 0x1c) + 4 * u32(k)));
    return out;
  }
};

TEST_F(ClassRecords, RegistrationLinksSuperClassesInAnyOrder) {
  const TestClass child = make_class("Child", "Parent", {});
  EXPECT_EQ(super_of(child.record), 0u) << "the super class is not registered yet";
  const TestClass parent = make_class("Parent", "TypedObject", {});
  EXPECT_EQ(super_of(child.record), parent.record) << "adopted when the super class arrives";
  const TestClass root = make_class("TypedObject", "<none>", {});
  EXPECT_EQ(super_of(parent.record), root.record);
  EXPECT_EQ(m.u32(root.record + 4), P.tx.empty) << "no id becomes the empty text";

  // A record named like the root keeps no super class, even when one of its
  // super class's name registers later.
  const TestClass other_root = make_class("typedobject", "Late", {});
  make_class("Late", "TypedObject", {});
  EXPECT_EQ(super_of(other_root.record), 0u);
}

TEST_F(ClassRecords, LookupFindsTheLastRegisteredOfEitherSpelling) {
  make_class("Widget", "TypedObject", {});
  const TestClass second = make_class("WIDGET", "TypedObject", {});
  EXPECT_EQ(find("widget"), second.record);
  EXPECT_EQ(find("Widget"), second.record);
  EXPECT_EQ(find("Gadget"), 0u);
}

TEST_F(ClassRecords, SubclassTest) {
  const TestClass root = make_class("TypedObject", "<none>", {});
  const TestClass a = make_class("A", "TypedObject", {});
  const TestClass b = make_class("B", "A", {});
  const struct {
    Ptr ancestor, record;
    u32 expected;
  } cases[] = {{a.record, b.record, 1}, {root.record, b.record, 1}, {b.record, a.record, 0},
               {b.record, b.record, 1}, {a.record, 0, 0},           {0, b.record, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(cdecl(P.at.class_is_subclass, c.ancestor, c.record), c.expected) << c.ancestor << " " << c.record;
}

TEST_F(ClassRecords, ResponseMapsTakeOwnEntriesFirstAndNullHandlersHide) {
  const Ptr one = define("One"), two = define("Two"), three = define("Three");
  const Address h1 = handler(), h2 = handler(), h3 = handler(), h4 = handler();
  const TestClass base = make_class("Base", "TypedObject", {{one, h1}, {two, h2}, {three, h3}});
  const TestClass derived = make_class("Derived", "Base", {{two, 0}, {one, h4}, {one, h1}});
  const TestClass plain = make_class("Plain", "Derived", {});
  cdecl(P.at.class_build_all_response_maps);
  const i32 n1 = m.i32(one + 8), n2 = m.i32(two + 8), n3 = m.i32(three + 8);
  ASSERT_EQ(m.i32(derived.record + 0x18), 5) << "the placeholder, three events and slot 0";

  const auto handler_at = [&](const TestClass& c, i32 k) {
    const u32 word = map_of(c.record).at(std::size_t(k));
    return word != 0 ? m.u32(word) : 0u;
  };
  EXPECT_EQ(handler_at(base, n1), h1);
  EXPECT_EQ(handler_at(derived, n1), h4) << "the first entry of a table decides";
  EXPECT_EQ(handler_at(derived, n2), 0u) << "a null handler hides the inherited one";
  EXPECT_EQ(handler_at(derived, n3), h3) << "inherited";
  EXPECT_EQ(map_of(plain.record), map_of(derived.record)) << "a class without a table inherits exactly";
  EXPECT_EQ(map_of(base.record).at(std::size_t(n1)), base.table + 4) << "the map holds the handler word's address";

  // The statistics line: classes, events, bytes.
  ASSERT_FALSE(core.developer_prints.empty());
  const Printed& line = core.developer_prints.back();
  EXPECT_EQ(line.format, P.tx.response_map_statistics);
  EXPECT_EQ(line.value(1), 5);
  EXPECT_EQ(line.value(2), line.value(0) * 5 * 4);

  // A rebuild frees the old map and gives the same contents.
  const Ptr first_map = m.u32(derived.record + 0x1c);
  const auto before = map_of(derived.record);
  thiscall(P.at.class_build_response_map, derived.record);
  EXPECT_EQ(map_of(derived.record), before);
  EXPECT_EQ(services.live.count(first_map), 0u);

  cdecl(P.at.class_free_all_response_maps);
  EXPECT_EQ(m.u32(derived.record + 0x1c), 0u);
  EXPECT_EQ(m.i32(derived.record + 0x18), 5) << "map_length stays";
}

TEST_F(ClassRecords, ResponseEntriesWithNumbersOutsideTheMapAreSkipped) {
  const Ptr one = define("One");
  const Ptr forged = scratch(80);
  m.set_i32(forged + 8, 1000);
  const TestClass c = make_class("C", "TypedObject", {{forged, handler()}, {one, handler()}});
  const u32 live_before = u32(services.live.size());
  thiscall(P.at.class_build_response_map, c.record);
  EXPECT_EQ(m.i32(c.record + 0x18), 3);
  EXPECT_NE(map_of(c.record).at(2), 0u);
  EXPECT_EQ(services.live.size(), live_before + 1) << "the scratch array is freed";
}

TEST_F(ClassRecords, ExitRoutineUnlinksOnceAndClearsSubclassLinks) {
  // The root's own registration unit, through its entries.
  cdecl(0x4246a0);
  const Ptr root = P.st.typed_object_record;
  EXPECT_EQ(find("typedobject"), root);
  const TestClass child = make_class("Child", "TypedObject", {});
  ASSERT_EQ(super_of(child.record), root);
  cdecl(0x4246f0);
  EXPECT_EQ(super_of(child.record), 0u);
  EXPECT_EQ(m.u32(root + 0x24), root);
  EXPECT_EQ(m.u32(root + 0x28), root);
  EXPECT_EQ(find("TypedObject"), 0u);
  // A second run does nothing (the guard bit is set).
  m.set_u32(root + 0x24, 0x1234);
  cdecl(0x4246f0);
  EXPECT_EQ(m.u32(root + 0x24), 0x1234u);
  // The getter and the factory.
  EXPECT_EQ(thiscall<Ptr>(0x424770, 0u), root);
  const Ptr object = cdecl<Ptr>(0x424710);
  EXPECT_EQ(m.u32(object), P.vt.typed_object);
  EXPECT_EQ(m.u32(object + 4), 0u);
}

class RootObjects : public ClassesFixture {
 protected:
  i32 bytes() { return m.i32(P.g.object_bytes); }
  i32 count() { return m.i32(P.g.object_count); }
  Ptr new_object() {
    const Ptr o = cdecl<Ptr>(P.at.operator_new, 8u);
    thiscall(P.at.typed_object_construct, o);
    return o;
  }
  Ptr pointer() {
    const Ptr sp = scratch(16);
    for (u32 i = 0; i < 16; i += 4) m.set_u32(sp + i, 0);
    return sp;
  }
  void aim(Ptr sp, Ptr target) { thiscall(P.at.safe_pointer_set_target, sp, target); }
  Ptr target(Ptr sp) { return m.u32(sp + 12); }
  Ptr head(Ptr o) { return m.u32(o + 4); }
};

TEST_F(RootObjects, AllocationCountsBytesAndObjects) {
  EXPECT_EQ(cdecl<Ptr>(P.at.operator_new, 0u), 0u);
  EXPECT_EQ(bytes(), 0);
  const Ptr o = cdecl<Ptr>(P.at.operator_new, 10u);
  EXPECT_EQ(bytes(), 14);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(m.u32(o - 4), 14u);
  cdecl(P.at.operator_delete, o);
  EXPECT_EQ(bytes(), 0);
  EXPECT_EQ(count(), 0);
  cdecl(P.at.operator_delete, 0u);
  EXPECT_EQ(count(), 0);

  const Ptr kept = new_object();
  const i32 held = bytes();
  EXPECT_EQ(thiscall<Ptr>(P.at.typed_object_delete, kept, 0u), kept);
  EXPECT_EQ(bytes(), held) << "flags 0 keep the storage";
  thiscall(P.at.typed_object_delete, kept, 1u);
  EXPECT_EQ(bytes(), 0);
}

TEST_F(RootObjects, DestroyingATargetClearsEveryPointerAimedAtIt) {
  const Ptr o = new_object(), other = new_object();
  const Ptr a = pointer(), b = pointer(), c = pointer();
  for (Ptr sp : {a, b, c}) aim(sp, o);
  EXPECT_EQ(head(o), a);
  thiscall(P.at.typed_object_destroy, o);
  for (Ptr sp : {a, b, c}) EXPECT_EQ(target(sp), 0u);
  EXPECT_EQ(head(o), 0u);
  aim(b, other);
  EXPECT_EQ(target(b), other);
  EXPECT_EQ(head(other), b);
}

TEST_F(RootObjects, RetargetingKeepsTheRingsWhole) {
  const Ptr o = new_object(), other = new_object();
  const Ptr a = pointer(), b = pointer();
  aim(a, o);
  aim(b, o);
  // The same target changes nothing, not even the order.
  aim(a, o);
  EXPECT_EQ(head(o), a);
  EXPECT_EQ(m.u32(a + 8), b);
  // The head of two leaves: the other becomes the head, linked to itself.
  aim(a, other);
  EXPECT_EQ(head(o), b);
  EXPECT_EQ(m.u32(b + 4), b);
  EXPECT_EQ(m.u32(b + 8), b);
  // The only member leaves: the list is gone.
  aim(b, 0);
  EXPECT_EQ(head(o), 0u);
  // The destructor of a detached pointer touches nothing.
  const Ptr d = pointer();
  thiscall(P.at.safe_pointer_destroy, d);
  EXPECT_EQ(m.u32(d), P.vt.safe_pointer_plain);
  EXPECT_EQ(head(other), a);
  thiscall(P.at.safe_pointer_destroy, a);
  EXPECT_EQ(head(other), 0u);
}

TEST_F(RootObjects, ReleaseEndsOnADamagedRing) {
  // Two pointers in the object's ring whose targets were overwritten.
  const Ptr o = new_object();
  const Ptr a = pointer(), b = pointer();
  aim(a, o);
  aim(b, o);
  m.set_u32(a + 12, 0);
  m.set_u32(b + 12, 0x12345678);
  thiscall(P.at.typed_object_release_safe_pointers, o);
  EXPECT_EQ(head(o), 0u);
}

TEST_F(RootObjects, MessagesAreLabelledAndCut) {
  cdecl(0x4246a0);
  const Ptr o = cdecl<Ptr>(0x424710);
  const std::string long_text(1500, 'x');
  cdecl(P.at.typed_object_print_message, o, text("context"), text("%s"), text(long_text));
  ASSERT_EQ(core.developer_prints.size(), 1u);
  const Printed& p = core.developer_prints[0];
  EXPECT_EQ(p.format, P.tx.object_message);
  EXPECT_EQ(text_at(p.word(0)), "") << "the record's id";
  EXPECT_EQ(text_at(p.word(1)), "context");
  EXPECT_EQ(text_at(p.word(2)), long_text.substr(0, 1023));

  const RaisedError e = expect_error(1, P.tx.object_message, [&] {
    cdecl(P.at.typed_object_raise_error, o, text("where"), text("bad %i"), 7);
  });
  (void)e;
}

}  // namespace
}  // namespace engine::testing
