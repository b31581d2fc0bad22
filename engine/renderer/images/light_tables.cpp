// The overbright bits, the gamma and intensity tables that texels and the
// display ramp pass through, and the power curve of the density ramp.
#include <cmath>

#include "engine/renderer/images/images.h"
#include "engine/common/image_data.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;
using namespace renderer::images;

namespace {

const ImageF64 kScaleW{kOneD};
const ImageF32 kScaleByteC{kByteScaleF};
const ImageF32 kOneX{kOneF};
const ImageF32 kIndexScaleF{kInverseByteScaleF};
const ImageF64 kGammaScaleD{kSpecularScaleD};
const ImageF64 kGammaOffsetP{kHalfD};
const ImageF32 kGammaLowL{kHalfF};
const ImageF32 kGammaHighH{kTabSpaces};

constexpr Address kIntensityName = 0x4f3c4c;
constexpr Address kIntensityReset = kTextOne;
constexpr Address kGammaName = 0x4f3b30;
constexpr Address kGammaLowReset = 0x4ec118;
constexpr Address kGammaHighReset = 0x4f7380;
constexpr Address kGammaSetRamp = 0x48ad00;  // (red, green, blue)

}  // namespace

GUEST_CDECL(0x46ff70, render_light_tables_update, void, ()) {
  i32 bits = cvar_int(m, cvar_word::kOverbrightBits);
  m.set_i32(kOverbrightBits, bits);
  if (m.u32(kGammaSupported) == 0) bits = 0, m.set_i32(kOverbrightBits, 0);
  if (m.u32(kFullScreen) == 0) bits = 0, m.set_i32(kOverbrightBits, 0);
  if (m.i32(kColourBits) > 16) {
    if (bits > 2) bits = 2;
  } else if (bits > 1) {
    bits = 1;
  }
  if (bits < 0) bits = 0;
  m.set_i32(kOverbrightBits, bits);

  const double q = kScaleW(m) / double(i32(1u << (u32(bits) & 31)));
  m.set_f32(kOverbrightScale, to_f32(q));
  m.set_i32(kOverbrightScaleByte, ftol(q * double(kScaleByteC(m))));

  const double one = kOneX(m);
  if (less_equal_ordered(cvar_float(m, cvar_word::kIntensity), one))
    call_service(m, self, kCvarStoreText, kIntensityName, kIntensityReset);
  const double gamma_setting = cvar_float(m, cvar_word::kGamma);
  if (less_ordered(gamma_setting, kGammaLowL(m))) {
    call_service(m, self, kCvarStoreText, kGammaName, kGammaLowReset);
  } else if (greater_ordered(gamma_setting, kGammaHighH(m))) {
    call_service(m, self, kCvarStoreText, kGammaName, kGammaHighReset);
  }
  const double g = cvar_float(m, cvar_word::kGamma);
  const float intensity = cvar_float(m, cvar_word::kIntensity);

  const bool gamma_supported = m.u32(kGammaSupported) != 0;
  if (!gamma_supported && !equal_or_unordered(g, one) ) {
    m.set_i32(kSoftwareLightAdjust, 1);
  } else {
    m.set_i32(kSoftwareLightAdjust, f32_bits(intensity) == 0x3F800000u ? 0 : 1);
  }

  const double f = kIndexScaleF(m), d = kGammaScaleD(m), p = kGammaOffsetP(m);
  for (u32 i = 0; i < 256; ++i) {
    i32 v = equal_or_unordered(g, one) ? i32(i) : ftol(std::pow(double(i) * f, one / g) * d + p);
    v = i32(u32(v) << (u32(bits) & 31));
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    m.set_u8(kGammaTable + i, u8(v));
  }
  for (u32 i = 0; i < 256; ++i) {
    i32 v = ftol(double(i) * double(intensity));
    if (v > 255) v = 255;
    m.set_u8(kIntensityTable + i, u8(v));
  }
  if (gamma_supported)
    perform_call<Cdecl, void>(m, self, [&] { cpu::dispatch(m, kGammaSetRamp); }, kGammaTable, kGammaTable, kGammaTable);
}

GUEST_CDECL(0x46fb50, render_power_curve_init, void, ()) {
  const double f = kIndexScaleF(m), p = kGammaOffsetP(m);
  for (u32 i = 0; i < 256; ++i) m.set_f32(kPowerCurveTable + 4 * i, to_f32(std::pow(double(i) * f, p)));
}

}  // namespace engine
