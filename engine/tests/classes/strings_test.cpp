// Shared strings and the text helpers.
#include "classes_fixture.h"

namespace engine::testing {
namespace {

class SharedStrings : public ClassesFixture {
 protected:
  Ptr empty_handle() {
    const Ptr h = scratch(4);
    m.set_u32(h, 0);
    return h;
  }
  Ptr copy_of(Ptr s) {
    const Ptr h = scratch(4);
    m.set_u32(h, m.u32(s));
    m.set_i32(m.u32(s) + 4, refs(s) + 1);
    return h;
  }
};

TEST_F(SharedStrings, ConstructionAndCapacities) {
  for (const char* t : {static_cast<const char*>(nullptr), ""}) {
    const Ptr h = scratch(4);
    thiscall(P.at.string_construct_from_text, h, t ? text(t) : 0u);
    EXPECT_EQ(length(h), 0);
    EXPECT_EQ(capacity(h), 1);
    EXPECT_EQ(text_of(h), "");
  }
  const struct {
    i32 request, capacity;
  } cases[] = {{1, 1}, {2, 20}, {20, 20}, {21, 40}, {40, 40}};
  for (const auto& c : cases) {
    const Ptr h = empty_handle();
    thiscall(P.at.string_reserve, h, c.request, 1);
    EXPECT_EQ(capacity(h), c.capacity) << c.request;
  }
  // A request equal to the capacity takes a new block of the same size.
  const Ptr h = string("abc");
  const Ptr block = m.u32(m.u32(h));
  thiscall(P.at.string_reserve, h, 20, 1);
  EXPECT_EQ(capacity(h), 20);
  EXPECT_NE(m.u32(m.u32(h)), block);
  EXPECT_EQ(text_of(h), "abc") << "kept";
  EXPECT_EQ(services.live.count(block), 0u);
}

TEST_F(SharedStrings, WritingACopyUnsharesIt) {
  const Ptr a = string("hello");
  const Ptr b = copy_of(a);
  EXPECT_EQ(refs(a), 1);
  thiscall(P.at.string_assign_text, b, text("other"));
  EXPECT_EQ(text_of(a), "hello");
  EXPECT_EQ(text_of(b), "other");
  EXPECT_EQ(refs(a), 0);
  EXPECT_EQ(refs(b), 0);

  // to_upper on a shared buffer leaves the other holder alone.
  const Ptr c = copy_of(a);
  EXPECT_EQ(text_at(thiscall<Ptr>(P.at.string_to_upper, c)), "HELLO");
  EXPECT_EQ(text_of(a), "hello");
}

TEST_F(SharedStrings, AssignShared) {
  const Ptr a = string("same");
  thiscall(P.at.string_assign_shared, a, a);
  EXPECT_EQ(refs(a), 0);
  EXPECT_EQ(text_of(a), "same");
  const Ptr b = string("gone");
  const Ptr b_record = m.u32(b);
  thiscall(P.at.string_assign_shared, b, a);
  EXPECT_EQ(m.u32(b), m.u32(a));
  EXPECT_EQ(refs(a), 1);
  EXPECT_EQ(services.live.count(b_record), 0u) << "the old buffer had one owner";
}

TEST_F(SharedStrings, AssignTextFromInsideItself) {
  const Ptr s = string("abcdef");
  thiscall(P.at.string_assign_text, s, m.u32(m.u32(s)) + 2);
  EXPECT_EQ(text_of(s), "cdef");
  EXPECT_EQ(length(s), 4);
  // Its own characters: nothing happens.
  thiscall(P.at.string_assign_text, s, m.u32(m.u32(s)));
  EXPECT_EQ(text_of(s), "cdef");
  // A text inside a buffer shared with another string is copied.
  const Ptr t = copy_of(s);
  thiscall(P.at.string_assign_text, t, m.u32(m.u32(s)) + 1);
  EXPECT_EQ(text_of(t), "def");
  EXPECT_EQ(text_of(s), "cdef");
  thiscall(P.at.string_assign_text, t, 0u);
  EXPECT_EQ(text_of(t), "");
  EXPECT_EQ(length(t), 0);
}

TEST_F(SharedStrings, Substrings) {
  const struct {
    i32 start, end;
    std::string bytes;
  } cases[] = {{1, 3, "el"}, {3, 99, "lo"}, {4, 2, ""}, {-2, 3, std::string("\0\0hel", 5)}};
  for (const auto& c : cases) {
    const Ptr source = string("hello");
    const Ptr result = scratch(4);
    // The source travels by value: counted up by the caller, released by the callee.
    m.set_i32(m.u32(source) + 4, 1);
    thiscall(P.at.string_construct_substring, result, m.u32(source), c.start, c.end);
    EXPECT_EQ(length(result), i32(c.bytes.size())) << c.start << "," << c.end;
    for (std::size_t i = 0; i < c.bytes.size(); ++i)
      EXPECT_EQ(m.u8(m.u32(m.u32(result)) + u32(i)), u8(c.bytes[i])) << c.start << "," << c.end << " @" << i;
    EXPECT_EQ(refs(source), 0) << "the by-value reference was released";
  }
}

TEST_F(SharedStrings, TruncateAppendAndAdd) {
  const Ptr s = string("abcdef");
  const Ptr shared = copy_of(s);
  thiscall(P.at.string_truncate, shared, 6);
  EXPECT_EQ(refs(s), 1) << "no change, no unsharing";
  thiscall(P.at.string_truncate, shared, 3);
  EXPECT_EQ(text_of(shared), "abc");
  EXPECT_EQ(text_of(s), "abcdef");

  thiscall(P.at.string_append_string, s, s);
  EXPECT_EQ(text_of(s), "abcdefabcdef");
  EXPECT_EQ(length(s), 12);
  thiscall(P.at.string_append_text, s, 0u);
  EXPECT_EQ(length(s), 12);
  thiscall(P.at.string_add_char, s, u32(0));
  EXPECT_EQ(text_of(s), "abcdefabcdef");
  thiscall(P.at.string_add_char, s, u32('!'));
  thiscall(P.at.string_add_bool, s, 0x100u);  // only the low byte counts
  thiscall(P.at.string_add_int, s, -5);
  thiscall(P.at.string_add_int2, s, 6);
  thiscall(P.at.string_add_float, s, 2.5f);
  EXPECT_EQ(text_of(s), "abcdefabcdef!false-56!2.5");
  EXPECT_EQ(length(s), 25);

  const Ptr path = string("a\\b\\c");
  thiscall(P.at.string_backslashes_to_slashes, path);
  EXPECT_EQ(text_of(path), "a/b/c");
}

TEST_F(SharedStrings, ConcatenationsOwnTheirResult) {
  const Ptr a = string("ab"), b = string("cd");
  const Ptr r = scratch(4);
  EXPECT_EQ(cdecl<Ptr>(P.at.string_concat, r, a, b), r);
  EXPECT_EQ(text_of(r), "abcd");
  EXPECT_EQ(refs(r), 0);
  EXPECT_EQ(refs(a), 0);
  EXPECT_EQ(text_of(a), "ab");
  EXPECT_EQ(text_of(b), "cd");

  const Ptr r2 = scratch(4), r3 = scratch(4), r4 = scratch(4);
  cdecl(P.at.string_concat_text, r2, a, 0u);
  EXPECT_EQ(m.u32(r2), m.u32(a)) << "a null text shares the first operand";
  EXPECT_EQ(refs(a), 1);
  cdecl(P.at.text_concat_string, r3, text("x"), b);
  EXPECT_EQ(text_of(r3), "xcd");
  cdecl(P.at.string_concat_char, r4, b, u32('!'));
  EXPECT_EQ(text_of(r4), "cd!");

  EXPECT_EQ(cdecl<u8>(P.at.string_equals_text, b, text("cd")), 1);
  EXPECT_EQ(cdecl<u8>(P.at.string_equals_text, b, text("cde")), 0);
  EXPECT_EQ(cdecl<u8>(P.at.string_equals_text, b, 0u), 0);
}

TEST_F(SharedStrings, ReleaseFreesTheLastOwner) {
  const Ptr a = string("x");
  const Ptr record = m.u32(a), block = m.u32(record);
  const Ptr b = copy_of(a);
  thiscall(P.at.string_destroy, b);
  EXPECT_EQ(m.u32(b), 0u);
  EXPECT_EQ(services.live.count(record), 1u);
  thiscall(P.at.string_destroy, a);
  EXPECT_EQ(services.live.count(record), 0u);
  EXPECT_EQ(services.live.count(block), 0u);
}

class TextHelpers : public ClassesFixture {};

TEST_F(TextHelpers, Comparisons) {
  const std::string high = "\xe9";
  const struct {
    std::string a, b;
    i32 n, nocase_n, exact_n;
  } cases[] = {
      {"Apple", "aPPLE", -1, 0, -1},  {"a", "B", -1, -1, 1},       {"", "a", -1, -1, -1},
      {"abcX", "ABCY", 3, 0, 1},      {"abcX", "ABCY", 4, -1, 1},  {"abc", "xyz", 0, 0, 0},
      {"abc", "abd", -1, -1, -1},     {"abd", "abc", -1, 1, 1},    {"abc", "abc", -1, 0, 0},
      {high, "e", -1, -1, -1},        {"_a", "A", -1, 1, 1},
  };
  for (const auto& c : cases) {
    const Ptr a = text(c.a), b = text(c.b);
    EXPECT_EQ(cdecl<i32>(P.at.text_compare_nocase_n, a, b, c.n), c.nocase_n) << c.a << " " << c.b << " " << c.n;
    EXPECT_EQ(cdecl<i32>(P.at.text_compare_n, a, b, c.n), c.exact_n) << c.a << " " << c.b << " " << c.n;
    if (c.n < 0) {
      EXPECT_EQ(cdecl<i32>(P.at.text_compare_nocase, a, b), c.nocase_n);
      EXPECT_EQ(cdecl<i32>(P.at.text_compare, a, b), c.exact_n);
    }
  }
  const Ptr s = string("Apple");
  EXPECT_EQ(thiscall<i32>(P.at.string_compare_nocase_text, s, text("APPLE")), 0);
  EXPECT_EQ(thiscall<i32>(P.at.string_compare_n_string, s, string("Apricot"), 2), 0);
  EXPECT_EQ(thiscall<i32>(P.at.string_compare_n_string, s, string("Apricot"), 3), -1);
}

TEST_F(TextHelpers, NumericTest) {
  for (const char* yes : {"12", "-12", "1.5", "-.5", "5.", "", "-"})
    EXPECT_EQ(cdecl<u8>(P.at.text_is_numeric, text(yes)), 1) << yes;
  for (const char* no : {"1.2.3", "1e5", "+5", "1 2", "\xb2"}) EXPECT_EQ(cdecl<u8>(P.at.text_is_numeric, text(no)), 0) << no;
  EXPECT_EQ(thiscall<u8>(P.at.string_is_numeric, string("-3.25")), 1);
}

TEST_F(TextHelpers, CaseAndBoundedFormatting) {
  const Ptr t = text("MiXed \xc9!");
  cdecl(P.at.text_to_lower, t);
  EXPECT_EQ(text_at(t), "mixed \xc9!");
  cdecl(P.at.text_to_upper, t);
  EXPECT_EQ(text_at(t), "MIXED \xc9!");

  const Ptr out = scratch(8);
  for (u32 i = 0; i < 8; ++i) m.set_u8(out + i, 0xcc);
  cdecl(P.at.text_format_bounded, out, 4, text("%s%i"), text("abcdefgh"), 12);
  EXPECT_EQ(text_at(out), "abc");
  EXPECT_EQ(m.u8(out + 4), 0xcc) << "nothing past the size";
  cdecl(P.at.text_format_bounded, out, 0, text("x"));
  EXPECT_EQ(text_at(out), "abc") << "no room: nothing written";
}

}  // namespace
}  // namespace engine::testing
