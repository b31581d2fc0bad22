// The images made in code, and the image table's start, end and the
// release of images a registration did not ask for.
#include <cstring>

#include "engine/renderer/gl_functions.h"
#include "engine/common/image_data.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace renderer;
using namespace renderer::images;

namespace {

constexpr Address kDefaultImageName = 0x4f7374;
constexpr Address kOverbrightScaleImageName = 0x4f7364;
constexpr Address kDrawPixelsImageName = 0x4f7358;
constexpr Address kLightFalloffImageName = 0x4f7350;
constexpr Address kDensityRampImageName = 0x4f7348;

constexpr i32 kGlClamp = 0x2900, kGlRepeat = 0x2901;
constexpr i32 kGlTexture2d = 0x0DE1, kGlTextureBorderColor = 0x1004;

const ImageF64 kFalloffCentre{0x4d5f58};
const ImageF32 kFalloffScale{0x4d5f54};

// Density-ramp constants.
const ImageF32 kRampZ{kZeroF};
const ImageF64 kRampP{kHalfD};
const ImageF64 kRampQ{kGlyphValueScale};
const ImageF64 kRampR{kFogSBias};
const ImageF64 kRampS{kFogRampBase};
const ImageF32 kRampT{0x4d5f38};
const ImageF64 kRampU{0x4d5f28};
const ImageF32 kRampV{kFacingEpsilon};
const ImageF64 kRampW{kOneD};
const ImageF32 kRampX{kOneF};
const ImageF32 kRampY{0x4d5f1c};
const ImageF32 kRampA{kSampleFractionScale};
const ImageF32 kRampB{kLightSortLimit};
const ImageF32 kRampC{kByteScaleF};
const ImageF32 kRampN{kMinimumAmbient};

constexpr u32 kDensityRampBytes = 32768;

// Deletes the image's texture, takes it out of its chain and clears it.
void clear_image(Machine& m, Address caller, Ptr image) {
  if (get(m, image, ImageRecord::TextureNumber{}) != 0)
    call_gl<void>(m, caller, gl_call::glDeleteTextures, 1, ImageRecord::TextureNumber::at(image));
  unlink_image(m, caller, image);
  std::memset(m.ptr(image), 0, ImageRecord::size);
}

}  // namespace

GUEST_CDECL(0x470190, render_images_init, void, ()) {
  std::memset(m.ptr(kImageHashChains), 0, 4 * kImageHashChainCount);
  std::memset(m.ptr(kImageTable), 0, ImageRecord::size * kImageCapacity);
  m.set_u32(kImageCount, 0);
  call(m, render_light_tables_update);
  call(m, render_create_builtin_images);
}

GUEST_CDECL(0x46fb90, render_create_builtin_images, void, ()) {
  const StackBuffer first(m, 1024);
  const StackBuffer second(m, 1024);
  const StackBuffer falloff(m, 4096);
  const auto upload = [&](Address global, Address name, Ptr texels, i32 w, i32 h, i32 mip, i32 reduce, i32 alpha,
                          i32 wrap) {
    const Ptr image = call(m, render_texture_upload, name, texels, w, h, mip, reduce, 0, alpha, wrap);
    m.set_u32(global, image);
    set(m, image, ImageRecord::RegistrationStamp{}, kPermanent);
  };

  u8* texel = m.ptr(first);
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x, texel += 4)
      std::memset(texel, (x == 0 || x == 15 || y == 0 || y == 15) ? 0xff : 0x20, 4);
  upload(kDefaultImage, kDefaultImageName, first, 16, 16, 1, 0, 0, kGlRepeat);

  std::memset(m.ptr(second), 0xff, 1024);
  upload(kWhiteImage, kWhiteImageName, second, 8, 8, 0, 0, 0, kGlRepeat);

  const u8 b = u8(m.u32(kOverbrightScaleByte));
  texel = m.ptr(second);
  for (u32 i = 0; i < 256; ++i, texel += 4) texel[0] = texel[1] = texel[2] = b, texel[3] = 255;
  upload(kOverbrightScaleImage, kOverbrightScaleImageName, second, 8, 8, 0, 0, 0, kGlRepeat);
  upload(kDrawPixelsImage, kDrawPixelsImageName, second, 16, 16, 0, 1, 0, kGlClamp);

  const double c = kFalloffCentre(m), k = kFalloffScale(m);
  for (u32 x = 0; x < 32; ++x) {
    for (u32 y = 0; y < 32; ++y) {
      const double dx = c - double(x), dy = c - double(y);
      i32 v = ftol(k / (dx * dx + dy * dy));
      if (v > 255) {
        v = 255;
      } else if (v < 75) {
        v = 0;
      }
      u8* out = m.ptr(falloff + (y * 32 + x) * 4);
      out[0] = out[1] = out[2] = u8(v);
      out[3] = 255;
    }
  }
  upload(kLightFalloffImage, kLightFalloffImageName, falloff, 32, 32, 0, 0, 0, kGlClamp);

  const Ptr ramp = call_service(m, self, kAllocFile, kDensityRampBytes);
  const double z = kRampZ(m), p = kRampP(m), q = kRampQ(m), r = kRampR(m), s_step = kRampS(m), t_knee = kRampT(m);
  const double u = kRampU(m), v_scale = kRampV(m), w_limit = kRampW(m), x_one = kRampX(m), y_scale = kRampY(m);
  const double a = kRampA(m), b_scale = kRampB(m), c_scale = kRampC(m), n = kRampN(m);
  for (i32 s = 0;;) {
    const double h = (double(s) + p) * q - r;
    for (i32 t = 0;;) {
      const double d = to_f32((double(t) + p) * s_step);
      double e;
      if (less_ordered(h, z) || less_ordered(d, s_step)) {
        e = z;
      } else {
        const double g = greater_equal_ordered(d, t_knee) ? h : (d - q) * h * u;
        double w = g * v_scale;
        if (greater_ordered(w, w_limit)) w = x_one;
        const i32 index = ftol(w * y_scale);
        e = m.f32(kPowerCurveTable - 4 * u32(index));
      }
      const double s_prime = s == 0 ? z : double(s);
      const u32 o = u32(ftol((double(t) * a + s_prime) * b_scale));
      // The offsets come from the engine's constants; one outside the
      // buffer is not written.
      if (o <= kDensityRampBytes - 4) {
        m.set_u8(ramp + o, 255);
        m.set_u8(ramp + o + 1, 255);
        m.set_u8(ramp + o + 2, 255);
        m.set_u8(ramp + o + 3, u8(ftol(e * c_scale)));
      }
      ++t;
      if (!less_ordered(double(t), n)) break;
    }
    ++s;
    if (!less_ordered(double(s), a)) break;
  }
  upload(kDensityRampImage, kDensityRampImageName, ramp, 256, 32, 0, 0, 1, kGlClamp);
  call_service(m, self, kFreeForCgame, ramp);
  call_address<Cdecl, void>(m, kBindTexture, m.u32(kDensityRampImage));
  const StackBuffer border(m, 16);
  for (u32 i = 0; i < 4; ++i) m.set_f32(border + 4 * i, 1.0f);
  call_gl<void>(m, self, gl_call::glTexParameterfv, kGlTexture2d, kGlTextureBorderColor, border.address());
}

GUEST_CDECL(0x470300, render_images_free_unused, void, ()) {
  const i32 count = m.i32(kImageCount);
  const i32 sequence = m.i32(kRegistrationSequence);
  for (i32 i = 0; i < count && u32(i) < kImageCapacity; ++i) {
    const Ptr image = image_at(u32(i));
    if (m.u8(image) == 0) continue;
    const i32 stamp = get(m, image, ImageRecord::RegistrationStamp{});
    if (stamp == sequence || stamp == kPermanent) continue;
    clear_image(m, self, image);
  }
}

GUEST_CDECL(0x4701c0, render_images_delete_all, void, ()) {
  const i32 count = m.i32(kImageCount);
  for (i32 i = 0; i < count && u32(i) < kImageCapacity; ++i) clear_image(m, self, image_at(u32(i)));
  std::memset(m.ptr(kImageTable), 0, ImageRecord::size * kImageCapacity);
  m.set_u32(kImageCount, 0);
  m.set_u32(kBoundTexture, 0);
  m.set_u32(kBoundTexture + 4, 0);
  if (m.u32(gl_call::glBindTexture) != 0) {
    if (m.u32(kActiveTextureEntry) != 0) {
      call_address<Cdecl, void>(m, kTextureUnit, 1);
      call_gl<void>(m, self, gl_call::glBindTexture, kGlTexture2d, 0);
      call_address<Cdecl, void>(m, kTextureUnit, 0);
    }
    call_gl<void>(m, self, gl_call::glBindTexture, kGlTexture2d, 0);
  }
}

GUEST_CDECL(0x46f9e0, render_image_reload, Ptr, (Ptr name, i32 mipmapped, i32 allow_size_reduction,
                                                  i32 full_precision, i32 wrap_mode)) {
  if (name == 0) return 0;
  const StackBuffer copy(m, 64);
  crt::write_text(m, copy, crt::read_text(m, name, 63), true);
  Ptr image = m.u32(kImageHashChains + 4 * image_name_hash(m, self, copy));
  while (image != 0 && crt::read_text(m, image, 64) != crt::read_text(m, copy, 64))
    image = get(m, image, ImageRecord::HashNext{});
  if (image != 0) clear_image(m, self, image);
  return call(m, render_image_for_name, copy.address(), mipmapped, allow_size_reduction, full_precision, wrap_mode);
}

}  // namespace engine
