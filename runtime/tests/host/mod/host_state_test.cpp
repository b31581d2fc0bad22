#include "host/mod/host_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "sys/platform.h"

namespace host {

// Stand-in for an area a later unit owns; complete only here, as an
// owner's area type is complete only in its owner.
struct TimerState {
  int created_by = 0;
  static inline int destroyed = 0;
  ~TimerState() { ++destroyed; }
};

namespace {

TEST(HostState, StartsWithTheInitialValueOfEveryField) {
  const std::uint64_t before = sys::monotonic_ns();
  const auto host = new_host_state("some/game");
  const std::uint64_t after = sys::monotonic_ns();

  EXPECT_EQ(host->next_handle, 0x100u);
  EXPECT_EQ(host->last_error, 0u);
  EXPECT_EQ(host->heap_next, 0x20000000u);
  EXPECT_TRUE(host->heap_free_lists.empty());
  EXPECT_TRUE(host->heap_free_queue.empty());
  EXPECT_EQ(host->virtual_alloc_next, 0x60000000u);
  EXPECT_EQ(host->game_folder, std::filesystem::path("some/game"));
  EXPECT_GE(host->clock_origin_ns, before);
  EXPECT_LE(host->clock_origin_ns, after);
  EXPECT_EQ(host->last_tick_ms, 0u);
  EXPECT_EQ(host->same_tick_calls, 0u);
  EXPECT_EQ(host->time_asleep, 0.0);
  EXPECT_EQ(host->pump_time, 0.0);
  EXPECT_EQ(host->cursor_pos.x, 320);
  EXPECT_EQ(host->cursor_pos.y, 240);
  EXPECT_EQ(host->display_mode.width, 640u);
  EXPECT_EQ(host->display_mode.height, 480u);
  EXPECT_TRUE(host->patch_choices.empty());
  EXPECT_TRUE(host->game_title.empty());
  EXPECT_TRUE(host->command_text.empty());
  EXPECT_TRUE(host->window_icon.empty());
  EXPECT_TRUE(host->cd_audio_sources.empty());
  EXPECT_TRUE(host->disc_fallback.empty());
  EXPECT_EQ(host->translated_input_events, 0u);
  EXPECT_EQ(host->script_input_events, 0u);
  EXPECT_TRUE(host->modules.empty());
  EXPECT_TRUE(host->tls_slots.empty());
  EXPECT_TRUE(host->message_queue.empty());
  EXPECT_EQ(host->command_line_a, 0u);
  EXPECT_EQ(host->command_line_w, 0u);
  EXPECT_EQ(host->environment_a, 0u);
  EXPECT_EQ(host->environment_w, 0u);
  // No window, nothing open, nothing loaded yet.
  EXPECT_FALSE(host->video);
  EXPECT_FALSE(host->registry);
  EXPECT_FALSE(host->open_files);
  EXPECT_FALSE(host->timers);
}

TEST(HostState, HandlesComeFromOneCounterWhateverAsks) {
  auto host = new_host_state("game");
  // Three files, then a window: 0x104, 0x108, 0x10c, 0x110.
  std::vector<std::uint32_t> handles;
  for (int i = 0; i < 4; ++i) handles.push_back(new_handle(*host));
  EXPECT_EQ(handles, (std::vector<std::uint32_t>{0x104, 0x108, 0x10c, 0x110}));
}

void start_timers(HostState& host) { host.timers.emplace().created_by = 1; }
void see_shared_fields(HostState& host) {
  // Starters run after the shared fields have their values.
  EXPECT_EQ(host.next_handle, 0x100u);
  EXPECT_TRUE(host.timers);
  host.timers->created_by = 2;
}

TEST(HostState, StartersMakeTheirAreasInOrderAndTheStateFreesThem) {
  TimerState::destroyed = 0;
  const HostAreaStarter starters[] = {start_timers, see_shared_fields};
  {
    auto host = new_host_state("game", starters);
    ASSERT_TRUE(host->timers);
    EXPECT_EQ(host->timers->created_by, 2);

    // An area can be lent out and put back (the pump does so with video).
    HostArea<TimerState> lent = host->timers.take();
    EXPECT_FALSE(host->timers);
    host->timers.put(std::move(lent));
    EXPECT_TRUE(host->timers);
    EXPECT_EQ(TimerState::destroyed, 0);
  }
  EXPECT_EQ(TimerState::destroyed, 1);
}

std::vector<std::pair<std::string, std::uint64_t>> stored;
void remember_choice(const HostState&, std::string_view key, std::uint64_t choice) {
  stored.emplace_back(std::string(key), choice);
}

TEST(HostState, PatchChoicesAreLookedUpByExactKeyAndChangesReachTheStore) {
  auto host = new_host_state("game");
  host->patch_choices = {{"hor_plus", 2}, {"hud_size", 0}};
  EXPECT_EQ(patch_choice(*host, "hor_plus"), 2u);
  EXPECT_EQ(patch_choice(*host, "hud_size"), 0u);
  // Not listed: no choice index, which counts as switched on.
  EXPECT_EQ(patch_choice(*host, "left_stick"), std::nullopt);
  EXPECT_EQ(patch_choice(*host, "HOR_PLUS"), std::nullopt);

  stored.clear();
  host->patch_choice_store = remember_choice;
  set_patch_choice(*host, "hud_size", 3);
  set_patch_choice(*host, "resolution", 1);
  EXPECT_EQ(host->patch_choices, (std::vector<std::pair<std::string, std::uint64_t>>{
                                     {"hor_plus", 2}, {"hud_size", 3}, {"resolution", 1}}));
  EXPECT_EQ(stored, (std::vector<std::pair<std::string, std::uint64_t>>{{"hud_size", 3}, {"resolution", 1}}));
}

TEST(HostState, PatchOptionIsOffOnlyWhenListedWithChoiceZero) {
  auto host = new_host_state("game");
  // As a run starts after "--mod-off=hud_size": hud_size is 0, the rest default.
  host->patch_choices = {{"hor_plus", 2}, {"hud_size", 0}, {"left_stick", 0}, {"resolution", 3},
                         {"hud_size", 4}};
  struct Case {
    std::string_view key;
    std::optional<std::uint64_t> choice;
    bool on;
  } cases[] = {
      {"hud_size", 0, false},  // the first entry wins over the later duplicate
      {"left_stick", 0, false},
      {"hor_plus", 2, true},
      {"resolution", 3, true},
      {"no_such_option", std::nullopt, true},
      {"HUD_SIZE", std::nullopt, true},  // keys are case-exact
      {"hud_siz", std::nullopt, true},
      {"hud_size ", std::nullopt, true},
      {"", std::nullopt, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(patch_choice(*host, c.key), c.choice) << c.key;
    EXPECT_EQ(patch_option_on(*host, c.key), c.on) << c.key;
  }
}

}  // namespace
}  // namespace host
