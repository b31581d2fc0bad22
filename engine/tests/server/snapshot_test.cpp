// Snapshots: which entities a client is sent, and the messages that carry
// them, checked byte for byte where the stream is byte-aligned.
#include <cstring>

#include "engine/messages/message_buffer.h"
#include "engine/network/network.h"
#include "game_fixture.h"

namespace engine {
namespace {

// Datagrams to the network go nowhere.
GUEST_CDECL(0x43b940, send_datagram, void, (u32, i32, Ptr, NetAddressValue)) {}

constexpr Address kMsg = 0x5c100000;
constexpr Address kData = 0x5c110000;
constexpr Address kClientChannel = 0x5c000000;
constexpr Address kFrom = 0x5c120000;

// The stream a message buffer holds, written the way the buffer writes it:
// bits least significant first, whole bytes through the same bit writer,
// and byte blocks on a fresh byte, skipping the rest of a partly filled one
// (the skipped byte is left as it was: zero here).
class ExpectedStream {
 public:
  ExpectedStream& bits(u32 value, int count) {
    for (int i = 0; i < count; ++i) {
      if (bit_pos_ == 0) bytes_.push_back(0);
      bytes_.back() = u8(bytes_.back() | (((value >> i) & 1u) << bit_pos_));
      bit_pos_ = (bit_pos_ + 1) & 7;
    }
    return *this;
  }
  ExpectedStream& u8_(u32 v) { return bits(v, 8); }
  ExpectedStream& i16_(i32 v) { return bits(u32(v), 16); }
  ExpectedStream& i32_(i32 v) { return bits(u32(v), 32); }
  ExpectedStream& f32_(float v) { return bits(f32_bits(v), 32); }
  ExpectedStream& block(const std::vector<u8>& data) {
    if (bit_pos_ != 0) bytes_.push_back(0);
    bit_pos_ = 0;
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }
  ExpectedStream& text(const std::string& s) {
    std::vector<u8> data(s.begin(), s.end());
    data.push_back(0);
    return block(data);
  }
  // A whole number in a float field: a 0 bit, then the number + 4,096 in 13 bits.
  ExpectedStream& small_float(i32 whole) { return bits(0, 1).bits(u32(whole + 4096), 13); }
  const std::vector<u8>& bytes() const { return bytes_; }

 private:
  std::vector<u8> bytes_;
  int bit_pos_ = 0;
};

class Snapshot : public testing::GameFixture {
 protected:
  Snapshot() {
    quarter_map(1);
    start_level();
    viewer = client(0);
    set(m, viewer, ServerClient::state, kClientActive);
    set(m, viewer, ServerClient::game_entity, get(m, kServerLevel, ServerLevel::game_entities));
    set(m, viewer, ServerClient::outgoing_sequence, 5);
    const Ptr e = call_entity(0);
    set(m, e, GameEntity::in_use, 1);
    set(m, e, GameEntity::linked, 1);
    // The viewer stands in the +x, +y quarter: area 0.
    m.set_f32(game_client(0) + 24, 32.0f);
    m.set_f32(game_client(0) + 28, 32.0f);
  }
  Ptr call_entity(i32 n) { return get(m, kServerLevel, ServerLevel::game_entities) + 708u * u32(n); }
  std::vector<i32> sent_numbers() {
    invoke(snapshot_build_frame, viewer);
    const Ptr f = viewer + ServerClient::frames + 1104u * 5;
    std::vector<i32> out;
    const i32 first = get(m, f, ServerSnapshotFrame::first_entity);
    const Ptr ring = get(m, kServerStatic, ServerStatic::snapshot_ring);
    const i32 size = get(m, kServerStatic, ServerStatic::snapshot_ring_size);
    for (i32 k = 0; k < get(m, f, ServerSnapshotFrame::entity_count); ++k)
      out.push_back(m.i32(ring + 488u * u32((first + k) % size)));
    return out;
  }
  std::vector<u8> bytes(u32 from, u32 to) const {
    std::vector<u8> out;
    for (u32 i = from; i < to; ++i) out.push_back(m.u8(kData + i));
    return out;
  }
  void begin() {
    std::memset(m.ptr(kMsg), 0, MessageBuffer::size);
    invoke(bitbuf_init, kMsg, kData, 16384);
  }
  Ptr viewer = 0;
};

TEST_F(Snapshot, SelectionFollowsAreasAndFlags) {
  struct Case {
    const char* what;
    void (*arrange)(Machine&, Ptr four, Ptr five);
    std::vector<i32> sent;
  };
  const Case cases[] = {
      {"the same area only", [](Machine&, Ptr, Ptr) {}, {0, 4}},
      {"always sent", [](Machine& mm, Ptr, Ptr five) { set(mm, five, GameEntity::server_flags, 0x4); }, {0, 4, 5}},
      {"also always sent", [](Machine& mm, Ptr, Ptr five) { set(mm, five, GameEntity::server_flags, 0x4000); },
       {0, 4, 5}},
      {"never sent", [](Machine& mm, Ptr four, Ptr) { set(mm, four, GameEntity::server_flags, 0x1); }, {0}},
      {"no model, no sound",
       [](Machine& mm, Ptr four, Ptr) { set(mm, four, GameEntity::model, 0); },
       {0}},
      {"no model but flagged",
       [](Machine& mm, Ptr four, Ptr) {
         set(mm, four, GameEntity::model, 0);
         set(mm, four, GameEntity::server_flags, 0x10);
       },
       {0, 4}},
      {"a sound heard everywhere",
       [](Machine& mm, Ptr, Ptr five) {
         set(mm, five, GameEntity::loop_sound, 3);
         set(mm, five, GameEntity::loop_sound_range, f32_bits(10000.0f));
       },
       {0, 4, 5}},
      {"a sound heard nearby",
       [](Machine& mm, Ptr, Ptr five) {
         set(mm, five, GameEntity::loop_sound, 3);
         set(mm, five, GameEntity::loop_sound_range, f32_bits(9999.0f));
       },
       {0, 4}},
      {"attached to a visible parent",
       [](Machine& mm, Ptr, Ptr five) { set(mm, five, GameEntity::parent_number, 4); },
       {0, 4, 5}},
      {"attached to a hidden parent",
       [](Machine& mm, Ptr four, Ptr) {
         set(mm, four, GameEntity::parent_number, 0);
         set(mm, mm.u32(0xa5e548), GameEntity::state_flags, 0x80);
       },
       {0}},
      {"not linked", [](Machine& mm, Ptr four, Ptr) { set(mm, four, GameEntity::linked, 0); }, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ptr four = call_entity(4), five = call_entity(5);
    for (Ptr e : {four, five}) {
      set(m, e, GameEntity::server_flags, 0);
      set(m, e, GameEntity::parent_number, kEntityNone);
      set(m, e, GameEntity::model, 1);
      set(m, e, GameEntity::loop_sound, 0);
      set(m, e, GameEntity::linked, 1);
    }
    set(m, call_entity(0), GameEntity::state_flags, 0);
    c.arrange(m, four, five);
    EXPECT_EQ(sent_numbers(), c.sent);
  }
}

TEST_F(Snapshot, DistanceLimitCountsFromTheCentre) {
  const Ptr four = call_entity(4);
  set(m, four, GameEntity::radius, 0.0f);
  // From the view point (32, 32, 0): exactly 32 away passes, beyond does not.
  for (auto [x, sent] : {std::pair{64.0f, true}, std::pair{64.01f, false}}) {
    set(m, four, GameEntity::centre, x, 0);
    set(m, four, GameEntity::centre, 32.0f, 1);
    set(m, four, GameEntity::centre, 0.0f, 2);
    invoke(server_set_snapshot_distance_limit, 0);
    EXPECT_EQ(sent_numbers().size(), 2u) << "no limit";
    invoke(server_set_snapshot_distance_limit, -64);
    ASSERT_EQ(get(m, kServerLevel, ServerLevel::snapshot_distance_limit), 1024);
    EXPECT_EQ(sent_numbers().size(), sent ? 2u : 1u) << x;
  }
}

TEST_F(Snapshot, MessageStartsWithCommandsThenTheSnapshotHeader) {
  invoke(server_queue_reliable_command, viewer, text("hi"));
  invoke(server_queue_reliable_command, viewer, text("yo"));
  set(m, viewer, ServerClient::reliable_acknowledge, 1);
  set(m, viewer, ServerClient::last_client_command, 0x01020304);
  set(m, viewer, ServerClient::delta_message, -1);
  set(m, kServerLevel, ServerLevel::time_residual, 300);
  set(m, viewer, ServerClient::rate_delayed, 1);
  invoke(snapshot_build_frame, viewer);
  begin();
  invoke(server_write_pending_commands, viewer, kMsg);
  invoke(snapshot_write_frame, viewer, kMsg);
  const std::vector<u8> expected = {
      5, 2, 0, 0, 0, 'y', 'o', 0,  // the one command not acknowledged
      7, 4, 3, 2, 1,               // snapshot: last client command
      0x2c, 1, 0, 0,               // server time 300
      255,                         // residual 300 sent as 255
      0,                           // a full snapshot
      4 | 1,                       // the level's flag bit, held back for the rate
      1, 0xfe,                     // one area byte: area 0 visible, the others not
  };
  EXPECT_EQ(bytes(0, u32(expected.size())), expected);
}

TEST_F(Snapshot, DeltaBaseOnlyWhileItIsYoungAndItsStatesKept) {
  struct Case {
    i32 outgoing, acknowledged, first_entity_of_base;
    i32 count;
  };
  const Case cases[] = {
      {128, 100, 0, 28},  // frame 100 & 31 = 4
      {129, 100, 0, 0},   // 29 back is too old
      {128, -1, 0, 0},    // nothing acknowledged
      {128, 100, -1000000, 0},  // the ring moved past its states
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outgoing * 1000 + c.acknowledged);
    set(m, viewer, ServerClient::outgoing_sequence, c.outgoing);
    set(m, viewer, ServerClient::delta_message, c.acknowledged);
    const Ptr base = viewer + ServerClient::frames + 1104u * u32(c.acknowledged & 31);
    set(m, base, ServerSnapshotFrame::first_entity, c.first_entity_of_base);
    set(m, base, ServerSnapshotFrame::entity_count, 0);
    begin();
    invoke(snapshot_write_frame, viewer, kMsg);
    EXPECT_EQ(m.u8(kData + 10), u8(c.count));
  }
}

TEST_F(Snapshot, ScreenTextsKeepOrDropTheirPosition) {
  set(m, viewer, ServerClient::delta_message, -1);
  const Ptr e = call_entity(0);
  invoke(server_client_positioned_text, e, 10, 20, text("%s!"), text("go"));
  EXPECT_EQ(text_at(viewer + ServerClient::screen_text), "go!");
  EXPECT_EQ(get(m, viewer, ServerClient::text_positioned), 1);
  begin();
  invoke(snapshot_write_frame, viewer, kMsg);
  EXPECT_EQ(get(m, viewer, ServerClient::text_positioned), 0) << "the position goes with the text";

  // A centred text later keeps the earlier position flag and values.
  invoke(server_client_positioned_text, e, 1, 2, text("a"));
  invoke(server_client_center_text, e, text("b"));
  EXPECT_EQ(get(m, viewer, ServerClient::text_positioned), 1);
  EXPECT_EQ(text_at(viewer + ServerClient::screen_text), "b");

  // Texts for entities that are no client slots are dropped.
  set(m, call_entity(4), GameEntity::number, 4);
  invoke(server_client_center_text, call_entity(4), text("lost"));
  EXPECT_EQ(text_at(client(3) + ServerClient::screen_text), "");

  // 256 characters are not long; 257 are; both are cut to 255.
  for (auto [length, warned] : {std::pair{256u, false}, std::pair{257u, true}}) {
    core.developer_prints.clear();
    invoke(server_client_center_text, e, text(std::string(length, 'x')));
    EXPECT_EQ(text_at(viewer + ServerClient::screen_text).size(), 255u);
    EXPECT_EQ(!core.developer_prints.empty(), warned);
  }
}

TEST_F(Snapshot, RateAndIntervalDecideTheNextMessage) {
  struct Case {
    i32 rate, interval, max_rate, size, state, wait, delayed;
  };
  const Case cases[] = {
      {25000, 100, 0, 2000, kClientActive, 100, 0},  // 61 ms of rate, the interval is longer
      {25000, 61, 0, 2000, kClientActive, 61, 1},    // equal counts as the rate's
      {25000, 10, 0, 2000, kClientActive, 61, 1},
      {25000, 10, 5000, 100, kClientActive, 29, 1},  // the server's maximum
      {25000, 10, 0, 100, kClientPrimed, 1000, 0},   // not in the game: once a second
  };
  set(m, viewer, ServerClient::remote_type, u32(kAddressIp));
  m.set_u32(viewer + ServerClient::channel, 1);
  m.dispatch_map.insert(0x43b940, guest_0x43b940);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size * 1000 + c.interval);
    set(m, viewer, ServerClient::rate, c.rate);
    set(m, viewer, ServerClient::snapshot_interval, c.interval);
    set(m, viewer, ServerClient::state, c.state);
    set_cvar(server_cvar::max_rate, c.max_rate);
    begin();
    set(m, kMsg, MessageBuffer::size_written, c.size);
    invoke(server_send_message_to_client, viewer, kMsg);
    EXPECT_EQ(get(m, viewer, ServerClient::next_snapshot_time), server_time(m) + c.wait);
    EXPECT_EQ(get(m, viewer, ServerClient::rate_delayed), c.delayed);
  }
}

TEST_F(Snapshot, GameStateByteForByte) {
  // No baselines: the strings alone, in index order, and the end.
  for (i32 n = 0; n < 6; ++n) set(m, server_entity(n), ServerEntity::baseline_number, -1);
  invoke(config_string_set, 5, text("x"));
  set(m, viewer, ServerClient::reliable_sequence, 3);
  set(m, viewer, ServerClient::remote_type, u32(kAddressLoopback));
  m.set_u32(viewer + ServerClient::channel, 1);
  set(m, viewer, ServerClient::outgoing_sequence, 1);
  invoke(server_send_game_state, viewer);
  EXPECT_EQ(get(m, viewer, ServerClient::state), kClientPrimed);

  // The client's channel takes the packet apart.
  std::memset(m.ptr(kFrom), 0, 20);
  m.set_u32(kFrom, kAddressLoopback);
  make_variable(kPortIdVariable, 7);
  make_variable(kPacketPrintVariable, 0);
  make_variable(kDropPrintVariable, 0);
  invoke(channel_open, 0u, kClientChannel, NetAddressValue{kFrom}, 7u);
  std::memset(m.ptr(kMsg), 0, MessageBuffer::size);
  invoke(bitbuf_init, kMsg, kData, 16384);
  ASSERT_EQ(invoke(net_loopback_receive, 0u, kFrom + 32, kMsg), 1u);
  ASSERT_EQ(invoke(channel_accept, kClientChannel, kMsg), 1u);
  const u32 at = u32(get(m, kMsg, MessageBuffer::read_pos));
  std::vector<u8> expected = {2, 3, 0, 0, 0, 3, 0, 0};
  for (char ch : std::string("\\server\\four")) expected.push_back(u8(ch));
  expected.insert(expected.end(), {0, 3, 1, 0});
  for (char ch : std::string("\\system\\eight")) expected.push_back(u8(ch));
  // The inline model the linking named as model 1 (string 33), then the end.
  expected.insert(expected.end(), {0, 3, 5, 0, 'x', 0, 3, 33, 0, '*', '1', 0, 0});
  const std::vector<u8> got = bytes(at, u32(get(m, kMsg, MessageBuffer::size_written)));
  EXPECT_EQ(got, expected);
  for (std::size_t i = 0; i < got.size(); ++i)
    if (i >= expected.size() || got[i] != expected[i]) {
      ADD_FAILURE() << "first difference at " << i << " of " << got.size() << ": " << int(got[i]) << " "
                    << int(got[i + 1]) << " " << int(got[i + 2]) << " " << int(got[i + 3]) << " " << int(got[i + 4]);
      break;
    }
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// The entity and player field tables and the change dictionary come from
// the engine image; these short ones name the words the tests change, and
// fill the rest of each table with a word that never changes, so that only
// the named fields can show up in a stream.
constexpr Address kEntityFieldTable = 0x4ea228;
constexpr u32 kEntityFieldCount = 73;
constexpr Address kPlayerFieldTable = 0x4ea598;
constexpr u32 kPlayerFieldCount = 49;
constexpr Address kChangeMaskCount = 0x4e6220;
constexpr Address kChangeMasks = 0x4e6228;  // {hit count, 10-byte mask, 2 bytes}
constexpr u32 kSentOrigin = 0x054;          // of an entity's network state
constexpr u32 kSteadyWord = 0x004;
enum EntityField { kSentX, kSentY, kSentZ, kParent, kStateFlags, kNetOwner, kNamedEntityFields };
enum PlayerField { kOriginX, kOriginY, kOriginZ, kViewHeight, kNamedPlayerFields };

class SnapshotStream : public Snapshot {
 protected:
  SnapshotStream() {
    const std::pair<u32, i32> entity_fields[kNamedEntityFields] = {
        {0x054, 0}, {0x058, 0}, {0x05c, 0}, {0x0a0, 10}, {0x1ac, 32}, {0x1b0, 10}};
    for (u32 i = 0; i < kEntityFieldCount; ++i)
      plant_field(kEntityFieldTable, i, i < kNamedEntityFields ? entity_fields[i] : std::pair{kSteadyWord, 8});
    const std::pair<u32, i32> player_fields[kNamedPlayerFields] = {{24, 0}, {28, 0}, {32, 0}, {172, -16}};
    for (u32 i = 0; i < kPlayerFieldCount; ++i)
      plant_field(kPlayerFieldTable, i, i < kNamedPlayerFields ? player_fields[i] : std::pair{kSteadyWord, 8});
    // One dictionary entry: the sent x alone.
    m.set_i32(kChangeMaskCount, 1);
    for (u32 b = 0; b < 16; ++b) m.set_u8(kChangeMasks + b, 0);
    m.set_u8(kChangeMasks + 4, 1 << kSentX);
    plant_f32(0x4d5338, 0.0f);   // an origin of all zeros is no position
    plant_f32(0x4d5768, -1.0f);  // the parameter value left out of a sound start
    set(m, viewer, ServerClient::delta_message, -1);
    m.set_i32(game_client(0) + 172, 24);  // view height
  }
  void plant_field(Address table, u32 i, std::pair<u32, i32> field) {
    m.set_u32(table + 12 * i, 0);
    m.set_u32(table + 12 * i + 4, field.first);
    m.set_i32(table + 12 * i + 8, field.second);
  }
  std::vector<u8> written() {
    const i32 size = get(m, kMsg, MessageBuffer::size_written);
    return bytes(0, u32(size));
  }
  // The start of a snapshot element up to its area bytes (one byte: area 0
  // the only one visible).
  static ExpectedStream header(i32 delta_count) {
    ExpectedStream s;
    s.u8_(7).i32_(0).i32_(300).u8_(0).u8_(u32(delta_count)).u8_(4).u8_(1).block({0xfe});
    return s;
  }
  static void unchanged(ExpectedStream& s, int fields) { s.bits(0, fields); }
  // The explicit change mask of an entity delta: nine bytes, then bit 72.
  static void explicit_mask(ExpectedStream& s, std::initializer_list<int> fields) {
    u8 mask[10] = {};
    for (int f : fields) mask[f / 8] = u8(mask[f / 8] | (1 << (f % 8)));
    s.bits(31, 5);
    for (int b = 0; b < 9; ++b) s.u8_(mask[b]);
    s.bits(mask[9] & 1u, 1);
  }
  void begin_clean() {
    std::memset(m.ptr(kData), 0, 4096);
    begin();
  }
};

void compare(const std::vector<u8>& got, const std::vector<u8>& expected) {
  EXPECT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
    if (got[i] != expected[i]) {
      ADD_FAILURE() << "first difference at byte " << i << ": got 0x" << std::hex << int(got[i]) << ", expected 0x"
                    << int(expected[i]);
      return;
    }
}

TEST_F(SnapshotStream, FullSnapshotFromBaselinesWithSoundsAndText) {
  // Entity 4 moved since its baseline was taken; the viewer's entity 0 has
  // an all-zero baseline.
  m.set_f32(call_entity(4) + kSentOrigin, 64.0f);
  m.set_i32(game_client(0) + 0xb0 + 0x80 * 1 + 4 * 3, -2);  // array 2, element 3
  const Ptr origin = floats({1.5f, 0.0f, 0.0f});
  invoke(server_queue_sound, origin, 4, 2, text("hum"), 0.5f, -1.0f);
  invoke(server_queue_stop_sound, 5, 3);
  invoke(server_client_positioned_text, call_entity(0), 10, 20, text("%s"), text("go"));
  set_cvar(server_cvar::snapshot_filler, 2);
  invoke(snapshot_build_frame, viewer);
  begin_clean();
  invoke(snapshot_write_frame, viewer, kMsg);

  ExpectedStream s = header(0);
  // The player state against an all-zero one: a change bit per field, the
  // whole-number floats in 13 bits, then the six arrays.
  s.bits(1, 1).small_float(32);
  s.bits(1, 1).small_float(32);
  s.bits(0, 1);
  s.bits(1, 1).bits(24, 16);
  unchanged(s, int(kPlayerFieldCount) - kNamedPlayerFields);
  s.bits(0, 1);
  s.bits(1, 1).i32_(1 << 3).i16_(-2);
  unchanged(s, 4);
  // Entities in number order, both new to the client: forced from their
  // baselines. Entity 0: parent and owner "none" differ from zeros, a mask
  // the dictionary lacks.
  s.bits(0, 10).bits(0, 1).bits(1, 1);
  explicit_mask(s, {kParent, kNetOwner});
  s.bits(1023, 10).bits(1023, 10);
  s.bits(0, 1);  // no byte-block change
  // Entity 4: the sent x alone, dictionary entry 0.
  s.bits(4, 10).bits(0, 1).bits(1, 1).bits(0, 5).small_float(64).bits(0, 1);
  s.bits(1023, 10);  // end of the entities
  // Sounds: events follow, two of them.
  s.bits(1, 1).bits(2, 6);
  // A start with a position, entity 4, channel 2, sound 1, the first
  // parameter sent and the second left out as the default.
  s.bits(0, 1).bits(1, 1).f32_(1.5f).f32_(0.0f).f32_(0.0f);
  s.bits(4, 10).bits(2, 6).bits(1, 8).bits(1, 1).f32_(0.5f).bits(0, 1);
  s.bits(1, 1).bits(5, 10).bits(3, 6);  // a stop: entity 5, channel 3
  // The positioned text continues the bit stream; its text starts a byte.
  s.u8_(9).i16_(10).i16_(20).text("go");
  s.u8_(1).u8_(1);  // two fillers
  compare(written(), s.bytes());
}

TEST_F(SnapshotStream, DeltaAgainstAnAcknowledgedFrame) {
  invoke(snapshot_build_frame, viewer);  // frame 5: entities 0 and 4
  // Then the viewer moves, its entity changes, 4 is hidden and 5 is sent
  // everywhere.
  m.set_f32(game_client(0) + 28, 40.0f);
  m.set_f32(call_entity(0) + kSentOrigin + 4, 8.0f);
  set(m, call_entity(4), GameEntity::server_flags, 0x1);
  set(m, call_entity(5), GameEntity::server_flags, 0x4);
  set(m, viewer, ServerClient::outgoing_sequence, 6);
  set(m, viewer, ServerClient::delta_message, 5);
  invoke(snapshot_build_frame, viewer);
  begin_clean();
  invoke(snapshot_write_frame, viewer, kMsg);

  ExpectedStream s = header(1);
  // The player against frame 5's: only y changed; no array did.
  s.bits(0, 1).bits(1, 1).small_float(40);
  unchanged(s, int(kPlayerFieldCount) - 2);
  unchanged(s, 6);
  // 0 in both frames: its change alone, not forced.
  s.bits(0, 10).bits(0, 1).bits(1, 1);
  explicit_mask(s, {kSentY});
  s.small_float(8).bits(0, 1);
  // 4 only in the old frame: removed.
  s.bits(4, 10).bits(1, 1);
  // 5 only in the new one: forced from its baseline, which it still equals.
  s.bits(5, 10).bits(0, 1).bits(0, 1);
  s.bits(1023, 10);
  s.bits(0, 1);  // no sounds, and nothing after them
  compare(written(), s.bytes());

  // The same frame coded without a base after the client's state changed.
  set(m, viewer, ServerClient::state, kClientPrimed);
  begin_clean();
  invoke(snapshot_write_frame, viewer, kMsg);
  EXPECT_EQ(m.u8(kData + 10), 0) << "a full snapshot";
  EXPECT_EQ(m.u8(kData + 11), 4 | 2) << "flagged as not in the game";
}

}  // namespace
}  // namespace engine
