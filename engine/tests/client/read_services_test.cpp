// The client game's read services: their windows, their errors, and the
// snapshot copy that places every entity after the one it is attached to.
#include "client_fixture.h"

namespace engine {
namespace {

std::vector<i32> configuration_requests;

GUEST_CDECL(0x4213a0, configuration_text_double, Ptr, (i32 index)) {
  configuration_requests.push_back(index);
  (void)m;
  return 0x7000;
}

class ReadServices : public testing::ClientFixture {
 protected:
  ReadServices() {
    configuration_requests.clear();
    m.dispatch_map.insert(0x4213a0, guest_0x4213a0);
  }

  // A valid snapshot in the ring with these entities (number, attached to),
  // stored from the current parse index on.
  Ptr store_snapshot(i32 n, const std::vector<std::pair<i32, i32>>& entities, i32 flags = 0) {
    const Ptr r = snapshot_slot(n);
    m.set_i32(r, 1);
    m.set_i32(r + 4, flags);
    m.set_i32(r + 8, 5000 + n);
    m.set_i32(r + 0x18, 33);
    m.set_u8(r + 0x1c + 31, 0xa5);
    m.set_u8(r + 0x40 + 1047, 0x5a);
    m.set_i32(r + 0x460, 77);
    m.set_i32(r + 0x464, 2);
    m.set_u8(r + 0x468 + 71, 0x3c);
    const i32 first = m.i32(kClientParseEntityCount);
    m.set_i32(r + 0x45c, first);
    m.set_i32(r + 0x458, i32(entities.size()));
    for (std::size_t i = 0; i < entities.size(); ++i) {
      const Ptr e = parse_entity(first + i32(i));
      m.set_i32(e, entities[i].first);
      m.set_i32(e + kEntityAttachedTo, entities[i].second);
      m.set_i32(e + kEntityModelIndex, 4);
      m.set_f32(e + kEntityOrigin, 1.5f);
    }
    m.set_i32(kClientParseEntityCount, first + i32(entities.size()));
    set(m, kClientSnapshot, ClientSnapshotRecord::message_number, std::max(n, newest()));
    return r;
  }
  i32 newest() const { return get(m, kClientSnapshot, ClientSnapshotRecord::message_number); }

  std::vector<i32> copied_numbers(Ptr out) const {
    std::vector<i32> numbers;
    for (i32 i = 0; i < m.i32(out + 0x444); ++i) numbers.push_back(m.i32(out + 0x448 + 488 * u32(i)));
    return numbers;
  }

  Ptr out_ = scratch(Snapshot::size);
};

TEST_F(ReadServices, UserCommandsAnswerWithinTheNewestSixtyFour) {
  m.set_i32(kClientCommandNumber, 100);
  for (i32 n = 37; n <= 100; ++n) m.set_i32(kClientUserCommands + 20 * (u32(n) & 63), n);
  const Ptr buffer = scratch(20);
  EXPECT_EQ(invoke(client_latest_command_number), 100);
  for (const i32 n : {100, 37}) {
    EXPECT_EQ(invoke(client_copy_user_command, n, buffer), 1);
    EXPECT_EQ(m.i32(buffer), n);
  }
  m.set_i32(buffer, -5);
  EXPECT_EQ(invoke(client_copy_user_command, 36, buffer), 0);
  EXPECT_EQ(m.i32(buffer), -5) << "nothing is copied for a command out of the window";
  const auto error = expect_error(kErrorDrop, 0x4e0ff0, [&] { invoke(client_copy_user_command, 101, buffer); });
  EXPECT_EQ(error.first_value, 101u);
}

TEST_F(ReadServices, ParseEntitiesAnswerWithinTheNewestTwoThousand) {
  m.set_i32(kClientParseEntityCount, 5000);
  m.set_i32(parse_entity(4999), 4999);
  m.set_i32(parse_entity(2953), 2953);
  const Ptr buffer = scratch(488);
  EXPECT_EQ(invoke(client_copy_parse_entity, 4999, buffer), 1);
  EXPECT_EQ(m.i32(buffer), 4999);
  EXPECT_EQ(invoke(client_copy_parse_entity, 2953, buffer), 1);
  EXPECT_EQ(m.i32(buffer), 2953);
  EXPECT_EQ(invoke(client_copy_parse_entity, 2952, buffer), 0);
  EXPECT_EQ(expect_error(kErrorDrop, 0x4e1008, [&] { invoke(client_copy_parse_entity, 5000, buffer); }).first_value,
            5000u);
}

TEST_F(ReadServices, GameStateConfigAndLatestNumberAreCopiedWhole) {
  m.set_u8(kClientGameState, 0x11);
  m.set_u8(kClientGameState + kGameStateSize - 1, 0x22);
  m.set_u8(kClientGameState + kGameStateSize, 0x33);
  const Ptr state = scratch(kGameStateSize + 4);
  invoke(client_copy_game_state, state);
  EXPECT_EQ(m.u8(state), 0x11);
  EXPECT_EQ(m.u8(state + kGameStateSize - 1), 0x22);
  EXPECT_EQ(m.u8(state + kGameStateSize), 0) << "nothing past the record";

  m.set_u8(kClientRenderConfig + kRenderConfigSize - 1, 0x44);
  const Ptr config = scratch(kRenderConfigSize);
  invoke(client_copy_render_config, config);
  EXPECT_EQ(m.u8(config + kRenderConfigSize - 1), 0x44);

  set(m, kClientSnapshot, ClientSnapshotRecord::message_number, 812);
  set(m, kClientSnapshot, ClientSnapshotRecord::server_time, 99000);
  const Ptr words = scratch(8);
  invoke(client_latest_snapshot_number, words, words + 4);
  EXPECT_EQ(m.i32(words), 812);
  EXPECT_EQ(m.i32(words + 4), 99000);
}

TEST_F(ReadServices, SnapshotWindowAndValidity) {
  for (i32 n = 69; n <= 100; ++n) store_snapshot(n, {{n & 1023, kNoEntity}});
  EXPECT_EQ(invoke(client_copy_snapshot, 100, out_), 1);
  EXPECT_EQ(copied_numbers(out_), std::vector<i32>{100});
  EXPECT_EQ(invoke(client_copy_snapshot, 69, out_), 1);
  EXPECT_EQ(m.i32(out_ + 8), 5069);
  EXPECT_EQ(m.i32(out_ + 4), 33);
  EXPECT_EQ(m.u8(out_ + 0xc + 31), 0xa5);
  EXPECT_EQ(m.u8(out_ + 0x2c + 1047), 0x5a);
  EXPECT_EQ(m.i32(out_ + 0x1ec4c), 77);
  EXPECT_EQ(m.i32(out_ + 0x1ec50), 2);
  EXPECT_EQ(m.u8(out_ + 0x1ec54 + 71), 0x3c);
  EXPECT_EQ(invoke(client_copy_snapshot, 68, out_), 0) << "32 behind the newest is out of the ring";
  expect_error(kErrorDrop, 0x4e10fc, [&] { invoke(client_copy_snapshot, 101, out_); });

  m.set_i32(snapshot_slot(90), 0);
  EXPECT_EQ(invoke(client_copy_snapshot, 90, out_), 0) << "not valid";

  set(m, kClientSnapshot, ClientSnapshotRecord::flags, 4);
  EXPECT_EQ(invoke(client_copy_snapshot, 91, out_), 0) << "from before the server's map start";
  m.set_i32(snapshot_slot(92) + 4, 4 | 2);
  EXPECT_EQ(invoke(client_copy_snapshot, 92, out_), 1) << "other flag bits don't matter";

  m.set_i32(kClientParseEntityCount, m.i32(snapshot_slot(92) + 0x45c) + 2048);
  EXPECT_EQ(invoke(client_copy_snapshot, 92, out_), 0) << "its entities were overwritten";
}

TEST_F(ReadServices, EntitiesFollowWhatTheyAreAttachedTo) {
  store_snapshot(10, {{5, 9}, {9, kNoEntity}, {7, 5}, {2, 7}, {4, kNoEntity}});
  EXPECT_EQ(invoke(client_copy_snapshot, 10, out_), 1);
  EXPECT_EQ(copied_numbers(out_), (std::vector<i32>{9, 4, 5, 7, 2}));
  EXPECT_TRUE(core.developer_prints.empty());
}

TEST_F(ReadServices, EntitiesWithoutTheirAttachmentAreLeftOutAndReported) {
  // 3 waits for an absent entity, 6 for an entity number outside the table,
  // 8 for a negative one; 1 attaches to itself.
  store_snapshot(10, {{3, 20}, {11, kNoEntity}, {6, 5000}, {8, -2}, {1, 1}, {12, 11}});
  EXPECT_EQ(invoke(client_copy_snapshot, 10, out_), 1);
  EXPECT_EQ(copied_numbers(out_), (std::vector<i32>{11, 12}));
  ASSERT_EQ(core.developer_prints.size(), 5u);
  EXPECT_EQ(core.developer_prints[0].format, 0x4e1090u);
  std::vector<i32> reported;
  for (std::size_t i = 1; i < 5; ++i) {
    const auto& p = core.developer_prints[i];
    EXPECT_EQ(p.format, 0x4e102cu);
    reported.push_back(p.value(0));
    EXPECT_EQ(p.word(2), 0x7000u) << "the model's name";
    EXPECT_EQ(p.f64(3), 1.5);
  }
  EXPECT_EQ(reported, (std::vector<i32>{3, 6, 8, 1}));
  EXPECT_EQ(core.developer_prints[1].value(1), 20);
  EXPECT_EQ(configuration_requests, (std::vector<i32>{36, 36, 36, 36}));
}

TEST_F(ReadServices, AChainNeedingMoreThanNinePassesIsCut) {
  // Each entity attaches to the next higher number, listed lowest first, so
  // each pass places one more: eleven entities would need eleven passes.
  std::vector<std::pair<i32, i32>> chain;
  for (i32 n = 100; n < 110; ++n) chain.emplace_back(n, n + 1);
  chain.emplace_back(110, kNoEntity);
  store_snapshot(10, chain);
  EXPECT_EQ(invoke(client_copy_snapshot, 10, out_), 1);
  EXPECT_EQ(copied_numbers(out_), (std::vector<i32>{110, 109, 108, 107, 106, 105, 104, 103, 102}));
  EXPECT_EQ(core.developer_prints.size(), 3u) << "one notice and the two left out";

  core.developer_prints.clear();
  chain.erase(chain.begin(), chain.begin() + 2);
  store_snapshot(11, chain);
  EXPECT_EQ(invoke(client_copy_snapshot, 11, out_), 1);
  EXPECT_EQ(copied_numbers(out_).size(), 9u) << "nine passes are enough for a chain of nine";
  EXPECT_TRUE(core.developer_prints.empty());
}

TEST_F(ReadServices, SnapshotsOfMoreThan256EntitiesAreCut) {
  std::vector<std::pair<i32, i32>> many;
  for (i32 n = 0; n < 300; ++n) many.emplace_back(n, kNoEntity);
  store_snapshot(10, many);
  EXPECT_EQ(invoke(client_copy_snapshot, 10, out_), 1);
  EXPECT_EQ(m.i32(out_ + 0x444), 256);
  EXPECT_EQ(m.i32(out_ + 0x448 + 488 * 255), 255);
  ASSERT_EQ(core.developer_prints.size(), 1u);
  EXPECT_EQ(core.developer_prints[0].format, 0x4e10ccu);
  EXPECT_EQ(core.developer_prints[0].value(0), 300);
  EXPECT_EQ(core.developer_prints[0].value(1), 256);
}

}  // namespace
}  // namespace engine
