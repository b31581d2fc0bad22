// Argument specifications, listings, the event and class documentation, and
// the client's configuration-name lookups.
#include "classes_fixture.h"

namespace engine::testing {
namespace {

using AS = classes::ArgumentSpec;

class ArgumentSpecs : public ClassesFixture {
 protected:
  // The specifications built for one documented definition.
  Ptr build(const char* format, const char* names) {
    const Ptr d = define("Doc" + std::to_string(serial_++), -1, format, names);
    thiscall(P.at.event_build_argument_list, d);
    return d;
  }
  i32 count(Ptr d) { return m.u32(d + 0x24) != 0 ? m.i32(m.u32(d + 0x24) + 4) : -1; }
  Ptr spec(Ptr d, i32 i) { return m.u32(m.u32(d + 0x24)) + AS::size * u32(i); }
  std::string printed_spec(Ptr s) {
    const std::size_t before = print_texts.size();
    thiscall(P.at.spec_print, s, 0u);
    std::string out;
    for (std::size_t i = before; i < print_texts.size(); ++i) out += print_texts[i];
    return out;
  }
  int serial_ = 0;
};

TEST_F(ArgumentSpecs, FormatLettersPairWithNames) {
  const Ptr d = build("iV[0,1][2,3][4,5]f[0.5,2]", "count, origin speed");
  ASSERT_EQ(count(d), 3);
  EXPECT_EQ(text_of(AS::name.at(spec(d, 0))), "count");
  EXPECT_EQ(m.i32(spec(d, 0) + 8), 3);
  EXPECT_EQ(m.i32(spec(d, 1) + 8), 1);
  EXPECT_EQ(m.i32(spec(d, 1) + 0x40), 1) << "a capital letter: optional";
  EXPECT_EQ(printed_spec(spec(d, 0)), "int count");
  EXPECT_EQ(printed_spec(spec(d, 1)), "[vector origin<0..1><2..3><4..5>]");
  EXPECT_EQ(printed_spec(spec(d, 2)), "float speed<0.5..2>");
}

TEST_F(ArgumentSpecs, MismatchedCountsAreReported) {
  const Ptr more = build("iis", "a b");
  EXPECT_EQ(count(more), 2);
  const std::string more_name = text_at(m.u32(more + 0x10));
  EXPECT_EQ(print_texts.back(), more_name + ": extra format entry in " + more_name);
  const Ptr fewer = build("i", "a b c");
  EXPECT_EQ(count(fewer), 1);
  EXPECT_EQ(print_texts.back(), text_at(m.u32(fewer + 0x10)) + ": format too short in " + text_at(m.u32(fewer + 0x10)));
  const Ptr open = build("i[0,1", "a");
  EXPECT_EQ(count(open), 1);
  EXPECT_EQ(print_texts.back(), "unclosed range of a in " + text_at(m.u32(open + 0x10)));

  const Ptr none = define("NoArgs", -1, nullptr, "x");
  thiscall(P.at.event_build_argument_list, none);
  EXPECT_EQ(m.u32(none + 0x24), 0u);
  thiscall(P.at.event_free_argument_list, none);
  EXPECT_EQ(m.u32(none + 0x24), 0u);
  const std::size_t live = services.live.size();
  thiscall(P.at.event_free_argument_list, more);
  EXPECT_EQ(m.u32(more + 0x24), 0u);
  EXPECT_LT(services.live.size(), live);
}

TEST_F(ArgumentSpecs, RangeTexts) {
  const struct {
    const char* type;
    const char* range;
    std::string printed;
  } cases[] = {
      {"i", "[0,10]", "int x<0..10>"}, {"i", "[5]", "int x<5..>"},     {"i", "[,5]", "int x<..5>"},
      {"i", "[5,]", "int x<5..>"},     {"f", "[0.5,2]", "float x<0.5..2>"}, {"s", "[32]", "string x<32>"},
      {"v", "[0,1]", "vector x<0..1>"}, {"i", "", "int x"},           {"i", nullptr, "int x"},
      {"q", "[1,2][3,4]", "int x<1..2>"}, {"E", "x[7]y", "[entity x<7..>]"},
  };
  for (const auto& c : cases) {
    const Ptr s = scratch(AS::size);
    thiscall(P.at.spec_construct, s);
    thiscall(P.at.spec_setup, s, text("Ev"), text("x"), text(c.type), c.range ? text(c.range) : 0u);
    EXPECT_EQ(printed_spec(s), c.printed) << c.type << " " << (c.range ? c.range : "null");
    thiscall(P.at.spec_destroy, s);
  }
}

class Listings : public ClassesFixture {
 protected:
  void SetUp() override {
    define("Alpha", 0x1 | 0x8);
    define("beta", 0x2);
    define("Hidden", 0x4);
    define("alps");
  }
};

TEST_F(Listings, RegisteredEventsInNameOrderWithFlagsAndCounts) {
  cdecl(P.at.event_list_registered, 0u);
  EXPECT_EQ(printed(), (std::vector<std::string>{"1 [   ] <none>", "2 [*% ] Alpha", "5 [   ] alps",
                                                 "3 [C  ] beta", "4 of 4"}));
  print_texts.clear();
  m.set_i32(m.u32(P.g.cvar_developer) + 32, 1);
  cdecl(P.at.event_list_registered, text("AL"));
  EXPECT_EQ(printed(), (std::vector<std::string>{"2 [*% ] Alpha", "5 [   ] alps", "2 of 4", "1 hidden"}));
  print_texts.clear();
  cdecl(P.at.event_list_registered, text(""));
  EXPECT_EQ(printed().size(), 6u) << "an empty prefix lists every visible event";
}

TEST_F(Listings, PendingListingOfAnEmptyQueue) {
  cdecl(P.at.event_pool_init);
  set_client_time(250);
  cdecl(P.at.event_list_pending, 0u);
  EXPECT_EQ(printed(), (std::vector<std::string>{"0 pending at 250"}));
}

TEST_F(Listings, DocumentationIntoAFileByPrefix) {
  define("Alpha", -1, "i", "n", "first\nsecond");
  cdecl(P.at.event_build_all_argument_lists);
  cdecl(P.at.event_print_documentation, text("al"), 1);
  ASSERT_EQ(services.files.count("al.txt"), 1u);
  // In construction order: the first Alpha (no arguments), alps, the second Alpha;
  // the hidden one counts out of the total.
  EXPECT_EQ(services.files.at("al.txt"),
            "EVENTS\n======\n   Alpha\n\t\tdoc\n   alps\n\t\tdoc\n   Alpha(int n)\n\t\tfirst\n\t\tsecond\n3 of 4");
  EXPECT_EQ(printed(), (std::vector<std::string>{"wrote al.txt"}));
  cdecl(P.at.event_print_documentation, 0u, 1);
  EXPECT_EQ(services.files.count("events.txt"), 1u);
}

TEST_F(Listings, HtmlEntriesAndSeparators) {
  const Ptr d = define("Three", -1, "iii", "a b c", "x\ny");
  thiscall(P.at.event_build_argument_list, d);
  thiscall(P.at.event_print_documentation_entry, d, 0u, 1);
  std::string all;
  for (const auto& t : printed()) all += t;
  EXPECT_EQ(all, "<H>Three</H><A>(int a, int b, int c)</A><P>x<BR>\ny</P>");
  // The class filter skips names with an underscore.
  print_texts.clear();
  cdecl(P.at.event_print_definition_documentation, define("_inner"), 0u, 0);
  EXPECT_TRUE(printed().empty());
}

class ClassListings : public ClassesFixture {
 protected:
  void SetUp() override {
    one = define("One");
    two = define("Two");
    make_class("TypedObject", "<none>", {});
    make_class("Parent", "TypedObject", {{one, handler()}, {two, handler()}});
    make_class("Kid", "Parent", {{two, handler()}});
    make_class("Bare", "Parent", {});
  }
  Ptr one = 0, two = 0;
};

TEST_F(ClassListings, AncestryAndEventListing) {
  cdecl(P.at.class_print_ancestry, text("kid"));
  EXPECT_EQ(developer_texts, (std::vector<std::string>{"Kid\n", "Parent\n", "TypedObject\n"}));
  developer_texts.clear();
  cdecl(P.at.class_print_ancestry, text("Nobody"));
  EXPECT_EQ(developer_texts, (std::vector<std::string>{"no class Nobody"}));

  developer_texts.clear();
  cdecl(P.at.class_print_event_listing, text("Kid"), 1);
  ASSERT_EQ(services.files.count("Kid.txt"), 1u);
  EXPECT_EQ(services.files.at("Kid.txt"),
            "--\n--\nclass Kid\n--\n\n==\nlevel TypedObject\n\n==\nlevel Parent\n\n   One\n\t\tdoc\n"
            "==\nlevel Kid\n\n   Two\n\t\tdoc\n");
  EXPECT_EQ(developer_texts, (std::vector<std::string>{"listed into Kid.txt"}));
}

TEST_F(ClassListings, DocumentationCountsOwnEventsOnly) {
  const Ptr file = cdecl<Ptr>(0x4c2bea, text("all.html"), text("wb"));
  cdecl(P.at.class_document_class, file, text("Bare"));
  cdecl(P.at.class_document_class, file, text("Kid"));
  cdecl(P.at.class_document_class, file, text("Ghost"));
  cdecl(0x4c2b3c, file);
  EXPECT_EQ(m.i32(P.g.class_doc_class_count), 2);
  EXPECT_EQ(m.i32(P.g.class_doc_event_count), 1);
  EXPECT_EQ(services.files.at("all.html"),
            "\n<C Bare Bare><S Parent Parent><S TypedObject TypedObject></C><E></E>"
            "\n<C Kid Kid><S Parent Parent><S TypedObject TypedObject></C><E><H>Two</H><A></A><P>doc</P></E>");
}

class ConfigurationNames : public ClassesFixture {};

TEST_F(ConfigurationNames, ListedAndLookedUp) {
  configuration[896 + 3] = text("Alpha");
  configuration[896 + 5] = text("beta");
  plant_u32(0xb12ab4 + 4 * 2, 3);
  plant_u32(0xb12b34 + 4 * 1, 5);
  plant_u32(0xb12b34 + 4 * 7, 5);
  plant_u32(0xb12bb4 + 4 * 1, 11), plant_u32(0xb12c34 + 4 * 1, 12);
  plant_u32(0xb12bb4 + 4 * 7, 21), plant_u32(0xb12c34 + 4 * 7, 22);
  EXPECT_EQ(cdecl(0x4070b0, text("ALPHA")), 1u);
  EXPECT_EQ(cdecl(0x4070b0, text("beta")), 0u);
  const Ptr w = scratch(8);
  m.set_u32(w, 99), m.set_u32(w + 4, 99);
  EXPECT_EQ(cdecl(0x407200, text("BeTa"), w, w + 4), 1u);
  EXPECT_EQ(m.u32(w), 11u) << "the first entry decides";
  EXPECT_EQ(m.u32(w + 4), 12u);
  EXPECT_EQ(cdecl(0x407200, text("gamma"), w, w + 4), 0u);
  EXPECT_EQ(m.u32(w), 0u);
  EXPECT_EQ(m.u32(w + 4), 0u);
}

class ClassSystemEntries : public ClassesFixture {};

TEST_F(ClassSystemEntries, EveryEntryOfTheDescriptionIsRegistered) {
  const auto* first = reinterpret_cast<const Address*>(&P.at);
  const std::size_t n = sizeof(P.at) / sizeof(Address);
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_NE(first[i], 0u) << "entry " << i << " has no address";
    EXPECT_NE(m.dispatch_map.find(first[i]), nullptr) << std::hex << first[i];
  }
}

}  // namespace
}  // namespace engine::testing
