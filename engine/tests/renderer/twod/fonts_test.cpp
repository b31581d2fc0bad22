// Font definition loading, text drawn into the batch, and the line height
// and width of texts.
#include <sstream>

#include "twod_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::twod;
namespace batch = renderer::backend::batch;
using Font = FontRecord;

// Glyph numbers: 'A' 0, 'B' 1, ' ' 2, '\n' 3; every other byte has none.
std::string index_table() {
  std::ostringstream s;
  s << "charmap {";
  for (u32 c = 0; c < 256; ++c) s << ' ' << (c == 'A' ? 0 : c == 'B' ? 1 : c == ' ' ? 2 : c == '\n' ? 3 : -1);
  return s.str() + " }\n";
}

// Glyph g at (g, 2g) with width 10 + g and height 8 (file units).
std::string glyph_table() {
  std::ostringstream s;
  s << "glyphs {\n";
  for (u32 g = 0; g < 256; ++g) s << "{ " << g << ' ' << 2 * g << ' ' << 10 + g << " 8 }\n";
  return s.str() + "}\n";
}

std::string good_font() { return "fontset\nvscale 2\n" + index_table() + "fontset " + glyph_table() + "lineheight 12\n"; }

class FontTest : public TwoDFixture {
 protected:
  FontTest() {
    plant_text(kFontFileFormat, "fonts/%s.fnt");
    plant_text(kFontShaderFormat, "gfx/fonts/%s");
    plant_text(kWordIgnored, "fontset");
    plant_text(kWordIndexTable, "charmap");
    plant_text(kWordGlyphTable, "glyphs");
    plant_text(kWordLineHeight, "lineheight");
    plant_text(kWordVerticalScale, "vscale");
    plant_text(kBlockOpen, "{");
    plant_text(kBlockClose, "}");
    plant_text(kFontTableFullText, "full %s");
    plant_text(kFontMissingText, "missing %s");
    plant_text(kFontUnknownWordText, "unknown %s in %s");
    plant_text(kFontNoScaleText, "no scale %s");
    plant_text(kFontFailedText, "failed %s");
    plant_text(kFontNoShaderText, "no shader %s");
    plant_f64(kGlyphValueScale, 0.5);
    plant_f32(kTextScale, 1.0f);
    plant_f32(kTextHeightScale, 1.0f);
    plant_f32(kGlyphWidthScale, 2.0f);
    plant_f32(kTabSpaces, 4.0f);
    plant_f32(kTextDepth, -1.0f);
    plant_f32(engine::kZeroF, 0.0f);
    m.set_i32(kFontCount, 0);
    m.set_i32(kRegistrationSequence, 5);
    font_shader = make_shader(2);
  }
  Ptr load(const std::string& name) { return invoke(render_load_font, text(name)); }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const RendererPrint& p : prints) out.push_back(p.text);
    return out;
  }
 public:
  struct Quad {
    float x0, y0, x1, y1;
    bool operator==(const Quad&) const = default;
  };
  std::vector<Quad> quads() const {
    std::vector<Quad> out;
    for (u32 v = 0; v + 3 < m.u32(batch::kVertexCount); v += 4) {
      const Ptr a = batch::kPositions + 16 * v, d = batch::kPositions + 16 * (v + 3);
      out.push_back({m.f32(a), m.f32(a + 4), m.f32(d), m.f32(d + 4)});
    }
    return out;
  }
};

std::ostream& operator<<(std::ostream& o, const FontTest::Quad& q) {
  return o << "(" << q.x0 << ", " << q.y0 << ")-(" << q.x1 << ", " << q.y1 << ")";
}

TEST_F(FontTest, LoadReadsBothTablesAndRegistersTheShader) {
  files["fonts/test.fnt"] = good_font();
  const Ptr font = load("test");
  ASSERT_EQ(font, kFontTable);
  EXPECT_EQ(m.i32(kFontCount), 1);
  EXPECT_EQ(get(m, font, Font::glyph_index, 'A'), 0);
  EXPECT_EQ(get(m, font, Font::glyph_index, 'B'), 1);
  EXPECT_EQ(get(m, font, Font::glyph_index, 'C'), -1);
  // Glyph 3 of (3, 6, 13, 8): every value halved, the vertical ones doubled first.
  const Ptr g3 = Font::glyphs.at(font) + 3 * kGlyphSize;
  EXPECT_EQ(m.f32(g3), 1.5f);
  EXPECT_EQ(m.f32(g3 + 4), 6.0f);
  EXPECT_EQ(m.f32(g3 + 8), 6.5f);
  EXPECT_EQ(m.f32(g3 + 12), 8.0f);
  EXPECT_EQ(get(m, font, Font::line_height), 12.0f);
  EXPECT_EQ(get(m, font, Font::vertical_scale), 2.0f);
  EXPECT_EQ(get(m, font, Font::font_shader), font_shader);
  EXPECT_EQ(get(m, font, Font::shader_sequence), 5);
  EXPECT_EQ(m.i32(kRegistrationSequence), 5);
  EXPECT_EQ(shader_lookups, std::vector<std::string>{"gfx/fonts/test"});
  for (u32 i = 0; i < 2; ++i) {
    EXPECT_EQ(m.i32(stage(font_shader, i) + stage::kColourGen), 15);
    EXPECT_EQ(m.i32(stage(font_shader, i) + stage::kAlphaGen), 16);
  }
  EXPECT_EQ(released.size(), 1u);
  EXPECT_TRUE(prints.empty());

  // Another letter case finds the same record without reading again.
  EXPECT_EQ(load("TEST"), font);
  EXPECT_EQ(loads.size(), 1u);
}

TEST_F(FontTest, FailedLoadsReportAndLeaveTheCountForTheNextTry) {
  const struct {
    const char* what;
    std::string file;  // empty: no file
    std::vector<std::string> messages;
  } cases[] = {
      {"no file", "", {"missing f"}},
      {"a word that is no keyword", "vscale 1 lineheight 2 bogus", {"unknown bogus in f", "failed f"}},
      {"glyphs before the vertical scale", glyph_table() + "vscale 1 lineheight 2", {"no scale f", "failed f"}},
      {"only the index table", index_table(), {"failed f"}},
      {"an index table cut short", "vscale 1 lineheight 2 charmap { 1 2 3", {"failed f"}},
      {"a glyph entry without its close", "vscale 1 lineheight 2 glyphs { { 1 2 3 4 { 1", {"failed f"}},
      {"no block after the keyword", "vscale 1 lineheight 2 charmap 1", {"failed f"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prints.clear();
    files.clear();
    loads.clear();
    if (!c.file.empty()) files["fonts/f.fnt"] = c.file;
    EXPECT_EQ(load("f"), 0u);
    EXPECT_EQ(messages(), c.messages);
    EXPECT_EQ(m.i32(kFontCount), 0);
    EXPECT_EQ(load("f"), 0u);
    EXPECT_EQ(loads.size(), 2u);
  }
  // The partly filled record is the next load's.
  files["fonts/g.fnt"] = good_font();
  EXPECT_EQ(load("g"), kFontTable);
}

TEST_F(FontTest, ATableOfFullFontsLoadsNothing) {
  m.set_i32(kFontCount, 255);
  EXPECT_EQ(load("new"), 0u);
  EXPECT_EQ(messages(), std::vector<std::string>{"full new"});
  EXPECT_TRUE(loads.empty());
}

TEST_F(FontTest, TextPlacesOneQuadAGlyphWithLinesAndTabs) {
  files["fonts/t.fnt"] = good_font();
  const Ptr font = load("t");
  // Widths on screen: A 10, B 11, space 12 (tex width x 2); line height 12.
  const struct {
    const char* what;
    const char* text;
    i32 limit;
    std::vector<Quad> quads;
  } cases[] = {
      {"two glyphs", "AB", -1, {{10, 20, 20, 32}, {20, 20, 31, 32}}},
      {"a limit of one", "AB", 1, {{10, 20, 20, 32}}},
      {"a limit of zero", "AB", 0, {}},
      {"a negative limit other than -1", "AB", -2, {}},
      {"a line feed starts the next line at x", "A\nB", -1, {{10, 20, 20, 32}, {10, 32, 21, 44}}},
      {"a carriage return only goes back", "A\rB", -1, {{10, 20, 20, 32}, {10, 20, 21, 32}}},
      {"a tab is four space widths", "A\tB", -1, {{10, 20, 20, 32}, {68, 20, 79, 32}}},
      {"bytes without a glyph neither draw nor advance", "ACB", -1, {{10, 20, 20, 32}, {20, 20, 31, 32}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    submits.clear();
    clear_trace();
    m.set_u32(batch::kVertexCount, 0);
    invoke(render_text_draw, font, text(c.text), 10.0f, 20.0f, c.limit);
    EXPECT_EQ(submits, std::vector<size_t>{0});
    EXPECT_EQ(quads(), c.quads);
    EXPECT_EQ(m.u32(batch::kShader), font_shader);
  }
}

TEST_F(FontTest, GlyphQuadsCarryTextureCornersDepthAndTwoTriangles) {
  files["fonts/t.fnt"] = good_font();
  const Ptr font = load("t");
  // Make the batch's flush leave the indexes for us to read.
  set_int(renderer::backend::cvar::kDebugSort, 1);
  m.set_f32(font_shader + renderer::backend::shader::kSort, 5.0f);
  invoke(render_text_draw, font, text("BA"), 0.0f, 0.0f, -1);
  const std::vector<u32> indexes = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6};
  ASSERT_EQ(m.u32(batch::kIndexCount), 12u);
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(m.u32(batch::kIndexes + 4 * i), indexes[i]) << i;
  // B is glyph 1: (0.5, 2) with width 5.5 and height 8 after scaling.
  const float s[4] = {0.5f, 6.0f, 0.5f, 6.0f}, t[4] = {2.0f, 2.0f, 10.0f, 10.0f};
  for (u32 v = 0; v < 4; ++v) {
    EXPECT_EQ(m.f32(batch::kTexcoords + 16 * v), s[v]) << v;
    EXPECT_EQ(m.f32(batch::kTexcoords + 16 * v + 4), t[v]) << v;
    EXPECT_EQ(m.f32(batch::kPositions + 16 * v + 8), -1.0f) << v;
  }
}

TEST_F(FontTest, LongTextsAreDrawnInSeveralBatches) {
  files["fonts/t.fnt"] = good_font();
  const Ptr font = load("t");
  clear_trace();
  invoke(render_text_draw, font, text(std::string(300, 'A')), 0.0f, 0.0f, -1);
  EXPECT_EQ(room_checks.size(), 300u);
  EXPECT_EQ(room_checks[0], std::make_pair(4, 6));
  // 249 quads fill a batch: the 250th flushes it.
  EXPECT_EQ(count("iterator"), 2u);
  EXPECT_EQ(m.u32(batch::kVertexCount), 4u * 51);
}

TEST_F(FontTest, AnAssetResetRegistersTheShaderAgainOnTheNextDraw) {
  files["fonts/t.fnt"] = good_font();
  const Ptr font = load("t");
  invoke(render_text_draw, font, text("A"), 0.0f, 0.0f, -1);
  EXPECT_EQ(shader_lookups.size(), 1u);
  m.set_i32(kRegistrationSequence, 6);
  invoke(render_text_draw, font, text("A"), 0.0f, 0.0f, -1);
  EXPECT_EQ(shader_lookups.size(), 2u);
  EXPECT_EQ(get(m, font, Font::shader_sequence), 6);
}

TEST_F(FontTest, MissingShaderIsAnEngineError) {
  files["fonts/t.fnt"] = good_font();
  font_shader = 0;
  EXPECT_THROW(load("t"), EngineError);
  EXPECT_EQ(m.i32(kRegistrationSequence), 5);
}

TEST_F(FontTest, WidthAndLineHeight) {
  files["fonts/t.fnt"] = good_font();
  const Ptr font = load("t");
  plant_f32(kTextScale, 0.5f);
  plant_f32(kTextHeightScale, 3.0f);
  const struct {
    const char* text;
    double width;
  } cases[] = {{"", 0}, {"AB", (5 + 5.5) * 0.5 * 2}, {"A\tB", (5 + 4 * 6 + 5.5) * 0.5 * 2},
               // The line feed counts its own glyph; the carriage return has none.
               {"A\nB", (5 + 6.5 + 5.5) * 0.5 * 2}, {"A\rB", (5 + 5.5) * 0.5 * 2}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(invoke(render_text_width, font, text(c.text)), c.width) << c.text;
  EXPECT_DOUBLE_EQ(invoke(render_font_metric, font), 12 * 3.0 * 0.5);
  plant_f32(engine::kZeroF, -7.0f);
  EXPECT_EQ(invoke(render_font_metric, Ptr(0)), -7.0);
  EXPECT_EQ(invoke(render_text_width, Ptr(0), text("A")), -7.0);
}

}  // namespace
}  // namespace engine::testing
