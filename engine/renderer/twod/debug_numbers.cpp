// Numbers written into the scene as debug lines with a stroke font of the
// ten digits, the decimal point and the minus sign, turned with the view.
#include <string>

#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/twod/twod.h"
#include "engine/text/strings.h"
#include "engine/utilities/math.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace renderer::twod;
using routines::call_dispatched;

namespace {

constexpr u32 kGlyphCount = 12, kStrokesPerGlyph = 8;

struct Point3 {
  float v[3];
};

Point3 along(const Point3& p, const Point3& r, double x, const Point3& u, double y) {
  Point3 out;
  for (u32 k = 0; k < 3; ++k) out.v[k] = to_f32(double(p.v[k]) + double(r.v[k]) * x + double(u.v[k]) * y);
  return out;
}

}  // namespace

GUEST_CDECL(0x4808c0, render_debug_draw_number, void,
            (Ptr centre, float value, float size, float red, float green, float blue, i32 decimals)) {
  StackBuffer axes(m, 24);
  const Ptr right = axes, up = Ptr(axes) + 12;
  const double right_scale = m.f32(kRightScale);
  for (u32 k = 0; k < 3; ++k) {
    m.set_f32(right + 4 * k, to_f32(double(m.f32(kViewAxisRight + 4 * k)) * right_scale));
    m.set_f32(up + 4 * k, m.f32(kViewAxisUp + 4 * k));
  }
  call_dispatched(m, self, vec3_normalize, right);
  call_dispatched(m, self, vec3_normalize, up);
  Point3 r, u, p;
  for (u32 k = 0; k < 3; ++k) {
    r.v[k] = to_f32(double(m.f32(right + 4 * k)) * size);
    u.v[k] = to_f32(double(m.f32(up + 4 * k)) * size);
  }

  Ptr formatted;
  if (decimals > 0) {
    StackBuffer format(m, 16);
    call_dispatched(m, self, crt_sprintf, Ptr(format), kDecimalsFormat, decimals);
    formatted = call_dispatched(m, self, string_format_rotating, Ptr(format), double(value));
  } else {
    formatted = call_dispatched(m, self, string_format_rotating, kWholeNumberFormat, ftol(value));
  }
  const std::string text = formatted != 0 ? crt::read_text(m, formatted, 1024) : std::string();

  const i32 start = 5 - 5 * i32(text.size());
  for (u32 k = 0; k < 3; ++k) p.v[k] = to_f32(double(m.f32(centre + 4 * k)) + double(r.v[k]) * double(start));
  const double advance = m.f32(kDigitAdvance);
  StackBuffer ends(m, 24);
  for (const char ch : text) {
    const i32 g = ch == '.' ? 10 : ch == '-' ? 11 : i32(static_cast<signed char>(ch)) - '0';
    // Other characters have no strokes; they only advance.
    if (g >= 0 && g < i32(kGlyphCount)) {
      for (u32 j = 0; j < kStrokesPerGlyph; ++j) {
        const i32 segment = m.i32(kDigitStrokes + 32 * u32(g) + 4 * j);
        if (segment == 0) break;
        const Ptr s = kDigitSegments + 16 * u32(segment);
        const Point3 a = along(p, r, m.f32(s), u, m.f32(s + 4)), b = along(p, r, m.f32(s + 8), u, m.f32(s + 12));
        for (u32 k = 0; k < 3; ++k) {
          m.set_f32(ends + 4 * k, a.v[k]);
          m.set_f32(Ptr(ends) + 12 + 4 * k, b.v[k]);
        }
        call_dispatched(m, self, render_add_debug_record, Ptr(ends), Ptr(ends) + 12, red, green, blue, 1.0f);
      }
    }
    for (u32 k = 0; k < 3; ++k) p.v[k] = to_f32(double(p.v[k]) + double(r.v[k]) * advance);
  }
}

}  // namespace engine
