#include "server_fixture.h"

#include <cstring>

#include "engine/memory/tagged_memory.h"
#include "engine/server/server.h"
#include "engine/utilities/byte_order.h"

namespace engine::testing {

namespace {

ServerServices* active = nullptr;
constexpr Address kClientArea = 0x60000000u;
constexpr Address kEntityArea = 0x58000000u;
constexpr Address kVariableArea = 0x56100000u;
u32 next_variable = kVariableArea;

std::string read(const Machine& m, Ptr at) {
  std::string s;
  for (u8 c; (c = m.u8(at)) != 0; ++at) s.push_back(char(c));
  return s;
}

}  // namespace

namespace server_doubles {

GUEST_CDECL(0x42d740, engine_duplicate_string, Ptr, (Ptr text)) {
  const std::string s = read(m, text);
  const Ptr copy = call(m, tagmem_alloc, i32(s.size() + 1), i32(1));
  for (u32 i = 0; i <= s.size(); ++i) m.set_u8(copy + i, i < s.size() ? u8(s[i]) : 0);
  return copy;
}
GUEST_CDECL(0x42f2a0, cvar_store_text, void, (Ptr name, Ptr value)) {
  const std::string key = read(m, name), text = read(m, value);
  active->stored[key] = text;
  active->store_order.push_back(key);
  if (const auto it = active->records->find(key); it != active->records->end()) {
    m.set_u32(it->second + 4, value);
    m.set_i32(it->second + 32, std::atoi(text.c_str()));
    m.set_f32(it->second + 28, float(std::atof(text.c_str())));
    m.set_i32(it->second + 20, 1);
  }
}
GUEST_CDECL(0x443aa0, server_drop_client, void, (Ptr client, Ptr reason)) {
  active->dropped.emplace_back(client, read(m, reason));
}

}  // namespace server_doubles

ServerFixture::ServerFixture() {
  active = &services_s;
  services_s.records = &services_c.cvars;
  next_variable = kVariableArea;
  namespace d = server_doubles;
  m.dispatch_map.insert(0x42d740, d::guest_0x42d740);
  m.dispatch_map.insert(0x42f2a0, d::guest_0x42f2a0);
  m.dispatch_map.insert(0x443aa0, d::guest_0x443aa0);

  invoke(byteorder_init);
  plant_text(kTextEmpty, "");
  plant_text(kTextOne, "1");
  plant_text(kTextZero, "0");
  plant_text(kTextDecimalFormat, "%i");
  plant_text(kTextStringFormat, "%s");
  plant_text(kWorkingSlotName, "current");
  plant_text(0x4ed39c, "cs %i \"%s\"\n");        // configuration-string announcement
  plant_text(0x4ed6e4, "reliable overflow");     // reliable ring overflow
  plant_text(0x4e27c4, "print");                 // broadcast prefix a dedicated console echoes
  plant_text(0x4ed6fc, "broadcast: %s\n");
  plant_text(0x4eda5c, "*%i");                   // inline model names
  plant_text(0x4eda60, "unlink: not found\n");
  plant_text(0x4eda94, "three areas %i\n");
  plant_text(0x4eda44, "sector %i: %i\n");
  plant_text(0x4edaf8, "area query full\n");
}

ServerFixture::~ServerFixture() { active = nullptr; }

Ptr ServerFixture::make_variable(Address global, i32 value, const std::string& text) {
  const Ptr record = next_variable;
  next_variable += 64;
  for (u32 i = 0; i < 40; ++i) m.set_u8(record + i, 0);
  m.set_u32(record + 4, this->text(text));
  m.set_f32(record + 28, float(value));
  m.set_i32(record + 32, value);
  m.set_u32(global, record);
  return record;
}

Ptr ServerFixture::make_clients(i32 count) {
  std::memset(m.ptr(kClientArea), 0, ServerClient::size * u32(count));
  m.set_u32(kServerClients, kClientArea);
  make_variable(server_cvar::max_clients, count);
  return kClientArea;
}

void ServerFixture::empty_config_strings() {
  for (i32 i = 0; i < kConfigStringCount; ++i)
    m.set_u32(kConfigStrings + 4 * u32(i), invoke_at<Cdecl, Ptr>(0x42d740, kTextEmpty));
}

std::vector<std::string> ServerFixture::commands(Ptr c) const {
  std::vector<std::string> out;
  const i32 last = get(m, c, ServerClient::reliable_sequence);
  for (i32 s = get(m, c, ServerClient::reliable_acknowledge) + 1; s <= last; ++s)
    out.push_back(text_at(c + ServerClient::reliable_commands + 1024 * u32(s & 63)));
  return out;
}

void ServerFixture::quarter_map(i32 models, const std::vector<std::pair<V3, V3>>& brushes) {
  MapBuilder map;
  const i32 solid = map.shader(1);
  std::vector<i32> numbers;
  for (const auto& [lo, hi] : brushes) numbers.push_back(map.box_brush(lo, hi, solid));
  // Leaves: 0 (+x, +y), 1 (+x, -y), 2 (-x, +y), 3 (-x, -y); every brush in
  // every leaf, which the sweeps tolerate.
  for (i32 i = 0; i < 4; ++i) map.leaf(i, i, numbers);
  const i32 x = map.plane({1, 0, 0}, 0), y = map.plane({0, 1, 0}, 0);
  map.node(x, 1, 2);
  map.node(y, -1, -2);
  map.node(y, -3, -4);
  map.submodel({-4096, -2048, -512}, {4096, 2048, 512}, 0, 0, 0, i32(numbers.size()));
  for (i32 i = 0; i < models; ++i) map.submodel({-8, -8, -8}, {8, 8, float(8 + i)}, 0, 0, 0, 0);
  load(map);
}

Ptr ServerFixture::make_entities(i32 count) {
  entities_ = kEntityArea;
  std::memset(m.ptr(kEntityArea), 0, 708 * u32(count));
  for (i32 i = 0; i < count; ++i) {
    m.set_i32(entity(i), i);
    set(m, entity(i), GameEntity::parent_number, kEntityNone);
    set(m, entity(i), GameEntity::owner_number, kEntityNone);
  }
  invoke(server_register_game_data, kEntityArea, count, 708, 0u, 2112);
  return kEntityArea;
}

Ptr ServerFixture::place(i32 n, V3 origin, V3 mins, V3 maxs, i32 solid, i32 contents) {
  const Ptr e = entity(n);
  set(m, e, GameEntity::in_use, 1);
  set(m, e, GameEntity::solid_type, solid);
  set(m, e, GameEntity::contents, contents);
  const float o[3] = {origin.x, origin.y, origin.z}, lo[3] = {mins.x, mins.y, mins.z}, hi[3] = {maxs.x, maxs.y, maxs.z};
  for (u32 i = 0; i < 3; ++i) {
    set(m, e, GameEntity::current_origin, o[i], i);
    set(m, e, GameEntity::origin, o[i], i);
    set(m, e, GameEntity::mins, lo[i], i);
    set(m, e, GameEntity::maxs, hi[i], i);
  }
  invoke(world_insert_entity, e);
  return e;
}

}  // namespace engine::testing
