// Numbers drawn as debug lines along the view's axes.
#include "twod_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::twod;

class DebugNumberTest : public TwoDFixture {
 protected:
  DebugNumberTest() {
    plant_text(kWholeNumberFormat, "%i");
    plant_text(kDecimalsFormat, "%%.%df");
    plant_f32(kRightScale, 1.0f);
    plant_f32(kDigitAdvance, 10.0f);
    plant_f32s(kViewAxisRight, {0, 3, 0});  // normalised to (0, 1, 0)
    plant_f32s(kViewAxisUp, {0, 0, 1});
    // Glyph g has the one stroke g + 1, from (0, 0) up to (0, g + 1); glyph
    // 4 has none.
    for (u32 g = 0; g < 12; ++g) {
      for (u32 j = 0; j < 8; ++j) plant_u32(kDigitStrokes + 32 * g + 4 * j, 0);
      if (g != 4) plant_u32(kDigitStrokes + 32 * g, g + 1);
      plant_f32s(kDigitSegments + 16 * (g + 1), {0, 0, 0, float(g + 1)});
    }
  }
 public:
  struct Stroke {
    u32 glyph;
    float y;  // where the glyph starts along the right axis
    bool operator==(const Stroke&) const = default;
  };
  std::vector<Stroke> strokes(float size) const {
    std::vector<Stroke> out;
    for (const DebugLine& l : debug_lines) {
      EXPECT_EQ(l.a[0], 100.0f);
      EXPECT_EQ(l.alpha, 1.0f);
      EXPECT_EQ(l.red, 0.25f);
      out.push_back({u32((l.b[2] - l.a[2]) / size) - 1, l.a[1]});
    }
    return out;
  }
};

std::ostream& operator<<(std::ostream& o, const DebugNumberTest::Stroke& s) {
  return o << "glyph " << s.glyph << " at " << s.y;
}

TEST_F(DebugNumberTest, TextIsCentredAndEachCharacterDrawsItsStrokes) {
  const struct {
    const char* what;
    float value;
    i32 decimals;
    std::vector<Stroke> strokes;  // size 2: a glyph unit is two world units
  } cases[] = {
      {"a whole number truncates toward zero", -2.7f, 0, {{11, -10}, {2, 10}}},
      {"decimals", 1.5f, 2, {{1, -30}, {10, -10}, {5, 10}, {0, 30}}},
      {"one character starts at the centre", 7.0f, -1, {{7, 0}}},
      {"a glyph without strokes still advances", 41.0f, 0, {{1, 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    debug_lines.clear();
    invoke(render_debug_draw_number, floats({100, 0, 0}), c.value, 2.0f, 0.25f, 0.5f, 0.75f, c.decimals);
    EXPECT_EQ(strokes(2.0f), c.strokes);
  }
}

TEST_F(DebugNumberTest, AZeroRightAxisCollapsesTheTextOntoTheCentre) {
  plant_f32s(kViewAxisRight, {0, 0, 0});
  invoke(render_debug_draw_number, floats({100, 0, 0}), 12.0f, 1.0f, 0.25f, 0.5f, 0.75f, 0);
  EXPECT_EQ(strokes(1.0f), (std::vector<Stroke>{{1, 0}, {2, 0}}));
}

}  // namespace
}  // namespace engine::testing
