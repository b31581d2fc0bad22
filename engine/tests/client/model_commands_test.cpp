// The client's model-cache console commands (the cache listing, one model's
// details, compiling every definition) and the client information print.
#include <functional>
#include <map>

#include "connection_fixture.h"
#include "engine/common/core.h"
#include "shared/crt/strings.h"

namespace engine {
namespace {

constexpr Address kAnimCache = 0x6dd3b0, kAnimCacheCount = 0x7291b4;
constexpr Address kModelTable = 0x670248, kModelTableCount = 0x7291b8;
constexpr Address kCompileAllFlag = 0x7291c0;
constexpr Address kLoadModelExport = 0x60010000, kModelFieldExport = 0x60010010;

// What the model system and the renderer stand-ins know and were asked.
struct ModelWorld {
  std::vector<std::string> listing;  // what the folder listing finds
  bool list_nothing = false;
  Ptr listing_address = 0;
  std::map<std::string, Ptr> loaded;    // name -> model-table entry
  std::map<std::string, i32> handles;   // what registration answers, -1 when absent
  std::vector<std::string> events;      // calls in order, with their arguments
  std::vector<i32> flags_while_compiling;
  std::string folder, extension;
  Ptr info_string = 0;
  std::function<void()> on_pairs;
};
ModelWorld* world_ = nullptr;
testing::ConnectionFixture* fixture_ = nullptr;

std::string read(const Machine& m, Ptr at) { return crt::read_text(m, at); }

}  // namespace

namespace model_command_doubles {

GUEST_CDECL(0x431210, list_directory, Ptr, (Ptr folder, Ptr extension, Ptr count)) {
  world_->folder = read(m, folder);
  world_->extension = read(m, extension);
  if (world_->list_nothing) {
    m.set_i32(count, 0);
    return 0;
  }
  const Ptr names = world_->listing_address;
  for (std::size_t i = 0; i < world_->listing.size(); ++i)
    m.set_u32(names + 4 * u32(i), fixture_->guest_literal(world_->listing[i]));
  m.set_u32(names + 4 * u32(world_->listing.size()), 0);
  m.set_i32(count, i32(world_->listing.size()));
  return names;
}
GUEST_CDECL(0x431580, release_listing, void, (Ptr names)) {
  world_->events.push_back(names == world_->listing_address ? "release listing" : "release other");
}
GUEST_CDECL(0x44a3d0, find_slot, Ptr, (Ptr name)) {
  const auto it = world_->loaded.find(read(m, name));
  return it == world_->loaded.end() ? 0 : it->second;
}
GUEST_CDECL(0x44d4d0, write_compiled, void, (Ptr path, Ptr definition, i32 size)) {
  world_->events.push_back("write " + read(m, path) + " " + std::to_string(definition) + " " + std::to_string(size));
}
GUEST_CDECL(0x44d740, register_model, i32, (Ptr name)) {
  world_->flags_while_compiling.push_back(m.i32(kCompileAllFlag));
  const std::string n = read(m, name);
  world_->events.push_back("register " + n);
  const auto it = world_->handles.find(n);
  return it == world_->handles.end() ? -1 : it->second;
}
GUEST_CDECL(0x44d7d0, release_model, void, (i32 handle)) {
  (void)m;
  world_->events.push_back("release " + std::to_string(handle));
}
GUEST_CDECL(0x424170, screen_update, void, ()) {
  (void)m;
  world_->events.push_back("screen");
}
GUEST_CDECL(0x60010000, load_model, i32, (Ptr name)) {
  world_->events.push_back("load " + read(m, name));
  return 5;
}
GUEST_CDECL(0x60010010, model_field, i32, (i32 model)) {
  (void)m;
  world_->events.push_back("field " + std::to_string(model));
  return 77;
}
GUEST_CDECL(0x451f30, print_definition, void, (i32 handle)) {
  (void)m;
  world_->events.push_back("print " + std::to_string(handle));
}
GUEST_CDECL(0x42fad0, collect_info, Ptr, (u32 flags)) {
  world_->events.push_back("collect " + std::to_string(flags));
  world_->info_string = fixture_->guest_literal("\\name\\player");
  return world_->info_string;
}
GUEST_CDECL(0x42d790, print_pairs, void, (Ptr info)) {
  world_->events.push_back(info == world_->info_string ? "pairs of the collected info" : "pairs of other text");
  if (world_->on_pairs) world_->on_pairs();
}

}  // namespace model_command_doubles

namespace {

class ModelCommands : public testing::ConnectionFixture {
 protected:
  ModelCommands() {
    world_ = &models;
    fixture_ = this;
    models.listing_address = scratch(4 * 32);
    namespace d = model_command_doubles;
    for (const auto& [at, entry] : std::initializer_list<std::pair<Address, cpu::TranslatedFunction>>{
             {0x431210, d::guest_0x431210}, {0x431580, d::guest_0x431580}, {0x44a3d0, d::guest_0x44a3d0},
             {0x44d4d0, d::guest_0x44d4d0}, {0x44d740, d::guest_0x44d740}, {0x44d7d0, d::guest_0x44d7d0},
             {0x424170, d::guest_0x424170}, {0x60010000, d::guest_0x60010000}, {0x60010010, d::guest_0x60010010},
             {0x451f30, d::guest_0x451f30}, {0x42fad0, d::guest_0x42fad0}, {0x42d790, d::guest_0x42d790}})
      m.dispatch_map.insert(at, entry);
    m.set_u32(kClientRendererExports + 4 * 2, kLoadModelExport);
    m.set_u32(kClientRendererExports + 4 * 35, kModelFieldExport);
    for (const auto& [at, s] : std::initializer_list<std::pair<Address, const char*>>{
             // cache listing
             {0x4ef5bc, "-----\n"}, {0x4ef5ac, "animations\n"}, {0x4ef5a0, "%i %s\n"}, {0x4ef58c, "anim total %i\n"},
             {0x4ef580, "=====\n"}, {0x4ef574, "models\n"}, {0x4ef568, "%i %s\n"}, {0x4ef554, "model total %i\n"},
             {0x4ef540, "total %i\n"}, {0x4ef530, "anim count %i\n"}, {0x4ef520, "model count %i\n"},
             // one model
             {0x4e2600, "usage: modelinfo <name>\n"}, {0x4df964, "/"}, {0x4e25f8, "models/"}, {0x4df974, ".def"},
             // compile all
             {0x4df97c, "models"}, {0x4ef768, "no definitions\n"}, {0x4ef7b0, "compiling %i\n"},
             {0x4ef7a4, "models/%s"}, {0x4ef788, "%s (%i of %i)\n"},
             // client info
             {0x4e2670, "info:\n"}, {0x4e2664, "state %i\n"}, {0x4e2658, "server %s\n"}, {0x4e2640, "user:\n"},
             {0x4e2618, "--\n"}})
      plant_text(at, s);
  }
  ~ModelCommands() override {
    world_ = nullptr;
    fixture_ = nullptr;
  }

  std::vector<std::string> printed_texts() const {
    std::vector<std::string> out;
    for (const auto& p : core.prints) out.push_back(p.text);
    return out;
  }
  void anim_entry(u32 i, const std::string& name, i32 size, bool used = true) {
    const Ptr e = kAnimCache + 108 * i;
    plant_text(e, name);
    m.set_u32(e + 96, used ? 0x1000u : 0u);
    m.set_i32(e + 100, size);
  }
  void model_entry(u32 i, const std::string& name, i32 size, bool used = true) {
    const Ptr e = kModelTable + 104 * i;
    plant_text(e, name);
    m.set_i32(e + 96, size);
    m.set_u32(e + 100, used ? 0x2000u : 0u);
  }

  ModelWorld models;
};

TEST_F(ModelCommands, CacheListingPrintsUsedEntriesInTableOrderWithTheirTotals) {
  anim_entry(0, "walk", 100);
  anim_entry(3, "unused", 999, false);
  anim_entry(1499, "last", 20);
  model_entry(5, "tank", 3000);
  model_entry(7, "gone", 999, false);
  model_entry(383, "jeep", 400);
  m.set_i32(kAnimCacheCount, 2);
  m.set_i32(kModelTableCount, 9);
  command(0x421420, {});
  EXPECT_EQ(printed_texts(),
            (std::vector<std::string>{"-----\n", "animations\n", "-----\n", "100 walk\n", "20 last\n", "anim total 120\n",
                                      "=====\n", "models\n", "=====\n", "3000 tank\n", "400 jeep\n",
                                      "model total 3400\n", "total 3520\n", "anim count 2\n", "model count 9\n"}));
}

TEST_F(ModelCommands, ModelInfoNamesTheModelWithPrefixAndExtensionAsNeeded) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> events;
  } cases[] = {
      {{"tank"}, {"load models/tank.def", "field 5", "print 77"}},
      {{"vehicles/tank"}, {"load vehicles/tank.def", "field 5", "print 77"}},
      {{"tank.mdl"}, {"load models/tank.mdl", "field 5", "print 77"}},
      {{"tank", "extra"}, {"load models/tank.def", "field 5", "print 77"}},
  };
  for (const auto& c : cases) {
    models.events.clear();
    command(0x421430, c.arguments);
    EXPECT_EQ(models.events, c.events) << c.arguments[0];
  }
  EXPECT_TRUE(prints_of(0x4e2600).empty());
}

TEST_F(ModelCommands, ModelInfoWithoutANameOnlyPrintsItsUsage) {
  command(0x421430, {});
  EXPECT_EQ(prints_of(0x4e2600).size(), 1u);
  EXPECT_TRUE(models.events.empty());
}

TEST_F(ModelCommands, ModelInfoCutsALongNameToItsBuffer) {
  command(0x421430, {std::string(300, 'a')});
  ASSERT_EQ(models.events.size(), 3u);
  EXPECT_LE(models.events[0].size(), std::string("load ").size() + 127);
  EXPECT_EQ(models.events[0].substr(0, 12), "load models/");
}

TEST_F(ModelCommands, CompileAllWritesLoadedModelsAndRegistersAndReleasesTheRest) {
  const Ptr loaded = scratch(104);
  m.set_i32(loaded + 96, 1234);
  m.set_u32(loaded + 100, 0x5000);
  models.listing = {"tank.def", "jeep.def", "broken.def"};
  models.loaded["models/tank.def"] = loaded;
  models.handles["models/jeep.def"] = 4;
  command(0x421510, {});

  EXPECT_EQ(models.folder, "models");
  EXPECT_EQ(models.extension, ".def");
  EXPECT_EQ(models.events, (std::vector<std::string>{"write models/tank.def 20480 1234", "screen",
                                                     "register models/jeep.def", "release 4", "screen",
                                                     "register models/broken.def", "screen", "release listing"}));
  EXPECT_EQ(models.flags_while_compiling, (std::vector<i32>{1, 1}));
  EXPECT_EQ(m.i32(kCompileAllFlag), 0);
  EXPECT_EQ(printed_texts(),
            (std::vector<std::string>{"compiling 3\n", "models/tank.def (0 of 3)\n", "models/jeep.def (1 of 3)\n",
                                      "models/broken.def (2 of 3)\n"}));
}

TEST_F(ModelCommands, CompileAllWithoutDefinitionsLeavesTheFlagAlone) {
  m.set_i32(kCompileAllFlag, 7);
  models.list_nothing = true;
  command(0x421510, {});
  EXPECT_EQ(printed_texts(), std::vector<std::string>{"no definitions\n"});
  EXPECT_EQ(m.i32(kCompileAllFlag), 7);
  EXPECT_TRUE(models.events.empty());
}

TEST_F(ModelCommands, InfoPrintShowsStateServerAndTheUserInfoPairs) {
  set_state(kConnected);
  plant_text(kClientServerName, "10.0.0.1");
  std::size_t prints_before_pairs = 0;
  models.on_pairs = [&] { prints_before_pairs = core.prints.size(); };
  command(0x421520, {});
  EXPECT_EQ(prints_before_pairs, 4u) << "the pairs come between the user heading and the closing line";
  EXPECT_EQ(printed_texts(), (std::vector<std::string>{"info:\n", "state 5\n", "server 10.0.0.1\n", "user:\n", "--\n"}));
  EXPECT_EQ(models.events, (std::vector<std::string>{"collect 2", "pairs of the collected info"}));
}

}  // namespace
}  // namespace engine
