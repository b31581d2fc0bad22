#include "game_fixture.h"

#include <cstring>

#include "engine/server/server.h"

namespace engine::testing {

namespace {

GameLibraryLog* log_ = nullptr;
std::string info_strings[16];

std::string read(const Machine& m, Ptr at) {
  std::string s;
  for (u8 c; (c = m.u8(at)) != 0; ++at) s.push_back(char(c));
  return s;
}

constexpr Address kEntryBase = 0x00c31000;
constexpr Address kErrorText = GameFixture::kGameErrorText;
constexpr Address kArgumentTexts = 0x56202000;  // nine texts of 0x400 bytes
constexpr Address kInfoText = 0x56208000;

void maybe_fail(Machine& m, const char* entry) {
  if (log_->error_from != entry) return;
  const std::string text = "game broke";
  for (u32 i = 0; i <= text.size(); ++i) m.set_u8(kErrorText + i, i < text.size() ? u8(text[i]) : 0);
  m.set_u32(GameFixture::kExports + game_export::error_text, kErrorText);
}

}  // namespace

namespace game_doubles {

GUEST_CDECL(0x00c31000, game_start, void, (i32 time, i32 event)) {
  log_->calls.push_back("start " + std::to_string(time) + " " + std::to_string(event));
  maybe_fail(m, "start");
}
GUEST_CDECL(0x00c31010, game_stop, void, ()) {
  log_->calls.push_back("stop");
  maybe_fail(m, "stop");
}
GUEST_CDECL(0x00c31020, game_reset_level, void, ()) { log_->calls.push_back("reset"); }
GUEST_CDECL(0x00c31030, game_load_level_entities, void, (Ptr map, Ptr, i32)) {
  log_->calls.push_back("spawn " + read(m, map));
  constexpr Address kEntities = 0x58000000u;
  const i32 count = log_->level_entities;
  std::memset(m.ptr(kEntities), 0, 708 * u32(count));
  for (i32 i = 0; i < count; ++i) {
    const Ptr e = kEntities + 708 * u32(i);
    set(m, e, GameEntity::number, i);
    set(m, e, GameEntity::parent_number, kEntityNone);
    set(m, e, GameEntity::net_owner_number, kEntityNone);
    set(m, e, GameEntity::owner_number, kEntityNone);
  }
  call(m, server_register_game_data, kEntities, count, 708, GameFixture::kGameClients, i32(GameFixture::kGameClientSize));
  // Two things in the level: one in each of the map's +x quarters.
  for (i32 i = 4; i < count; ++i) {
    const Ptr e = kEntities + 708 * u32(i);
    set(m, e, GameEntity::in_use, 1);
    set(m, e, GameEntity::model, 1);
    set(m, e, GameEntity::solid_type, kSolidBox);
    set(m, e, GameEntity::contents, 1);
    const float y = i == 4 ? 64.0f : -64.0f;
    set(m, e, GameEntity::origin, 64.0f, 0);
    set(m, e, GameEntity::origin, y, 1);
    set(m, e, GameEntity::current_origin, 64.0f, 0);
    set(m, e, GameEntity::current_origin, y, 1);
    for (u32 k = 0; k < 3; ++k) {
      set(m, e, GameEntity::mins, -8.0f, k);
      set(m, e, GameEntity::maxs, 8.0f, k);
    }
    call(m, world_insert_entity, e);
  }
  maybe_fail(m, "spawn");
}
GUEST_CDECL(0x00c31040, game_client_connect, Ptr, (i32 n, i32 first)) {
  log_->calls.push_back("connect " + std::to_string(n) + " " + std::to_string(first));
  const auto it = log_->refuse.find(n);
  if (it == log_->refuse.end()) return 0;
  const Ptr text = kErrorText + 0x100;
  for (u32 i = 0; i <= it->second.size(); ++i) m.set_u8(text + i, i < it->second.size() ? u8(it->second[i]) : 0);
  return text;
}
GUEST_CDECL(0x00c31050, game_client_enter, void, (Ptr entity, Ptr)) {
  log_->calls.push_back("enter " + std::to_string(m.i32(entity)));
  set(m, entity, GameEntity::in_use, 1);
  set(m, entity, GameEntity::linked, 1);
}
GUEST_CDECL(0x00c31060, game_client_info, void, (Ptr entity, Ptr info)) {
  log_->calls.push_back("info " + std::to_string(m.i32(entity)) + " " + read(m, info));
}
GUEST_CDECL(0x00c31070, game_client_leave, void, (Ptr entity)) {
  log_->calls.push_back("leave " + std::to_string(entity == 0 ? -1 : m.i32(entity)));
}
GUEST_CDECL(0x00c31080, game_client_command, void, (Ptr entity)) {
  log_->calls.push_back("command " + std::to_string(m.i32(entity)));
}
GUEST_CDECL(0x00c31090, game_client_input, void, (Ptr entity, Ptr command)) {
  log_->calls.push_back("input " + std::to_string(m.i32(entity)) + " " + std::to_string(m.i32(command)));
}
GUEST_CDECL(0x00c310a0, game_advance_frame, void, (i32 time, i32 msec)) {
  log_->frame_times.push_back(time);
  log_->calls.push_back("frame " + std::to_string(time) + " " + std::to_string(msec));
  maybe_fail(m, "frame");
}
GUEST_CDECL(0x00c310b0, game_console_command, i32, ()) {
  log_->calls.push_back("console");
  return 1;
}
GUEST_CDECL(0x00c310c0, game_archive, i32, (Ptr path)) {
  log_->calls.push_back("archive " + read(m, path));
  return 1;
}

GUEST_CDECL(0x42eba0, save_build_path, Ptr, (Ptr slot, Ptr file)) {
  const std::string path = read(m, slot) + "/" + read(m, file);
  const Ptr at = kInfoText + 0x1000;
  for (u32 i = 0; i <= path.size(); ++i) m.set_u8(at + i, i < path.size() ? u8(path[i]) : 0);
  return at;
}
// A variable's float value by name; 0 for one never declared.
GUEST_CDECL(0x42ed60, cvar_float_of, double, (Ptr name)) {
  const auto it = log_->variables->find(read(m, name));
  return it == log_->variables->end() ? 0.0 : double(m.f32(it->second + 28));
}
GUEST_CDECL(0x458670, sys_load_game_library, Ptr, (Ptr table)) {
  ++log_->loads;
  log_->import_table.clear();
  for (u32 k = 0; k < kGameImportSlots; ++k) log_->import_table.push_back(m.u32(table + 4 * k));
  return GameFixture::kExports;
}
GUEST_CDECL(0x458640, sys_unload_game_library, void, ()) { ++log_->unloads; }
GUEST_CDECL(0x42e010, engine_event_time, i32, ()) { return 4321; }
GUEST_CDECL(0x4207f0, client_local_level_start, void, (i32 reload)) {
  log_->calls.push_back("local client " + std::to_string(reload));
}
GUEST_CDECL(0x4525a0, model_reset_choice_lists, void, ()) {}
GUEST_CDECL(0x4324b0, vfs_archive_list, Ptr, ()) { return kInfoText + 0x1f00; }
GUEST_CDECL(0x42fad0, cvar_collect_info_string, Ptr, (i32 flag)) {
  const std::string& s = info_strings[flag & 15];
  const Ptr at = kInfoText + 0x100 * u32(flag & 15);
  for (u32 i = 0; i <= s.size(); ++i) m.set_u8(at + i, i < s.size() ? u8(s[i]) : 0);
  return at;
}
GUEST_CDECL(0x42cb50, command_argument_count, i32, ()) { return i32(log_->arguments.size()); }
GUEST_CDECL(0x42cb60, command_argument, Ptr, (i32 i)) {
  const std::string s = i >= 0 && i < i32(log_->arguments.size()) ? log_->arguments[u32(i)] : "";
  const Ptr at = kArgumentTexts + 0x400 * u32(i >= 0 && i < 8 ? i : 8);
  for (u32 k = 0; k <= s.size(); ++k) m.set_u8(at + k, k < s.size() ? u8(s[k]) : 0);
  return at;
}
// Splits at blanks; a quoted word keeps its blanks.
GUEST_CDECL(0x42cc30, command_split_line, void, (Ptr text)) {
  log_->arguments.clear();
  const std::string line = read(m, text);
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == ' ' || line[i] == '\n') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      const std::size_t end = line.find('"', i + 1);
      word = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? line.size() : end + 1;
    } else {
      const std::size_t end = line.find_first_of(" \n", i);
      word = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
      i = end == std::string::npos ? line.size() : end;
    }
    log_->arguments.push_back(word);
  }
}

}  // namespace game_doubles

GameFixture::GameFixture() {
  log_ = &game;
  game.variables = &services_c.cvars;
  info_strings[4] = "\\server\\four";
  info_strings[8] = "\\system\\eight";
  namespace d = game_doubles;
  for (auto [at, entry] : std::initializer_list<std::pair<Address, cpu::TranslatedFunction>>{
           {0x00c31000, d::guest_0x00c31000}, {0x00c31010, d::guest_0x00c31010}, {0x00c31020, d::guest_0x00c31020},
           {0x00c31030, d::guest_0x00c31030}, {0x00c31040, d::guest_0x00c31040}, {0x00c31050, d::guest_0x00c31050},
           {0x00c31060, d::guest_0x00c31060}, {0x00c31070, d::guest_0x00c31070}, {0x00c31080, d::guest_0x00c31080},
           {0x00c31090, d::guest_0x00c31090}, {0x00c310a0, d::guest_0x00c310a0}, {0x00c310b0, d::guest_0x00c310b0},
           {0x00c310c0, d::guest_0x00c310c0}, {0x458670, d::guest_0x458670},     {0x458640, d::guest_0x458640},
           {0x42e010, d::guest_0x42e010},     {0x4207f0, d::guest_0x4207f0},     {0x4525a0, d::guest_0x4525a0},
           {0x4324b0, d::guest_0x4324b0},     {0x42fad0, d::guest_0x42fad0},     {0x42cb50, d::guest_0x42cb50},
           {0x42cb60, d::guest_0x42cb60},     {0x42cc30, d::guest_0x42cc30},     {0x42eba0, d::guest_0x42eba0},     {0x42ed60, d::guest_0x42ed60}})
    m.dispatch_map.insert(at, entry);
  // The server's own drop, not the fixture's recorder.
  m.dispatch_map.insert(0x443aa0, engine::guest_0x443aa0);

  std::memset(m.ptr(kExports), 0, 0x68);
  m.set_i32(kExports + game_export::version, 4);
  const std::pair<u32, Address> entries[] = {
      {game_export::start, 0x00c31000},           {game_export::stop, 0x00c31010},
      {game_export::reset_level, 0x00c31020},     {game_export::load_level_entities, 0x00c31030},
      {game_export::on_client_connect, 0x00c31040}, {game_export::on_client_enter, 0x00c31050},
      {game_export::on_client_info_change, 0x00c31060}, {game_export::on_client_leave, 0x00c31070},
      {game_export::on_client_command, 0x00c31080}, {game_export::on_client_input, 0x00c31090},
      {game_export::advance_frame, 0x00c310a0},   {game_export::on_console_command, 0x00c310b0},
      {game_export::write_game_state, 0x00c310c0}, {game_export::read_game_state, 0x00c310c0},
      {game_export::write_level_state, 0x00c310c0}, {game_export::read_level_state, 0x00c310c0},
      {game_export::check_level_archive, 0x00c310c0},
  };
  for (auto [offset, target] : entries) m.set_u32(kExports + offset, target);
  std::memset(m.ptr(kGameClients), 0, kGameClientSize * 8);
  std::memset(m.ptr(kInfoText + 0x1f00), 0, 4);

  // The server's texts and variables the level start reaches.
  plant_f32(0x4d57c8, 2.0f);  // the server mode of the single-player game
  plant_text(0x4e12c4, "maps/%s.bsp");
  plant_text(0x4e4848, "gs");  // the file texts are short: 4 bytes apart
  plant_text(0x4e484c, "ls");
  plant_text(0x4e0804, "hd");
  plant_text(0x4e0840, "sh");
  copy_name_into(kSaveSlotName, "current");
  plant_text(0x4ed548, "%s");
  plant_text(0x4e2658, "map %s\n");
  plant_text(0x4ed520, "---\n");
  plant_text(0x4ed4e8, "done\n");
  plant_text(0x4de680, "saved");
  plant_text(0x4ed088, "print \"%s %s\"");
  plant_text(0x4e11f4, "disconnect");
  plant_text(0x4ed924, "killed");
  plant_text(0x4ed8f8, "wrapped");
  plant_text(0x4ed8e8, "restart\n");
  plant_text(0x4ed920, "10");
  plant_text(0x4ed8b4, "timed out");
  plant_text(0x4ed698, "print \"%s\"");
  for (auto [at, name] : std::initializer_list<std::pair<Address, const char*>>{
           {0x4e25c4, "pause"}, {0x4e2334, "label"}, {0x4ed510, "checksum"}, {0x4df9cc, "mapname"},
           {0x4e358c, "serverid"}, {0x4e3584, "archive"}, {0x4ec944, "mode"}, {0x4e451c, "running"},
           {0x4e22f8, "killserver"}, {0x4ed5fc, "framerate"}, {0x4ec930, "maxclients"}})
    plant_text(at, name);
  variable(0x4ec930, "maxclients", 4, server_cvar::max_clients);
  variable(0x4ec944, "mode", 0, server_cvar::mode);
  variable(0x4df9cc, "mapname", 0, server_cvar::map_name);
  variable(0x4e451c, "running", 0, kCvarServerRunning);
  variable(0x4e25c4, "pause", 0, kCvarPaused);
  variable(0x4ed5fc, "framerate", 20, server_cvar::frame_rate);
  variable(0x4e22f8, "killserver", 0, server_cvar::kill_request);
  make_variable(kCvarServerOnly, 0);
  make_variable(server_cvar::publish_archives, 0);
  make_variable(server_cvar::timeout, 200);
  make_variable(server_cvar::zombie_time, 2);
  make_variable(kCvarTiming, 0);
  make_variable(server_cvar::snapshot_filler, 0);
  make_variable(server_cvar::max_rate, 0);
  make_variable(server_cvar::flood_protect, 0);
  make_variable(kCvarClientRunning, 0);
  make_variable(kCvarDeveloper, 0);
  for (Address at = server_cvar::masters; at < server_cvar::masters + 20; at += 4) make_variable(at, 0);
  m.set_i32(kFrameTime, 1000);
}

GameFixture::~GameFixture() { log_ = nullptr; }

void GameFixture::copy_name_into(Address at, const std::string& name) {
  for (u32 i = 0; i < 64; ++i) m.set_u8(at + i, i < name.size() ? u8(name[i]) : 0);
}

Ptr GameFixture::variable(Address name_at, const std::string& name, i32 value, Address global) {
  const Ptr record = invoke_at<Cdecl, Ptr>(kCvarDeclare, name_at, kTextZero, 0u);
  m.set_u32(record + 4, text(std::to_string(value)));
  m.set_i32(record + 32, value);
  m.set_f32(record + 28, float(value));
  if (global != 0) m.set_u32(global, record);
  (void)name;
  return record;
}

void GameFixture::start_level(const std::string& map, i32 restore, i32 keep) {
  invoke(server_spawn_map, text(map), restore, keep);
}

void GameFixture::command_line(std::vector<std::string> words) { game.arguments = std::move(words); }

std::vector<std::string> GameFixture::calls_named(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& c : game.calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

}  // namespace engine::testing
