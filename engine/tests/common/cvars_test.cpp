// Console variables and their console commands.
#include "engine/common/core.h"
#include "engine_core_fixture.h"

namespace engine::core_testing {
namespace {

using R = CvarRecord;

class Cvars : public CoreFixture {
 protected:
  Cvars() { start_core(); }
  i32 field(Ptr record, i32 offset) const { return m.i32(record + u32(offset)); }
  std::string default_of(Ptr record) const { return text_at(get(m, record, R::default_text)); }
  std::string deferred_of(Ptr record) const {
    const Ptr t = get(m, record, R::deferred_text);
    return t == 0 ? "(none)" : text_at(t);
  }
  Ptr assign(const std::string& name, const char* value, i32 force) {
    return invoke(cvar_assign, text(name), value == nullptr ? Ptr{0} : text(value), force);
  }
};

TEST_F(Cvars, NumberFormsComeFromTheTextIndependently) {
  struct Case {
    const char* text;
    float value;
    i32 integer;
  } cases[] = {{"2.9", 2.9f, 2}, {"1e3", 1000.0f, 1}, {"letters", 0.0f, 0}, {"  -7x", -7.0f, -7}, {"", 0.0f, 0}};
  for (const Case& c : cases) {
    const Ptr record = declare(std::string("n_") + c.text, c.text, 0);
    EXPECT_EQ(get(m, record, R::value), c.value) << c.text;
    EXPECT_EQ(get(m, record, R::integer), c.integer) << c.text;
    EXPECT_EQ(get(m, record, R::modified), 1);
    EXPECT_EQ(get(m, record, R::modification_count), 1);
  }
}

TEST_F(Cvars, ASecondDeclarationMergesFlagsAndKeepsTextAndDefault) {
  m.set_u32(kCvarChangedFlags, 0);
  const Ptr record = declare("speed", "10", kCvarPersist);
  EXPECT_EQ(m.u32(kCvarChangedFlags), 0u) << "creation leaves the changed flags alone";
  assign("speed", "20", 1);
  EXPECT_EQ(declare("SPEED", "30", kCvarHostInfo), record);
  EXPECT_EQ(variable_text("speed"), "20");
  EXPECT_EQ(default_of(record), "10");
  EXPECT_EQ(get(m, record, R::flags), kCvarPersist | kCvarHostInfo);

  declare("speed", "40", kCvarNewDefault);
  EXPECT_EQ(default_of(record), "40");
}

TEST_F(Cvars, AConsoleMadeVariableTakesTheDeclaredDefaultAndFlags) {
  run("made 5");  // not a command: the variable stage creates nothing for an unknown name
  EXPECT_EQ(variable("made"), 0u);
  run("set made 5");
  const Ptr record = variable("made");
  EXPECT_EQ(get(m, record, R::flags), kCvarConsoleMade);
  declare("made", "1", kCvarPersist);
  EXPECT_EQ(variable_text("made"), "5");
  EXPECT_EQ(default_of(record), "1");
  EXPECT_EQ(get(m, record, R::flags), kCvarPersist);
}

TEST_F(Cvars, AssignmentRules) {
  const Ptr record = declare("plain", "a", kCvarPersist);
  m.set_u32(kCvarChangedFlags, 0);
  assign("plain", "a", 0);
  EXPECT_EQ(get(m, record, R::modification_count), 1) << "the same text changes nothing";
  EXPECT_EQ(m.u32(kCvarChangedFlags), kCvarPersist) << "yet marks the flags";
  assign("plain", "b", 0);
  EXPECT_EQ(get(m, record, R::modification_count), 2);
  assign("plain", nullptr, 0);
  EXPECT_EQ(variable_text("plain"), "a") << "no text means the default";

  EXPECT_EQ(assign("absent", nullptr, 0), 0u);
  EXPECT_EQ(variable("absent"), 0u);
  EXPECT_EQ(get(m, assign("forced", "x", 1), R::flags), 0u);
  EXPECT_EQ(get(m, assign("typed", "x", 0), R::flags), kCvarConsoleMade);

  struct Case {
    u32 flags;
    const char* message;  // part of the refusal
  } refusals[] = {{kCvarLocked, "read only"}, {kCvarStartupOnly, "command line"}};
  for (const Case& c : refusals) {
    const std::string name = "guarded" + std::to_string(c.flags);
    declare(name, "old", c.flags);
    world.console.clear();
    assign(name, "new", 0);
    EXPECT_EQ(variable_text(name), "old");
    EXPECT_NE(world.console.find(c.message), std::string::npos) << world.console;
    assign(name, "new", 1);
    EXPECT_EQ(variable_text(name), "new") << "forced changes pass";
  }
}

TEST_F(Cvars, GatedVariablesFollowTheGate) {
  declare("gated", "0", kCvarGated);
  assign("gated", "1", 0);
  EXPECT_EQ(variable_text("gated"), "1") << "the gate's default lets changes through";
  invoke(cvar_store_text, text("cheats"), text("0"));
  assign("gated", "2", 0);
  EXPECT_EQ(variable_text("gated"), "1");
  invoke(cvar_reset_gated);
  EXPECT_EQ(variable_text("gated"), "0");
}

TEST_F(Cvars, DeferredChangesWaitForTheNextDeclaration) {
  const Ptr record = declare("later", "1", kCvarDeferred);
  world.console.clear();
  assign("later", "2", 0);
  EXPECT_EQ(variable_text("later"), "1");
  EXPECT_EQ(get(m, record, R::integer), 1);
  EXPECT_EQ(deferred_of(record), "2");
  EXPECT_EQ(get(m, record, R::modification_count), 2);
  EXPECT_EQ(world.console, text_at(cvar_deferred_message()).replace(0, 2, "later"));
  assign("later", "2", 0);
  EXPECT_EQ(get(m, record, R::modification_count), 2) << "the same deferred text again changes nothing";

  declare("later", "1", 0);
  EXPECT_EQ(variable_text("later"), "2");
  EXPECT_EQ(deferred_of(record), "(none)");

  assign("later", "3", 0);
  assign("later", "4", 1);
  EXPECT_EQ(variable_text("later"), "4");
  EXPECT_EQ(deferred_of(record), "(none)") << "a forced change discards the deferred text";
}

TEST_F(Cvars, NamesAndThePlaceholder) {
  struct Case {
    const char* name;
    i32 valid;
  } cases[] = {{"", 1}, {"ok_name", 1}, {"semi;colon", 0}, {"back\\slash", 0}, {"quo\"te", 0}};
  for (const Case& c : cases) EXPECT_EQ(invoke(cvar_name_is_valid, text(c.name)), c.valid) << c.name;
  EXPECT_EQ(invoke(cvar_name_is_valid, Ptr{0}), 0);
  assign("bad;name", "v", 1);
  EXPECT_EQ(variable("bad;name"), 0u);
  EXPECT_EQ(variable_text("BADNAME"), "v");
}

TEST_F(Cvars, StoringNumbers) {
  struct Case {
    float number;
    const char* text;
  } cases[] = {{3.0f, "3"}, {-0.0f, "0"}, {0.5f, "0.500000"}, {2.5f, "2.500000"}, {3e9f, "3000000000.000000"}};
  for (const Case& c : cases) {
    invoke(cvar_store_number, text("num"), c.number);
    EXPECT_EQ(variable_text("num"), c.text) << c.number;
  }
}

TEST_F(Cvars, TheTableHoldsItsSlotsAndNoMore) {
  const u32 used = m.u32(kCvarCount);
  for (u32 i = used; i < kCvarSlots; ++i) declare("v" + std::to_string(i), "", 0);
  EXPECT_FALSE(expect_program_end([&] { declare("one_more", "", 0); }).empty());
}

TEST_F(Cvars, CompletionAndInfoStrings) {
  declare("name_a", "1", kCvarHostInfo);
  declare("NAME_b", "2", kCvarHostInfo | kCvarPlayerInfo);
  declare("other", "3", kCvarPlayerInfo);
  EXPECT_EQ(text_at(invoke(cvar_complete_name, text("name"), 0)), "NAME_b");
  EXPECT_EQ(text_at(invoke(cvar_complete_name, text("name"), 1)), "name_a");
  EXPECT_EQ(invoke(cvar_complete_name, text("name"), 2), 0u);
  EXPECT_EQ(invoke(cvar_complete_name, text(""), 0), 0u);
  EXPECT_EQ(text_at(invoke(cvar_collect_info_string, kCvarHostInfo)), "\\NAME_b\\2\\name_a\\1");
  EXPECT_EQ(text_at(invoke(cvar_collect_info_string, kCvarPlayerInfo)), "\\other\\3\\NAME_b\\2");
  EXPECT_EQ(invoke(cvar_float_of, text("other")), 3.0f);
  EXPECT_EQ(invoke(cvar_float_of, text("missing")), 0.0f);
  EXPECT_EQ(text_at(invoke(cvar_text_of, text("missing"))), "");
}

TEST_F(Cvars, TheConsoleLineShowsOrSetsAVariable) {
  declare("shown", "d", kCvarDeferred);
  run("shown x");
  world.console.clear();
  run("SHOWN");
  EXPECT_EQ(world.console, "\"shown\" is \"d\", default \"d\"\ndeferred: \"x\"\n");
  declare("two", "0", 0);
  run("two 1 2");
  EXPECT_EQ(variable_text("two"), "1");
}

TEST_F(Cvars, SetJoinsWordsWithinItsLimit) {
  run("set joined a b c");
  EXPECT_EQ(variable_text("joined"), "a b c");
  const std::string word(100, 'w');
  run("set long " + word + " " + word + " " + word);
  EXPECT_EQ(variable_text("long"), word + " " + word + " ");
  run("set huge " + std::string(260, 'h'));
  EXPECT_EQ(variable_text("huge"), "");
  world.console.clear();
  run("set lonely");
  EXPECT_NE(world.console.find("set <variable>"), std::string::npos);
}

TEST_F(Cvars, TheFlagVariantsNeedExactlyThreeWords) {
  declare("locked", "0", kCvarLocked);
  run("seta locked 1");
  EXPECT_EQ(variable_text("locked"), "0");
  EXPECT_EQ(get(m, variable("locked"), R::flags), kCvarLocked | kCvarPersist) << "the flag is added anyway";
  run("sets four words here");
  EXPECT_EQ(variable("four"), 0u);
  run("setu player 1");
  EXPECT_EQ(get(m, variable("player"), R::flags), kCvarConsoleMade | kCvarPlayerInfo);
}

TEST_F(Cvars, ToggleResetAndArithmetic) {
  struct Case {
    const char* start;
    const char* command;
    const char* result;
  } cases[] = {
      {"0.5", "toggle v", "1"},     {"2", "toggle v", "0"},        {"1", "add v 2", "3"},
      {"1", "add v 0.5", "1.500000"}, {"5", "subtract v 7", "-2"}, {"3", "multiply v 1.5", "4.500000"},
      {"7", "reset v", "dflt"},
  };
  for (const Case& c : cases) {
    declare("v", "dflt", 0);
    invoke(cvar_store_text, text("v"), text(c.start));
    run(c.command);
    EXPECT_EQ(variable_text("v"), c.result) << c.start << " " << c.command;
  }
  run("toggle fresh");
  EXPECT_EQ(variable_text("fresh"), "1");
  EXPECT_EQ(get(m, variable("fresh"), R::flags), kCvarConsoleMade);
}

TEST_F(Cvars, TheListCountsEveryVariable) {
  declare("shown_one", "1", kCvarPersist | kCvarGated);
  declare("hidden", "1", 0);
  world.console.clear();
  run("cvarlist shown*");
  const u32 count = m.u32(kCvarCount);
  EXPECT_NE(world.console.find("    A C shown_one \"1\"\n"), std::string::npos) << world.console;
  EXPECT_EQ(world.console.find("hidden"), std::string::npos);
  EXPECT_NE(world.console.find(std::to_string(count) + " console variables"), std::string::npos) << world.console;
}

TEST_F(Cvars, RestartRemovesConsoleMadeVariablesAndResetsTheRest) {
  declare("kept_locked", "a", kCvarLocked);
  declare("kept_restart", "a", kCvarKeepOnRestart);
  declare("reset_me", "a", kCvarDeferred);
  invoke(cvar_store_text, text("kept_locked"), text("b"));
  invoke(cvar_store_text, text("kept_restart"), text("b"));
  invoke(cvar_store_text, text("reset_me"), text("b"));
  run("reset_me c");  // deferred
  run("set typed 1");
  const Ptr typed = variable("typed");
  run("cvar_restart");
  EXPECT_EQ(variable("typed"), 0u);
  EXPECT_EQ(get(m, typed, R::name), 0u);
  EXPECT_EQ(variable_text("kept_locked"), "b");
  EXPECT_EQ(variable_text("kept_restart"), "b");
  EXPECT_EQ(variable_text("reset_me"), "a");
  EXPECT_EQ(get(m, variable("reset_me"), R::deferred_text), 0u);
}

TEST_F(Cvars, PersistentLinesUseTheDeferredTextFirst) {
  declare("same", "d", kCvarPersist);
  declare("changed", "d", kCvarPersist);
  declare("not_saved", "d", 0);
  declare("back_later", "d", kCvarPersist | kCvarDeferred);
  declare("away_later", "d", kCvarPersist | kCvarDeferred);
  run("set changed x");
  run("set not_saved x");
  invoke(cvar_store_text, text("back_later"), text("x"));
  run("set back_later d");
  run("set away_later y");
  world.open[9] = {"config", 0};
  invoke(cvar_write_archived, 9);
  EXPECT_EQ(world.files["config"], "seta away_later \"y\"\nseta changed \"x\"\n");
}

}  // namespace
}  // namespace engine::core_testing
