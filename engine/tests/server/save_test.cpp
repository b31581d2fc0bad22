// Saving a game into a slot and loading it back: the header restores the
// map and the time, the area-portal state comes back behind it, and the
// game library restores its archives.
#include <cstring>
#include <map>

#include "engine/collision/collision.h"
#include "game_fixture.h"

namespace engine {
namespace {

std::vector<std::string>* copies = nullptr;
std::vector<std::string>* submitted = nullptr;
std::string read(const Machine& m, Ptr at) {
  std::string s;
  for (u8 c; (c = m.u8(at)) != 0; ++at) s.push_back(char(c));
  return s;
}
std::map<std::string, std::vector<u8>>* files = nullptr;
GUEST_CDECL(0x430df0, load_file_length, i32, (Ptr name, Ptr, i32)) {
  const auto it = files->find(read(m, name));
  return it == files->end() ? -1 : i32(it->second.size());
}
GUEST_CDECL(0x430020, create_file, u32, (Ptr)) { return 99; }
GUEST_CDECL(0x42fe20, copy_file, void, (Ptr from, Ptr to)) { copies->push_back(read(m, from) + ">" + read(m, to)); }
GUEST_CDECL(0x42c540, submit_command, void, (i32, Ptr line)) { submitted->push_back(read(m, line)); }

class Save : public testing::GameFixture {
 protected:
  Save() {
    copies = &copied;
    files = &services_c.files;
    m.dispatch_map.insert(0x430df0, guest_0x430df0);
    submitted = &lines;
    m.dispatch_map.insert(0x430020, guest_0x430020);
    m.dispatch_map.insert(0x42fe20, guest_0x42fe20);
    m.dispatch_map.insert(0x42c540, guest_0x42c540);
    for (auto [at, s] : std::initializer_list<std::pair<Address, const char*>>{
             {0x4ecbb8, "shot %s"}, {0x4ecbd0, "auto %s"}, {0x4ecd10, "%s%i%i%i%i"}, {0x4e06e8, ".."},
             {0x4df964, ":"}, {0x4e56e4, "\\"}, {0x4ecc0c, "bad name\n"}, {0x4ecd1c, "no player\n"},
             {0x4ecd74, "no level\n"}, {0x4ecd54, "not allowed\n"}, {0x4ecc1c, "loading %s\n"}})
      plant_text(at, s);
    quarter_map(1);
    start_level("test");
    // Client 0's player as the game keeps it.
    const Ptr player = scratch(256);
    m.set_u32(player + 176, 1);
    const Ptr e = get(m, kServerLevel, ServerLevel::game_entities);
    set(m, e, GameEntity::game_record, player);
    set(m, client(0), ServerClient::game_entity, e);
    set(m, client(0), ServerClient::state, kClientActive);
  }
  i32 portal_count(i32 a, i32 b) const {
    const i32 n = get(m, kWorld, CollisionWorld::area_count);
    return m.i32(get(m, kWorld, CollisionWorld::area_portals) + 4u * u32(a * n + b));
  }
  std::vector<std::string> copied, lines;
};

TEST_F(Save, SaveThenLoadRestoresHeaderAndPortals) {
  invoke(collision_adjust_area_portal, 0, 1, 1);
  ASSERT_EQ(invoke(collision_areas_linked, 0, 1), 1);
  m.set_i32(kServerTime, 12345);
  services_c.written.clear();
  invoke(server_save_game, text("slot1"), 0);
  EXPECT_EQ(text_at(kSaveSlotName), "current") << "the working slot again afterwards";
  EXPECT_EQ(copied, std::vector<std::string>{"current/gs>slot1/gs"});
  EXPECT_EQ(calls_named("archive").back(), "archive slot1/ls");
  EXPECT_EQ(lines, std::vector<std::string>{"shot slot1/sh"});
  ASSERT_GE(services_c.written.size(), 200u);
  const std::vector<u8>& header = services_c.written;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header[72])), "test");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header[136])), "slot1");
  i32 time = 0;
  std::memcpy(&time, &header[4], 4);
  EXPECT_EQ(time, 12345);
  services_c.files["slot1/hd"] = services_c.written;

  // Another map, the portal closed again: the load brings both back.
  invoke(collision_adjust_area_portal, 0, 1, 0);
  copy_name_into(kMapBaseName, "elsewhere");
  game.calls.clear();
  copied.clear();
  command_line({"load", "slot1"});
  m.set_i32(kFrameTime, 5000);
  invoke(server_cmd_load_game);
  EXPECT_EQ(copied, std::vector<std::string>{"slot1/gs>current/gs"});
  EXPECT_EQ(text_at(kMapBaseName), "test");
  EXPECT_EQ(server_time(m), 12345) << "the time of the save";
  EXPECT_EQ(portal_count(0, 1), 1);
  EXPECT_EQ(invoke(collision_areas_linked, 0, 1), 1);
  EXPECT_TRUE(calls_named("spawn").empty()) << "the entities come from the save";
  EXPECT_EQ(calls_named("archive"), std::vector<std::string>{"archive slot1/ls"});
  EXPECT_EQ(config(8), "saved");
  EXPECT_EQ(m.i32(kServerState), kLevelRunning);
  EXPECT_EQ(text_at(kSaveSlotName), "current");
}

TEST_F(Save, RefusedSavesTouchNoFile) {
  struct Case {
    const char* what;
    const char* name;
    void (*arrange)(Machine&);
  };
  const Case cases[] = {
      {"a forbidden name", "../up", [](Machine&) {}},
      {"no level", "fine", [](Machine& mm) { mm.set_i32(kServerState, kLevelLoading); }},
      {"no player", "fine", [](Machine& mm) { set(mm, client_record(mm, 0), ServerClient::game_entity, 0u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange(m);
    copied.clear();
    services_c.written.clear();
    invoke(server_save_game, text(c.name), 0);
    EXPECT_TRUE(copied.empty());
    EXPECT_TRUE(services_c.written.empty());
  }
}

TEST_F(Save, GeneratedNamesTakeTheFirstFreeNumber) {
  services_c.files["test0000/hd"] = {1};
  services_c.files["test0001/hd"] = {1};
  services_c.files["test0002/hd"] = {};
  const Ptr buffer = scratch(64);
  invoke(save_find_free_name, text("test"), buffer, 64);
  EXPECT_EQ(text_at(buffer), "test0002") << "an empty header counts as free";
}

}  // namespace
}  // namespace engine
