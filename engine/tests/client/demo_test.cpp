// Demos: a recording played back gives the parser the same messages, and
// damaged or missing files end the playback with their messages.
#include "connection_fixture.h"
#include "engine/common/core.h"
#include "engine/messages/message_buffer.h"

namespace engine {
namespace {

constexpr Address kParser = 0x423d60;
constexpr Address kPrintTruncated = 0x4e2288;
constexpr Address kPrintNotRecording = 0x4e2150;

std::string le32(i32 v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

class Demos : public testing::ConnectionFixture {
 protected:
  Demos() {
    client_running(1);
    make_cvar(client_cvar::demo_timing, 0);
    world.variable_values["canrecord"] = 1.0f;
    // The parser moves the state on as the game state and the first snapshot would.
    world.on_parse = [](Machine& m, Ptr) {
      const i32 s = m.i32(kClientConnectionState);
      if (s == kConnected) m.set_i32(kClientConnectionState, kPrimed);
    };
  }

  // A live message as the packet event hands it over: a channel header of
  // four bytes, then the message.
  void receive(i32 sequence, const std::string& body) {
    const std::string bytes = le32(sequence) + body;
    const Ptr msg = message(bytes);
    set(m, msg, MessageBuffer::read_pos, 4);
    m.set_i32(kClientServerMessageSequence, sequence);
    invoke(demo_append_message, msg, i32(4));
  }

  void set_game_state() {
    // Strings 0 and 5 set, 3 empty (offset 0).
    m.set_u32(kClientGameState + 0, 1);
    m.set_u32(kClientGameState + 20, 7);
    plant_text(kClientGameStateStrings + 1, "first");
    plant_text(kClientGameStateStrings + 7, "second");
    m.set_i32(kClientServerCommandSequence, 0x1234);
  }
};

TEST_F(Demos, RecordedMessagesPlayBackInOrderAfterTheGameState) {
  set_state(kActive);
  set_game_state();
  m.set_i32(kClientServerMessageSequence, 40);
  command(0x420190, {"match"});
  ASSERT_EQ(m.i32(kDemoRecording), 1);
  EXPECT_EQ(m.i32(kDemoWaiting), 1);
  EXPECT_EQ(text_at(kDemoName), "match");
  ASSERT_EQ(world.files.count("demos/match.dem"), 1u);
  const std::string game_state = world.files["demos/match.dem"].substr(8);
  EXPECT_EQ(world.files["demos/match.dem"].substr(0, 8), le32(39) + le32(i32(game_state.size())));

  m.set_i32(kDemoWaiting, 0);
  receive(41, "\x07snapshot one");
  receive(42, std::string("\x07two\0with zero", 14));
  command(0x420060, {});
  EXPECT_EQ(m.i32(kDemoRecording), 0);
  const std::string file = world.files["demos/match.dem"];
  EXPECT_EQ(file.substr(file.size() - 8), std::string(8, '\xff'));

  // Played back: the game state, then the live messages with their sequences.
  std::vector<i32> sequences;
  world.on_parse = [&](Machine& mm, Ptr) {
    sequences.push_back(mm.i32(kClientServerMessageSequence));
    if (mm.i32(kClientConnectionState) == kConnected) mm.set_i32(kClientConnectionState, kPrimed);
  };
  command(0x420610, {"match"});
  EXPECT_EQ(state(), kPrimed);
  EXPECT_EQ(m.i32(kClientDemoPlaying), 1);
  EXPECT_EQ(text_at(kClientServerName), "match");
  invoke(demo_next_message);
  invoke(demo_next_message);
  invoke(demo_next_message);  // the end mark
  EXPECT_EQ(world.parsed, (std::vector<std::string>{game_state, "\x07snapshot one", std::string("\x07two\0with zero", 14)}));
  EXPECT_EQ(sequences, (std::vector<i32>{39, 41, 42}));
  EXPECT_EQ(state(), kDisconnected);
  EXPECT_EQ(m.i32(kClientDemoPlaying), 0);
  EXPECT_TRUE(world.open_files.empty());
  EXPECT_TRUE(prints_of(kPrintTruncated).empty());
}

TEST_F(Demos, GameStateRecordHoldsOnlySetStringsAndBaselines) {
  set_state(kActive);
  set_game_state();
  // Baseline 2 with entity number 9; baseline 3 with number 0 is left out.
  const Ptr baseline = kClientEntityBaselines + kEntityStateSize * 2;
  m.set_i32(baseline, 9);
  m.set_f32(baseline + 96, 1.5f);
  m.set_f32(baseline + 132, 2.5f);
  command(0x420190, {"gs"});
  const std::string body = world.files["demos/gs.dem"].substr(8);
  std::string expected;
  expected += '\x02';
  expected += le32(0x1234);
  expected += std::string("\x03\x00\x00", 3) + "first" + '\0';
  expected += std::string("\x03\x05\x00", 3) + "second" + '\0';
  expected += '\x04';  // the baseline's delta follows through the encoder
  expected += '\x00';
  EXPECT_EQ(body, expected);
  const auto deltas = calls_to(0x439bc0);
  ASSERT_EQ(deltas.size(), 1u);
  EXPECT_EQ(deltas[0].word(2), baseline);
  EXPECT_EQ(deltas[0].word(3), 1u);
  EXPECT_EQ(m.f32(baseline + 84), 1.5f);
  EXPECT_EQ(m.f32(baseline + 120), 2.5f);
}

TEST_F(Demos, RecordingWithoutANamePicksTheFirstFreeNumber) {
  set_state(kActive);
  for (const char* taken : {"demos/demo0000.dem", "demos/demo0001.dem", "demos/demo0002.dem", "demos/demo0003.dem"})
    world.files[taken] = "x";
  command(0x420190, {});
  EXPECT_EQ(world.files.count("demos/demo0004.dem"), 1u);
  EXPECT_EQ(text_at(kDemoName), "demo0004");
}

TEST_F(Demos, RecordingIsRefusedWithItsMessages) {
  struct Case {
    std::vector<std::string> args;
    i32 state, recording;
    float gate;
    Address print;
  };
  const Case cases[] = {
      {{"a", "b"}, kActive, 0, 1.0f, 0x4e224c},
      {{"a"}, kActive, 1, 1.0f, 0x4e2238},
      {{"a"}, kPrimed, 0, 1.0f, 0x4e2214},
      {{"a"}, kActive, 0, 0.0f, 0x4e21c4},
  };
  for (const Case& c : cases) {
    core.prints.clear();
    set_state(c.state);
    m.set_i32(kDemoRecording, c.recording);
    world.variable_values["canrecord"] = c.gate;
    command(0x420190, c.args);
    ASSERT_EQ(core.prints.size(), 1u);
    EXPECT_EQ(core.prints[0].format, c.print);
    EXPECT_TRUE(world.files.empty());
  }
  m.set_i32(kDemoRecording, 0);
  world.variable_values["canrecord"] = 1.0f;
  set_state(kActive);
  world.refuse_create = true;
  command(0x420190, {"a"});
  EXPECT_EQ(prints_of(0x4e2188).size(), 1u);
  EXPECT_EQ(m.i32(kDemoRecording), 0);
}

TEST_F(Demos, StopWithoutRecordingOnlyPrints) {
  command(0x420060, {});
  EXPECT_EQ(prints_of(kPrintNotRecording).size(), 1u);
}

TEST_F(Demos, LeavingWhileRecordingFinishesTheFile) {
  set_state(kActive);
  command(0x420190, {"left"});
  invoke(client_leave_server);
  const std::string file = world.files["demos/left.dem"];
  EXPECT_EQ(file.substr(file.size() - 8), std::string(8, '\xff'));
  EXPECT_EQ(m.i32(kDemoRecording), 0);
  EXPECT_TRUE(world.open_files.empty());
}

// Files that end early or carry a damaged record.
TEST_F(Demos, DamagedFilesEndThePlaybackWithTheirMessage) {
  struct Case {
    const char* what;
    std::string tail;  // after a first record that primes the client
    bool truncated;
  };
  const Case cases[] = {
      {"ends after a record", "", false},
      {"ends inside a sequence", std::string("\x01\x00", 2), false},
      {"ends inside a length", le32(2) + std::string("\x05", 1), false},
      {"cut record", le32(2) + le32(10) + "abc", true},
      {"negative length", le32(2) + le32(-5) + "abcdef", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core.prints.clear();
    world.parsed.clear();
    world.files["demos/d.dem"] = le32(1) + le32(2) + "gs" + c.tail;
    command(0x420610, {"d"});
    ASSERT_EQ(state(), kPrimed);
    invoke(demo_next_message);
    EXPECT_EQ(state(), kDisconnected);
    EXPECT_EQ(world.parsed.size(), 1u);
    EXPECT_EQ(prints_of(kPrintTruncated).size(), c.truncated ? 1u : 0u);
    EXPECT_TRUE(world.open_files.empty());
  }
}

TEST_F(Demos, OversizedRecordAndMissingFileAreEngineErrors) {
  world.files["demos/big.dem"] = le32(1) + le32(0xc001);
  expect_error(kErrorDrop, 0x4e22a4, [&] { command(0x420610, {"big"}); });
  expect_error(kErrorDrop, 0x4e22d0, [&] { command(0x420610, {"nothing"}); });
}

TEST_F(Demos, NameWithTheExtensionIsNotExtendedAgain) {
  world.files["demos/x.dem"] = le32(1) + le32(1) + "g";
  command(0x420610, {"x.dem"});
  EXPECT_EQ(state(), kPrimed);
}

TEST_F(Demos, TimedPlaybackReportsFramesAndElapsedTime) {
  set_cvar(client_cvar::demo_timing, 1);
  plant_f64(0x4d56c0, 1000.0);
  world.answers[0x45a670] = 3000;
  m.set_i32(kDemoTimingStart, 1000);
  m.set_i32(kDemoTimingFrames, 40);
  invoke(demo_playback_finished);
  const auto report = prints_of(0x4e2260);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].value(0), 40);
  EXPECT_DOUBLE_EQ(report[0].f64(1), 2000 * kMsecScale);
  EXPECT_DOUBLE_EQ(report[0].f64(3), 40 * 1000.0 / 2000);
}

TEST_F(Demos, NextDemoCommandRunsOnceAndIsCleared) {
  world.variable_texts["nextdemo"] = "demo two";
  invoke(demo_run_next_command);
  const auto appended = calls_to(0x42c460);
  ASSERT_EQ(appended.size(), 2u);
  EXPECT_EQ(text_at(appended[0].word(0)), "demo two");
  EXPECT_EQ(text_at(appended[1].word(0)), "\n");
  EXPECT_EQ(count_calls(0x42c590), 1u);
  EXPECT_EQ(world.stored_variables.back(), (std::pair<std::string, std::string>{"nextdemo", ""}));

  world.calls.clear();
  world.variable_texts["nextdemo"] = "";
  invoke(demo_run_next_command);
  EXPECT_EQ(count_calls(0x42c460), 0u);
}

TEST_F(Demos, NumberedNamesHaveFourDigitsUpTo9999) {
  const Ptr buffer = scratch(64);
  for (auto [number, name] : std::initializer_list<std::pair<i32, const char*>>{
           {0, "demo0000"}, {7, "demo0007"}, {1234, "demo1234"}, {9999, "demo9999"}, {10000, "demoXXXX"}, {-1, "demoXXXX"}}) {
    invoke(demo_file_name_for_number, number, buffer);
    EXPECT_EQ(text_at(buffer), name) << number;
  }
}

}  // namespace
}  // namespace engine
