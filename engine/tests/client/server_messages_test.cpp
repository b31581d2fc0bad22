// The server-message parser: the item loop and its trace, the game state
// read from bytes worked out by hand, server commands and the text kinds.
#include "server_message_fixture.h"

namespace engine {
namespace {

class ServerMessages : public testing::ServerMessageFixture {
 protected:
  ServerMessages() {
    plant_text(0x4e358c, "id");
    plant_text(0x4e2348, "keep");
    plant_text(0x4e3584, "sums");
    plant_text(0x4e25c4, "paused");
    plant_text(0x4df958, "0");
  }
  void parse(const std::vector<u8>& bytes) { invoke(client_parse_server_message, message(bytes)); }
};

// A game state: command sequence 42, configuration strings 5 ("a") and 1
// (the system information), and the baseline of entity 9 with field 0 set
// to 0x5a through dictionary mask 0.
const std::vector<u8> kGameState = {
    0x02,                                            // kind: game state
    0x2a, 0x00, 0x00, 0x00,                          // server command sequence 42
    0x03, 0x05, 0x00, 'a', 0x00,                     // string 5 = "a"
    0x03, 0x01, 0x00, '\\', 'i', 'd', '\\', '7', 0,  // string 1 = "\id\7"
    0x04,                                            // a baseline:
    // bits 0-9 entity 9; 10 kept (0); 11 changed (1); 12-16 mask 0;
    // 17-24 the field's value 0x5a; 25 no byte block (0); 26-33 end (0).
    0x09, 0x08, 0xb4, 0x00, 0x00};

TEST_F(ServerMessages, AGameStateStartsALevel) {
  m.set_i32(kClientCgameStarted, 1);
  m.set_i32(kClientConnectCount, 3);
  m.set_i32(kClientGameState + 4 * 7, 55);  // left from the level before
  parse(kGameState);

  EXPECT_EQ(m.i32(kClientServerCommandSequence), 42);
  EXPECT_EQ(m.i32(kClientGameState + 4 * 5), 1);
  EXPECT_EQ(config_string(5), "a");
  EXPECT_EQ(m.i32(kClientGameState + 4 * 1), 3);
  EXPECT_EQ(config_string(1), "\\id\\7");
  EXPECT_EQ(m.i32(kClientGameStateDataCount), 9);
  EXPECT_EQ(m.i32(kClientGameState + 4 * 7), 0) << "the record was cleared first";

  const Ptr baseline = kClientEntityBaselines + 488 * 9;
  EXPECT_EQ(m.i32(baseline), 9);
  EXPECT_EQ(m.i32(baseline + 4), 0x5a);
  EXPECT_EQ(m.i32(baseline + kEntityAttachedTo), kNoEntity) << "the rest comes from a reset state";
  EXPECT_EQ(m.i32(baseline + 0x90), 0xffffff);

  EXPECT_EQ(m.i32(kClientServerId), 7);
  EXPECT_EQ(m.i32(kClientConnectCount), 0);
  EXPECT_EQ(m.i32(kClientConnectionState), kLoading);
  EXPECT_EQ(call_names(), (std::vector<std::string>{"hide", "release", "clear", "reset_flagged", "numbers", "store",
                                                    "ui_startup", "store"}));
  EXPECT_EQ(calls[5], (testing::Call{"store", {"id", "7"}})) << "each system-information key becomes a variable";
  EXPECT_EQ(calls[6].arguments[0], "6") << "the user interface starts in state 6";
  EXPECT_EQ(calls[7], (testing::Call{"store", {"paused", "0"}}));
}

TEST_F(ServerMessages, AGameStateOfARunningGameAndADemo) {
  // Without a client game there is nothing to release; during a demo only
  // the server id is taken from the system information.
  m.set_i32(kClientDemoPlaying, 1);
  parse(kGameState);
  EXPECT_EQ(call_names(), (std::vector<std::string>{"hide", "clear", "ui_startup", "store"}));
  EXPECT_EQ(m.i32(kClientServerId), 7);
}

TEST_F(ServerMessages, ConfigurationStringsFillTheAreaToItsLastByte) {
  // Index 0 twice: the second copy is stored too and the offset follows it.
  auto state = testing::BitWriter().u8v(2).i32v(1);
  state.u8v(3).i16v(0).text("first").u8v(3).i16v(0).text("again");
  const std::string long_text(1000, 'x');
  for (int i = 0; i < 15; ++i) state.u8v(3).i16v(100 + i).text(long_text);
  // 1 + 6 + 6 + 15 x 1,001 = 15,028 bytes used: 972 are left.
  state.u8v(3).i16v(200).text(std::string(971, 'y'));  // ends exactly at byte 16,000
  parse(state.bytes);
  EXPECT_EQ(config_string(0), "again");
  EXPECT_EQ(m.i32(kClientGameState), 7);
  EXPECT_EQ(m.i32(kClientGameStateDataCount), 16000);
  EXPECT_EQ(config_string(200), std::string(971, 'y'));

  state.bytes.back() = 'y';  // one byte more than fits
  state.bytes.push_back(0);
  expect_error(kErrorDrop, 0x4e1130, [&] { parse(state.bytes); });
}

TEST_F(ServerMessages, MalformedGameStatesDropTheConnection) {
  const struct {
    const char* what;
    std::vector<u8> bytes;
    Address error;
  } cases[] = {
      {"index 1200", {2, 0, 0, 0, 0, 3, 0xb0, 0x04, 'a', 0}, 0x4e1150},
      {"negative index", {2, 0, 0, 0, 0, 3, 0xff, 0xff, 'a', 0}, 0x4e1150},
      {"index cut short", {2, 0, 0, 0, 0, 3, 0x01}, 0x4e1150},
      {"a snapshot inside", {2, 0, 0, 0, 0, 7}, 0x4e3598},
      {"an unknown item", {2, 0, 0, 0, 0, 0xff}, 0x4e3598},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_error(kErrorDrop, c.error, [&] { parse(c.bytes); });
  }
}

TEST_F(ServerMessages, AGameStateMayEndWithTheData) {
  parse({2, 5, 0, 0, 0, 3, 2, 0, 'b', 0});
  EXPECT_EQ(config_string(2), "b");
  EXPECT_EQ(m.i32(kClientConnectionState), kLoading);
}

TEST_F(ServerMessages, IllegalKindsDropTheConnection) {
  for (const u8 kind : {0, 3, 4, 6, 10, 255}) {
    SCOPED_TRACE(int(kind));
    expect_error(kErrorDrop, 0x4e3628, [&] { parse({1, 1, kind}); });
  }
  const Ptr msg = message({1});
  set(m, msg, MessageBuffer::read_pos, 2);
  expect_error(kErrorDrop, 0x4e35f0, [&] { invoke(client_parse_server_message, msg); });
}

TEST_F(ServerMessages, FillerAndEmptyMessagesChangeNothing) {
  parse({1, 1, 1, 1});
  parse({});
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(core.prints.empty());
}

TEST_F(ServerMessages, TraceLevelsPrintSizesHeadersAndItems) {
  const Ptr filler_label = text("nop"), command_label = 0;
  plant_i32s(0x4e2fc8, {0, i32(filler_label), 0, 0, 0, i32(command_label)});
  set_cvar(client_cvar::show_messages, 1);
  parse({1, 1});
  ASSERT_EQ(core.prints.size(), 1u);
  EXPECT_EQ(core.prints[0].format, 0x4e12d0u);
  EXPECT_EQ(core.prints[0].value(0), 2);

  core.prints.clear();
  set_cvar(client_cvar::show_messages, 2);
  parse({1, 5, 9, 0, 0, 0, 'x', 0});
  ASSERT_EQ(core.prints.size(), 4u);
  EXPECT_EQ(core.prints[0].format, 0x4e366cu);
  EXPECT_EQ(core.prints[1].format, 0x4e3460u);
  EXPECT_EQ(core.prints[1].value(0), 0) << "where the item began";
  EXPECT_EQ(core.prints[1].word(1), filler_label);
  EXPECT_EQ(core.prints[2].format, 0x4e365cu) << "a kind without a label";
  EXPECT_EQ(core.prints[2].value(0), 1);
  EXPECT_EQ(core.prints[2].value(1), 5);
  EXPECT_EQ(core.prints[3].format, 0x4e3460u);
  EXPECT_EQ(core.prints[3].word(1), 0x4e35e0u) << "the end label";
}

TEST_F(ServerMessages, ServerCommandsKeepTheNewestInSequence) {
  m.set_i32(kClientServerCommandSequence, 10);
  auto message = testing::BitWriter();
  message.u8v(5).i32v(64 * 3 + 11).text("score 5");
  message.u8v(5).i32v(12).text("stale");  // not above the newest: read and dropped
  message.u8v(5).i32v(13).text("older");
  message.u8v(8).text("hello");
  parse(message.bytes);
  EXPECT_EQ(m.i32(kClientServerCommandSequence), 64 * 3 + 11);
  EXPECT_EQ(text_at(kClientServerCommands + 1024 * 11), "score 5");
  EXPECT_EQ(text_at(kClientServerCommands + 1024 * 12), "");
  EXPECT_EQ(text_at(kClientServerCommands + 1024 * 13), "");
  EXPECT_EQ(calls_to("show_text").size(), 1u) << "the message after them was reached";

  // A text longer than the reader takes is cut to 1,023 characters; the
  // rest of it is then read as items, and 'z' is no kind.
  expect_error(kErrorDrop, 0x4e3628,
               [&] { parse(testing::BitWriter().u8v(5).i32v(300).text(std::string(1100, 'z')).bytes); });
  EXPECT_EQ(text_at(kClientServerCommands + 1024 * (300 & 63)), std::string(1023, 'z'));
}

TEST_F(ServerMessages, TextsGoToTheViewWidget) {
  parse(testing::BitWriter().u8v(8).text("welcome").u8v(9).i16v(-3).i16v(40).text("here").bytes);
  EXPECT_EQ(calls, (std::vector<testing::Call>{{"show_text", {"welcome", "1"}},
                                               {"show_placed_text", {"-3", "40", "here", "1"}}}));
}

}  // namespace
}  // namespace engine
