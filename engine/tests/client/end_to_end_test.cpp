// The client and the engine's own server in one machine over the loopback:
// the synthetic game library runs the level, a synthetic client-game
// library reads what arrives through its read services, and only the
// subsystems not built yet or outside the machine (the widget library's
// glue, the renderer behind the screen, the platform's library loader and
// clock, the fixtures' variables and files) are stand-ins.
#include <cstring>
#include <functional>
#include <map>

#include "../server/game_fixture.h"
#include "engine/client/client.h"
#include "engine/client/internal.h"
#include "engine/common/core.h"
#include "engine/messages/message_buffer.h"
#include "engine/network/network.h"
#include "shared/crt/strings.h"
#include "client_texts.h"
#include "delta_tables.h"

namespace engine {

namespace {

// The synthetic client game: its export table, its copy of the import
// table and a snapshot buffer, at addresses of its own.
constexpr Address kCgameExports = 0x12100000;  // start, stop, draw, console
constexpr Address kCgameImports = 0x12100100;  // 124 words
constexpr Address kCgameWords = 0x12100400;    // latest number, latest time
constexpr Address kCgameSnapshot = 0x12200000;

constexpr Address kMsg = 0x5c100000;
constexpr Address kData = 0x5c110000;
constexpr Address kFrom = 0x5c120000;

constexpr u32 kEntitySentOrigin = 0x54;
constexpr u32 kPlayerOrigin = 24;

struct SeenEntity {
  i32 number;
  u32 origin[3];  // bit patterns: compared exactly
  bool operator==(const SeenEntity&) const = default;
};

// A snapshot as the client game reads it, less the ping (which only a live
// connection measures).
struct SeenSnapshot {
  i32 number, server_time, flags;
  u32 player_origin[3];
  std::vector<SeenEntity> entities;
  bool operator==(const SeenSnapshot&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SeenSnapshot& s) {
  out << "{#" << s.number << " t" << s.server_time << " f" << s.flags << " entities";
  for (const SeenEntity& e : s.entities) out << " " << e.number;
  return out << "}";
}

struct ClientGame {
  std::vector<std::string> calls;
  std::vector<u32> start_arguments;
  std::vector<SeenSnapshot> seen;
  i32 last_read = 0;
  std::vector<i32> states_at_start;
  std::vector<std::string> screen_states;
  std::map<std::string, std::vector<u8>>* files = nullptr;
  std::map<u32, std::string> open_for_writing;
  u32 next_handle = 100;
  i32 clock = 0;
  std::function<std::string()> server_id;
};
ClientGame* cgame = nullptr;

Address import_slot(u32 k) { return kCgameImports + 4 * (k + 1); }

}  // namespace

namespace end_to_end_doubles {

// The platform's library loader hands over the synthetic library.
GUEST_CDECL(0x458840, load_cgame_library, Ptr, ()) {
  (void)m;
  cgame->calls.push_back("load");
  return kCgameExports;
}
GUEST_CDECL(0x458810, unload_cgame_library, void, ()) {
  (void)m;
  cgame->calls.push_back("unload");
}
GUEST_CDECL(0x12100010, cgame_start, void, (Ptr table, i32 message, i32 command)) {
  cgame->calls.push_back("start");
  cgame->states_at_start.push_back(m.i32(kClientConnectionState));
  std::memcpy(m.ptr(kCgameImports), m.ptr(table), 4 * kCgameImportWords);
  cgame->start_arguments = {u32(message), u32(command)};
  cgame->last_read = 0;
}
GUEST_CDECL(0x12100020, cgame_stop, void, ()) {
  (void)m;
  cgame->calls.push_back("stop");
}
// Each frame the client game takes every snapshot that came in since the
// last, through the engine's read services in its import table.
GUEST_CDECL(0x12100030, cgame_draw, void, (i32 time, i32 stereo, i32 demo)) {
  (void)time, (void)stereo, (void)demo;
  call_address<Cdecl, void>(m, m.u32(import_slot(75)), kCgameWords, kCgameWords + 4);
  const i32 newest = m.i32(kCgameWords);
  for (i32 n = std::max(cgame->last_read + 1, newest - 31); n <= newest; ++n) {
    if (call_address<Cdecl, i32>(m, m.u32(import_slot(74)), n, kCgameSnapshot) == 0) continue;
    SeenSnapshot s{n, get(m, kCgameSnapshot, Snapshot::server_time), get(m, kCgameSnapshot, Snapshot::flags), {}, {}};
    const Ptr player = Snapshot::player_state.at(kCgameSnapshot);
    for (u32 i = 0; i < 3; ++i) s.player_origin[i] = m.u32(player + kPlayerOrigin + 4 * i);
    const i32 count = get(m, kCgameSnapshot, Snapshot::entity_count);
    for (i32 k = 0; k < count; ++k) {
      const Ptr e = Snapshot::entities.at(kCgameSnapshot) + kEntityStateSize * u32(k);
      s.entities.push_back({m.i32(e), {m.u32(e + kEntitySentOrigin), m.u32(e + kEntitySentOrigin + 4),
                                       m.u32(e + kEntitySentOrigin + 8)}});
    }
    cgame->seen.push_back(s);
  }
  cgame->last_read = std::max(cgame->last_read, newest);
}
GUEST_CDECL(0x12100040, cgame_console, i32, ()) { return (void)m, 0; }

// The screen draws through the renderer, which is not built: its update
// notes the state it was asked to show.
GUEST_CDECL(0x424170, screen_update, void, ()) {
  cgame->screen_states.push_back(std::to_string(m.i32(kClientConnectionState)));
}

// The platform's clock: a millisecond a call.
GUEST_CDECL(0x45a670, sys_time_ms, i32, ()) { return (void)m, ++cgame->clock; }

// Information strings from the variables: the level's id in the system
// information, as the server's id variable carries the flag for it.
GUEST_CDECL(0x42fad0, cvar_collect_info_string, Ptr, (i32 flag)) {
  std::string info = flag == 2 ? "\\name\\player" : flag == 4 ? "\\server\\four" : "";
  if (flag == 8) info = "\\serverid\\" + cgame->server_id();
  const Ptr at = kCgameWords + 0x100;
  std::memcpy(m.ptr(at), info.c_str(), info.size() + 1);
  return at;
}

// Files the demo recorder creates and writes, kept with the files the
// collision fixture's file system reads.
GUEST_CDECL(0x430020, vfs_create_file, i32, (Ptr name)) {
  const std::string n = crt::read_text(m, name);
  (*cgame->files)[n].clear();
  cgame->open_for_writing[cgame->next_handle] = n;
  return i32(cgame->next_handle++);
}
GUEST_CDECL(0x430b00, vfs_write_bytes, i32, (Ptr data, i32 length, u32 handle)) {
  auto& file = (*cgame->files)[cgame->open_for_writing.at(handle)];
  file.insert(file.end(), m.ptr(data), m.ptr(data) + length);
  return length;
}
// Variables by name that no test sets: the empty text.
GUEST_CDECL(0x42ed80, cvar_text_of, Ptr, (Ptr)) { return (void)m, Ptr(0x500a98); }

// A loopback address is on the local network.
GUEST_CDECL(0x459ac0, is_local_network, u32, (NetAddressValue a)) { return m.u32(a) == kAddressLoopback ? 1 : 0; }

}  // namespace end_to_end_doubles

namespace {

// Widget-library glue and other neighbours not built yet: they do nothing.
template <Address A>
void quiet(Machine& m) {
  m.eax = 0;
  m.esp += 4;
}
constexpr Address kQuietNeighbours[] = {
    0x40ac50, 0x40d4f0, 0x40ad60, 0x40cf00, 0x40d520, 0x40c100, 0x40cee0, 0x40d280, 0x40d690,
    0x40e750};
template <std::size_t... I>
void plant_quiet(Machine& m, std::index_sequence<I...>) {
  (m.dispatch_map.insert(kQuietNeighbours[I], &quiet<kQuietNeighbours[I]>), ...);
}

class EndToEnd : public testing::GameFixture {
 protected:
  EndToEnd() {
    cgame = &game_;
    game_.server_id = [this] { return services_s.stored["serverid"]; };
    game_.files = &services_c.files;
    quarter_map(1);
    for (const auto& [at, s] : testing::kClientConnectionTexts) plant_text(at, s);
    // The server's side of the handshake.
    for (auto [at, s] : std::initializer_list<std::pair<Address, const char*>>{
             {0x4ed864, "getstatus"}, {0x4ed85c, "getinfo"},     {0x4e2abc, "connect"},
             {0x4e2a88, "rcon"},      {0x4e2b60, "password"},    {0x4ecfc4, "ip"},
             {0x4dee14, "name"},      {0x4e2b78, "rate"},        {0x4e2b6c, "snaps"},
             {0x4ece0c, "challengeResponse %i"}, {0x4ed02c, "print protocol %i"},
             {0x4ecf84, "print %s"},  {0x4ed110, "left"}})
      plant_text(at, s);
    make_variable(kPacketPrintVariable, 0);
    make_variable(kDropPrintVariable, 0);
    make_variable(kPortIdVariable, 0);
    make_variable(server_cvar::private_password, 0, "");
    make_variable(server_cvar::private_clients, 0);
    make_variable(server_cvar::reconnect_limit, 3);
    const Ptr table = scratch(24);
    m.set_u32(table, text("disconnect"));
    m.set_u32(table + 4, 0x443d80);
    m.set_u32(table + 8, text("userinfo"));
    m.set_u32(table + 12, 0x443ed0);
    m.set_u32(table + 16, 0);
    std::memcpy(m.ptr(0x4ecd98), m.ptr(table), 24);

    namespace d = end_to_end_doubles;
    for (auto [at, entry] : std::initializer_list<std::pair<Address, cpu::TranslatedFunction>>{
             {0x458840, d::guest_0x458840}, {0x458810, d::guest_0x458810}, {0x12100010, d::guest_0x12100010},
             {0x12100020, d::guest_0x12100020}, {0x12100030, d::guest_0x12100030},
             {0x12100040, d::guest_0x12100040}, {0x424170, d::guest_0x424170}, {0x459ac0, d::guest_0x459ac0},
             {0x45a670, d::guest_0x45a670}, {0x42fad0, d::guest_0x42fad0},
             {0x430020, d::guest_0x430020}, {0x430b00, d::guest_0x430b00}, {0x42ed80, d::guest_0x42ed80}})
      m.dispatch_map.insert(at, entry);
    plant_quiet(m, std::make_index_sequence<std::size(kQuietNeighbours)>{});
    // The client's own level-start step, not the game fixture's note of it.
    m.dispatch_map.insert(0x4207f0, engine::guest_0x4207f0);
    for (u32 i = 0; i < 4; ++i) m.set_u32(kCgameExports + 4 * i, 0x12100010 + 0x10 * i);

    // The client's variables.
    set_cvar(kCvarClientRunning, 1);
    for (Address global : {client_cvar::show_messages, client_cvar::time_nudge, client_cvar::show_time_delta,
                           client_cvar::demo_freeze, client_cvar::demo_timing, client_cvar::show_net,
                           client_cvar::no_delta_moves, client_cvar::fixed_frame_rate, kCvarGraphSwitchB,
                           kCvarTimeScale, client_cvar::debug_move, client_cvar::free_look})
      make_variable(global, 0);
    make_variable(client_cvar::timeout, 200);
    make_variable(client_cvar::max_packets, 30, "30");
    make_variable(client_cvar::packet_dup, 1, "1");
    make_variable(client_cvar::activation_command, 0, "");

    variable(0x4e2200, "canrecord", 1);
    testing::plant_delta_tables(m);
    // The user interface came up with the client.
    m.set_i32(kClientUiStarted, 1);
    m.set_i32(kFrameTime, 1000);
    start_level();
  }
  ~EndToEnd() override { cgame = nullptr; }

  // Hands everything waiting in a loopback queue to its side's packet
  // event: socket 1 is the server's, 0 the client's.
  int deliver(u32 socket) {
    int n = 0;
    for (;;) {
      std::memset(m.ptr(kMsg), 0, MessageBuffer::size);
      invoke(bitbuf_init, kMsg, kData, 16384);
      if (invoke(net_loopback_receive, socket, kFrom, kMsg) == 0) return n;
      ++n;
      if (socket == 1)
        invoke(server_packet_event, NetAddressValue{kFrom}, kMsg);
      else
        invoke(client_packet_event, NetAddressValue{kFrom}, kMsg);
    }
  }

  // Where the level's moving thing stands at server time t (the viewer
  // follows at half the distance).
  static float position_at(i32 t) { return 64.0f + float(t) / 8.0f; }

  // One engine frame: the server's, the packets, the client's, the packets,
  // then the client game draws.
  void frame(i32 msec = 50) {
    try {
      m.set_i32(kFrameTime, m.i32(kFrameTime) + msec);
      const float x = position_at(m.i32(kServerTime) + msec);
      const Ptr thing = get(m, kServerLevel, ServerLevel::game_entities) + 708 * 4 + kEntitySentOrigin;
      m.set_f32(thing, x);
      m.set_f32(thing + 4, 64.0f);
      m.set_f32(game_client(0) + kPlayerOrigin, x / 2);
      m.set_f32(game_client(0) + kPlayerOrigin + 4, 32.0f);
      invoke(server_run_frame, msec);
      deliver(0);
      invoke(client_run_frame, msec);
      deliver(1);
      invoke(client_draw_cgame_frame, 0);
    } catch (const testing::RaisedError& e) {
      FAIL() << "engine error " << e.code << " with the text at 0x" << std::hex << e.format;
    }
  }

  // A client frame alone, with the client game's draw.
  void client_frame(i32 msec = 50) {
    try {
      m.set_i32(kFrameTime, m.i32(kFrameTime) + msec);
      invoke(client_run_frame, msec);
      invoke(client_draw_cgame_frame, 0);
    } catch (const testing::RaisedError& e) {
      FAIL() << "engine error " << e.code << " with the text at 0x" << std::hex << e.format;
    }
  }

  void run_client_command(Address handler, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "cmd");
    command_line(arguments);
    invoke_at<Cdecl, void>(handler);
  }

  // The handshake and the frames up to the active state.
  void become_active() {
    deliver(1);
    deliver(0);
    for (int i = 0; i < 6 && state() != kActive; ++i) frame();
    ASSERT_EQ(state(), kActive);
  }

  i32 state() const { return m.i32(kClientConnectionState); }
  std::string config_string(u32 i) const {
    return text_at(kClientGameStateStrings + m.u32(kClientGameState + 4 * i));
  }

  ClientGame game_;
};

TEST_F(EndToEnd, ClientConnectsAndItsGameReadsTheServersSnapshots) {
  // The level start sent the connect request to the local server at once;
  // its reply opens the channel.
  EXPECT_EQ(state(), kConnecting);
  ASSERT_EQ(deliver(1), 1);
  const Ptr c = client(0);
  ASSERT_EQ(get(m, c, ServerClient::state), kClientConnected);
  ASSERT_EQ(deliver(0), 1);
  EXPECT_EQ(state(), kConnected);
  EXPECT_EQ(m.i32(kClientLastPacketTime), -9999);
  EXPECT_EQ(get(m, kClientChannelRemote, NetAddress::type), kAddressLoopback);

  // The first packet brings the game state: the client game starts while
  // the state is 6 and leaves it at 7; the first snapshot makes it active.
  for (int i = 0; i < 3 && state() == kConnected; ++i) frame();
  EXPECT_EQ(state(), kPrimed);
  EXPECT_EQ(game_.states_at_start, (std::vector<i32>{kLoading}));
  EXPECT_EQ(config_string(1), "\\serverid\\1000");
  EXPECT_EQ(m.i32(kClientServerId), 1000);
  for (int i = 0; i < 5 && state() != kActive; ++i) frame();
  ASSERT_EQ(state(), kActive);
  EXPECT_EQ(get(m, c, ServerClient::state), kClientActive);
  const i32 first_time = get(m, kClientSnapshot, ClientSnapshotRecord::server_time);
  EXPECT_EQ(m.i32(kDemoBaseTime), first_time);

  i32 shown = m.i32(kClientServerTime);
  for (int i = 0; i < 8; ++i) {
    frame();
    // The shown time follows the snapshots closely and never goes back.
    const i32 now = m.i32(kClientServerTime), newest = get(m, kClientSnapshot, ClientSnapshotRecord::server_time);
    EXPECT_GE(now, shown);
    EXPECT_LE(std::abs(now - newest), 100) << "frame " << i;
    shown = now;
  }
  EXPECT_GE(calls_named("input 0 ").size(), 8u) << "the client's user commands reach the game";
  EXPECT_EQ(game_.calls.back(), "start");
  EXPECT_EQ(std::count(game_.calls.begin(), game_.calls.end(), "start"), 1);

  // One snapshot a server frame, numbered by the messages, each with the
  // viewer and the thing in its quarter where the server had them.
  ASSERT_GE(game_.seen.size(), 8u);
  for (std::size_t i = 0; i < game_.seen.size(); ++i) {
    const SeenSnapshot& s = game_.seen[i];
    if (i > 0) {
      EXPECT_EQ(s.number, game_.seen[i - 1].number + 1);
      EXPECT_EQ(s.server_time, game_.seen[i - 1].server_time + 50);
    }
    ASSERT_EQ(s.entities.size(), 2u) << s;
    EXPECT_EQ(s.entities[0].number, 0);
    EXPECT_EQ(s.entities[1].number, 4);
    EXPECT_EQ(s.entities[1].origin[0], f32_bits(position_at(s.server_time))) << s;
    EXPECT_EQ(s.entities[1].origin[1], f32_bits(64.0f));
    EXPECT_EQ(s.player_origin[0], f32_bits(position_at(s.server_time) / 2)) << s;
  }
}

TEST_F(EndToEnd, ReliableCommandsReachTheGameAndTheClientGame) {
  ASSERT_NO_FATAL_FAILURE(become_active());
  // The client game sends a command through its import table; the server
  // sends one to the client.
  invoke_at<Cdecl, void>(m.u32(import_slot(19)), text("wave hello"));
  invoke(server_send_server_command, client(0), text("notice %s"), text("seen"));
  frame();
  frame();
  EXPECT_EQ(calls_named("command "), std::vector<std::string>{"command 0"});
  EXPECT_EQ(get(m, client(0), ServerClient::last_client_command), 1);

  // The client game fetches the newest server command with its arguments.
  const i32 newest = m.i32(kClientServerCommandSequence);
  ASSERT_EQ((invoke_at<Cdecl, i32>(m.u32(import_slot(80)), newest)), 1);
  EXPECT_EQ(text_at((invoke_at<Cdecl, Ptr>(m.u32(import_slot(10)), 0))), "notice");
  EXPECT_EQ(text_at((invoke_at<Cdecl, Ptr>(m.u32(import_slot(10)), 1))), "seen");
  EXPECT_EQ(state(), kActive);
}

TEST_F(EndToEnd, RecordedDemoPlaysBackTheSameSnapshots) {
  ASSERT_NO_FATAL_FAILURE(become_active());
  for (int i = 0; i < 3; ++i) frame();

  run_client_command(0x420190, {"run"});
  ASSERT_EQ(m.i32(kDemoRecording), 1);
  for (int i = 0; i < 8; ++i) frame();
  run_client_command(0x420060, {});
  ASSERT_EQ(m.i32(kDemoRecording), 0);
  const std::vector<SeenSnapshot> live = game_.seen;

  // Played back with the server idle: the same parser, the same client
  // game, the same snapshots from the first whole one on.
  game_.seen.clear();
  run_client_command(0x420610, {"run"});
  ASSERT_EQ(state(), kPrimed);
  EXPECT_EQ(m.i32(kClientDemoPlaying), 1);
  for (int i = 0; i < 40 && state() != kDisconnected; ++i) client_frame();
  EXPECT_EQ(state(), kDisconnected) << "the demo's end leaves the server";
  ASSERT_GE(game_.seen.size(), 7u);
  const auto first = std::find_if(live.begin(), live.end(),
                                  [&](const SeenSnapshot& s) { return s.number == game_.seen.front().number; });
  ASSERT_NE(first, live.end());
  const std::vector<SeenSnapshot> recorded(first, first + std::min<std::ptrdiff_t>(live.end() - first,
                                                                                   std::ptrdiff_t(game_.seen.size())));
  EXPECT_EQ(game_.seen, recorded);
  EXPECT_EQ(live.back().number, game_.seen.back().number) << "every recorded snapshot played";
}

}  // namespace
}  // namespace engine
