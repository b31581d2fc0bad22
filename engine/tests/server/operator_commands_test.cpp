// The operator's console commands over a running level: the command table,
// the client listing and user-info dump, the console's say, the map start
// under its two names and the map change, each with the argument checks
// that refuse a command before it changes anything.
#include <cstring>

#include "engine/network/network.h"
#include "game_fixture.h"
#include "shared/crt/format.h"

namespace engine {
namespace {

struct OperatorLog {
  std::string console;                 // everything printed, formatted
  std::vector<std::string> actions;    // the common core's work the commands ask for
  std::vector<Ptr> loaded_buffers;     // buffers given to the file-length test
};
OperatorLog* log_ = nullptr;

std::string read(const Machine& m, Ptr at) {
  std::string s;
  for (u8 c; (c = m.u8(at)) != 0; ++at) s.push_back(char(c));
  return s;
}

constexpr Address kPrintBuffer = 0x5d000000;
constexpr Address kJoined = 0x5d010000;

// Prints are formatted when they are made: the texts they point at (the
// address formatter's static buffer) change afterwards.
GUEST_CDECL(0x42d110, print_formatted, void, (Ptr format, VarArgs values)) {
  crt::format_into_bounded(m, kPrintBuffer, 4096, format, values);
  log_->console += read(m, kPrintBuffer);
}
GUEST_CDECL(0x42d790, print_info_pairs, void, (Ptr info)) { log_->actions.push_back("pairs " + read(m, info)); }
GUEST_CDECL(0x42ec50, delete_save_files, void, (Ptr slot)) { log_->actions.push_back("delete " + read(m, slot)); }
GUEST_CDECL(0x42c460, queue_command_text, void, (Ptr text)) { log_->actions.push_back("queue " + read(m, text)); }
std::map<std::string, std::vector<u8>>* files = nullptr;
GUEST_CDECL(0x431060, file_length, i32, (Ptr name, Ptr buffer)) {
  log_->loaded_buffers.push_back(buffer);
  const auto it = files->find(read(m, name));
  log_->actions.push_back("look for " + read(m, name));
  return it == files->end() ? -1 : i32(it->second.size());
}
std::map<std::string, Ptr>* records = nullptr;
std::vector<std::string>* joined_from = nullptr;
// Arguments 1 onward joined by blanks.
GUEST_CDECL(0x42cb80, arguments_joined, Ptr, ()) {
  std::string joined;
  for (std::size_t i = 1; i < joined_from->size(); ++i) joined += (i > 1 ? " " : "") + (*joined_from)[i];
  for (u32 i = 0; i <= joined.size(); ++i) m.set_u8(kJoined + i, i < joined.size() ? u8(joined[i]) : 0);
  return kJoined;
}
GUEST_CDECL(0x42f2c0, store_number, void, (Ptr name, float value)) {
  const std::string key = read(m, name);
  log_->actions.push_back("set " + key + " " + std::to_string(int(value)));
  if (const auto it = records->find(key); it != records->end()) {
    m.set_f32(it->second + 28, value);
    m.set_i32(it->second + 32, i32(value));
  }
}

class Operator : public testing::GameFixture {
 protected:
  Operator() {
    log_ = &out;
    files = &services_c.files;
    records = &services_c.cvars;
    m.dispatch_map.insert(0x42d110, guest_0x42d110);
    m.dispatch_map.insert(0x42d790, guest_0x42d790);
    m.dispatch_map.insert(0x42ec50, guest_0x42ec50);
    m.dispatch_map.insert(0x42c460, guest_0x42c460);
    m.dispatch_map.insert(0x431060, guest_0x431060);
    m.dispatch_map.insert(0x42f2c0, guest_0x42f2c0);
    m.dispatch_map.insert(0x42cb80, guest_0x42cb80);
    joined_from = &game.arguments;
    // The texts in address order, each within the room the next one leaves.
    for (auto [at, s] : std::initializer_list<std::pair<Address, const char*>>{
             {0x4df728, " "},
             {0x4e0864, "|\n"},
             {0x4e2348, "cheats"},
             {0x4e51f4, "%s/%s"},
             {0x4eb2a0, "loopback"},
             {0x4eb28c, "%i.%i.%i.%i:%i"},
             {0x4ec82c, "after map\n"},
             {0x4ec860, "change to %s\n"},
             {0x4ec870, "changemap <map>\n"},
             {0x4ec888, "not running\n"},
             {0x4ec8a0, "say"},
             {0x4ec8a4, "loadgame"},
             {0x4ec8b4, "quicksave"},
             {0x4ec8c4, "stop"},
             {0x4ec8d0, "change"},
             {0x4ec8d8, "devmap"},
             {0x4ec8e0, "map"},
             {0x4ec8e4, "sectors"},
             {0x4ec8f0, "dumpuser"},
             {0x4ec8fc, "sysinfo"},
             {0x4ec908, "serverinfo"},
             {0x4ec914, "status"},
             {0x4ec91c, "kick"},
             {0x4ec924, "heartbeat"},
             {0x4ec940, "sp"},
             {0x4ec950, "no file %s\n"},
             {0x4ec964, "map <name>\n"},
             {0x4ec978, "kicked"},
             {0x4ec984, "not the local one\n"},
             {0x4ec9a0, "kick <who>\n"},
             {0x4ec9b4, "nobody is %s\n"},
             {0x4ec9d4, "bad number %s\n"},
             {0x4ec9ec, "slot %i is free\n"},
             {0x4eca08, "who?\n"},
             {0x4eca20, " r%i"},
             {0x4eca28, "p%i"},
             {0x4eca2c, "%i ms "},
             {0x4eca34, "%4i "},
             {0x4eca3c, "ZMBI "},
             {0x4eca44, "CNCT "},
             {0x4eca4c, "%2i "},
             {0x4eca54, "-- ----\n"},
             {0x4ecaa0, "no ping name\n"},
             {0x4ecaec, "map: %s\n"},
             {0x4ecaf8, "chat \"%s\""},
             {0x4ecb04, "console: "},
             {0x4ecb10, "server info\n"},
             {0x4ecb28, "system info\n"},
             {0x4ecb40, "------\n"},
             {0x4ecb4c, "user info\n"},
             {0x4ecb58, "dumpuser <who>\n"},
         })
      plant_text(at, s);
    make_variable(0xacc520, 0, "");  // the file system's game prefix
    quarter_map(1);
    start_level();
    out.console.clear();
  }
  // Slot n holding a named client in `state` over the network.
  Ptr occupy(i32 n, i32 state, const std::string& name, i32 ping = 0) {
    const Ptr c = client(n);
    set(m, c, ServerClient::state, state);
    set(m, c, ServerClient::remote_type, u32(kAddressIp));
    copy_name_into(c + ServerClient::name, name);
    set(m, c, ServerClient::ping, ping);
    set(m, c, ServerClient::last_packet_time, server_time(m));
    return c;
  }
  // Runs a handler over a command line and returns what it printed.
  std::string run(Address handler, std::vector<std::string> line) {
    command_line(std::move(line));
    out.console.clear();
    invoke_at<Cdecl, void>(handler);
    return out.console;
  }
  void stop_running() { set_cvar(kCvarServerRunning, 0); }
  // What the level start itself prints.
  static std::string level_start_banner(const std::string& map) { return "---\nmap " + map + "\ndone\n"; }

  OperatorLog out;
};

constexpr Address kStatus = 0x4424d0, kDumpUser = 0x4427b0, kSay = 0x4426b0, kStartMap = 0x4420d0,
                  kChangeMap = 0x441eb0, kServerInfo = 0x442770, kSystemInfo = 0x442790, kStop = 0x442820,
                  kKick = 0x442300;

TEST_F(Operator, CommandTableIsRegisteredOnceAndSayOnlyOnADedicatedServer) {
  const std::vector<std::pair<Address, Address>> sixteen = {
      {0x4ec924, 0x441f90}, {0x4ec91c, 0x442300}, {0x4ec914, 0x4424d0}, {0x4ec908, 0x442770},
      {0x4ec8fc, 0x442790}, {0x4ec8f0, 0x4427b0}, {0x4e11b8, 0x441f50}, {0x4ec8e4, 0x4486b0},
      {0x4ec8e0, 0x4420d0}, {0x4ec8d8, 0x4420d0}, {0x4ec8d0, 0x441eb0}, {0x4ec8c4, 0x442820},
      {0x4e0780, 0x443100}, {0x4ec8b4, 0x443130}, {0x4e0720, 0x442cb0}, {0x4ec8a4, 0x442bf0},
  };
  struct Case {
    i32 dedicated;
    bool say;
  };
  for (const Case c : {Case{0, false}, Case{2, true}}) {
    SCOPED_TRACE(c.dedicated);
    m.set_i32(kCommandsRegistered, 0);
    core.registered.clear();
    set_cvar(kCvarServerOnly, c.dedicated);
    invoke(server_register_operator_commands);
    std::vector<std::pair<Address, Address>> expected = sixteen;
    if (c.say) expected.emplace_back(0x4ec8a0, 0x4426b0);
    EXPECT_EQ(core.registered, expected);
    // Every handler is there to be called.
    for (const auto& [name, handler] : core.registered)
      EXPECT_TRUE(m.dispatch_map.find(handler) != nullptr) << std::hex << handler;
    // A second call registers nothing, whatever the variable says now.
    set_cvar(kCvarServerOnly, c.dedicated == 0 ? 1 : 0);
    invoke(server_register_operator_commands);
    EXPECT_EQ(core.registered, expected);
  }
}

TEST_F(Operator, StatusListsEveryUsedSlot) {
  set_cvar(server_cvar::max_clients, 4);
  occupy(0, kClientConnected, "Ann");
  occupy(1, kClientZombie, "Bo");
  // A name of 16 characters gets no padding; the ping is shown up to 9,999.
  const Ptr active = occupy(3, kClientActive, "Sixteen-Letters!", 12000);
  set(m, active, ServerClient::last_packet_time, server_time(m) - 70);
  set(m, active, ServerClient::port_id, 7);
  set(m, active, ServerClient::rate, 5000);
  m.set_u8(active + ServerClient::channel + 12, 10);  // 10.0.0.5:4660
  m.set_u8(active + ServerClient::channel + 15, 5);
  m.set_u16(active + ServerClient::channel + 26, 0x3412);
  // Slot, state or ping, name padded to 16, idle time, address padded to
  // 22, port id and rate.
  const std::string expected = "map: test\n"
                               "no ping name\n"
                               "-- ----\n"
                               " 0 CNCT Ann" + std::string(13, ' ') + "0 ms 0.0.0.0:0" + std::string(13, ' ') + "p0 r0|\n"
                               " 1 ZMBI Bo" + std::string(14, ' ') + "0 ms 0.0.0.0:0" + std::string(13, ' ') + "p0 r0|\n"
                               " 3 9999 Sixteen-Letters!70 ms 10.0.0.5:4660" + std::string(9, ' ') + "p7 r5000|\n"
                               "|\n";
  EXPECT_EQ(run(kStatus, {"status"}), expected);

  set(m, active, ServerClient::ping, 9998);
  EXPECT_NE(run(kStatus, {"status"}).find(" 3 9998 "), std::string::npos);

  stop_running();
  EXPECT_EQ(run(kStatus, {"status"}), "not running\n");
}

TEST_F(Operator, ClientCommandsRefuseBadArgumentsWithOneMessage) {
  occupy(1, kClientActive, "Ann");
  const std::string info = "\\name\\Ann\\rate\\9000";
  for (u32 i = 0; i <= info.size(); ++i) m.set_u8(client(1) + ServerClient::user_info + i, i < info.size() ? u8(info[i]) : 0);
  struct Case {
    Address handler;
    std::vector<std::string> line;
    std::string printed;
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {kDumpUser, {"dumpuser", "ann"}, "user info\n------\n", {"pairs \\name\\Ann\\rate\\9000"}},
      {kDumpUser, {"dumpuser", "1"}, "user info\n------\n", {"pairs \\name\\Ann\\rate\\9000"}},
      {kDumpUser, {"dumpuser"}, "dumpuser <who>\n", {}},
      {kDumpUser, {"dumpuser", "1", "2"}, "dumpuser <who>\n", {}},
      {kDumpUser, {"dumpuser", "2"}, "slot 2 is free\n", {}},
      {kDumpUser, {"dumpuser", "4"}, "bad number 4\n", {}},
      {kDumpUser, {"dumpuser", "-1"}, "nobody is -1\n", {}},
      {kKick, {"kick"}, "kick <who>\n", {}},
      {kKick, {"kick", "Bob"}, "nobody is Bob\n", {}},
      {kServerInfo, {"serverinfo"}, "server info\n", {"pairs \\server\\four"}},
      {kSystemInfo, {"sysinfo"}, "system info\n", {"pairs \\system\\eight"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.back());
    out.actions.clear();
    EXPECT_EQ(run(c.handler, c.line), c.printed);
    EXPECT_EQ(out.actions, c.actions);
    EXPECT_EQ(get(m, client(1), ServerClient::state), kClientActive);
  }
  // Without a running server the client commands say so and look nothing up.
  stop_running();
  for (Address handler : {kDumpUser, kKick}) EXPECT_EQ(run(handler, {"x", "1"}), "not running\n");
  out.console.clear();
  EXPECT_EQ(invoke(server_client_from_argument), 0u);
  EXPECT_EQ(out.console, "") << "the lookup itself stays silent";
}

TEST_F(Operator, ConsoleSayReachesClientsInTheGameWithoutItsQuotes) {
  const Ptr in_game = occupy(0, kClientActive, "Ann");
  const Ptr primed = occupy(1, kClientPrimed, "Bo");
  const Ptr connected = occupy(2, kClientConnected, "Cy");
  struct Case {
    std::vector<std::string> line;
    const char* sent;  // nullptr: nothing
  };
  const Case cases[] = {
      {{"say", "hello", "all"}, "chat \"console: hello all\""},
      {{"say", "\"quoted words\""}, "chat \"console: quoted words\""},
      {{"say", "\"unclosed"}, "chat \"console: unclose\""},  // the last character goes all the same
      {{"say", "\""}, "chat \"console: \""},
      {{"say"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.back());
    for (Ptr cl : {in_game, primed, connected}) set(m, cl, ServerClient::reliable_acknowledge, get(m, cl, ServerClient::reliable_sequence));
    EXPECT_EQ(run(kSay, c.line), "");
    const std::vector<std::string> expected = c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{};
    EXPECT_EQ(commands(in_game), expected);
    EXPECT_EQ(commands(primed), expected);
    EXPECT_TRUE(commands(connected).empty()) << "not yet in the game";
  }
  // A line longer than the buffer is cut, not written past it.
  const std::string long_text(3000, 'w');
  run(kSay, {"say", long_text});
  const std::string sent = commands(in_game).back();
  // The line holds the prefix and 1,014 characters; the queued command
  // then keeps its first 1,023.
  EXPECT_EQ(sent, "chat \"console: " + std::string(1023 - 15, 'w'));

  stop_running();
  EXPECT_EQ(run(kSay, {"say", "hi"}), "not running\n");
}

TEST_F(Operator, StartMapChecksTheFileAndSetsTheModeFromItsName) {
  services_c.files["maps/other.bsp"] = services_c.files.at("maps/test.bsp");
  struct Case {
    std::vector<std::string> line;
    std::string printed;
    std::vector<std::string> actions;  // without the map start's own work
    const char* started;               // the full name given to the level start, nullptr: none
    i32 mode;
  };
  const Case cases[] = {
      {{"map"}, "map <name>\n", {}, nullptr, 0},
      {{"map", "a", "b"}, "map <name>\n", {}, nullptr, 0},
      {{"map", "missing"}, "no file maps/missing.bsp\n", {"look for maps/missing.bsp"}, nullptr, 0},
      // The part after '$' goes to the level start but not to the file test;
      // backslashes become slashes.
      {{"map", "other$dusk"}, "", {"look for maps/other.bsp", "delete current"}, "other$dusk", 0},
      {{"devmap", "sub\\..\\other"}, "no file maps/sub/../other.bsp\n", {"look for maps/sub/../other.bsp"}, nullptr, 0},
      // The mode prefix: single player with one slot, then the rest of the
      // name compared with the second name.
      {{"spdevmap", "other"},
       "",
       {"look for maps/other.bsp", "set mode 2", "set maxclients 1", "delete current"},
       "other",
       2},
      // Out of single player again.
      {{"map", "other"}, "", {"look for maps/other.bsp", "set mode 0", "delete current"}, "other", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.back());
    out.actions.clear();
    out.loaded_buffers.clear();
    services_s.stored.erase("cheats");
    const std::size_t spawns = calls_named("spawn").size();
    EXPECT_EQ(run(kStartMap, c.line), c.started ? level_start_banner(c.started) : c.printed);
    std::vector<std::string> actions;
    for (const std::string& a : out.actions)
      if (a.rfind("look for maps/", 0) == 0 || a.rfind("set ", 0) == 0 || a.rfind("delete", 0) == 0)
        actions.push_back(a);
    // The map start itself looks up nothing through the file-length test;
    // its archive deletes are the command's alone.
    EXPECT_EQ(actions, c.actions);
    for (Ptr b : out.loaded_buffers) EXPECT_EQ(b, 0u) << "the file is only looked for, not loaded";
    if (c.started != nullptr) {
      ASSERT_EQ(calls_named("spawn").size(), spawns + 1);
      EXPECT_EQ(calls_named("spawn").back(), std::string("spawn ") + c.started);
      EXPECT_EQ(text_at(kMapFullName), c.started);
    } else if (c.actions.empty() || c.printed != "") {
      EXPECT_EQ(calls_named("spawn").size(), spawns);
      EXPECT_EQ(services_s.stored.count("cheats"), 0u) << "a refused start changes no variable";
    }
    EXPECT_EQ(m.i32(m.u32(server_cvar::mode) + 32), c.mode);
  }
}

TEST_F(Operator, StartMapTellsItsTwoNamesApartOutsideDeveloperMode) {
  services_c.files["maps/other.bsp"] = services_c.files.at("maps/test.bsp");
  struct Case {
    const char* name;
    i32 developer;
    const char* prefix;
    const char* switch_value;  // nullptr: left alone
    const char* started;
  };
  const Case cases[] = {
      {"map", 0, "", "0", "other"},
      {"devmap", 0, "", "1", "other"},
      {"DEVMAP", 0, "", "0", "other"},  // case matters here
      {"spdevmap", 0, "", "1", "other"},
      {"devmap", 1, "", nullptr, "other"},
      {"map", 1, "mods", nullptr, "mods/other"},  // the developer's prefix names the folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.prefix);
    if (c.prefix[0] != 0) services_c.files[std::string("maps/mods/other.bsp")] = services_c.files.at("maps/test.bsp");
    services_s.stored.erase("cheats");
    set_cvar(kCvarDeveloper, c.developer);
    m.set_u32(m.u32(0xacc520) + 4, text(c.prefix));
    run(kStartMap, {c.name, "other"});
    if (c.switch_value == nullptr) {
      EXPECT_EQ(services_s.stored.count("cheats"), 0u);
    } else {
      EXPECT_EQ(services_s.stored["cheats"], c.switch_value);
    }
    EXPECT_EQ(text_at(kMapFullName), c.started);
  }
}

TEST_F(Operator, ChangeMapKeepsTheGameStateWhileALevelRuns) {
  services_c.files["maps/other.bsp"] = services_c.files.at("maps/test.bsp");
  struct Case {
    std::vector<std::string> line;
    i32 state;         // the level state before the command
    i32 dedicated;
    std::vector<std::string> actions;
    bool restored;     // the game library read its game-state archive
  };
  const Case cases[] = {
      {{"change"}, kLevelRunning, 0, {}, false},
      {{"change", "a", "b"}, kLevelRunning, 0, {}, false},
      {{"change", "other"}, kLevelRunning, 0, {"queue after map\n"}, true},
      {{"change", "other"}, kLevelRunning, 1, {}, true},
      {{"change", "*other"}, kLevelRunning, 0, {"delete current", "queue after map\n"}, false},
      {{"change", "other"}, kLevelLoading, 0, {"queue after map\n"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.back() + " " + std::to_string(c.state) + " " + std::to_string(c.dedicated));
    start_level("test");
    copy_name_into(kSaveSlotName, "slot9");
    m.set_i32(kServerState, c.state);
    set_cvar(kCvarServerOnly, c.dedicated);
    out.actions.clear();
    game.calls.clear();
    const std::string printed = run(kChangeMap, c.line);
    std::vector<std::string> actions;
    for (const std::string& a : out.actions)
      if (a.rfind("queue", 0) == 0 || a.rfind("delete", 0) == 0) actions.push_back(a);
    EXPECT_EQ(actions, c.actions);
    const bool refused = c.line.size() != 2;
    EXPECT_EQ(printed, refused ? "changemap <map>\n" : level_start_banner("other"));
    // The working slot's game state is read before the new map spawns.
    EXPECT_EQ(!game.calls.empty() && game.calls.front() == "archive current/gs", c.restored);
    if (refused) {
      EXPECT_TRUE(game.calls.empty());
    } else {
      // A leading '*' asks for a fresh start of the map named after it.
      EXPECT_EQ(calls_named("spawn"), std::vector<std::string>{"spawn other"});
      EXPECT_EQ(text_at(kSaveSlotName), "current");
    }
  }
}

TEST_F(Operator, StopCommandStopsTheServerWithItsOwnName) {
  plant_text(0x4ed6c4, "stopping %s\n");
  plant_text(0x4ed6a4, "stopped\n");
  run(kStop, {"stop"});
  EXPECT_EQ(m.i32(kServerState), kLevelNone);
  EXPECT_EQ(server_clients(m), 0u);
  EXPECT_EQ(calls_named("stop").size(), 1u);
}

}  // namespace
}  // namespace engine
