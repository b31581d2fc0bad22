// The command buffer, the tokenizer, the command table and its line runner,
// macros and the built-in commands.
#include <algorithm>

#include "engine/common/core.h"
#include "engine/messages/message_buffer.h"
#include "engine_core_fixture.h"

namespace engine::core_testing {
namespace {

using Words = std::vector<std::string>;

class Commands : public CoreFixture {
 protected:
  Commands() { start_core(); }
  Words split(const std::string& line) {
    invoke(command_split_line, text(line));
    return arguments();
  }
  void queue(const std::string& bytes) { invoke(cmdqueue_append, text(bytes)); }
  // "echo" prints each argument followed by a blank, then a line end.
  std::string echoed() const { return world.console; }
  int occurrences(const std::string& part) const {
    int n = 0;
    for (std::size_t at = world.console.find(part); at != std::string::npos; at = world.console.find(part, at + 1)) ++n;
    return n;
  }
};

TEST_F(Commands, TheTokenizerSplitsQuotesCommentsAndSeparators) {
  struct Case {
    std::string line;
    Words words;
  } cases[] = {
      {"   \t  ", {}},
      {"// all comment", {}},
      {"a /* skipped */ b", {"a", "b"}},
      {"a /* never closed", {"a"}},
      {"a /*/ b", {"a", "b"}},
      {"word// rest", {"word"}},
      {"word\"quoted text\"", {"word", "quoted text"}},
      {"\"a;b // c\" d", {"a;b // c", "d"}},
      {"x \"\" y", {"x", "", "y"}},
      {"a\x80" "b \"c\x90" "d\"", {"a", "b", "c\x90" "d"}},
      {"set name \"unclosed", {"set", "name", "unclosed"}},
      {"a;b", {"a;b"}},
      {"line\nfeed", {"line", "feed"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.line), c.words) << c.line;
}

TEST_F(Commands, TheTokenizerKeepsToItsLimits) {
  std::string many;
  for (int i = 0; i < 300; ++i) many += "w" + std::to_string(i) + " ";
  const Words words = split(many);
  ASSERT_EQ(words.size(), 256u);
  EXPECT_EQ(words.back(), "w255");

  // Arguments that need more than the token buffer end the split at its end.
  const u8 after = m.u8(kCommandTokenBuffer + kCommandTokenBufferSize);
  const Words long_words = split(std::string(900, 'a') + " " + std::string(900, 'b') + " c");
  ASSERT_EQ(long_words.size(), 2u);
  EXPECT_EQ(long_words[0].size(), 900u);
  EXPECT_EQ(long_words[1].size(), kCommandTokenBufferSize - 901 - 1);
  EXPECT_EQ(m.u8(kCommandTokenBuffer + kCommandTokenBufferSize), after) << "wrote past the token buffer";
}

TEST_F(Commands, ArgumentsOutOfRangeAndJoined) {
  split("cmd one \"two three\" four");
  EXPECT_EQ(text_at(invoke(command_argument, 4u)), "");
  EXPECT_EQ(text_at(invoke(command_argument, u32(-1))), "");
  EXPECT_EQ(text_at(invoke(command_arguments_joined)), "one two three four");
  split("cmd");
  EXPECT_EQ(text_at(invoke(command_arguments_joined)), "");
  split("cmd " + std::string(600, 'x') + " " + std::string(600, 'y'));
  EXPECT_EQ(text_at(invoke(command_arguments_joined)).size(), kCommandJoinedSize - 1);
}

TEST_F(Commands, TheBufferCutsLinesAtSeparatorsOutsideQuotes) {
  queue("echo a;echo \"b;c\"\necho \"d\ne\"\n;;echo f\recho g");
  run_queue();
  EXPECT_EQ(echoed(), "a \nb;c \nd \nf \ng \n");
  EXPECT_EQ(world.forwarded, Words{"e"}) << "a line feed inside quotes still ends the line";
  EXPECT_EQ(queued_text(), "");
}

TEST_F(Commands, TheBufferRefusesTextBeyondItsSize) {
  queue(std::string(8191, ';'));
  EXPECT_EQ(queued_text().size(), 8191u);
  queue("x");
  EXPECT_EQ(queued_text().size(), 8191u);
  EXPECT_EQ(world.console, text_at(cmdqueue_append_overflow_message()));

  run_queue();
  world.console.clear();
  invoke(cmdqueue_prepend, text(std::string(8192, 'y')));
  EXPECT_EQ(world.console, text_at(cmdqueue_prepend_overflow_message()));
  invoke(cmdqueue_prepend, text(std::string(8191, ';')));
  EXPECT_EQ(queued_text().size(), 8192u);
  EXPECT_EQ(queued_text().back(), '\n');
}

TEST_F(Commands, PrependedTextRunsBeforeWhatWasQueued) {
  queue("echo last\n");
  invoke(cmdqueue_prepend, text("echo first"));
  EXPECT_EQ(queued_text(), "echo first\necho last\n");
  run_queue();
  EXPECT_EQ(echoed(), "first \nlast \n");
}

TEST_F(Commands, WaitsHoldTheRestOfTheQueue) {
  struct Case {
    const char* wait;
    i32 elapsed;
    int runs_before;  // runs that return before the rest goes
  } cases[] = {
      {"wait", 16, 1}, {"wait 1", 0, 1}, {"wait 100", 16, 6}, {"wait 3", 1, 3},
      {"wait 0", 1, 0}, {"wait -5", 1, 0}, {"wait x", 1, 0},
  };
  for (const Case& c : cases) {
    world.console.clear();
    queue(std::string(c.wait) + ";echo after\n");
    run_queue(c.elapsed);  // the run that sets the wait
    int runs = 0;
    while (world.console.empty() && runs < 20) {
      ++runs;
      run_queue(c.elapsed);
    }
    EXPECT_EQ(world.console, "after \n") << c.wait;
    EXPECT_EQ(runs, c.runs_before) << c.wait;
  }
}

TEST_F(Commands, AWaitAtTheEndHoldsBackWhatIsQueuedLater) {
  run("wait");
  queue("echo later\n");
  run_queue();
  EXPECT_EQ(echoed(), "");
  run_queue();
  EXPECT_EQ(echoed(), "later \n");
}

TEST_F(Commands, SubmitModes) {
  invoke(cmdqueue_submit, 0, text("echo a;echo b"));
  EXPECT_EQ(echoed(), "a;echo b \n") << "mode 0 runs one line, semicolon included";
  invoke(cmdqueue_submit, 2, text("echo c\n"));
  invoke(cmdqueue_submit, 1, text("echo d"));
  run_queue();
  EXPECT_EQ(echoed(), "a;echo b \nd \nc \n");
  EXPECT_EQ(expect_program_end([&] {
              invoke(cmdqueue_submit, 3, text("echo"));
            }).empty(),
            false);
}

TEST_F(Commands, RegistrationKeepsTheFirstHandlerAndLookupReordersTheList) {
  const Ptr first = invoke(command_complete_name, text("e"), 0);
  EXPECT_EQ(text_at(first), "echo") << "the last registered comes first";
  invoke(command_register, text("echo"), Ptr{0x42cfd0});
  EXPECT_NE(world.console.find("already registered"), std::string::npos);
  world.console.clear();
  invoke(command_register, text("echo"), Ptr{0});
  EXPECT_EQ(world.console, "");

  run("exec");  // usage message; exec is now the most recently used
  EXPECT_EQ(text_at(invoke(command_complete_name, text("e"), 0)), "exec");
  EXPECT_EQ(text_at(invoke(command_complete_name, text("e"), 1)), "echo");
  EXPECT_EQ(invoke(command_complete_name, text("e"), 2), 0u);
  EXPECT_EQ(invoke(command_complete_name, text(""), 0), 0u);

  invoke(command_unregister, text("ECHO"));
  world.console.clear();
  run("echo kept");
  EXPECT_EQ(echoed(), "kept \n") << "removal is case-sensitive";
  invoke(command_unregister, text("echo"));
  run("echo gone");
  EXPECT_EQ(world.forwarded, Words{"echo"});
}

TEST_F(Commands, ALineNobodyTakesGoesToTheGameLibrariesThenTheServer) {
  declare("cl_running", "0", kCvarLocked);
  declare("sv_running", "0", kCvarLocked);
  m.set_u32(kCvarClientRunning, variable("cl_running"));
  m.set_u32(kCvarServerRunning, variable("sv_running"));
  world.cgame_answer = 1;
  run("unknown");
  EXPECT_EQ(world.forwarded, Words{"unknown"}) << "the client game is asked only while the client runs";
  set(m, variable("cl_running"), CvarRecord::integer, 1);
  run("unknown");
  EXPECT_EQ(world.forwarded.size(), 1u);
  world.cgame_answer = 0;
  world.game_answer = 1;
  set(m, variable("sv_running"), CvarRecord::integer, 1);
  run("unknown");
  EXPECT_EQ(world.forwarded.size(), 1u);
  // A name known with no handler is passed on, after its variable.
  invoke(command_register, text("passed"), Ptr{0});
  declare("passed", "v", 0);
  run("passed w");
  EXPECT_EQ(variable_text("passed"), "w");
}

TEST_F(Commands, MacrosExpandUntilTheLoopLimit) {
  run("alias loop \"echo x; loop\"");
  world.console.clear();
  run("loop");
  EXPECT_EQ(occurrences("x \n"), 15);
  EXPECT_NE(world.console.find(text_at(command_macro_loop_message())), std::string::npos);

  // A macro that names itself twice stops too, within the same run.
  run("alias twice \"twice; twice\"");
  world.console.clear();
  run("twice");
  EXPECT_EQ(queued_text(), "");

  // The count starts again in the next run.
  world.console.clear();
  run("loop");
  EXPECT_EQ(occurrences("x \n"), 15);
}

TEST_F(Commands, MacroNamesAndTexts) {
  run("alias " + std::string(31, 'n') + " echo ok");
  run(std::string(31, 'N'));
  EXPECT_EQ(echoed(), "ok \n");
  world.console.clear();
  run("alias " + std::string(32, 'n') + " echo no");
  EXPECT_NE(world.console.find("32"), std::string::npos);

  run("alias dup echo one");
  run("alias dup echo two");
  run("alias DUP echo three");
  world.console.clear();
  run("dup");
  EXPECT_EQ(echoed(), "three \n") << "the newest of two macros differing in case is found first";
  world.console.clear();
  run("alias");
  EXPECT_EQ(std::count(world.console.begin(), world.console.end(), '\n'), 4) << world.console;
  EXPECT_EQ(m.u32(kCvarChangedFlags) & kCvarPersist, kCvarPersist);
}

TEST_F(Commands, MacroDefinitionsAreWrittenAsLinesThatRedefineThem) {
  run("alias a \"echo 1; echo 2\"");
  run("alias empty");
  world.files["out"];
  world.open[5] = {"out", 0};
  invoke(command_write_entries, 5);
  EXPECT_EQ(world.files["out"], "alias empty \"\"\nalias a \"echo 1; echo 2\"\n");
}

TEST_F(Commands, ExecInsertsTheFileBeforeWhatFollows) {
  world.files["inner.cfg"] = "echo inner\n";
  world.files["outer.cfg"] = "echo start\nexec inner\nwait\necho end\n";
  queue("exec outer\necho behind\n");
  run_queue();
  EXPECT_LT(echoed().find("start \n"), echoed().find("inner \n"));
  EXPECT_EQ(echoed().find("end \n"), std::string::npos) << "the wait in the file holds its rest";
  run_queue();
  EXPECT_NE(echoed().find("end \nbehind \n"), std::string::npos) << echoed();

  world.console.clear();
  run("exec missing.txt");
  EXPECT_NE(world.console.find("missing.txt"), std::string::npos);
  world.files[std::string(63, 'l')] = "echo cut\n";
  world.console.clear();
  run("exec " + std::string(100, 'l'));
  EXPECT_NE(world.console.find("cut"), std::string::npos) << "the name is cut to 63 characters";
}

TEST_F(Commands, AFileThatExecutesItselfStopsWithinTheRun) {
  world.files["self.cfg"] = "echo again\nexec self\n";
  run("exec self");
  EXPECT_NE(world.console.find(text_at(command_exec_loop_message())), std::string::npos);
  EXPECT_EQ(std::count(world.console.begin(), world.console.end(), 'a') > 0, true);
  EXPECT_EQ(queued_text(), "");
  // Through another file, and again in the next run.
  world.files["ping.cfg"] = "exec pong\n";
  world.files["pong.cfg"] = "exec ping\n";
  world.console.clear();
  run("exec ping");
  EXPECT_NE(world.console.find(text_at(command_exec_loop_message())), std::string::npos);
}

TEST_F(Commands, AVariableThatRunsItselfTwiceStopsWithinTheRun) {
  // Each run of the text queues two more: the buffer stays full and would
  // never drain.
  declare("v", "vstr v; vstr v; echo v", 0);
  run("vstr v");
  EXPECT_EQ(occurrences(text_at(command_exec_loop_message())), 1);
  EXPECT_EQ(queued_text(), "");
  world.console.clear();
  run("vstr v");
  EXPECT_EQ(occurrences(text_at(command_exec_loop_message())), 1) << "the count starts again in the next run";
}

TEST_F(Commands, TheVariableCommandRunsAVariablesText) {
  declare("script", "echo from variable", 0);
  run("vstr script");
  EXPECT_EQ(echoed(), "from variable \n");
  world.console.clear();
  run("vstr nothing");
  EXPECT_EQ(echoed(), "");
}

TEST_F(Commands, TheListCountsWhatItShows) {
  run("cmdlist");
  const std::string all = world.console;
  EXPECT_NE(all.find("cmdlist\n"), std::string::npos);
  world.console.clear();
  run("cmdlist nothing*");
  EXPECT_EQ(world.console, "0 commands\n");
  world.console.clear();
  run("cmdlist EX*");
  EXPECT_EQ(world.console, "exec\n1 commands\n");
}

}  // namespace
}  // namespace engine::core_testing
