// Server commands for the client game: the fetch window, the engine's own
// command names, and the configuration-string rebuild.
#include "server_message_fixture.h"

namespace engine {
namespace {

class ServerCommands : public testing::ServerMessageFixture {
 protected:
  ServerCommands() {
    plant_text(0x4e11f4, "disconnect");
    plant_text(0x4e11d8, "cs");
    plant_text(0x4e11cc, "fade");
    plant_text(0x4e11c0, "stack");
    plant_text(0x4e11b8, "clear");
    plant_text(0x4e11a8, "local");
    plant_text(0x4e1174, "local_reply\n");
    plant_text(0x4e358c, "id");
    plant_text(0x4e2348, "keep");
    plant_text(0x4e3584, "sums");
    m.set_i32(kClientGameStateDataCount, 1);
  }

  void receive(i32 n, const std::string& command) {
    plant_text(kClientServerCommands + 1024 * (u32(n) & 63), command);
    m.set_i32(kClientServerCommandSequence, n);
  }
  i32 fetch(i32 n) { return invoke(client_fetch_server_command, n); }

  // Configuration strings laid out as a game state would: in index order.
  void strings(const std::vector<std::pair<u32, std::string>>& list) {
    i32 used = 1;
    for (const auto& [i, s] : list) {
      m.set_i32(kClientGameState + 4 * i, used);
      plant_text(kClientGameStateStrings + u32(used), s);
      used += i32(s.size()) + 1;
    }
    m.set_i32(kClientGameStateDataCount, used);
  }
};

TEST_F(ServerCommands, TheClientGameFetchesTheNewestSixtyFour) {
  for (i32 n = 37; n <= 100; ++n) receive(n, "print " + std::to_string(n));
  EXPECT_EQ(fetch(100), 1);
  EXPECT_EQ(command_line, (std::vector<std::string>{"print", "100"})) << "the command is the current line";
  EXPECT_EQ(fetch(37), 1);
  EXPECT_EQ(command_line[1], "37");
  expect_error(kErrorDrop, 0x4e1250, [&] { fetch(36); });
  expect_error(kErrorDrop, 0x4e1218, [&] { fetch(101); });
  EXPECT_TRUE(core.developer_prints.empty());

  set_cvar(kCvarDeveloper, 2);
  fetch(99);
  ASSERT_EQ(core.developer_prints.size(), 1u);
  EXPECT_EQ(core.developer_prints[0].format, 0x4e1200u);
  EXPECT_EQ(core.developer_prints[0].value(0), 99);
  EXPECT_EQ(text_at(core.developer_prints[0].word(1)), "print 99");
}

TEST_F(ServerCommands, TheEngineHandlesItsOwnCommandNames) {
  const struct {
    std::string command;
    bool server_running;
    i32 result;
    std::vector<testing::Call> calls;
  } cases[] = {
      {"fade 2.5", false, 0, {{"fade", {"2.5"}}}},
      {"stack", false, 0, {{"window_stack", {}}}},
      {"local", true, 1, {{"append", {"local_reply\n"}}}},
      {"local", false, 0, {}},
      {"Fade 1", false, 1, {}},  // names are compared with their case
      {"score 3 4", false, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    calls.clear();
    set_cvar(kCvarServerRunning, c.server_running ? 1 : 0);
    receive(5, c.command);
    EXPECT_EQ(fetch(5), c.result);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().what, "split");
    EXPECT_EQ(std::vector<testing::Call>(calls.begin() + 1, calls.end()), c.calls);
  }
}

TEST_F(ServerCommands, ClearingCommandsKeepsTheirNumber) {
  m.set_i32(kClientCommandNumber, 70);
  for (u32 i = 0; i < 1280; ++i) m.set_u8(kClientUserCommands + i, 0x5a);
  receive(5, "clear");
  EXPECT_EQ(fetch(5), 1);
  for (u32 i = 0; i < 1280; ++i) ASSERT_EQ(m.u8(kClientUserCommands + i), 0) << i;
  EXPECT_EQ(m.i32(kClientCommandNumber), 70) << "the word after the ring";
}

TEST_F(ServerCommands, DisconnectEndsTheConnection) {
  receive(5, "disconnect");
  expect_error(2, 0x4e11dc, [&] { fetch(5); });
}

TEST_F(ServerCommands, AConfigStringChangeRebuildsTheAreaInIndexOrder) {
  strings({{9, "nine"}, {2, "two"}, {4, "four"}});
  receive(5, "cs 2 second");
  EXPECT_EQ(fetch(5), 1);
  EXPECT_EQ(calls_to("split").size(), 2u) << "the command is split again for the client game";
  EXPECT_EQ(command_line, (std::vector<std::string>{"cs", "2", "second"}));
  EXPECT_EQ(m.i32(kClientGameState + 4 * 2), 1);
  EXPECT_EQ(m.i32(kClientGameState + 4 * 4), 8);
  EXPECT_EQ(m.i32(kClientGameState + 4 * 9), 13);
  EXPECT_EQ(config_string(2), "second");
  EXPECT_EQ(config_string(9), "nine");
  EXPECT_EQ(m.i32(kClientGameStateDataCount), 18);

  // Emptied, a string takes no space at the next rebuild.
  receive(6, "cs 4");
  fetch(6);
  EXPECT_EQ(m.i32(kClientGameState + 4 * 4), 0);
  EXPECT_EQ(config_string(4), "");
  EXPECT_EQ(m.i32(kClientGameState + 4 * 9), 8);
  EXPECT_EQ(m.i32(kClientGameStateDataCount), 13);
}

TEST_F(ServerCommands, AnUnchangedConfigStringKeepsTheAreaAsItWas) {
  strings({{9, "nine"}, {2, "two"}});  // out of index order: a rebuild would move them
  receive(5, "cs 9 nine");
  fetch(5);
  EXPECT_EQ(m.i32(kClientGameState + 4 * 9), 1);
  EXPECT_EQ(m.i32(kClientGameState + 4 * 2), 6);
  EXPECT_TRUE(calls_to("store").empty());
}

TEST_F(ServerCommands, TheSystemInformationIsAppliedAgainWhenItChanges) {
  strings({{1, "\\id\\3"}});
  receive(5, "cs 1 \\id\\8\\keep\\1\\sums\\4_5");
  fetch(5);
  EXPECT_EQ(m.i32(kClientServerId), 8);
  EXPECT_TRUE(calls_to("reset_flagged").empty()) << "the keep key is set";
  EXPECT_EQ(calls_to("numbers"), (std::vector<testing::Call>{{"numbers", {"4_5"}}}));
  EXPECT_EQ(calls_to("store"), (std::vector<testing::Call>{
                                   {"store", {"id", "8"}}, {"store", {"keep", "1"}}, {"store", {"sums", "4_5"}}}));

  // During a demo only the server id is taken.
  calls.clear();
  m.set_i32(kClientDemoPlaying, 1);
  receive(6, "cs 1 \\id\\9");
  fetch(6);
  EXPECT_EQ(m.i32(kClientServerId), 9);
  EXPECT_EQ(call_names(), (std::vector<std::string>{"split", "split"}));
}

TEST_F(ServerCommands, BadConfigStringCommandsDropTheConnection) {
  for (const char* command : {"cs 1200 x", "cs -1 x", "cs"}) {
    SCOPED_TRACE(command);
    receive(5, command);
    if (std::string(command) == "cs") {
      fetch(5);  // index 0 set to the empty text it already has
      continue;
    }
    expect_error(kErrorDrop, 0x4e1150, [&] { fetch(5); });
  }
  // A rebuild that would pass the 16,000 bytes stops there.
  const std::string big(990, 'b');
  std::vector<std::pair<u32, std::string>> list;
  for (u32 i = 0; i < 16; ++i) list.emplace_back(100 + i, big);  // 1 + 16 x 991 = 15,857 bytes
  strings(list);
  receive(5, "cs 200 " + std::string(143, 'c'));  // 144 more: one byte too many
  expect_error(kErrorDrop, 0x4e1130, [&] { fetch(5); });
  receive(6, "cs 200 " + std::string(142, 'c'));
  fetch(6);
  EXPECT_EQ(m.i32(kClientGameStateDataCount), 16000);
}

}  // namespace
}  // namespace engine
