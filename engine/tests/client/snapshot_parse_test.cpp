// Snapshot parsing: a whole snapshot, then one coded against it from bytes
// worked out by hand; the delta frame's checks, skipped snapshots, the ping
// and messages that run past their end.
#include <algorithm>

#include "server_message_fixture.h"

namespace engine {
namespace {

using R = ClientSnapshotRecord;

class Snapshots : public testing::ServerMessageFixture {
 protected:
  Snapshots() {
    for (const i32 n : {3, 5, 9, 12}) {
      const Ptr b = kClientEntityBaselines + 488 * u32(n);
      m.set_i32(b, n);
      m.set_i32(b + 8, 1000 + n);  // a word no delta below touches
    }
    m.set_i32(kClientChannelOutgoing, 20);
    m.set_i32(kClientTime, 4100);
  }

  void parse(i32 sequence, const std::vector<u8>& bytes) {
    m.set_i32(kClientServerMessageSequence, sequence);
    invoke(client_parse_server_message, message(bytes));
  }

  // A snapshot sent whole: entities 3, 9 and 12 from their baselines, the
  // command time 990 in the player state.
  static std::vector<u8> whole(i32 time, std::vector<i32> entities = {3, 9, 12}) {
    testing::BitWriter w;
    w.u8v(7).i32v(3).i32v(time).u8v(5).u8v(0).u8v(0).u8v(1).raw({0xff});
    w.bits(1, 1).bits(990, 32).bits(0, 48 + 6);
    for (const i32 n : entities) w.bits(u32(n), 10).bits(0, 2);
    w.bits(1023, 10).bits(0, 1);
    return w.bytes;
  }

  std::vector<i32> entity_numbers(Ptr r) const {
    std::vector<i32> numbers;
    for (i32 i = 0; i < get(m, r, R::entity_count); ++i)
      numbers.push_back(m.i32(parse_entity(get(m, r, R::first_entity) + i)));
    return numbers;
  }
};

// Message 11, coded against message 10: reliable acknowledge 4, server time
// 1050, pending time 0, delta distance 1, flags 0, no area bytes; the player
// state unchanged (55 zero bits); entity 3 changed (dictionary mask 0, field
// 0 = 0x77), entity 5 new from its baseline, entity 9 removed, 12 not named
// (carried over), then 1023; one sound event (entity 3, channel 2, sound 17).
const std::vector<u8> kDeltaSnapshot = {
    0x07,                                      // kind: snapshot
    0x04, 0x00, 0x00, 0x00,                    // reliable acknowledge
    0x1a, 0x04, 0x00, 0x00,                    // server time 1050
    0x00, 0x01, 0x00, 0x00,                    // pending time, distance, flags, area count
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // player state: 55 zero bits, then
    0x80, 0x01, 0x04, 0x77, 0x0a, 0x20, 0x81,  // the entity list from bit 7 of this row's first byte
    0xff, 0x0f,                                // ... and its end, 1023
    0x18, 0x40, 0x88, 0x00};                   // sound events

// The same message from its layout, to go on writing after it.
testing::BitWriter delta_snapshot() {
  testing::BitWriter w;
  w.u8v(7).i32v(4).i32v(1050).u8v(0).u8v(1).u8v(0).u8v(0).unchanged_player();
  w.bits(3, 10).bits(0, 1).bits(1, 1).bits(0, 5).bits(0x77, 8).bits(0, 1);  // changed
  w.bits(5, 10).bits(0, 2);                                                  // from its baseline
  w.bits(9, 10).bits(1, 1);                                                  // removed
  w.bits(1023, 10);
  w.bits(1, 1).bits(1, 6).bits(0, 2).bits(3, 10).bits(2, 6).bits(17, 8).bits(0, 2);
  return w;
}

TEST_F(Snapshots, TheWorkedOutBytesFollowTheLayout) { EXPECT_EQ(delta_snapshot().bytes, kDeltaSnapshot); }

TEST_F(Snapshots, AWholeSnapshotThenOneCodedAgainstIt) {
  // The packet that carried command time 990 went out at client time 4000.
  set(m, out_packet(17), OutPacketRecord::server_time, 990);
  set(m, out_packet(17), OutPacketRecord::client_time, 4000);
  m.set_i32(kDemoWaiting, 1);
  m.set_i32(kClientServerCommandSequence, 33);
  parse(10, whole(1000));

  EXPECT_EQ(m.i32(kDemoWaiting), 0) << "a whole snapshot ends the demo's wait";
  EXPECT_EQ(m.i32(kClientReliableAcknowledge), 3);
  EXPECT_EQ(m.i32(kClientNewSnapshots), 1);
  EXPECT_EQ(get(m, kClientSnapshot, R::valid), 1);
  EXPECT_EQ(get(m, kClientSnapshot, R::server_time), 1000);
  EXPECT_EQ(get(m, kClientSnapshot, R::server_time_residue), 5);
  EXPECT_EQ(get(m, kClientSnapshot, R::message_number), 10);
  EXPECT_EQ(get(m, kClientSnapshot, R::delta_message_number), -1);
  EXPECT_EQ(get(m, kClientSnapshot, R::server_command_sequence), 33);
  EXPECT_EQ(get(m, kClientSnapshot, R::area_visibility, 0), 0xff);
  EXPECT_EQ(m.i32(R::player_state.at(kClientSnapshot)), 990);
  EXPECT_EQ(get(m, kClientSnapshot, R::ping), 100);
  EXPECT_EQ(entity_numbers(kClientSnapshot), (std::vector<i32>{3, 9, 12}));
  EXPECT_EQ(m.i32(parse_entity(0) + 8), 1003) << "entity 3 is its baseline";
  EXPECT_EQ(0, std::memcmp(m.ptr(snapshot_slot(10)), m.ptr(kClientSnapshot), R::size)) << "stored in the ring too";

  m.set_i32(kClientNewSnapshots, 0);
  set(m, out_packet(19), OutPacketRecord::server_time, 990);  // the newest packet is looked at first
  set(m, out_packet(19), OutPacketRecord::client_time, 4090);
  parse(11, kDeltaSnapshot);

  const Ptr s = kClientSnapshot;
  EXPECT_EQ(get(m, s, R::valid), 1);
  EXPECT_EQ(m.i32(kClientReliableAcknowledge), 4);
  EXPECT_EQ(get(m, s, R::server_time), 1050);
  EXPECT_EQ(get(m, s, R::delta_message_number), 10);
  EXPECT_EQ(get(m, s, R::area_visibility, 0), 0);
  EXPECT_EQ(m.i32(R::player_state.at(s)), 990) << "the player state is the delta frame's";
  EXPECT_EQ(get(m, s, R::ping), 10);
  EXPECT_EQ(get(m, s, R::first_entity), 3);
  EXPECT_EQ(entity_numbers(s), (std::vector<i32>{3, 5, 12}));
  EXPECT_EQ(m.i32(parse_entity(3) + 4), 0x77) << "entity 3 decoded against the delta frame";
  EXPECT_EQ(m.i32(parse_entity(3) + 8), 1003);
  EXPECT_EQ(m.i32(parse_entity(4) + 8), 1005) << "entity 5 from its baseline";
  EXPECT_EQ(m.i32(parse_entity(5) + 8), 1012) << "entity 12 carried over";
  EXPECT_EQ(m.i32(kClientParseEntityCount), 6) << "the removed entity took no slot";
  EXPECT_EQ(get(m, s, R::sound_event_count), 1);
  EXPECT_EQ(m.i32(R::sound_events.at(s) + 0x0c), 3);
  EXPECT_EQ(m.i32(R::sound_events.at(s) + 0x10), 2);
  EXPECT_EQ(m.u16(R::sound_events.at(s) + 0x14), 17);
  EXPECT_EQ(m.i32(kClientNewSnapshots), 1);
  EXPECT_EQ(get(m, snapshot_slot(10), R::valid), 1) << "the delta frame stays usable";
}

TEST_F(Snapshots, UnusableDeltaFramesAreReadButNotStored) {
  parse(10, whole(1000));
  const struct {
    const char* what;
    std::function<void()> spoil;
    Address message;
  } cases[] = {
      {"invalid", [&] { set(m, snapshot_slot(10), R::valid, 0); }, 0x4e354c},
      {"reused", [&] { set(m, snapshot_slot(10), R::message_number, 42); }, 0x4e3534},
      {"entities too old", [&] { m.set_i32(kClientParseEntityCount, 3 + 1921); }, 0x4e3510},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    core.prints.clear();
    m.set_i32(kClientParseEntityCount, 3);
    parse(10, whole(1000));
    m.set_i32(kClientNewSnapshots, 0);
    c.spoil();
    parse(11, delta_snapshot().u8v(8).text("after").bytes);
    ASSERT_EQ(core.prints.size(), 1u);
    EXPECT_EQ(core.prints[0].format, c.message);
    EXPECT_EQ(get(m, kClientSnapshot, R::message_number), 10) << "not stored";
    EXPECT_EQ(get(m, snapshot_slot(11), R::valid), 0);
    EXPECT_EQ(m.i32(kClientNewSnapshots), 0);
    EXPECT_EQ(calls_to("show_text").size(), 1u) << "the message stayed in step";
  }

  // 1,920 newer parse entities are still within reach.
  m.set_i32(kClientParseEntityCount, 3);
  parse(10, whole(1000));
  m.set_i32(kClientParseEntityCount, 3 + 1920);
  parse(11, kDeltaSnapshot);
  EXPECT_EQ(get(m, kClientSnapshot, R::message_number), 11);
}

TEST_F(Snapshots, SkippedSnapshotsAreNoLongerValid) {
  for (i32 n = 0; n < 32; ++n) set(m, snapshot_slot(n), R::valid, 1);
  parse(10, whole(1000));
  parse(15, whole(1100));
  for (i32 n = 11; n <= 14; ++n) EXPECT_EQ(get(m, snapshot_slot(n), R::valid), 0) << n;
  EXPECT_EQ(get(m, snapshot_slot(16), R::valid), 1);
  EXPECT_EQ(get(m, snapshot_slot(10), R::valid), 1);

  // A gap of 32 or more marks the 31 entries below the new number.
  for (i32 n = 0; n < 32; ++n) set(m, snapshot_slot(n), R::valid, 1);
  parse(100, whole(1200));
  for (i32 n = 69; n < 100; ++n) EXPECT_EQ(get(m, snapshot_slot(n), R::valid), 0) << n;
  EXPECT_EQ(get(m, snapshot_slot(100), R::valid), 1) << "its own entry is then stored";
  EXPECT_EQ(get(m, snapshot_slot(100), R::message_number), 100);

  // Message numbers that wrap around still touch only the ring.
  set(m, kClientSnapshot, R::message_number, 0x7fffffff);
  parse(i32(0x80000005), whole(1300));
  EXPECT_EQ(get(m, kClientSnapshot, R::message_number), i32(0x80000005));
}

TEST_F(Snapshots, WithoutAMatchingPacketThePingIs999) {
  parse(10, whole(1000));
  EXPECT_EQ(get(m, kClientSnapshot, R::ping), 999);
}

TEST_F(Snapshots, AreaRunsLongerThanTheRecordAreReadPast) {
  testing::BitWriter w;
  w.u8v(7).i32v(0).i32v(500).u8v(0).u8v(0).u8v(0).u8v(40);
  for (u8 i = 0; i < 40; ++i) w.raw({u8(i + 1)});
  w.bits(0, 55).bits(1023, 10).bits(0, 1).u8v(8).text("after");
  const Ptr after_record = kClientSnapshot + R::size;
  m.set_u32(after_record, 0x12345678);
  parse(10, w.bytes);
  EXPECT_EQ(get(m, kClientSnapshot, R::area_visibility, 31), 32);
  EXPECT_EQ(m.u32(kClientSnapshot + 0x3c), 0u) << "the spare word after the areas";
  EXPECT_EQ(m.u32(after_record), 0x12345678u);
  EXPECT_EQ(calls_to("show_text").size(), 1u);
}

TEST_F(Snapshots, AnEntityListRunningPastTheEndDropsTheConnection) {
  auto bytes = whole(1000);
  bytes.resize(bytes.size() - 4);
  expect_error(kErrorDrop, 0x4e34a8, [&] { parse(10, bytes); });
}

TEST_F(Snapshots, TraceLevelThreeNamesEachEntityAndTheSnapshot) {
  set_cvar(client_cvar::show_messages, 3);
  parse(10, whole(1000, {4}));
  std::vector<Address> formats;
  for (const auto& p : core.prints) formats.push_back(p.format);
  EXPECT_NE(std::find(formats.begin(), formats.end(), 0x4e3468u), formats.end()) << "from its baseline";
  ASSERT_FALSE(prints_of(0x4e34d0).empty());
  EXPECT_EQ(prints_of(0x4e34d0)[0].value(0), 10);
  EXPECT_EQ(prints_of(0x4e34d0)[0].value(1), -1);
  EXPECT_EQ(prints_of(0x4e34d0)[0].value(2), 999);
}

}  // namespace
}  // namespace engine
