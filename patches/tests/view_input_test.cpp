#include "patches/view_input.h"

#include <cmath>

#include "patch_fixture.h"
#include "patches/video_modes.h"

namespace patches_test {
namespace {

using namespace patches;

constexpr double kRadians = 0.017453292519943295;

// ---------------------------------------------------------------------------
// Field of view

float computed_x = 0, computed_y = 0;
void compute_fov(Machine& m) {  // the client game's calculation, cdecl, no arguments
  m.set_f32(kFovX, computed_x);
  m.set_f32(kFovY, computed_y);
  m.esp += 4;
}

class View : public PatchFixture {
 protected:
  std::pair<double, double> fov_for(std::int32_t w, std::int32_t h, float x, float y) {
    m.set_i32(kVideoWidth, w);
    m.set_i32(kVideoHeight, h);
    computed_x = x, computed_y = y;
    call_cdecl([](Machine& mm) { fov(mm, compute_fov); }, {});
    return {m.f32(kFovX), m.f32(kFovY)};
  }
  void choose(std::uint64_t choice) { host::set_patch_choice_for_run(*m.host, "hor_plus", choice); }
};

double half_tan(double degrees) { return std::tan(degrees * 0.5 * kRadians); }

TEST_F(View, FullHeightWidensBothAnglesByTheWindowsExcessOver4To3) {
  choose(4);
  const auto [x, y] = fov_for(1920, 1080, 90.0f, 73.74f);
  EXPECT_NEAR(x, 106.26, 0.01);
  EXPECT_NEAR(half_tan(y) / half_tan(73.74f), 1920.0 / 1080.0 / (4.0 / 3.0), 1e-6);
}

TEST_F(View, ALimitStopsTheHorizontalAngleAndWidensTheVerticalAlike) {
  for (std::uint64_t choice : {0, 1, 2, 3}) {
    choose(choice);
    const double limit = 90.0 + 5.0 * static_cast<double>(choice);
    const auto [x, y] = fov_for(1920, 1080, 90.0f, 73.74f);  // full height would give 106.26
    EXPECT_NEAR(x, limit, 1e-4) << choice;
    EXPECT_NEAR(half_tan(y) / half_tan(73.74f), half_tan(limit) / half_tan(90.0f), 1e-6) << choice;
  }
}

TEST_F(View, NoChoiceRecordedMeans100Degrees) {
  EXPECT_NEAR(fov_for(1920, 1080, 90.0f, 73.74f).first, 100.0, 1e-4);
}

TEST_F(View, NarrowWindowsWideAnglesAndEmptySizesAreLeftAlone) {
  choose(4);
  EXPECT_EQ(fov_for(1024, 768, 90.0f, 73.74f), (std::pair<double, double>{90.0f, 73.74f}));
  EXPECT_EQ(fov_for(1280, 1024, 90.0f, 73.74f), (std::pair<double, double>{90.0f, 73.74f}));
  EXPECT_EQ(fov_for(0, 1080, 90.0f, 73.74f), (std::pair<double, double>{90.0f, 73.74f}));
  EXPECT_EQ(fov_for(1920, 0, 90.0f, 73.74f), (std::pair<double, double>{90.0f, 73.74f}));
  choose(0);
  EXPECT_EQ(fov_for(1920, 1080, 110.0f, 90.0f), (std::pair<double, double>{110.0f, 90.0f})) << "never narrowed";
  EXPECT_EQ(fov_for(1920, 1080, 0.0f, 0.0f), (std::pair<double, double>{0.0f, 0.0f}));
  EXPECT_NEAR(fov_for(1920, 1080, -10.0f, 10.0f).first, -13.31, 0.01) << "no limit without a positive tangent";
}

// ---------------------------------------------------------------------------
// Quick clicks on picture widgets

struct Seen {
  std::vector<u32> masks;   // what the engine's update got
  std::vector<int> events;  // +1 left press, -1 left release
};
Seen seen;
void button_update(Machine& m) {  // the engine's routine: events for changed bits, then the mask stored
  const u32 mask = m.u32(m.esp + 4), previous = m.u32(kLastButtonMask);
  seen.masks.push_back(mask);
  if ((mask ^ previous) & 1) seen.events.push_back(mask & 1 ? 1 : -1);
  m.set_u32(kLastButtonMask, mask);
  m.esp += 4;
}

class Clicks : public PatchFixture {
 protected:
  Clicks() {
    seen = Seen{};
    m.set_u32(0x600000, kPictureWidgetVtable);  // a picture widget
    m.set_u32(0x600100, 0x4d0000);              // another widget
    on_widget(0x600000);
    at(100, 100);
  }
  void on_widget(u32 widget) { m.set_u32(kTrackedWidget, widget); }
  void at(std::int32_t x, std::int32_t y) {
    m.set_i32(kCursorX, x);
    m.set_i32(kCursorY, y);
  }
  void buttons(u32 mask) { call_cdecl([](Machine& mm) { double_click(mm, button_update); }, {mask}); }
};

TEST_F(Clicks, AQuickClickOnAPictureIsHeldUntilTheNextClickEnds) {
  on_new_thread([&] {
    buttons(1);
    clock->advance_ns(399'999'999);
    at(105, 95);
    buttons(0);
    EXPECT_EQ(seen.events, std::vector<int>{1}) << "no release";
    buttons(0);
    buttons(1);
    buttons(0);
    EXPECT_EQ(seen.masks, (std::vector<u32>{1, 1, 1, 1, 0}));
    EXPECT_EQ(seen.events, (std::vector<int>{1, -1})) << "one release, at the second click's end";
  });
}

TEST_F(Clicks, SlowFarOrOffPictureClicksReachTheEngineUnchanged) {
  const struct {
    const char* what;
    std::uint64_t held_ns;
    std::int32_t x, y;
    u32 widget;
  } cases[] = {
      {"400 ms", 400'000'000, 100, 100, 0x600000},
      {"6 pixels across", 0, 106, 100, 0x600000},
      {"6 pixels up", 0, 100, 94, 0x600000},
      {"another widget", 0, 100, 100, 0x600100},
      {"the desktop", 0, 100, 100, kDesktop},
      {"no widget", 0, 100, 100, 0},
  };
  for (const auto& c : cases) {
    on_new_thread([&] {
      seen = Seen{};
      m.set_u32(kLastButtonMask, 0);
      at(100, 100);
      on_widget(c.widget);
      if (c.widget == kDesktop) m.set_u32(kDesktop, kPictureWidgetVtable);
      buttons(1);
      clock->advance_ns(c.held_ns);
      at(c.x, c.y);
      buttons(0);
      EXPECT_EQ(seen.events, (std::vector<int>{1, -1})) << c.what;
    });
  }
}

TEST_F(Clicks, LeavingThePictureEndsTheHoldAtOnce) {
  on_new_thread([&] {
    buttons(1);
    buttons(0);
    on_widget(0);
    buttons(0);
    EXPECT_EQ(seen.events, (std::vector<int>{1, -1}));
    on_widget(0x600000);
    buttons(0);
    EXPECT_EQ(seen.masks.back(), 0u) << "idle again";
  });
}

TEST_F(Clicks, OtherButtonsPassThroughAHold) {
  on_new_thread([&] {
    buttons(1);
    buttons(0);
    buttons(2);
    EXPECT_EQ(seen.masks.back(), 3u) << "the right button with the left held";
  });
}

// ---------------------------------------------------------------------------
// The menu cursor

void mouse_motion(Machine& m) { m.esp += 4; }  // the engine's own clamp is not what is tested

TEST_F(View, TheMenuCursorStaysInTheCentred640By480Area) {
  const struct {
    std::int32_t w, h, x, y, want_x, want_y;
  } cases[] = {
      {1920, 1080, 0, 0, 640, 300},        {1920, 1080, 5000, 5000, 1280, 780},
      {1920, 1080, 700, 400, 700, 400},    {1920, 1080, 1280, 780, 1280, 780},
      {640, 480, -5, 500, 0, 480},         {640, 480, 640, 480, 640, 480},
      {320, 200, 400, -1, 320, 0},         {1024, 768, 100, 100, 192, 144},
  };
  m.set_u32(kCursorMode, 1);
  for (const auto& c : cases) {
    m.set_i32(kVideoWidth, c.w);
    m.set_i32(kVideoHeight, c.h);
    m.set_i32(kCursorX, c.x);
    m.set_i32(kCursorY, c.y);
    call_cdecl([](Machine& mm) { cursor_clamp(mm, mouse_motion); }, {3, 4});
    EXPECT_EQ(m.i32(kCursorX), c.want_x) << c.w << " x " << c.h << " at " << c.x << ", " << c.y;
    EXPECT_EQ(m.i32(kCursorY), c.want_y) << c.w << " x " << c.h << " at " << c.x << ", " << c.y;
  }
  m.set_u32(kCursorMode, 0);
  m.set_i32(kCursorX, -50);
  call_cdecl([](Machine& mm) { cursor_clamp(mm, mouse_motion); }, {3, 4});
  EXPECT_EQ(m.i32(kCursorX), -50) << "the view's motion, not the cursor";
}

// ---------------------------------------------------------------------------
// The screen update before the first view

std::vector<u32> word_during_update;
u32 stored_by_update = 0;
void screen_update(Machine& m) {
  word_during_update.push_back(m.u32(kFirstViewWord));
  if (stored_by_update != 0) m.set_u32(kFirstViewWord, stored_by_update);
  m.esp += 4;
}

TEST_F(View, TheWordIsHiddenInState8UntilTheFirstViewIsComputed) {
  on_new_thread([&] {
    word_during_update.clear();
    const auto update = [&] { call_cdecl([](Machine& mm) { zero_global_until_first_view(mm, screen_update); }, {0}); };
    m.set_u32(kFirstViewWord, 5);
    m.set_u32(kClientState, 8);
    update();
    EXPECT_EQ(m.u32(kFirstViewWord), 5u) << "put back";
    m.set_u32(kVideoWidth, 640);
    m.set_u32(kVideoHeight, 480);
    call_cdecl([](Machine& mm) { fov(mm, compute_fov); }, {});
    update();
    m.set_u32(kClientState, 5);
    update();
    m.set_u32(kClientState, 8);
    update();
    stored_by_update = 7;
    update();
    stored_by_update = 0;
    EXPECT_EQ(word_during_update, (std::vector<u32>{0, 5, 5, 0, 0}));
    EXPECT_EQ(m.u32(kFirstViewWord), 7u) << "a value the update stored stays";
  });
}

}  // namespace
}  // namespace patches_test
