#include <cmath>
#include <string>
#include <vector>

#include "engine/crt/crt.h"
#include "engine/memory/tagged_memory.h"
#include "engine/tests/common/core_fixture.h"
#include "engine/tests/text/utility_fixture.h"
#include "engine/utilities/choice_list.h"
#include "shared/crt/strings.h"

namespace engine::utility_testing {
namespace {

using Names = std::vector<std::string>;

// Synthetic image data at the addresses the alias lists read.
constexpr Address kDuplicateAlias = 0x4e0f68;
constexpr Address kOutOfMemory = 0x4e0f48;
constexpr Address kBadDelay = 0x4e0edc;
constexpr Address kBadLimit = 0x4e0ea8;
constexpr Address kBadWeight = 0x4e0e78;
constexpr Address kUnknownWord = 0x4e0e58;
constexpr Address kDuplicateKey = 0x4e0f1c;
constexpr Address kPrintTitle = 0x4e0fd8;
constexpr Address kPrintHeader = 0x4e0fb4;
constexpr Address kPrintLine = 0x4e0fa4;
constexpr Address kPrintClosing = 0x4e0f90;
constexpr Address kRandScale = 0x4d5690;

void plant_text_at(Machine& m, Address at, const std::string& text) {
  crt::write_text(m, at, text, true);
}

// Keywords, messages and constants of the engine image, with texts of the
// test's choosing.
void plant_alias_data(Machine& m) {
  plant_text_at(m, 0x4e0f14, "shared");
  plant_text_at(m, 0x4e0f0c, "once");
  plant_text_at(m, 0x4e0f04, "delay");
  plant_text_at(m, 0x4e0ed4, "limit");
  plant_text_at(m, 0x4e0ea0, "weight");
  plant_text_at(m, kDuplicateAlias, "duplicate %s in %s\n");
  plant_text_at(m, kOutOfMemory, "out of memory\n");
  plant_text_at(m, kBadDelay, "bad delay for %s\n");
  plant_text_at(m, kBadLimit, "bad limit for %s\n");
  plant_text_at(m, kBadWeight, "bad weight for %s\n");
  plant_text_at(m, kUnknownWord, "unknown word for %s\n");
  plant_text_at(m, kDuplicateKey, "key %i twice in %s\n");
  plant_text_at(m, kPrintTitle, "list %s\n");
  plant_text_at(m, kPrintHeader, "names:\n");
  plant_text_at(m, kPrintLine, "%s %g %s\n");
  plant_text_at(m, kPrintClosing, "%i\n");
  plant_text_at(m, kGlobalChoiceListName, "everyone");
  m.set_f32(0x4d5338, 0.0f);
  m.set_f64(0x4d5680, 0.001);
  m.set_f64(0x4d5688, 0.5);
  m.set_f32(kRandScale, 1.0f / 32768.0f);
}

class ChoiceLists : public UtilityFixture {
 protected:
  ChoiceLists() { plant_alias_data(m); }

  Ptr new_list(const char* name = "sounds") { return invoke(choicelist_create, text(name)); }
  i32 add(Ptr list, const std::string& name, const std::string& target, const char* parameters = nullptr) {
    return invoke(choicelist_add, list, text(name), text(target), parameters ? text(parameters) : Ptr(0));
  }
  i32 count(Ptr list) const { return get(m, list, ChoiceList::count); }
  Ptr sorted(Ptr list, i32 i) const { return m.u32(get(m, list, ChoiceList::sorted) + 4 * u32(i)); }
  Names sorted_names(Ptr list) {
    invoke(choicelist_sort, list);
    Names names;
    for (i32 i = 0; i < count(list); ++i) names.push_back(text_at(sorted(list, i)));
    return names;
  }
  Names chain_names(Ptr list) const {
    Names names;
    for (Ptr e = get(m, list, ChoiceList::chain); e != 0; e = get(m, e, ChoiceEntry::next)) names.push_back(text_at(e));
    return names;
  }
  Ptr entry_named(Ptr list, const std::string& name) const {
    for (Ptr e = get(m, list, ChoiceList::chain); e != 0; e = get(m, e, ChoiceEntry::next))
      if (text_at(e) == name) return e;
    ADD_FAILURE() << "no entry " << name;
    return 0;
  }

  struct Range {
    i32 first, last;
    float total;
  };
  Range range(Ptr list, const std::string& name) {
    const Ptr out = scratch(12);
    m.set_f32(out + 8, -99.0f);
    invoke(choicelist_find_range, list, text(name), out, out + 4, out + 8);
    return {m.i32(out), m.i32(out + 4), m.f32(out + 8)};
  }

  std::string target_of(Ptr result) const { return result == 0 ? "(none)" : text_at(result); }
  std::string pick(Ptr list, const std::string& name) { return target_of(invoke(choicelist_pick, list, text(name))); }
  std::string choose(Ptr list, const std::string& name, i32 random, i32 key) {
    return target_of(invoke(choicelist_find, list, text(name), random, key));
  }

  // The value the C runtime's rand gives next, leaving it to give it again.
  i32 next_rand() {
    invoke(crt_srand, 4242u);
    const i32 r = invoke(crt_rand);
    invoke(crt_srand, 4242u);
    return r;
  }
};

TEST_F(ChoiceLists, ANewListIsEmptyWithItsNameCut) {
  const Ptr list = invoke(choicelist_create, text(std::string(40, 'n')));
  EXPECT_EQ(text_at(list), std::string(31, 'n'));
  EXPECT_EQ(get(m, list, ChoiceList::unsorted), 0);
  EXPECT_EQ(count(list), 0);
  EXPECT_EQ(get(m, list, ChoiceList::sorted), 0u);
  EXPECT_EQ(get(m, list, ChoiceList::chain), 0u);
  EXPECT_EQ(text_at(invoke(choicelist_create, Ptr(0))), "");
  for (const auto& [block, info] : neighbours.live) {
    EXPECT_EQ(info.tag, kChoiceMemoryTag);
    EXPECT_EQ(info.size, ChoiceList::size);
  }
}

TEST_F(ChoiceLists, AddedEntriesAreLowerCasedCutAndSortedLazily) {
  const Ptr list = new_list();
  for (const char* name : {"Step3", "door", "STEP1", "alarm", "step2"}) EXPECT_EQ(add(list, name, name), 1);
  EXPECT_EQ(get(m, list, ChoiceList::unsorted), 1);
  EXPECT_EQ(count(list), 5);
  EXPECT_EQ(chain_names(list), (Names{"step2", "alarm", "step1", "door", "step3"}));

  EXPECT_EQ(sorted_names(list), (Names{"alarm", "door", "step1", "step2", "step3"}));
  EXPECT_EQ(get(m, list, ChoiceList::unsorted), 0);
  EXPECT_EQ(chain_names(list), (Names{"step3", "step2", "step1", "door", "alarm"}));
  EXPECT_EQ(text_at(entry_named(list, "step1") + 32), "STEP1");

  const Ptr entry = invoke(choicelist_lookup_prefix, list, text("ALA"));
  ASSERT_NE(entry, 0u);
  EXPECT_EQ(get(m, entry, ChoiceEntry::weight), 1.0f);
  EXPECT_EQ(get(m, entry, ChoiceEntry::use_limit), -1);
  EXPECT_EQ(get(m, entry, ChoiceEntry::rearm_delay), 0.0f);
  EXPECT_EQ(get(m, entry, ChoiceEntry::key_usage), 0u);
  EXPECT_EQ(m.u16(entry + 166), 0u) << "the gap is cleared";

  const Ptr cut = new_list();
  add(cut, std::string(40, 'A'), std::string(200, 't'));
  const Ptr long_entry = get(m, cut, ChoiceList::chain);
  EXPECT_EQ(text_at(long_entry), std::string(31, 'a'));
  EXPECT_EQ(text_at(long_entry + 32), std::string(127, 't'));
  for (const auto& [block, info] : neighbours.live) EXPECT_EQ(info.tag, kChoiceMemoryTag);
}

TEST_F(ChoiceLists, PrefixDuplicatesBeforeASort) {
  const Ptr list = new_list();
  add(list, "pain1", "a.wav");
  EXPECT_EQ(add(list, "pain10", "b.wav"), 1);  // pain1 begins it: refused silently
  EXPECT_EQ(count(list), 1);
  EXPECT_EQ(add(list, "Pain1", "c.wav"), 1);  // compared as passed in: accepted
  EXPECT_EQ(add(list, "pain", "d.wav"), 1);   // begins nothing older: accepted
  EXPECT_EQ(count(list), 3);
  EXPECT_TRUE(core.developer_prints.empty());

  // The sort keeps pain and drops both pain1 entries, naming the first drop.
  const i32 blocks = i32(neighbours.live.size());
  EXPECT_EQ(sorted_names(list), (Names{"pain"}));
  EXPECT_EQ(i32(neighbours.live.size()), blocks - 2 + 1) << "dropped entries were not freed (the sorted array is new)";
  const auto messages = developer_prints_of(kDuplicateAlias);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, "duplicate pain in sounds\n");
  EXPECT_EQ(messages[0].words[1], list);
}

TEST_F(ChoiceLists, PrefixDuplicatesOfASortedList) {
  const Ptr list = new_list();
  add(list, "pain1", "a.wav");
  invoke(choicelist_sort, list);
  EXPECT_EQ(add(list, "PAIN", "a.wav"), 1);  // same target: refused without a word
  EXPECT_TRUE(core.developer_prints.empty());
  EXPECT_EQ(add(list, "pain", "other.wav"), 1);
  EXPECT_EQ(count(list), 1);
  ASSERT_EQ(developer_prints_of(kDuplicateAlias).size(), 1u);
  EXPECT_EQ(developer_prints_of(kDuplicateAlias)[0].text, "duplicate pain in sounds\n");
  EXPECT_EQ(add(list, "pain2", "b.wav"), 1);
  EXPECT_EQ(count(list), 2);
}

TEST_F(ChoiceLists, ParametersSetTheEntryAndReportBadWords) {
  struct Case {
    const char* parameters;
    float weight, delay;
    i32 limit;
    u8 shared, once;
    std::vector<Address> messages;
  } cases[] = {
      {"SHARED once Delay 2.5 limit 3 weight 4", 4.0f, 2.5f, 3, 1, 1, {}},
      {"delay 0", 1.0f, 0.0f, -1, 0, 0, {kBadDelay}},
      {"delay", 1.0f, 0.0f, -1, 0, 0, {}},
      {"limit -1 weight 0", 1.0f, 0.0f, -1, 0, 0, {kBadLimit, kBadWeight}},
      {"bogus weight 0.25", 0.25f, 0.0f, -1, 0, 0, {kUnknownWord}},
      {"limit 2 delay", 1.0f, 0.0f, 2, 0, 0, {}},
      {"\"weight\" \"3\" // rest", 3.0f, 0.0f, -1, 0, 0, {}},
      {"", 1.0f, 0.0f, -1, 0, 0, {}},
  };
  for (const Case& c : cases) {
    core.prints.clear();
    const Ptr list = new_list();
    add(list, "x", "x.wav", c.parameters);
    const Ptr entry = get(m, list, ChoiceList::chain);
    EXPECT_EQ(get(m, entry, ChoiceEntry::weight), c.weight) << c.parameters;
    EXPECT_EQ(get(m, entry, ChoiceEntry::rearm_delay), c.delay) << c.parameters;
    EXPECT_EQ(get(m, entry, ChoiceEntry::use_limit), c.limit) << c.parameters;
    EXPECT_EQ(get(m, entry, ChoiceEntry::shared_usage), c.shared) << c.parameters;
    EXPECT_EQ(get(m, entry, ChoiceEntry::once_only), c.once) << c.parameters;
    std::vector<Address> printed;
    for (const Printed& p : core.prints) {
      printed.push_back(p.format);
      EXPECT_EQ(p.words[0], entry) << c.parameters;
    }
    EXPECT_EQ(printed, c.messages) << c.parameters;
  }
}

TEST_F(ChoiceLists, TheRangeOfANameLeavesOutUnderscoreAliases) {
  const Ptr list = new_list();
  add(list, "painful", "f", "weight 4");
  add(list, "pain_loud1", "l", "weight 8");
  add(list, "pain2", "2", "weight 2");
  add(list, "pain1", "1");
  add(list, "door", "d", "weight 16");
  add(list, "_hidden", "h");
  add(list, "x_a", "xa");
  EXPECT_EQ(sorted_names(list), (Names{"_hidden", "door", "pain1", "pain2", "pain_loud1", "painful", "x_a"}));

  struct Case {
    const char* name;
    Range expected;
  } cases[] = {
      {"PAIN", {2, 5, 7.0f}},         // pain_loud1 lies inside but is not counted
      {"pain_", {4, 4, 8.0f}},
      {"pain2", {3, 3, 2.0f}},
      {"", {1, 6, 32.0f}},            // every name not starting with '_'
      {"_", {0, 0, 1.0f}},
      {"d", {1, 1, 16.0f}},
      {"x", {-1, -1, -99.0f}},        // nothing gathered: the total is not written
      {"y", {-1, -1, -99.0f}},
  };
  for (const Case& c : cases) {
    const Range got = range(list, c.name);
    EXPECT_EQ(got.first, c.expected.first) << c.name;
    EXPECT_EQ(got.last, c.expected.last) << c.name;
    EXPECT_EQ(got.total, c.expected.total) << c.name;
  }
  EXPECT_EQ(range(list, std::string(32, 'p')).first, -1);
  EXPECT_EQ(invoke(choicelist_lookup_prefix, list, text(std::string(32, 'p'))), 0u);
}

TEST_F(ChoiceLists, AtMost64VariantsAreGathered) {
  const Ptr list = new_list();
  for (int i = 0; i < 80; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "v%02d", i);
    add(list, name, name);
  }
  const Range got = range(list, "v");
  EXPECT_EQ(got.total, 64.0f);
  EXPECT_EQ(got.last - got.first + 1, 64);
}

TEST_F(ChoiceLists, WeightedPicks) {
  const Ptr list = new_list();
  const i32 r = next_rand();
  ASSERT_GT(r, 0);
  // Weights r and 32768 - r: the target r x 32768 / 32768 equals the first
  // running sum exactly, and a target equal to a sum moves on.
  add(list, "hit1", "first.wav", ("weight " + std::to_string(r)).c_str());
  add(list, "hit2", "second.wav", ("weight " + std::to_string(32768 - r)).c_str());
  EXPECT_EQ(pick(list, "hit"), "second.wav");

  plant_f32(kRandScale, 0.0f);
  EXPECT_EQ(pick(list, "hit"), "first.wav");
  EXPECT_EQ(pick(list, "miss"), "(none)");
  EXPECT_EQ(pick(0, "hit"), "(none)");

  // An underscore alias inside the range takes part in the walk.
  const Ptr pains = new_list();
  for (const char* name : {"pain1", "pain2", "pain_loud1", "painful"}) add(pains, name, name);
  plant_f32(kRandScale, to_f32(0.99 / next_rand()));
  EXPECT_EQ(pick(pains, "pain"), "pain_loud1");
}

TEST_F(ChoiceLists, ChoosingInOrderRearmsAfterTheLastVariant) {
  const Ptr list = new_list();
  for (const char* name : {"step3", "step1", "step2"}) add(list, name, name);
  neighbours.now_ms = 1000;
  EXPECT_EQ(choose(list, "step", 0, 5), "step1");
  EXPECT_EQ(choose(list, "step", 0, 5), "step2");
  EXPECT_EQ(choose(list, "step", 0, 5), "step3");
  // Rearming with delay 0 needs at least a millisecond since the last use.
  EXPECT_EQ(choose(list, "step", 0, 5), "(none)");
  neighbours.now_ms = 1001;
  EXPECT_EQ(choose(list, "step", 0, 5), "step1");

  // Each key keeps its own history, in records on the entries.
  EXPECT_EQ(choose(list, "step", 0, 9), "step1");
  const Ptr record = invoke(choicelist_usage_find, entry_named(list, "step1"), 9);
  ASSERT_NE(record, 0u);
  EXPECT_EQ(get(m, record, ChoiceKeyUsage::use_count), 1);
  EXPECT_EQ(get(m, record, ChoiceKeyUsage::used), 1);
  EXPECT_EQ(get(m, record, ChoiceKeyUsage::last_use), 1001);
  EXPECT_EQ(get(m, entry_named(list, "step1"), ChoiceEntry::use_count), 0) << "keyed use touched the entry";
}

TEST_F(ChoiceLists, SharedEntriesAndTheNoKeyShareOneHistory) {
  const Ptr list = new_list();
  add(list, "bell", "bell.wav", "shared delay 2");
  neighbours.now_ms = 500;
  EXPECT_EQ(choose(list, "bell", 0, 3), "bell.wav");
  EXPECT_EQ(choose(list, "bell", 0, 4), "(none)");
  EXPECT_EQ(choose(list, "bell", 0, kNoUsageKey), "(none)");
  const Ptr bell = get(m, list, ChoiceList::chain);
  EXPECT_EQ(get(m, bell, ChoiceEntry::key_usage), 0u);
  EXPECT_EQ(get(m, bell, ChoiceEntry::use_count), 1);
  neighbours.now_ms = 2500;  // exactly the delay: not yet
  EXPECT_EQ(choose(list, "bell", 0, 4), "(none)");
  neighbours.now_ms = 2501;
  EXPECT_EQ(choose(list, "bell", 0, 4), "bell.wav");
  EXPECT_EQ(get(m, bell, ChoiceEntry::use_count), 2);
  EXPECT_EQ(get(m, bell, ChoiceEntry::last_use), 2501);
}

TEST_F(ChoiceLists, OnceOnlyEntriesAndUseLimits) {
  const Ptr list = new_list();
  add(list, "intro1", "i1", "once");
  add(list, "intro2", "i2", "once");
  neighbours.now_ms = 10;
  EXPECT_EQ(choose(list, "intro", 0, 1), "i1");
  EXPECT_EQ(choose(list, "intro", 0, 1), "i2");
  neighbours.now_ms = 100000;
  EXPECT_EQ(choose(list, "intro", 0, 1), "(none)");
  EXPECT_EQ(choose(list, "intro", 0, 2), "i1");  // another key's own history

  const Ptr limited = new_list();
  add(limited, "cry", "cry.wav", "limit 2");
  for (i32 now : {1, 2, 3}) {
    neighbours.now_ms = now;
    EXPECT_EQ(choose(limited, "cry", 0, kNoUsageKey), now < 3 ? "cry.wav" : "(none)") << now;
  }
}

TEST_F(ChoiceLists, ARandomChoiceStaysInsideTheAvailableVariants) {
  const Ptr list = new_list();
  for (const char* name : {"a1", "a2", "a3", "a4"}) add(list, name, name);
  plant_f32(kRandScale, 0.0f);  // 0 + 0.5 truncates to the first
  EXPECT_EQ(choose(list, "a", 1, 7), "a1");
  plant_f32(kRandScale, 1.0f);  // far past the count: the last available
  ASSERT_GT(next_rand(), 0);
  EXPECT_EQ(choose(list, "a", 1, 7), "a4");
  EXPECT_EQ(choose(list, "a", 1, 7), "a3");
  // With a fraction of one half and two left: 2 x 0.5 + 0.5 truncates to 1.
  plant_f32(kRandScale, to_f32(0.5 / next_rand()));
  EXPECT_EQ(choose(list, "a", 1, 7), "a2");
}

TEST_F(ChoiceLists, SavedUsageIsRestoredOnlyForASingleEntry) {
  const Ptr list = new_list();
  for (const char* name : {"gun1", "gun2", "knife"}) add(list, name, name);
  invoke(choicelist_set_entry_usage, list, text("gun"), 5, 1, 77);  // two entries: nothing
  invoke(choicelist_set_entry_usage, list, text("knife"), 5, 0x101, 77);
  const Ptr knife = entry_named(list, "knife");
  EXPECT_EQ(get(m, knife, ChoiceEntry::use_count), 5);
  EXPECT_EQ(get(m, knife, ChoiceEntry::used), 1);
  EXPECT_EQ(get(m, knife, ChoiceEntry::last_use), 77);
  EXPECT_EQ(get(m, entry_named(list, "gun1"), ChoiceEntry::use_count), 0);

  invoke(choicelist_set_key_usage, list, text("gun2"), 12, 3, 1, 88);
  const Ptr record = invoke(choicelist_usage_find, entry_named(list, "gun2"), 12);
  ASSERT_NE(record, 0u);
  EXPECT_EQ(get(m, record, ChoiceKeyUsage::use_count), 3);
  EXPECT_EQ(get(m, record, ChoiceKeyUsage::used), 1);
  EXPECT_EQ(get(m, record, ChoiceKeyUsage::last_use), 88);
  invoke(choicelist_set_key_usage, list, text("gun2"), 12, 4, 0, 99);  // the same record again
  EXPECT_EQ(get(m, record, ChoiceKeyUsage::use_count), 4);
  EXPECT_EQ(get(m, entry_named(list, "gun2"), ChoiceEntry::key_usage), record);
  EXPECT_EQ(get(m, record, ChoiceKeyUsage::next), 0u);

  invoke(choicelist_set_key_usage, list, text("knife"), kNoUsageKey, 9, 1, 1);
  EXPECT_EQ(get(m, knife, ChoiceEntry::key_usage), 0u);
  EXPECT_EQ(get(m, knife, ChoiceEntry::use_count), 5);
}

TEST_F(ChoiceLists, UsageRecords) {
  const Ptr list = new_list();
  add(list, "x", "x");
  const Ptr entry = get(m, list, ChoiceList::chain);
  EXPECT_EQ(invoke(choicelist_usage_add, entry, kNoUsageKey), 0u);
  EXPECT_EQ(invoke(choicelist_usage_add, Ptr(0), 3), 0u);
  const Ptr three = invoke(choicelist_usage_add, entry, 3);
  const Ptr four = invoke(choicelist_usage_add, entry, 4);
  EXPECT_EQ(get(m, entry, ChoiceEntry::key_usage), four);
  EXPECT_EQ(get(m, four, ChoiceKeyUsage::next), three);
  EXPECT_EQ(invoke(choicelist_usage_find, entry, 3), three);
  EXPECT_EQ(invoke(choicelist_usage_add, entry, 3), 0u);
  ASSERT_EQ(prints_of(kDuplicateKey).size(), 1u);
  EXPECT_EQ(prints_of(kDuplicateKey)[0].text, "key 3 twice in x\n");
  EXPECT_EQ(invoke(choicelist_entry_shared, entry, 3), 0);
  EXPECT_EQ(invoke(choicelist_entry_shared, entry, kNoUsageKey), 1);
}

TEST_F(ChoiceLists, ForgettingKeyUsageKeepsTheSharedState) {
  const Ptr list = new_list();
  add(list, "a1", "a1");
  add(list, "a2", "a2", "shared");
  neighbours.now_ms = 5;
  choose(list, "a", 0, 1);
  choose(list, "a", 0, 2);
  choose(list, "a", 0, 1);
  const size_t blocks = neighbours.live.size();
  invoke(choicelist_free_key_usage, list);
  EXPECT_EQ(neighbours.live.size(), blocks - 2);
  EXPECT_EQ(get(m, entry_named(list, "a1"), ChoiceEntry::key_usage), 0u);
  EXPECT_EQ(get(m, entry_named(list, "a2"), ChoiceEntry::used), 1);
  EXPECT_EQ(choose(list, "a", 0, 1), "a1");  // a fresh history for key 1
}

TEST_F(ChoiceLists, ClearingAndDestroyingFreeEveryBlock) {
  const Ptr list = new_list();
  for (const char* name : {"a1", "a2", "b"}) add(list, name, name);
  choose(list, "a", 0, 1);
  invoke(choicelist_clear, list);
  EXPECT_EQ(count(list), 0);
  EXPECT_EQ(get(m, list, ChoiceList::sorted), 0u);
  EXPECT_EQ(get(m, list, ChoiceList::chain), 0u);
  EXPECT_EQ(neighbours.live.size(), 1u);
  EXPECT_EQ(text_at(list), "sounds");

  add(list, "c", "c");
  invoke(choicelist_destroy, list);
  EXPECT_TRUE(neighbours.live.empty());
}

TEST_F(ChoiceLists, PrintingGoesToTheDeveloperPrint) {
  const Ptr list = new_list();
  invoke(choicelist_print, list);
  std::string printed;
  for (const Printed& p : core.developer_prints) printed += p.text;
  EXPECT_EQ(printed, "list sounds\nnames:\n0\n");

  core.developer_prints.clear();
  add(list, "b", "b.wav", "weight 0.5");
  add(list, "a", "a.wav");
  invoke(choicelist_print, list);
  printed.clear();
  for (const Printed& p : core.developer_prints) printed += p.text;
  EXPECT_EQ(printed, "list sounds\nnames:\na 1 a.wav\nb 0.5 b.wav\n2\n");
  EXPECT_TRUE(core.prints.empty());
}

TEST_F(ChoiceLists, TheGlobalListIsMadeOnFirstUse) {
  m.set_u32(kGlobalChoiceList, 0);
  plant_f32(kRandScale, 0.0f);
  EXPECT_EQ(invoke(global_choices_add, text("menu1"), text("m1.wav"), Ptr(0)), 1);
  const Ptr list = m.u32(kGlobalChoiceList);
  ASSERT_NE(list, 0u);
  EXPECT_EQ(text_at(list), "everyone");
  EXPECT_EQ(target_of(invoke(global_choices_pick, text("menu"))), "m1.wav");
  invoke(global_choices_print);
  EXPECT_EQ(developer_prints_of(kPrintClosing).size(), 1u);
  invoke(global_choices_clear);
  EXPECT_EQ(m.u32(kGlobalChoiceList), list);
  EXPECT_EQ(count(list), 0);
  EXPECT_EQ(invoke(choicelist_add, Ptr(0), text("a"), text("b"), Ptr(0)), 0);
}

TEST_F(ChoiceLists, AnEntryThatCannotBeMadeIsFatal) {
  const Ptr list = new_list();
  neighbours.refuse_allocations = true;
  const u32 esp = m.esp;
  try {
    add(list, "x", "x");
    ADD_FAILURE() << "the run went on";
  } catch (const RaisedError& e) {
    EXPECT_EQ(e.code, -1);
    EXPECT_EQ(e.format, kOutOfMemory);
  }
  m.esp = esp;
  EXPECT_EQ(count(list), 0);
}

// The lists on the engine's own tagged memory.
class ChoiceListsOnTaggedMemory : public engine::testing::CoreFixture {
 protected:
  ChoiceListsOnTaggedMemory() {
    plant_alias_data(m);
    invoke(tagmem_init);
  }
  // Blocks on the list of the alias-list tag.
  int tagged_blocks() const {
    const Address head = tag_head(kChoiceMemoryTag);
    int n = 0;
    for (Ptr b = m.u32(head + 8); b != head && n < 1000; b = m.u32(b + 8)) ++n;
    return n;
  }
};

TEST_F(ChoiceListsOnTaggedMemory, EveryBlockIsTaggedAndReleased) {
  invoke(crt_rand);  // the C runtime's own data for rand, made once
  const std::size_t heap_blocks = services.live.size();
  const Ptr list = invoke(choicelist_create, text("sounds"));
  for (const char* name : {"pain2", "pain1", "pain10", "door"}) invoke(choicelist_add, list, text(name), text(name), text("weight 2"));
  EXPECT_EQ(tagged_blocks(), 1 + 3);
  m.set_f32(kRandScale, 0.0f);
  EXPECT_EQ(text_at(invoke(choicelist_pick, list, text("pain"))), "pain1");
  EXPECT_EQ(tagged_blocks(), 1 + 3 + 1);  // and the sorted array
  invoke(choicelist_set_key_usage, list, text("door"), 4, 1, 1, 0);
  EXPECT_EQ(tagged_blocks(), 1 + 3 + 1 + 1);
  invoke(tagmem_check_all);
  invoke(choicelist_destroy, list);
  EXPECT_EQ(tagged_blocks(), 0);
  EXPECT_EQ(core.errors, 0);
  EXPECT_EQ(services.live.size(), heap_blocks);
}

}  // namespace
}  // namespace engine::utility_testing
