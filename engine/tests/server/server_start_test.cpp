// The server's one-time start, client slots sized by the max-clients
// variable, and entity baselines.
#include "server_fixture.h"

namespace engine {
namespace {

// The max-clients variable changes only when declared again: a change is
// deferred until then, as the common core does for its flag 0x20.
Ptr max_record = 0;
i32 deferred = -1;
GUEST_CDECL(0x42ee00, declare_max_clients, Ptr, (Ptr, Ptr, u32)) {
  if (deferred >= 0) {
    m.set_i32(max_record + 32, deferred);
    deferred = -1;
  }
  return max_record;
}

class ServerStart : public testing::ServerFixture {
 protected:
  ServerStart() {
    plant_text(0x4ec930, "maxclients");
    plant_text(0x4e451c, "running");
    // The variable as the server's set-up declares it.
    max_record = invoke_at<Cdecl, Ptr>(kCvarDeclare, 0x4ec930u, kTextOne, 0x24u);
    m.set_u32(server_cvar::max_clients, max_record);
    m.dispatch_map.insert(kCvarDeclare, guest_0x42ee00);
    deferred = -1;
  }
  void set_max(i32 n) {
    deferred = n;
    m.set_i32(max_record + 20, 1);
  }
};

TEST_F(ServerStart, OneTimeStartSizesTheSlotsAndTheRing) {
  struct Case {
    i32 asked, dedicated, slots, ring;
  };
  for (const Case c : {Case{0, 0, 1, 256}, Case{200, 0, 128, 128 * 256}, Case{128, 1, 128, 128 * 2048},
                       Case{4, 1, 4, 4 * 2048}}) {
    SCOPED_TRACE(c.asked);
    set(m, kServerStatic, ServerStatic::initialised, 0);
    set_max(c.asked);
    make_variable(kCvarServerOnly, c.dedicated);
    m.set_u8(kLastMapBaseName, 'x');
    invoke(server_initialize);
    EXPECT_EQ(max_clients(m), c.slots);
    EXPECT_EQ(m.i32(max_record + 20), c.asked == c.slots ? 0 : 1) << "cleared, then set again by a store";
    EXPECT_EQ(get(m, kServerStatic, ServerStatic::snapshot_ring_size), c.ring);
    EXPECT_NE(server_clients(m), 0u);
    EXPECT_EQ(get(m, client(c.slots - 1), ServerClient::state), 0);
    EXPECT_EQ(m.u8(kLastMapBaseName), 0);
    EXPECT_EQ(get(m, kServerStatic, ServerStatic::initialised), 1);
    EXPECT_EQ(services_s.stored.at("running"), "1");
  }
  expect_error(kErrorFatal, 0x4ed4cc, [&] { invoke(server_initialize); });
}

TEST_F(ServerStart, ResizingKeepsClientsInUseAtTheirSlots) {
  make_variable(kCvarServerOnly, 0);
  set_max(8);
  invoke(server_initialize);
  const Ptr before = server_clients(m);
  for (const i32 i : {0, 1, 2}) {
    set(m, client(i), ServerClient::state, kClientConnected + i);
    set(m, client(i), ServerClient::ping, 100 + i);
  }
  set(m, client(3), ServerClient::state, kClientZombie);

  set_max(8);
  invoke(server_resize_client_array);
  EXPECT_EQ(server_clients(m), before) << "the same count keeps the array";

  set_max(2);
  invoke(server_resize_client_array);
  EXPECT_EQ(max_clients(m), 3) << "never below the clients in use";
  EXPECT_NE(server_clients(m), before);
  EXPECT_EQ(get(m, kServerStatic, ServerStatic::snapshot_ring_size), 3 * 256);
  for (const i32 i : {0, 1, 2}) {
    EXPECT_EQ(get(m, client(i), ServerClient::state), kClientConnected + i);
    EXPECT_EQ(get(m, client(i), ServerClient::ping), 100 + i);
  }

  // A client in a high slot keeps its slot: the maximum covers it.
  set(m, client(1), ServerClient::state, kClientFree);
  set_max(8);
  invoke(server_resize_client_array);
  set(m, client(2), ServerClient::state, kClientFree);
  set(m, client(5), ServerClient::state, kClientActive);
  set(m, client(5), ServerClient::ping, 55);
  set_max(2);
  invoke(server_resize_client_array);
  EXPECT_EQ(max_clients(m), 6);
  EXPECT_EQ(get(m, client(5), ServerClient::ping), 55);
}

TEST_F(ServerStart, BaselinesOfEntitiesInUseAndLinked) {
  make_entities(5);
  for (const i32 n : {0, 1, 2, 3}) {
    set(m, entity(n), GameEntity::in_use, n != 2 ? 1 : 0);
    set(m, entity(n), GameEntity::linked, n != 3 ? 1 : 0);
    set(m, entity(n), GameEntity::number, 77);
    m.set_u32(entity(n) + 484, 0xabc00000u + u32(n));
  }
  m.set_i32(server_entity(0) + 8, 12345);
  invoke(server_take_entity_baselines);
  EXPECT_EQ(m.i32(server_entity(0) + 8), 12345) << "entity 0 is not visited";
  EXPECT_EQ(get(m, server_entity(1), ServerEntity::baseline_number), 1);
  EXPECT_EQ(get(m, entity(1), GameEntity::number), 1);
  EXPECT_EQ(m.u32(server_entity(1) + 8 + 484), 0xabc00001u);
  EXPECT_EQ(m.u32(server_entity(1) + 8 + 488), 0u) << "the baseline is the 488-byte net state";
  EXPECT_EQ(get(m, server_entity(2), ServerEntity::baseline_number), -1);
  EXPECT_EQ(get(m, server_entity(3), ServerEntity::baseline_number), -1);
  EXPECT_EQ(get(m, entity(3), GameEntity::number), 77);
  EXPECT_EQ(get(m, server_entity(4), ServerEntity::baseline_number), -1);
}

}  // namespace
}  // namespace engine
