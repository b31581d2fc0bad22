// Key names, bindings and key events: what a press or release of a key
// puts into the command buffer, with modifiers, console keys, Escape and
// the widget desktop; character events and the user interface's lookups.
#include "keys_fixture.h"

namespace engine {
namespace {

using testing::KeysFixture;

class Keys : public KeysFixture {};

// ---------------------------------------------------------------------------
// Names

TEST_F(Keys, NamesBecomeKeyNumbers) {
  const struct {
    const char* name;
    i32 key;
  } cases[] = {
      {"a", 97},        {"A", 65},      {"0x4b", 75}, {"0x4B", 64},   // an upper-case hex digit counts as 0
      {"0x4", -1},      {"0x4bb", -1},  {"tab", 9},   {"Tab_Again", 9},  {"uparrow", 132},
      {"", -1},         {"nosuch", -1}, {"\xe4", 228},  // a character above 127 names its unsigned code
      {"\xff", 255},    {"0xg1", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(invoke(keys_string_to_keynum, text(c.name)), c.key) << c.name;
  EXPECT_EQ(invoke(keys_string_to_keynum, Ptr{0}), -1);
}

TEST_F(Keys, KeyNumbersBecomeNames) {
  const struct {
    i32 key;
    const char* name;
  } cases[] = {
      {97, "a"},    {33, "!"},          {126, "~"},  {34, "0x22"},  // no table entry for the quote
      {59, "SEMICOLON"}, {32, "SPACE"}, {9, "TAB"},  // the first entry of a number wins
      {200, "0xc8"}, {127, "0x7f"},     {0, "0x00"}, {-1, "<no key>"}, {-2, "<out of range>"}, {256, "<out of range>"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_at(invoke(keys_keynum_to_string, c.key)), c.name) << c.key;
}

TEST_F(Keys, EveryKeyNameReadsBackAsItsKey) {
  for (i32 k = 0; k < 256; ++k) {
    const std::string name = text_at(invoke(keys_keynum_to_string, k));
    EXPECT_EQ(invoke(keys_string_to_keynum, text(name)), k) << name;
  }
}

// ---------------------------------------------------------------------------
// Bindings

TEST_F(Keys, BindingKeepsACopyAndMarksTheConfigurationChanged) {
  m.set_u32(kCvarChangedFlags, 0);
  const Ptr command = text("say one");
  invoke(keys_set_binding, 'k', command);
  m.set_u8(command + 4, 'X');
  EXPECT_EQ(binding(kKeysPlain, 'k'), "say one");
  EXPECT_EQ(m.u32(kCvarChangedFlags) & 1, 1u);

  bind('k', "say two");
  bind_a('k', "say a");
  bind_b('k', "say b");
  EXPECT_EQ(binding(kKeysPlain, 'k'), "say two");
  EXPECT_EQ(binding(kKeysModA, 'k'), "say a");
  EXPECT_EQ(binding(kKeysModB, 'k'), "say b");
}

TEST_F(Keys, BindingNoKeyOrANumberOutsideTheTableChangesNothing) {
  bind_a(0, "kept");
  m.set_u32(kCvarChangedFlags, 0);
  for (const i32 k : {-1, 256, -5, 100000}) bind(k, "stray");
  EXPECT_EQ(binding(kKeysModA, 0), "kept") << "key 256 of the plain table would be key 0 of the next";
  EXPECT_EQ(m.u32(kCvarChangedFlags), 0u);
}

// ---------------------------------------------------------------------------
// Key events

TEST_F(Keys, PressRunsAPlainBindingAsACommandLine) {
  bind('f', "say hi");
  key('f', 1, 500);
  EXPECT_EQ(take_queued(), "say hi\n");
  key('f', 0, 600);
  EXPECT_EQ(take_queued(), "") << "only button bindings have a release line";
}

TEST_F(Keys, ButtonBindingPressesAndReleasesItsButton) {
  invoke(command_register, text("+forward"), Ptr{0x41dc70});
  invoke(command_register, text("-forward"), Ptr{0x41dc80});
  bind('w', "+forward");

  key('w', 1, 500);
  EXPECT_EQ(queued_text(), "+forward 119 500\n");
  run_queue();
  EXPECT_EQ(get(m, kButtonForward, ButtonState::held), 1);
  EXPECT_EQ(get(m, kButtonForward, ButtonState::key_a), 'w');
  EXPECT_EQ(get(m, kButtonForward, ButtonState::press_time), 500);

  // The held key shows in the command's button byte while nothing catches keys.
  m.set_u32(kCvarAlwaysRun, declare("always_run", "0", 0));
  const Ptr cmd = scratch(UserCommand::size);
  invoke(input_command_buttons, cmd);
  EXPECT_EQ(get(m, cmd, UserCommand::buttons) & 0x80, 0x80);

  key('w', 0, 620);
  EXPECT_EQ(queued_text(), "-forward 119 620\n");
  run_queue();
  EXPECT_EQ(get(m, kButtonForward, ButtonState::held), 0);
  EXPECT_EQ(get(m, kButtonForward, ButtonState::held_msec), 120);
  EXPECT_EQ(m.i32(kKeysDownCount), 0);
}

TEST_F(Keys, RepeatsRunTheBindingAgainButCountTheKeyOnce) {
  bind('r', "again");
  key('r', 1);
  key('r', 1);
  key('s', 1);
  EXPECT_EQ(take_queued(), "again\nagain\n");
  EXPECT_EQ(get(m, key_record(kKeysPlain, 'r'), KeyState::repeats), 2);
  EXPECT_EQ(m.i32(kKeysDownCount), 2);
  key('r', 0);
  EXPECT_EQ(get(m, key_record(kKeysPlain, 'r'), KeyState::repeats), 0);
  EXPECT_EQ(m.i32(kKeysDownCount), 1);
  key('q', 0);
  key('q', 0);
  EXPECT_EQ(m.i32(kKeysDownCount), 0) << "releases of keys not held never take the count below 0";
}

TEST_F(Keys, UnboundAndEmptyBindings) {
  key(kKeyAux, 1);
  EXPECT_EQ(take_console(), "0xd2 is unbound.\n");
  key(199, 1);
  EXPECT_EQ(take_console(), "");
  EXPECT_EQ(take_queued(), "");
  bind('e', "");
  key('e', 1);
  EXPECT_EQ(take_queued(), "\n") << "an empty binding runs an empty command line";
}

TEST_F(Keys, ReleaseOfAKeyNotHeldStillSendsItsReleaseLine) {
  bind('g', "+attack");
  key('g', 0, 70);
  EXPECT_EQ(take_queued(), "-attack 103 70\n");
}

TEST_F(Keys, ModifierTablesWhileTheirKeysAreHeld) {
  enable_modifier(kKeysModACvar, "1");
  bind('x', "+plainx");
  bind_a('x', "+altx");
  bind('y', "say plain y");

  key(kKeyModA, 1, 10);
  EXPECT_EQ(m.i32(kKeysModADown), 1);
  EXPECT_EQ(get(m, key_record(kKeysModA, kKeyModA), KeyState::down), 0) << "the modifier key is never armed";
  take_queued();

  key('x', 1, 20);
  EXPECT_EQ(take_queued(), "+altx 120 20\n");
  key('y', 1, 30);
  EXPECT_EQ(take_queued(), "say plain y\n") << "without a modified binding the plain one runs";

  key('x', 0, 40);
  EXPECT_EQ(take_queued(), "-altx 120 40\n-plainx 120 40\n");
  EXPECT_EQ(get(m, key_record(kKeysModA, 'x'), KeyState::down), 0);

  key(kKeyModA, 0, 50);
  EXPECT_EQ(m.i32(kKeysModADown), 0);
  key('x', 1, 60);
  EXPECT_EQ(take_queued(), "+plainx 120 60\n");
}

TEST_F(Keys, SecondModifierPressedUnderTheFirstIsArmedInTheFirst) {
  enable_modifier(kKeysModACvar, "1");
  enable_modifier(kKeysModBCvar, "1");
  key(kKeyModA, 1);
  key(kKeyModB, 1);
  EXPECT_EQ(get(m, key_record(kKeysModA, kKeyModB), KeyState::down), 1);
  EXPECT_EQ(get(m, key_record(kKeysModB, kKeyModB), KeyState::down), 0);
  bind_b('z', "say b");
  bind_a('z', "say a");
  key('z', 1);
  EXPECT_EQ(take_queued(), "say a\n") << "table a is chosen first when both are armed";
}

TEST_F(Keys, DisabledModifierLeavesItsFlag) {
  enable_modifier(kKeysModACvar, "0");
  bind_a('x', "say alt");
  bind('x', "say plain");
  key(kKeyModA, 1);
  EXPECT_EQ(m.i32(kKeysModADown), 0);
  key('x', 1);
  EXPECT_EQ(take_queued(), "say plain\n");
}

TEST_F(Keys, ConsoleKeysToggleTheMainWidgetAndNeverRunBindings) {
  for (const i32 k : {96, 126}) {
    ui.calls.clear();
    bind(k, "+never");
    key(k, 1);
    key(k, 0);
    EXPECT_EQ(ui.calls, std::vector<std::string>{"main widget"}) << k;
    EXPECT_EQ(take_queued(), "") << k;
    EXPECT_EQ(m.i32(kKeysDownCount), 0);
  }
}

TEST_F(Keys, PointerButtonsKeepTheButtonBits) {
  bind(kKeyMouse2, "say click");
  key(kKeyMouse1, 1);
  key(kKeyMouse2, 1);
  EXPECT_EQ(m.u32(kClientMouseButtons), 3u);
  EXPECT_EQ(take_queued(), "say click\n");
  key(kKeyMouse1, 0);
  EXPECT_EQ(m.u32(kClientMouseButtons), 2u);

  m.set_i32(kClientCursorMode, 1);
  key(kKeyMouse2, 1);
  EXPECT_EQ(take_queued(), "") << "in cursor mode the pointer buttons only keep their bits";
  key(kKeyMouse2, 0);
  EXPECT_EQ(m.u32(kClientMouseButtons), 0u);
}

TEST_F(Keys, EscapeByStateAndWindows) {
  const struct {
    i32 state;
    u32 window;
    u8 mode_flags;
    const char* menu;     // what reaches the menu routine, "" for nothing
    const char* queued;
  } cases[] = {
      {kDisconnected, 0, 0, "menu main", ""}, {kActive, 0, 0, "menu main", ""},
      {kActive, 0, 1, "", "ingame_menu\n"},   {kActive, 0x1234, 1, "menu main", ""},
      {kConnecting, 0, 0, "", ""},            {kPrimed, 0, 1, "", ""},
      {kConnected, 0x1234, 0, "menu main", ""},
  };
  for (const auto& c : cases) {
    ui.calls.clear();
    m.set_i32(kClientConnectionState, c.state);
    ui.window_shown = c.window;
    m.set_u8(kClientModeFlags, c.mode_flags);
    m.set_i32(kClientTime, m.i32(kClientTime) + 5000);
    bind(27, "+never");
    key(27, 1);
    EXPECT_EQ(ui.calls.empty() ? std::string() : ui.calls[0], c.menu) << c.state << " " << c.window;
    EXPECT_EQ(take_queued(), c.queued) << c.state;
    EXPECT_EQ(m.i32(kKeysLastEscapeTime), m.i32(kClientTime));
    key(27, 0);
    EXPECT_EQ(take_queued(), "-never 27 0\n") << "releases of Escape send their release lines";
  }
}

TEST_F(Keys, QuickSecondEscapeAlwaysOpensTheMenu) {
  m.set_i32(kClientConnectionState, kConnecting);
  key(27, 1);
  EXPECT_TRUE(ui.calls.empty());
  const i32 accepted = m.i32(kClientTime);
  m.set_i32(kClientTime, accepted + 999);
  key(27, 1);
  EXPECT_EQ(ui.calls, std::vector<std::string>{"menu main"});
  EXPECT_EQ(m.i32(kKeysLastEscapeTime), accepted);
  m.set_i32(kClientTime, accepted + 1000);
  key(27, 1);
  EXPECT_EQ(m.i32(kKeysLastEscapeTime), accepted + 1000);
}

TEST_F(Keys, DuringDemoPlaybackKeysActAsEscape) {
  m.set_i32(kClientDemoPlaying, 1);
  bind('a', "say a");
  key('a', 1);
  EXPECT_EQ(ui.calls, std::vector<std::string>{"menu main"});
  EXPECT_EQ(variable_text("escape_pressed"), "");
  EXPECT_EQ(take_queued(), "");

  ui.calls.clear();
  bind(kKeyAux, "say aux");
  key(kKeyAux, 1);
  EXPECT_TRUE(ui.calls.empty());
  EXPECT_EQ(take_queued(), "say aux\n");

  m.set_i32(kClientKeyCatchers, 4);
  key('a', 1);
  EXPECT_EQ(ui.calls, std::vector<std::string>{"catcher 97"}) << "a key catcher keeps keys what they are";
}

TEST_F(Keys, KeyCatchersTakePresses) {
  invoke(keys_init);
  bind('d', "+duck");
  bind(kKeyF1, "say help");

  m.set_i32(kClientKeyCatchers, 2);
  key('d', 1, 5);
  EXPECT_EQ(ui.calls, std::vector<std::string>{"key 100 5"});
  EXPECT_EQ(take_queued(), "");
  key('d', 0, 6);
  EXPECT_EQ(take_queued(), "-duck 100 6\n") << "releases never go to the desktop";
  key(kKeyF1, 1);
  EXPECT_EQ(take_queued(), "say help\n") << "bypass keys run their bindings";

  ui.calls.clear();
  m.set_i32(kClientKeyCatchers, 4);
  key('d', 1);
  EXPECT_EQ(ui.calls, std::vector<std::string>{"catcher 100"});

  ui.calls.clear();
  m.set_i32(kClientKeyCatchers, 0);
  m.set_u32(kUiKeyCaptureWidget, 0x5000);
  key(kKeyF1, 1, 7);
  EXPECT_EQ(ui.calls, std::vector<std::string>{"key 145 7"}) << "a key field waiting for a key takes every key";
  EXPECT_EQ(take_queued(), "");
}

TEST_F(Keys, DisconnectedClientRunsOnlyBypassKeys) {
  invoke(keys_init);
  m.set_i32(kClientConnectionState, kDisconnected);
  bind('d', "say d");
  bind(kKeyF1, "say f1");
  key('d', 1);
  key(kKeyF1, 1);
  EXPECT_EQ(take_queued(), "say f1\n");
}

TEST_F(Keys, ReleaseAllSendsReleaseLinesWithTimeZero) {
  bind('w', "+forward");
  bind('s', "say s");
  enable_modifier(kKeysModACvar, "1");
  key(kKeyModA, 1);
  key('w', 1, 300);
  key('s', 1, 300);
  take_queued();
  invoke(keys_release_all);
  EXPECT_EQ(take_queued(), "-forward 119 0\n");
  EXPECT_EQ(m.i32(kKeysDownCount), 0);
  for (const i32 k : {i32(kKeyModA), i32('w'), i32('s')}) {
    EXPECT_EQ(get(m, key_record(kKeysPlain, k), KeyState::down), 0);
    EXPECT_EQ(get(m, key_record(kKeysPlain, k), KeyState::repeats), 0);
    EXPECT_EQ(get(m, key_record(kKeysModA, k), KeyState::down), 0);
  }
}

TEST_F(Keys, EventsForNumbersOutsideTheTableAreIgnored) {
  bind_a(0, "kept");
  key(256, 1);
  key(-3, 1);
  EXPECT_EQ(get(m, key_record(kKeysModA, 0), KeyState::down), 0);
  EXPECT_EQ(take_queued(), "");
}

// ---------------------------------------------------------------------------
// Characters and the user interface's services

TEST_F(Keys, CharactersReachTheDesktopOnlyUnderItsCatcher) {
  const struct {
    i32 catchers, character;
    bool delivered;
  } cases[] = {
      {2, 'a', true}, {0, 'a', false}, {1, 'a', false}, {3, 'a', false}, {2, 96, false}, {2, 126, false},
      {6, 'b', true}, {4, 'b', false},
  };
  for (const auto& c : cases) {
    ui.calls.clear();
    m.set_i32(kClientKeyCatchers, c.catchers);
    invoke(keys_char_event, c.character);
    EXPECT_EQ(ui.calls.size(), c.delivered ? 1u : 0u) << c.catchers << " " << c.character;
    if (c.delivered) EXPECT_EQ(ui.calls[0], "char " + std::to_string(c.character));
  }
}

TEST_F(Keys, LookupsOfTheKeysBoundToACommand) {
  bind(50, "+forward");
  bind(30, "say other");
  bind(40, "+FORWARD");
  bind(45, "+forward now");
  bind(60, "+forward");
  const Ptr first = scratch(4), second = scratch(4);
  invoke(keys_find_keys_for_command, text("+forward"), first, second);
  EXPECT_EQ(m.i32(first), 40) << "letter case does not count";
  EXPECT_EQ(m.i32(second), 50);
  EXPECT_EQ(text_at(invoke(keys_key_name_for_command, text("+Forward"))), "(");

  invoke(keys_find_keys_for_command, text("+back"), first, second);
  EXPECT_EQ(m.i32(first), -1);
  EXPECT_EQ(m.i32(second), -1);
  EXPECT_EQ(text_at(invoke(keys_key_name_for_command, text("+back"))), "???");

  bind(70, "");
  invoke(keys_find_keys_for_command, text(""), first, second);
  EXPECT_EQ(m.i32(first), 70);
  EXPECT_EQ(m.i32(second), -1);
}

TEST_F(Keys, GetBindingAnswers) {
  bind('b', "say b");
  EXPECT_EQ(text_at(invoke(keys_get_binding, i32('b'))), "say b");
  EXPECT_EQ(invoke(keys_get_binding, i32('c')), 0u);
  EXPECT_EQ(invoke(keys_get_binding, -1), kTextEmpty);
  EXPECT_EQ(invoke(keys_get_binding, 300), 0u);
}

TEST_F(Keys, RunBindingUsesThePlainTableOutsideStateOne) {
  bind('j', "+jump");
  bind_a('j', "+other");
  invoke(keys_run_binding, i32('j'), 77);
  EXPECT_EQ(take_queued(), "+jump 106 77\n");
  EXPECT_EQ(get(m, key_record(kKeysPlain, 'j'), KeyState::down), 0) << "no key state changes";
  invoke(keys_run_binding, kKeyAux, 1);
  EXPECT_EQ(take_console(), "0xd2 is unbound.\n");
  m.set_i32(kClientConnectionState, kDisconnected);
  invoke(keys_run_binding, i32('j'), 78);
  EXPECT_EQ(take_queued(), "");
}

}  // namespace
}  // namespace engine
