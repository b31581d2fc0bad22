// Pointer lists, typed values and typed-value arrays.
#include "classes_fixture.h"

namespace engine::testing {
namespace {

class SharedPointerLists : public ClassesFixture {
 protected:
  Ptr list() {
    const Ptr l = scratch(12);
    for (u32 i = 0; i < 12; i += 4) m.set_u32(l + i, 0);
    return l;
  }
  void append(Ptr l, u32 v) {
    const Ptr at = scratch(4);
    m.set_u32(at, v);
    thiscall(P.at.pointer_list_append, l, at);
  }
};

TEST_F(SharedPointerLists, GrowsByTenThenDoublingAndStoresTheValueNotItsAddress) {
  const Ptr l = list();
  append(l, 100);
  EXPECT_EQ(m.i32(l + 8), 10);
  EXPECT_EQ(services.live.at(m.u32(l)), 40u);
  for (u32 v = 101; v < 111; ++v) append(l, v);
  EXPECT_EQ(m.i32(l + 4), 11);
  EXPECT_EQ(m.i32(l + 8), 20);
  for (i32 i = 1; i <= 11; ++i) EXPECT_EQ(m.u32(thiscall<Ptr>(P.at.pointer_list_element_address, l, i)), 99u + u32(i));
  for (i32 bad : {0, -1, 12})
    expect_error(1, P.tx.index_out_of_range, [&] { thiscall(P.at.pointer_list_element_address, l, bad); });
}

class TypedValues : public ClassesFixture {
 protected:
  Ptr from_text(const char* t) {
    const Ptr v = scratch(36);
    thiscall(P.at.value_construct_from_text, v, t ? text(t) : 0u);
    return v;
  }
  Ptr number(i16 tag, u16 stale, i32 integer, float f) {
    const Ptr v = scratch(36);
    thiscall(P.at.value_construct_default, v);
    m.set_u16(v + 8, u16(tag));
    m.set_u16(v + 10, stale);
    m.set_i32(v + 0x1c, integer);
    m.set_f32(v + 0x20, f);
    return v;
  }
  i32 integer(Ptr v) { return thiscall<i32>(P.at.value_get_integer, v); }
  float real(Ptr v) { return thiscall<float>(P.at.value_get_float, v); }
  std::vector<float> vector(Ptr v) {
    const Ptr out = scratch(12);
    EXPECT_EQ(thiscall<Ptr>(P.at.value_get_vector, v, out), out);
    return {m.f32(out), m.f32(out + 4), m.f32(out + 8)};
  }
  std::string text_form(Ptr v) { return text_at(thiscall<Ptr>(P.at.value_get_text, v)); }
};

TEST_F(TypedValues, TextValuesConvertOnRequest) {
  const struct {
    const char* text;
    i32 integer;
    float real;
    std::vector<float> vector;
  } cases[] = {{"12abc", 12, 12.0f, {12, 0, 0}},   {"abc", 0, 0.0f, {0, 0, 0}},
               {nullptr, 0, 0.0f, {0, 0, 0}},        {"5", 5, 5.0f, {5, 0, 0}},
               {"(1 2 3)", 0, 0.0f, {1, 2, 3}},      {"-2.5 4", -2, -2.5f, {-2.5f, 4, 0}}};
  for (const auto& c : cases) {
    const Ptr v = from_text(c.text);
    EXPECT_EQ(m.u16(v + 10), 0x7ffe);
    EXPECT_EQ(m.u32(v), P.vt.typed_value);
    EXPECT_EQ(text_form(v), c.text ? c.text : "");
    EXPECT_EQ(integer(v), c.integer) << c.text;
    EXPECT_EQ(real(v), c.real) << c.text;
    EXPECT_EQ(vector(v), c.vector) << c.text;
    EXPECT_EQ(m.u16(v + 10), 0x7ff0) << "every form is cached";
    EXPECT_EQ(m.i16(v + 8), 0) << "the tag stays";
  }
}

TEST_F(TypedValues, NumbersFormatTheirTextOnceAndUseTheImageVector) {
  const Ptr seven = number(3, 0x7ffb, 7, 0);
  const Ptr first = thiscall<Ptr>(P.at.value_get_text, seven);
  EXPECT_EQ(text_at(first), "7");
  m.set_i32(seven + 0x1c, 8);  // a cached text is not formatted again
  EXPECT_EQ(text_form(seven), "7");
  EXPECT_EQ(real(seven), 8.0f);
  EXPECT_EQ(vector(seven), (std::vector<float>{7, 8, 9}));

  const struct {
    float f;
    i32 integer;
  } truncations[] = {{2.9f, 2}, {-2.9f, -2}, {0.5f, 0}};
  for (const auto& c : truncations) EXPECT_EQ(integer(number(4, 0x7ff7, 0, c.f)), c.integer) << c.f;
  EXPECT_EQ(text_form(number(4, 0x7ff7, 0, 0.25f)), "0.25");

  const Ptr v = number(1, 0x7ffd, 99, 99);
  for (u32 i = 0; i < 3; ++i) m.set_f32(v + 0x10 + 4 * i, float(i) + 0.5f);
  EXPECT_EQ(integer(v), 0);
  EXPECT_EQ(real(v), 0.0f);
  EXPECT_EQ(text_form(v), "(0.5 1.5 2.5)");
  EXPECT_EQ(text_form(number(5, 0x7fff, 42, 0)), "#42");
}

TEST_F(TypedValues, SharedStringConstructionAndAssignmentShareTheText) {
  const Ptr s = string("shared");
  const Ptr v = scratch(36);
  thiscall(P.at.value_construct_from_string, v, s);
  EXPECT_EQ(m.u32(v + 12), m.u32(s));
  EXPECT_EQ(refs(s), 1);
  const Ptr w = number(3, 0x7ffb, 1, 0);
  m.set_u32(w + 4, 0xabcd);  // the target's own safe-pointer head stays
  thiscall(P.at.value_assign, w, v);
  EXPECT_EQ(refs(s), 2);
  EXPECT_EQ(m.i16(w + 8), 0);
  EXPECT_EQ(m.u32(w + 4), 0xabcdu);
  thiscall(P.at.value_assign, w, w);
  EXPECT_EQ(refs(s), 2) << "self-assignment is safe";
}

class ValueArrays : public ClassesFixture {
 protected:
  Ptr array() {
    const Ptr a = scratch(12);
    for (u32 i = 0; i < 12; i += 4) m.set_u32(a + i, 0);
    return a;
  }
  Ptr value(const std::string& t) {
    const Ptr v = scratch(36);
    thiscall(P.at.value_construct_from_text, v, text(t));
    return v;
  }
  i32 count(Ptr a) { return m.i32(a + 4); }
  i32 capacity_of(Ptr a) { return m.i32(a + 8); }
};

TEST_F(ValueArrays, GrowthSharesTextsAndKeepsOrder) {
  const Ptr a = array();
  std::vector<Ptr> values;
  for (int i = 0; i < 11; ++i) values.push_back(value("v" + std::to_string(i)));
  thiscall(P.at.array_append, a, values[0]);
  EXPECT_EQ(capacity_of(a), 10);
  EXPECT_EQ(m.u32(m.u32(a) - 4), 10u) << "the block's own count";
  const Ptr first_block = m.u32(a) - 4;
  for (int i = 1; i < 11; ++i) thiscall(P.at.array_append, a, values[std::size_t(i)]);
  EXPECT_EQ(capacity_of(a), 20);
  EXPECT_EQ(services.live.count(first_block), 0u);
  for (int i = 0; i < 11; ++i) {
    const Ptr e = thiscall<Ptr>(P.at.array_at, a, i + 1);
    EXPECT_EQ(text_of(e + 12), "v" + std::to_string(i));
    EXPECT_EQ(refs(values[std::size_t(i)] + 12), 1) << "one count for the element, none left by the old block";
  }
  // Default elements past the count.
  const Ptr spare = m.u32(a) + 36 * 11;
  EXPECT_EQ(m.i16(spare + 8), 3);
  EXPECT_EQ(m.u16(spare + 10), 0x7fff);
  EXPECT_EQ(capacity(spare + 12), 1);
  for (i32 bad : {0, -1, 12}) expect_error(1, P.tx.index_out_of_range, [&] { thiscall(P.at.array_at, a, bad); });
}

TEST_F(ValueArrays, CapacityNeverDropsBelowTheCountAndZeroEmpties) {
  const Ptr a = array();
  const Ptr v = value("x");
  for (int i = 0; i < 5; ++i) thiscall(P.at.array_append, a, v);
  EXPECT_EQ(refs(v + 12), 5);
  thiscall(P.at.array_set_capacity, a, 2);
  EXPECT_EQ(capacity_of(a), 5);
  EXPECT_EQ(count(a), 5);
  EXPECT_EQ(refs(v + 12), 5);
  const std::size_t live = services.live.size();
  thiscall(P.at.array_set_capacity, a, 0);
  EXPECT_EQ(m.u32(a), 0u);
  EXPECT_EQ(count(a), 0);
  EXPECT_EQ(refs(v + 12), 0);
  EXPECT_LT(services.live.size(), live);
  thiscall(P.at.array_append, a, v);
  thiscall(P.at.array_clear, a);
  EXPECT_EQ(m.u32(a), 0u);
  EXPECT_EQ(refs(v + 12), 0);
}

TEST_F(ValueArrays, ArrayDeletionDestroysEveryElementAndFreesTheBlock) {
  const Ptr a = array();
  const Ptr v = value("y");
  thiscall(P.at.array_append, a, v);
  const Ptr block = m.u32(a) - 4;
  const Ptr element_texts = m.u32(m.u32(a) + 12 + 36 * 9);  // a default element's own buffer
  EXPECT_EQ(thiscall<Ptr>(P.at.value_delete, m.u32(a), 3u), block);
  EXPECT_EQ(services.live.count(block), 0u);
  EXPECT_EQ(services.live.count(element_texts), 0u);
  EXPECT_EQ(refs(v + 12), 0);
}

}  // namespace
}  // namespace engine::testing
