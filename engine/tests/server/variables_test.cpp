// The server's console variables, master-server heartbeats and the sound
// events queued for clients.
#include "server_fixture.h"
#include "engine/network/network.h"
#include "shared/crt/strings.h"

namespace engine {
namespace {

using testing::V3;

struct Sent {
  std::string bytes;
  u32 ip;
  u16 port;
};
std::vector<Sent>* sent = nullptr;

GUEST_CDECL(0x459780, resolve_host, u32, (Ptr host, Ptr address)) {
  if (crt::read_text(m, host) != "master.one") return 0;
  for (u32 i = 0; i < 20; ++i) m.set_u8(address + i, 0);
  m.set_u32(address, kAddressIp);
  m.set_u32(address + 4, 0x04030201u);
  return 1;
}
int operator_tables = 0;
GUEST_CDECL(0x441fa0, register_operator_commands, void, ()) { ++operator_tables; }
GUEST_CDECL(0x459980, send_packet, void, (i32 length, Ptr data, NetAddressValue to)) {
  sent->push_back({std::string(reinterpret_cast<const char*>(m.ptr(data)), u32(length)), m.u32(to.address + 4),
                   m.u16(to.address + 18)});
}

class Variables : public testing::ServerFixture {
 protected:
  Variables() {
    sent = &packets;
    m.dispatch_map.insert(0x459780, guest_0x459780);
    m.dispatch_map.insert(0x459980, guest_0x459980);
    plant_text(0x4e0808, ":");
    plant_text(0x4ed70c, "%s\n");
    plant_text(0x4ed71c, "heartbeat");
    plant_text(0x4e23e0, "resolving %s\n");
    plant_text(0x4ed748, "unresolved %s\n");
    plant_text(0x4e23a4, "%s at %i.%i.%i.%i:%i\n");
    plant_text(0x4ed72c, "sending to %s\n");
  }
  ~Variables() override { sent = nullptr; }
  std::vector<Sent> packets;
  std::vector<Ptr> masters;
  void make_masters(const std::vector<std::string>& names) {
    for (u32 i = 0; i < 5; ++i) {
      masters.push_back(make_variable(server_cvar::masters + 4 * i, 0, i < names.size() ? names[i] : ""));
      m.set_u32(masters.back(), text("master" + std::to_string(i)));
      m.set_i32(masters.back() + 20, 1);
    }
  }
};

TEST_F(Variables, DeclaredInOrderWithTheirRecordsKept) {
  m.dispatch_map.insert(0x441fa0, guest_0x441fa0);
  operator_tables = 0;
  for (const Address name : {0x4ed690u, 0x4ec944u, 0x4ec930u, 0x4ed510u, 0x4e26c0u, 0x4ed5a4u})
    plant_text(name, "v" + std::to_string(name));
  invoke(server_register_variables);
  ASSERT_EQ(services_c.cvars_declared.size(), 32u);
  EXPECT_EQ(services_c.cvars_declared[0], "v" + std::to_string(0x4ed690));
  EXPECT_EQ(services_c.cvars_declared[31], "v" + std::to_string(0x4ed510));
  EXPECT_EQ(m.u32(server_cvar::mode), cvar("v" + std::to_string(0x4ec944)));
  EXPECT_EQ(m.u32(server_cvar::max_clients), cvar("v" + std::to_string(0x4ec930)));
  EXPECT_EQ(m.u32(server_cvar::masters), cvar("v" + std::to_string(0x4ed5a4)));
  EXPECT_EQ(m.u32(server_cvar::map_checksum), cvar("v" + std::to_string(0x4ed510)));
  EXPECT_NE(m.u32(server_cvar::masters + 16), 0u);
  EXPECT_EQ(text_at(kSaveSlotName), "current");
  EXPECT_EQ(operator_tables, 1) << "the operator commands are registered first";
}

TEST_F(Variables, HeartbeatsGoOnlyFromAnAnnouncedServerWhenDue) {
  make_variable(kCvarServerOnly, 1);
  make_masters({"master.one", "", "nowhere", "master.one:27999"});
  invoke(server_heartbeat_now);
  EXPECT_EQ(m.u32(kNextHeartbeatTime), 0xff676981u);
  invoke(server_send_heartbeats);
  EXPECT_TRUE(packets.empty());
  EXPECT_EQ(m.u32(kNextHeartbeatTime), 0xff676981u) << "not advanced while not announced";

  m.set_i32(m.u32(kCvarServerOnly) + 32, 2);
  invoke(server_send_heartbeats);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].bytes, "\xff\xff\xff\xff" "heartbeat\n");
  EXPECT_EQ(packets[0].ip, 0x04030201u);
  EXPECT_EQ(packets[0].port, 0x2e6d) << "27950 in network order";
  EXPECT_EQ(packets[1].port, 0x5f6d) << "27999 kept from the text";
  EXPECT_EQ(crt::read_text(m, m.u32(masters[2] + 4)), "nowhere");
  EXPECT_EQ(services_s.stored.at("master2"), "") << "an unresolvable master is emptied";
  EXPECT_EQ(m.i32(masters[2] + 20), 0);
  EXPECT_EQ(m.i32(kNextHeartbeatTime), 300000);

  m.set_i32(kServerTime, 299999);
  invoke(server_send_heartbeats);
  EXPECT_EQ(packets.size(), 2u);
  m.set_i32(kServerTime, 300000);
  invoke(server_send_heartbeats);
  EXPECT_EQ(packets.size(), 4u) << "both resolved masters again";

  packets.clear();
  m.set_i32(kServerTime, 0);
  invoke(server_force_heartbeats);
  EXPECT_EQ(packets.size(), 4u) << "two to each master";
}

TEST_F(Variables, SoundEventsQueueForActiveClientsUpToThirtyTwo) {
  make_clients(2);
  empty_config_strings();
  set(m, client(0), ServerClient::state, kClientActive);
  set(m, client(1), ServerClient::state, kClientPrimed);
  const Ptr origin = vec({1, 2, 3});
  for (i32 i = 0; i < 40; ++i) invoke(server_queue_sound, i == 0 ? origin : 0u, 7, 2, text("s.wav"), 0.5f, 2.0f);
  EXPECT_EQ(get(m, client(0), ServerClient::sound_event_count), 32);
  EXPECT_EQ(get(m, client(1), ServerClient::sound_event_count), 0) << "only active clients";
  const Ptr first = client(0) + ServerClient::sound_events;
  EXPECT_EQ(get(m, first, SoundEvent::origin, 2), 3.0f);
  EXPECT_EQ(get(m, first, SoundEvent::sound_index), 1);
  EXPECT_EQ(get(m, first, SoundEvent::first_parameter), 0.5f);
  EXPECT_EQ(get(m, first, SoundEvent::second_parameter), 2.0f);
  EXPECT_EQ(get(m, first + 36, SoundEvent::origin, 0), 0.0f);
  EXPECT_EQ(config(417), "s.wav");

  invoke(server_clear_sound_events, client(0));
  for (i32 i = 0; i < 31; ++i) invoke(server_queue_sound, 0u, 1, 1, text("s.wav"), 0.0f, 0.0f);
  const Ptr stop = client(0) + ServerClient::sound_events + 31 * 36;
  set(m, stop, SoundEvent::sound_index, u16(99));
  invoke(server_queue_stop_sound, 9, 4);
  invoke(server_queue_stop_sound, 9, 5);
  EXPECT_EQ(get(m, client(0), ServerClient::sound_event_count), 32);
  EXPECT_EQ(get(m, stop, SoundEvent::stop), 1);
  EXPECT_EQ(get(m, stop, SoundEvent::channel), 4);
  EXPECT_EQ(get(m, stop, SoundEvent::sound_index), 99) << "a stop writes only its own fields";
}

}  // namespace
}  // namespace engine
