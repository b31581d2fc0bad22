// A fixture for the server: the collision fixture's map loading and
// neighbours, the server's engine-image texts planted with short words of
// our own, stand-ins for the common-core routines the server reaches by
// address, and a client array of a chosen size.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "../collision/collision_fixture.h"
#include "engine/server/server.h"

namespace engine::testing {

struct ServerServices {
  std::vector<std::pair<Ptr, std::string>> dropped;  // (client, reason)
  std::map<std::string, std::string> stored;         // variables set by name
  std::vector<std::string> store_order;
  std::map<std::string, Ptr>* records = nullptr;  // declared variables, updated by stores
};

class ServerFixture : public CollisionFixture {
 protected:
  ServerFixture();
  ~ServerFixture() override;

  ServerServices services_s;

  // A client array of `count` zeroed records and the max-clients variable.
  Ptr make_clients(i32 count);
  Ptr client(i32 n) const { return client_record(m, n); }
  // A console variable record kept at `global`, holding `value` and `text`.
  Ptr make_variable(Address global, i32 value, const std::string& text = "");
  // Starts the level state with every configuration string empty.
  void empty_config_strings();
  std::string config(i32 i) const { return text_at(m.u32(kConfigStrings + 4 * u32(i))); }
  // The reliable commands queued for a client, oldest first.
  std::vector<std::string> commands(Ptr client) const;

  // The map of four leaves, one per quarter around the origin (x, y); leaf
  // i has cluster i and area i; `models` inline models besides the world.
  void quarter_map(i32 models = 0, const std::vector<std::pair<V3, V3>>& brushes = {});

  // A game entity array of `count` records, registered with the server.
  Ptr make_entities(i32 count);
  Ptr entity(i32 n) const { return entities_ + 708 * u32(n); }
  // Entity n in use with a box around `origin`.
  Ptr place(i32 n, V3 origin, V3 mins, V3 maxs, i32 solid = kSolidBox, i32 contents = 1);

  Ptr entities_ = 0;
};

}  // namespace engine::testing
