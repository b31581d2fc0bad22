// System events, the journal, start-up lines, the core text utilities,
// save paths and the CRC-16.
#include "engine/common/core.h"
#include "engine/memory/tagged_memory.h"
#include "engine_core_fixture.h"

namespace engine::core_testing {
namespace {

using Lines = std::vector<std::string>;

class Events : public CoreFixture {
 protected:
  Events() {
    start_core();
    m.set_u32(kCvarServerRunning, declare("sv_running", "0", kCvarLocked));
    m.set_u32(kCvarDropPackets, declare("dropsim", "0", 0));
    m.set_u32(kCvarTiming, declare("speeds", "0", 0));
  }
  i32 pump() { return invoke(engine_process_events); }
  static QueuedEvent key(i32 k) { return {kEventKey, k, 1, "", 0}; }
  static QueuedEvent packet(const std::string& payload) {
    return {kEventPacket, 0, 0, std::string(20, 'A') + payload, 0};
  }
};

TEST_F(Events, EventsReachTheirHandlers) {
  world.events = {key(13), {kEventChar, 'z', 0, ""}, {kEventMouse, 3, -4, ""}, {kEventJoystickAxis, 1, 99, ""},
                  {kEventConsole, 0, 0, std::string("echo typed") + '\0', 0}, packet("payload")};
  world.now_ms = 4321;
  EXPECT_EQ(pump(), 4321);
  EXPECT_EQ(world.calls, (Lines{"key 13 1", "char 122", "mouse 3 -4", "joystick 1 99"}));
  EXPECT_EQ(queued_text(), "echo typed\n");
  EXPECT_EQ(world.client_packets, Lines{"payload"});

  set(m, variable("sv_running"), CvarRecord::integer, 1);
  world.events = {packet("to server")};
  pump();
  EXPECT_EQ(world.server_packets, Lines{"to server"});
  EXPECT_EQ(world.client_packets.size(), 1u);
}

TEST_F(Events, BadPacketsAndEventsAreRefused) {
  world.events = {{kEventPacket, 0, 0, std::string(10, 'x'), 0}};
  pump();
  EXPECT_TRUE(world.client_packets.empty()) << "a packet shorter than its address is dropped";
  EXPECT_NE(world.console.find("too large"), std::string::npos);

  world.events = {packet(std::string(kPacketBufferBytes + 1, 'y'))};
  pump();
  EXPECT_TRUE(world.client_packets.empty());
  world.events = {packet(std::string(kPacketBufferBytes, 'y'))};
  pump();
  EXPECT_EQ(world.client_packets.size(), 1u);

  invoke(cvar_store_text, text("dropsim"), text("1"));
  world.events = {packet("dropped")};
  pump();
  EXPECT_EQ(world.client_packets.size(), 1u);

  world.events = {{7, 0, 0, "", 55}};
  EXPECT_FALSE(expect_program_end([&] { pump(); }).empty());
}

TEST_F(Events, TheClockReadDefersEventsInOrder) {
  world.events = {key(1), key(2)};
  world.now_ms = 700;
  EXPECT_EQ(invoke(engine_event_time), 700);
  EXPECT_TRUE(world.calls.empty());
  world.events = {key(3)};
  pump();
  EXPECT_EQ(world.calls, (Lines{"key 1 1", "key 2 1", "key 3 1"}));
}

TEST_F(Events, TheDeferredRingDropsTheOldestWhenFull) {
  const Ptr event = scratch(SystemEvent::size);
  for (i32 i = 0; i < 70; ++i) {
    for (u32 b = 0; b < SystemEvent::size; b += 4) m.set_u32(event + b, 0);
    set(m, event, SystemEvent::type, i32(kEventKey));
    set(m, event, SystemEvent::value, i);
    set(m, event, SystemEvent::data_length, 1);
    set(m, event, SystemEvent::data, invoke(tagmem_alloc_zeroed, 1));
    invoke(engine_defer_event, event);
  }
  EXPECT_EQ(m.i32(kDeferredOverflowed), 1);
  EXPECT_EQ(std::count(world.console.begin(), world.console.end(), '\n'), 1) << "one message per run";
  pump();
  ASSERT_EQ(world.calls.size(), 64u);
  EXPECT_EQ(world.calls.front(), "key 6 0");
  invoke(engine_defer_event, event);
  EXPECT_EQ(m.i32(kDeferredOverflowed), 0);
}

TEST_F(Events, AJournalPlaysBackWhatWasRecorded) {
  world.files.clear();
  invoke(engine_split_command_line, text("+set journal 1"));
  invoke(engine_init_journal);
  ASSERT_NE(m.i32(kEngineJournalFile), 0);
  world.events = {key(5), {kEventConsole, 0, 0, std::string("echo x") + '\0', 0}, key(6)};
  pump();
  const Lines live = world.calls;
  invoke(engine_close_log_and_journal);

  // Playback reads the journal instead of the platform.
  m.set_u32(kCvarListHead, 0);
  m.set_u32(kCvarCount, 0);
  invoke(cvar_register_commands);
  m.set_u32(kCvarServerRunning, 0);
  m.set_u32(kCvarDropPackets, 0);
  m.set_u32(kCvarTiming, 0);
  world.calls.clear();
  world.events = {key(99)};
  invoke(engine_split_command_line, text("+set journal 2"));
  invoke(engine_init_journal);
  while (queued_text().size() > 0) run_queue();
  pump();
  EXPECT_EQ(world.calls, live);
  EXPECT_EQ(world.events.size(), 1u) << "the platform was not read";
  EXPECT_FALSE(expect_program_end([&] { pump(); }).empty()) << "reading past the journal's end is fatal";
}

TEST_F(Events, AJournalThatCantOpenIsSwitchedOff) {
  invoke(engine_split_command_line, text("+set journal 2"));
  invoke(engine_init_journal);
  EXPECT_EQ(variable_text("journal"), "0");
  EXPECT_EQ(m.i32(kEngineJournalFile), 0);
  EXPECT_EQ(m.i32(kEngineJournalDataFile), 0);
}

TEST_F(Events, StartUpLinesSplitApplyAndQueue) {
  struct Case {
    std::string command_line;
    Lines lines;
  } cases[] = {
      {"+set a 1+set b 2", {"", "set a 1", "set b 2"}},
      {"x\nset c 3", {"x", "set c 3"}},
  };
  for (const Case& c : cases) {
    invoke(engine_split_command_line, text(c.command_line));
    Lines lines;
    for (i32 i = 0; i < m.i32(kStartupLineCount); ++i) lines.push_back(text_at(m.u32(kStartupLines + 4 * u32(i))));
    EXPECT_EQ(lines, c.lines) << c.command_line;
  }
  std::string many;
  for (int i = 0; i < 40; ++i) many += "+w" + std::to_string(i);
  invoke(engine_split_command_line, text(many));
  EXPECT_EQ(m.i32(kStartupLineCount), 32);
  EXPECT_EQ(text_at(m.u32(kStartupLines + 4 * 31)), "w30+w31+w32+w33+w34+w35+w36+w37+w38+w39");

  invoke(engine_split_command_line, text("+SET upper 1 +setup x +set early 5 +safe +safe +echo hi"));
  invoke(engine_apply_startup_sets, Ptr{0});
  EXPECT_EQ(variable("upper"), 0u) << "SET is not applied at start-up";
  EXPECT_EQ(variable_text("early"), "5");
  EXPECT_EQ(get(m, variable("early"), CvarRecord::flags), kCvarConsoleMade);
  EXPECT_EQ(invoke(engine_startup_skips_config), 1);
  EXPECT_EQ(invoke(engine_queue_startup_commands), 1);
  EXPECT_EQ(queued_text(), "SET upper 1 \nsetup x \nset early 5 \nsafe \necho hi\n");

  invoke(engine_split_command_line, text("+set only 1"));
  invoke(cmdqueue_init);
  EXPECT_EQ(invoke(engine_queue_startup_commands), 0);
}

class CoreText : public CoreFixture {
 protected:
  i32 matches(const std::string& filter, const std::string& name, i32 exact) {
    return invoke(string_wildcard_match, text(filter), text(name), exact);
  }
};

TEST_F(CoreText, WildcardsAreAnchoredAtTheStartAndTakeTheFirstOccurrence) {
  struct Case {
    const char* filter;
    const char* name;
    i32 exact, match;
  } cases[] = {
      {"abc", "abcdef", 1, 1}, {"*def", "abcdef", 1, 1}, {"b*", "abc", 1, 0},   {"*a?c", "aabc", 1, 0},
      {"a*b*b", "ab", 1, 0},   {"ABC*", "abcd", 0, 1},   {"ABC*", "abcd", 1, 0}, {"", "any", 1, 1},
      {"***", "any", 1, 1},    {"a?", "a", 1, 1},        {"a??", "a", 1, 0},    {"?", "", 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matches(c.filter, c.name, c.exact), c.match) << c.filter << " " << c.name << " " << c.exact;
}

TEST_F(CoreText, SubstringsAndCopies) {
  const Ptr haystack = text("Hello World");
  EXPECT_EQ(invoke(string_find_substring, haystack, text("WORLD"), 0), haystack + 6);
  EXPECT_EQ(invoke(string_find_substring, haystack, text("WORLD"), 1), 0u);
  EXPECT_EQ(invoke(string_find_substring, haystack, text(""), 1), haystack);
  EXPECT_EQ(invoke(string_find_substring, text("ab"), text("abc"), 1), 0u);
  invoke(tagmem_init);
  const Ptr copy = invoke(engine_duplicate_string, haystack);
  EXPECT_NE(copy, haystack);
  EXPECT_EQ(text_at(copy), "Hello World");
}

TEST_F(CoreText, InfoStringPairsArePrintedInAColumn) {
  invoke(infostring_print_pairs, text("\\key\\value\\" + std::string(25, 'k') + "\\v2\\last"));
  EXPECT_EQ(world.console, "key                 value\n" + std::string(25, 'k') + "v2\nlast                MISSING VALUE\n");
}

TEST_F(CoreText, SavePathsAndTheirDeletion) {
  start_core();
  m.set_u32(kCvarConfigName, declare("cfgname", "", 0));
  struct Case {
    const char* config;
    const char* path;
  } cases[] = {{"player.cfg", "save/player_s1.sav"}, {"plain", "save/plain_s1.sav"}, {"", "save/_s1.sav"}};
  for (const Case& c : cases) {
    invoke(cvar_store_text, text("cfgname"), text(c.config));
    EXPECT_EQ(invoke(save_build_path, text("s1"), text(".sav")), kSavePathBuffer);
    EXPECT_EQ(text_at(kSavePathBuffer), c.path);
  }
  invoke(save_delete_files, text("s1"));
  EXPECT_EQ(world.calls, (Lines{"delete save/_s1.sav", "delete save/_s1.lvl", "delete save/_s1.ent",
                                "delete save/_s1.pic"}));
}

TEST_F(CoreText, Crc16FollowsTheImagesTable) {
  for (u32 i = 0; i < 256; ++i) {
    u32 c = i << 8;
    for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
    m.set_u16(kCrc16Table + 2 * i, u16(c));
  }
  EXPECT_EQ(invoke(crc16_compute, text(""), 0), 0xffffu);
  EXPECT_EQ(invoke(crc16_compute, text("b"), 1), 0xff00u ^ m.u16(kCrc16Table + 2 * (0xff ^ 'b')));
  EXPECT_EQ(invoke(crc16_compute, text("123456789"), 9), 0x29b1u);  // CRC-16/CCITT-FALSE check value
}

}  // namespace
}  // namespace engine::core_testing
