// Bitmap fonts: the font definition loader with its table of records, the
// font's shader, text drawn as one textured quad a character straight into
// the batch, and the line height and width of a text.
#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/front/front.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shaders/shaders.h"
#include "engine/renderer/twod/twod.h"
#include "engine/text/strings.h"
#include "engine/text/tokenizer.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace renderer;
using namespace renderer::twod;
namespace batch = renderer::backend::batch;
using routines::call_dispatched;
using routines::call_routine;

namespace {

using Font = FontRecord;

Ptr glyph(Ptr font, u32 g) { return Font::glyphs.at(font) + kGlyphSize * g; }

// The scaled line height.
double line_height(const Machine& m, Ptr font) {
  return double(get(m, font, Font::line_height)) * m.f32(kTextHeightScale) * m.f32(kTextScale);
}

// The screen width of glyph g.
double glyph_width(const Machine& m, Ptr font, u32 g) {
  return double(m.f32(glyph(font, g) + 8)) * m.f32(kTextScale) * m.f32(kGlyphWidthScale);
}

bool same_text(const Machine& m, Ptr a, Ptr b) { return crt::read_text(m, a, 1024) == crt::read_text(m, b, 1024); }

bool is_word(Machine& m, Address caller, Ptr token, Address word) {
  return call_dispatched(m, caller, string_icompare, token, word) == 0;
}

// Reading one font definition text through `cursor`.
class FontParser {
 public:
  FontParser(Machine& m, Address caller, Ptr font, Ptr cursor) : m_(m), caller_(caller), font_(font), cursor_(cursor) {}

  // False when a statement failed (its message printed where it has one).
  bool run() {
    for (;;) {
      const Ptr token = next();
      if (m_.u8(token) == 0) return true;
      if (!statement(token)) return false;
      if (m_.u32(cursor_) == 0) return true;
    }
  }

 private:
  Ptr next() { return call_dispatched(m_, caller_, text_read_token, cursor_); }
  bool expect(Address word) { return same_text(m_, next(), word); }
  double number() { return call_dispatched(m_, caller_, crt_atof, next()); }

  bool statement(Ptr token) {
    if (is_word(m_, caller_, token, kWordIgnored)) return true;
    if (is_word(m_, caller_, token, kWordIndexTable)) return index_table();
    if (is_word(m_, caller_, token, kWordGlyphTable)) return glyph_table();
    if (is_word(m_, caller_, token, kWordLineHeight)) {
      set(m_, font_, Font::line_height, to_f32(number()));
      return true;
    }
    if (is_word(m_, caller_, token, kWordVerticalScale)) {
      set(m_, font_, Font::vertical_scale, to_f32(number()));
      return true;
    }
    renderer_print(m_, caller_, 3, kFontUnknownWordText, token, Font::name.at(font_));
    return false;
  }

  bool index_table() {
    if (!expect(kBlockOpen)) return false;
    for (u32 i = 0; i < 256; ++i) {
      const Ptr token = next();
      if (m_.u8(token) == 0) return false;
      set(m_, font_, Font::glyph_index, call_dispatched(m_, caller_, crt_atoi, token), i);
    }
    return expect(kBlockClose);
  }

  bool glyph_table() {
    if (!expect(kBlockOpen)) return false;
    const double k = m_.f64(kGlyphValueScale);
    for (u32 i = 0; i < 256; ++i) {
      if (!expect(kBlockOpen)) return false;
      const float v = get(m_, font_, Font::vertical_scale);
      if (equal_or_unordered(v, m_.f32(kZeroF))) {
        renderer_print(m_, caller_, 3, kFontNoScaleText, Font::name.at(font_));
        return false;
      }
      const double a = number(), b = number(), c = number(), d = number();
      const Ptr g = glyph(font_, i);
      m_.set_f32(g, to_f32(a * k));
      m_.set_f32(g + 4, to_f32(b * v * k));
      m_.set_f32(g + 8, to_f32(c * k));
      m_.set_f32(g + 12, to_f32(d * v * k));
      if (!expect(kBlockClose)) return false;
    }
    return expect(kBlockClose);
  }

  Machine& m_;
  Address caller_;
  Ptr font_, cursor_;
};

}  // namespace

GUEST_CDECL(0x481190, render_load_font, Ptr, (Ptr name)) {
  const i32 count = m.i32(kFontCount);
  for (i32 i = 0; i < count; ++i) {
    const Ptr font = kFontTable + Font::size * u32(i);
    if (is_word(m, self, Font::name.at(font), name)) return font;
  }
  if (count >= i32(kFontCapacity)) {
    renderer_print(m, self, 3, kFontTableFullText, name);
    return 0;
  }
  StackBuffer text(m, 4);
  m.set_u32(text, 0);
  const Ptr path = call_dispatched(m, self, string_format_rotating, kFontFileFormat, name);
  if (call_service<i32>(m, self, kLoadFile, path, Ptr(text)) == -1) {
    renderer_print(m, self, 3, kFontMissingText, name);
    return 0;
  }
  const Ptr font = kFontTable + Font::size * u32(count);
  set(m, font, Font::line_height, 0.0f);
  set(m, font, Font::vertical_scale, 0.0f);
  // The record holds 255 characters and the terminator.
  const std::string copied = crt::read_text(m, name, Font::name.count - 1);
  crt::write_text(m, Font::name.at(font), copied, true);

  bool ok = true;
  const Ptr loaded = m.u32(text);
  if (loaded != 0) {
    StackBuffer cursor(m, 4);
    m.set_u32(cursor, loaded);
    ok = FontParser(m, self, font, cursor).run();
  }
  call(m, render_font_register_shader, font);
  const float zero = m.f32(kZeroF);
  if (equal_or_unordered(get(m, font, Font::line_height), zero) ||
      equal_or_unordered(get(m, font, Font::vertical_scale), zero))
    ok = false;
  if (loaded != 0) call_service(m, self, kReleaseLoadedFile, loaded);
  if (!ok) {
    renderer_print(m, self, 3, kFontFailedText, Font::name.at(font));
    return 0;
  }
  m.set_i32(kFontCount, count + 1);
  return font;
}

GUEST_CDECL(0x4815b0, render_font_register_shader, void, (Ptr font)) {
  const i32 sequence = m.i32(kRegistrationSequence);
  m.set_i32(kRegistrationSequence, -1);
  StackBuffer shader_name(m, 64);
  call_dispatched(m, self, string_format_bounded, Ptr(shader_name), 64, kFontShaderFormat, Font::name.at(font));
  const Ptr shader = call_dispatched(m, self, render_shader_lookup_or_create, Ptr(shader_name), -1, 0, 0, 0);
  set(m, font, Font::font_shader, shader);
  m.set_i32(kRegistrationSequence, sequence);
  if (shader == 0) renderer_error(m, self, kErrorDrop, kFontNoShaderText, Ptr(shader_name));
  // Text quads carry no vertex colours: the stages colour them from the 2D state.
  const i32 stages = m.i32(shader + shader::kStageCount);
  for (i32 i = 0; i < stages && i < 8; ++i) {
    const Ptr s = m.u32(shader + shader::kStageList + 4 * u32(i));
    if (s == 0 || m.u32(s) == 0) continue;
    m.set_i32(s + stage::kColourGen, 15);
    m.set_i32(s + stage::kAlphaGen, 16);
  }
  set(m, font, Font::shader_sequence, m.i32(kRegistrationSequence));
}

GUEST_CDECL(0x481690, render_text_draw, void, (Ptr font, Ptr text, float x, float y, i32 limit)) {
  if (font == 0) return;
  call_dispatched(m, self, render_submit_commands);
  if (get(m, font, Font::shader_sequence) != m.i32(kRegistrationSequence)) set(m, font, Font::font_shader, 0u);
  if (get(m, font, Font::font_shader) == 0) call(m, render_font_register_shader, font);
  const double h = line_height(m, font);
  call_dispatched(m, self, render_batch_start, get(m, font, Font::font_shader), 0);
  const float depth = m.f32(kTextDepth);
  float line_y = y, pen_x = x, pen_y = y;
  for (u32 i = 0;; ++i) {
    const u8 c = m.u8(text + i);
    if (c == 0) break;
    if (limit != -1 && i32(i) >= limit) break;
    if (c == '\t') {
      const i32 space = get(m, font, Font::glyph_index, ' ');
      if (space != -1) pen_x = to_f32(pen_x + glyph_width(m, font, u32(space) & 255) * m.f32(kTabSpaces));
      continue;
    }
    if (c == '\n') {
      line_y = to_f32(line_y + h);
      pen_x = x, pen_y = line_y;
      continue;
    }
    if (c == '\r') {
      pen_x = x;
      continue;
    }
    const i32 g = get(m, font, Font::glyph_index, c);
    if (g == -1) continue;
    call_routine(m, self, kBatchEnsureRoom, 4, 6);
    const Ptr glyph_at = glyph(font, u32(g) & 255);
    const double w = glyph_width(m, font, u32(g) & 255);
    const float s = m.f32(glyph_at), t = m.f32(glyph_at + 4);
    const float s2 = to_f32(double(s) + m.f32(glyph_at + 8)), t2 = to_f32(double(t) + m.f32(glyph_at + 12));
    const float right = to_f32(pen_x + w), bottom = to_f32(pen_y + h);
    const u32 n = m.u32(batch::kVertexCount);
    const struct {
      float x, y, s, t;
    } corners[] = {{pen_x, pen_y, s, t}, {right, pen_y, s2, t}, {pen_x, bottom, s, t2}, {right, bottom, s2, t2}};
    for (u32 k = 0; k < 4; ++k) {
      const Ptr position = batch::kPositions + 16 * (n + k), texcoord = batch::kTexcoords + 16 * (n + k);
      m.set_f32(position, corners[k].x);
      m.set_f32(position + 4, corners[k].y);
      m.set_f32(position + 8, depth);
      m.set_f32(texcoord, corners[k].s);
      m.set_f32(texcoord + 4, corners[k].t);
    }
    const u32 first = m.u32(batch::kIndexCount);
    const u32 indexes[] = {n, n + 1, n + 2, n + 1, n + 3, n + 2};
    for (u32 k = 0; k < 6; ++k) m.set_u32(batch::kIndexes + 4 * (first + k), indexes[k]);
    m.set_u32(batch::kVertexCount, n + 4);
    m.set_u32(batch::kIndexCount, first + 6);
    pen_x = to_f32(pen_x + w);
  }
  call_dispatched(m, self, render_batch_flush);
}

GUEST_CDECL(0x481a10, render_font_metric, double, (Ptr font)) {
  if (font == 0) return m.f32(kZeroF);
  return line_height(m, font);
}

GUEST_CDECL(0x481a40, render_text_width, double, (Ptr font, Ptr text)) {
  if (font == 0) return m.f32(kZeroF);
  double sum = 0.0;
  for (Ptr p = text;; ++p) {
    const u8 c = m.u8(p);
    if (c == 0) break;
    const i32 g = get(m, font, Font::glyph_index, c == '\t' ? u32(' ') : u32(c));
    if (g == -1) continue;
    const double width = m.f32(glyph(font, u32(g) & 255) + 8);
    sum += c == '\t' ? width * m.f32(kTabSpaces) : width;
  }
  return sum * m.f32(kTextScale) * m.f32(kGlyphWidthScale);
}

}  // namespace engine
