// The binding console commands run through the engine's command buffer,
// and the bindings' lines in the configuration file read back by the same
// commands.
#include <sstream>

#include "keys_fixture.h"

namespace engine {
namespace {

class KeyCommands : public testing::KeysFixture {
 protected:
  KeyCommands() { invoke(keys_init); }

  // Writes the configuration file and returns its binding lines (those
  // between the header line and the next comment).
  std::string written_bindings() {
    invoke(engine_write_config, text("test.cfg"));
    std::istringstream in(world.files["test.cfg"]);
    std::string line, out;
    bool inside = false;
    while (std::getline(in, line)) {
      if (line == "unbindall") {
        inside = true;
      } else if (inside && line.rfind("//", 0) == 0) {
        break;
      }
      if (inside) out += line + "\n";
    }
    return out;
  }

  void clear_all_tables() {
    for (const Address table : {kKeysPlain, kKeysModA, kKeysModB})
      for (i32 k = 0; k < 256; ++k) set(m, key_record(table, k), KeyState::binding, 0u);
  }
};

TEST_F(KeyCommands, InitRegistersTheCommandsInOrderAndMarksTheBypassKeys) {
  std::vector<std::string> names;
  for (Ptr c = m.u32(kCommandListHead); c != 0; c = get(m, c, CommandRecord::next))
    if (get(m, c, CommandRecord::handler) >= 0x41f250 && get(m, c, CommandRecord::handler) <= 0x41f8c0)
      names.insert(names.begin(), text_at(get(m, c, CommandRecord::name)));
  EXPECT_EQ(names, (std::vector<std::string>{"bind", "unbind", "bind_a", "unbind_a", "bind_b", "unbind_b",
                                             "unbindall", "bindlist", "bindlist_a", "bindlist_b"}));
  for (i32 k = 0; k < 256; ++k)
    EXPECT_EQ(m.i32(kKeysBypassUi + 4 * u32(k)), k >= 145 && k <= 156 ? 1 : 0) << k;
}

TEST_F(KeyCommands, BindSetsShowsAndRefuses) {
  const struct {
    const char* line;
    const char* console;
    const char* plain_k;  // the binding of key k afterwards
  } steps[] = {
      {"bind", "usage: bind <key> [command]\n", "(none)"},
      {"bind k", "\"k\" is not bound\n", "(none)"},
      {"bind k say hello there", "", "say hello there"},
      {"bind K", "\"K\" is not bound\n", "say hello there"},  // K is a key of its own
      {"bind k", "\"k\" = \"say hello there\"\n", "say hello there"},
      {"bind nosuch say x", "\"nosuch\" isn't a valid key\n", "say hello there"},
      {"bind k \"+forward\"", "", "+forward"},
      {"bind k \"\"", "", ""},
      {"bind k", "\"k\" = \"\"\n", ""},
  };
  for (const auto& s : steps) {
    run(s.line);
    EXPECT_EQ(take_console(), s.console) << s.line;
    EXPECT_EQ(binding(kKeysPlain, 'k'), s.plain_k) << s.line;
  }
}

TEST_F(KeyCommands, EachFamilyEditsItsOwnTable) {
  run("bind_a TAB say alt tab");
  run("bind_b TAB say ctrl tab");
  run("bind TAB say tab");
  EXPECT_EQ(binding(kKeysPlain, kKeyTab), "say tab");
  EXPECT_EQ(binding(kKeysModA, kKeyTab), "say alt tab");
  EXPECT_EQ(binding(kKeysModB, kKeyTab), "say ctrl tab");
  run("unbind_a TAB");
  EXPECT_EQ(binding(kKeysModA, kKeyTab), "");
  EXPECT_EQ(binding(kKeysModB, kKeyTab), "say ctrl tab");
  run("unbind_b TAB extra");
  EXPECT_EQ(take_console(), "usage: unbind_b <key>\n");
  EXPECT_EQ(binding(kKeysModB, kKeyTab), "say ctrl tab");
  run("unbind_b nosuch");
  EXPECT_EQ(take_console(), "\"nosuch\" isn't a valid key\n");
}

TEST_F(KeyCommands, OverLongBindingIsRefusedWithoutChange) {
  run("bind k say short");
  take_console();
  // 3 words of 340 characters with two separators: 1,022 characters fit.
  const std::string word(340, 'w');
  run("bind k " + word + " " + word + " " + word);
  EXPECT_EQ(take_console(), "");
  EXPECT_EQ(binding(kKeysPlain, 'k').size(), 1022u);
  run("bind k " + word + " " + word + " " + word + "xy");
  EXPECT_NE(take_console().find("too long"), std::string::npos);
  EXPECT_EQ(binding(kKeysPlain, 'k').size(), 1022u);
}

TEST_F(KeyCommands, UnboundKeyListsAndWritesNothingButRunsAnEmptyLine) {
  run("bind e say e");
  run("unbind e");
  EXPECT_EQ(binding(kKeysPlain, 'e'), "");
  run("bindlist");
  EXPECT_EQ(take_console(), "");
  EXPECT_EQ(written_bindings(), "unbindall\n");
  key('e', 1);
  EXPECT_EQ(take_queued(), "\n");
}

TEST_F(KeyCommands, UnbindAllLeavesTheModifierTables) {
  run("bind a say a");
  run("bind_a a say alt a");
  run("bind_b b say ctrl b");
  run("unbindall now");
  EXPECT_EQ(binding(kKeysPlain, 'a'), "");
  EXPECT_EQ(binding(kKeysPlain, 'b'), "(none)") << "keys without a binding stay without";
  EXPECT_EQ(written_bindings(), "unbindall\nbind_a a \"say alt a\"\nbind_b b \"say ctrl b\"\n");
}

TEST_F(KeyCommands, ListsPrintEachTableInKeyOrder) {
  run("bind z say z");
  run("bind a say a");
  run("bind_b UPARROW say up");
  run("bind_b MOUSE1 \"\"");
  take_console();
  run("bindlist");
  EXPECT_EQ(take_console(), "a say a\nz say z\n");
  run("bindlist_a");
  EXPECT_EQ(take_console(), "");
  run("bindlist_b");
  EXPECT_EQ(take_console(), "UPARROW say up\n");
}

TEST_F(KeyCommands, WrittenLinesAreGroupedByKeyPlainFirst) {
  run("bind_b q say ctrl q");
  run("bind q say q");
  run("bind_a p say alt p");
  EXPECT_EQ(written_bindings(), "unbindall\nbind_a p \"say alt p\"\nbind q \"say q\"\nbind_b q \"say ctrl q\"\n");
}

TEST_F(KeyCommands, WrittenBindingsReadBackAsTheSameKeys) {
  // Keys whose names a command line could not carry as themselves.
  const i32 keys[] = {34, 59, 32, 9, 127, 128, 200, 255, 0, 1, 'a', '~'};
  for (const i32 k : keys) {
    bind(k, "say " + std::to_string(k));
    bind_b(k, "+b" + std::to_string(k));
  }
  const std::string written = written_bindings();
  clear_all_tables();
  std::istringstream in(written);
  for (std::string line; std::getline(in, line);)
    if (line != "unbindall") run(line);
  for (const i32 k : keys) {
    EXPECT_EQ(binding(kKeysPlain, k), "say " + std::to_string(k)) << k;
    EXPECT_EQ(binding(kKeysModB, k), "+b" + std::to_string(k)) << k;
  }
}

TEST_F(KeyCommands, BindingCommandsMarkTheConfigurationForWriting) {
  m.set_u32(kCvarChangedFlags, 0);
  run("bind k");
  EXPECT_EQ(m.u32(kCvarChangedFlags), 0u);
  run("bind k say k");
  EXPECT_EQ(m.u32(kCvarChangedFlags) & 1, 1u);
  m.set_u32(kCvarChangedFlags, 0);
  run("unbind k");
  EXPECT_EQ(m.u32(kCvarChangedFlags) & 1, 1u);
}

}  // namespace
}  // namespace engine
