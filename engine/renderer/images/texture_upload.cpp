// Texel buffers into GL textures: the record, the size, the internal
// format, the light tables, the mip chain, filters and wrap mode; and the
// filter mode that every mipmapped texture follows.
#include <algorithm>
#include <cstring>

#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/text/strings.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace renderer;
using namespace renderer::images;

namespace {

constexpr Address kNameTooLongFormat = 0x4f7188;
constexpr Address kTableFullText = 0x4f714c;
constexpr Address kNoFreeRecordText = 0x4f713c;
constexpr Address kSecondUnitPrefix = 0x4f717c;
constexpr Address kNoCompressionPrefix = 0x4f7170;
constexpr Address kMipLevelColours = 0x4f6f48;
constexpr Address kUnknownFilterModeText = 0x4f6ff0;
constexpr Address kFilterModeFallbackText = 0x4f7004;

constexpr i32 kGlTexture2d = 0x0DE1, kGlRgba = 0x1908, kGlUnsignedByte = 0x1401;
constexpr i32 kGlMinFilter = 0x2801, kGlMagFilter = 0x2800, kGlWrapS = 0x2802, kGlWrapT = 0x2803;
constexpr i32 kGlRgb5 = 0x8050, kGlRgb8 = 0x8051, kGlRgba4 = 0x8056, kGlRgba8 = 0x8058, kGlRgb4S3tc = 0x83A1;
constexpr float kGlLinear = 9729.0f;

bool has_prefix(const Machine& m, Ptr name, Address prefix, u32 length) {
  for (u32 i = 0; i < length; ++i) {
    const u8 c = m.u8(prefix + i);
    if (m.u8(name + i) != c) return false;
    if (c == 0) return true;
  }
  return true;
}

i32 internal_format(const Machine& m, bool has_alpha, bool full_precision, bool no_compression) {
  const i32 texture_bits = cvar_int(m, cvar_word::kTextureBits);
  const i32 colour_bits = cvar_int(m, cvar_word::kColourBitsSetting);
  if (!has_alpha) {
    if (m.i32(kTextureCompression) == 1 && !no_compression) return kGlRgb4S3tc;
    if (texture_bits == 16) return full_precision ? 3 : kGlRgb5;
    if (texture_bits == 32) return kGlRgb8;
    if (colour_bits == 16) return full_precision ? 3 : kGlRgb5;
    if (colour_bits == 32) return kGlRgb8;
    return 3;
  }
  if (texture_bits == 16) return full_precision ? kGlRgba8 : kGlRgba4;
  if (texture_bits == 32) return kGlRgba8;
  if (colour_bits == 16) return full_precision ? kGlRgba8 : kGlRgba4;
  if (colour_bits == 32) return kGlRgba8;
  return 4;
}

i32 power_of_two_at_least(i32 n) {
  i32 p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

}  // namespace

namespace renderer::images {

u32 image_name_hash(Machine& m, Address caller, Ptr name) {
  u32 sum = 0;
  for (u32 i = 0;; ++i) {
    const i8 byte = m.i8(name + i);
    if (byte == 0) break;
    i32 c = i8(routines::call_direct(m, caller, crt_tolower, i32(byte)));
    if (c == '.') break;
    if (c == '\\') c = '/';
    sum += u32(c) * (119 + i);
  }
  return sum & (kImageHashChainCount - 1);
}

void unlink_image(Machine& m, Address caller, Ptr image) {
  const Address head = kImageHashChains + 4 * image_name_hash(m, caller, ImageRecord::Name::at(image));
  Address link = head;
  for (Ptr at = m.u32(link); at != 0; link = ImageRecord::HashNext::at(at), at = m.u32(link)) {
    if (at == image) {
      m.set_u32(link, get(m, image, ImageRecord::HashNext{}));
      return;
    }
  }
}

}  // namespace renderer::images

GUEST_CDECL(0x46e460, render_texture_upload, Ptr, (Ptr name, Ptr texels, i32 width, i32 height, i32 mipmapped,
                                                    i32 allow_size_reduction, i32 full_precision, i32 has_alpha,
                                                    i32 wrap_mode)) {
  const u32 name_length = crt::text_length(m, name, 64);
  if (name_length >= 64) renderer_error(m, self, kErrorDrop, kNameTooLongFormat, name);
  const bool second_unit = has_prefix(m, name, kSecondUnitPrefix, 9);
  const bool no_compression = has_prefix(m, name, kNoCompressionPrefix, 10);

  u32 count = m.u32(kImageCount);
  if (count == kImageCapacity) renderer_error(m, self, kErrorDrop, kTableFullText);
  u32 index = 0;
  while (index < count && m.u8(image_at(index)) != 0) ++index;
  if (index == count) {
    if (count >= kImageCapacity) renderer_error(m, self, kErrorDrop, kNoFreeRecordText);
    m.set_u32(kImageCount, ++count);
  }
  const Ptr image = image_at(index);
  set(m, image, ImageRecord::Mipmapped{}, mipmapped);
  set(m, image, ImageRecord::FullPrecision{}, full_precision);
  set(m, image, ImageRecord::WrapMode{}, wrap_mode);
  set(m, image, ImageRecord::AllowSizeReduction{}, allow_size_reduction);
  set(m, image, ImageRecord::NoCompression{}, no_compression ? 1 : 0);
  std::memcpy(m.ptr(image), m.ptr(name), name_length + 1);
  set(m, image, ImageRecord::SourceWidth{}, width);
  set(m, image, ImageRecord::SourceHeight{}, height);
  set(m, image, ImageRecord::TextureNumber{}, 1024 + index);
  const bool multitexture = m.u32(kActiveTextureEntry) != 0;
  const i32 unit = multitexture && second_unit ? 1 : 0;
  set(m, image, ImageRecord::TextureUnit{}, unit);

  if (multitexture) call_address<Cdecl, void>(m, kTextureUnit, unit);
  call_address<Cdecl, void>(m, kBindTexture, image);

  i32 scaled_width = power_of_two_at_least(width), scaled_height = power_of_two_at_least(height);
  if (cvar_int(m, cvar_word::kRoundDown) != 0) {
    if (scaled_width > width) scaled_width >>= 1;
    if (scaled_height > height) scaled_height >>= 1;
  }
  Ptr resampled = 0;
  if (scaled_width != width || scaled_height != height) {
    resampled = call_service(m, self, kAllocFile, u32(scaled_width) * u32(scaled_height) * 4);
    call(m, render_image_resample, texels, width, height, resampled, scaled_width, scaled_height);
    texels = resampled;
    width = scaled_width;
    height = scaled_height;
  }
  if (allow_size_reduction != 0) {
    const u32 shift = u32(cvar_int(m, cvar_word::kSizeReduction)) & 31;
    scaled_width >>= shift;
    scaled_height >>= shift;
  }
  if (scaled_width < 1) scaled_width = 1;
  if (scaled_height < 1) scaled_height = 1;
  // A driver that reports no size limit (or a nonsensical one) is taken to
  // accept one texel, rather than halving the sides down to nothing.
  const i32 max_size = std::max(m.i32(kMaxTextureSize), 1);
  while (scaled_width > max_size || scaled_height > max_size) {
    scaled_width = std::max(scaled_width >> 1, 1);
    scaled_height = std::max(scaled_height >> 1, 1);
  }

  const i32 format = internal_format(m, has_alpha != 0, full_precision != 0, no_compression);
  const auto upload = [&](i32 level, i32 w, i32 h) {
    call_gl<void>(m, self, gl_call::glTexImage2D, kGlTexture2d, level, format, w, h, 0, kGlRgba, kGlUnsignedByte,
                  texels);
  };
  const auto record_size = [&] {
    set(m, image, ImageRecord::UploadWidth{}, scaled_width);
    set(m, image, ImageRecord::UploadHeight{}, scaled_height);
    set(m, image, ImageRecord::InternalFormat{}, format);
  };
  bool mode_filters = false;
  if (width == scaled_width && height == scaled_height && mipmapped == 0) {
    record_size();
    upload(0, scaled_width, scaled_height);
  } else {
    while (width > scaled_width || height > scaled_height) {
      call(m, render_image_mipmap_halve, texels, width, height);
      width = std::max(width >> 1, 1);
      height = std::max(height >> 1, 1);
    }
    call(m, render_image_apply_light_tables, texels, scaled_width, scaled_height, mipmapped == 0 ? 1 : 0);
    record_size();
    upload(0, scaled_width, scaled_height);
    if (mipmapped != 0) {
      i32 level = 0;
      while (scaled_width > 1 || scaled_height > 1) {
        call(m, render_image_mipmap_halve, texels, scaled_width, scaled_height);
        scaled_width = std::max(scaled_width >> 1, 1);
        scaled_height = std::max(scaled_height >> 1, 1);
        ++level;
        if (cvar_int(m, cvar_word::kMipColours) != 0)
          call(m, render_image_tint_mip_level, texels, scaled_width * scaled_height, kMipLevelColours + 4 * u32(level));
        upload(level, scaled_width, scaled_height);
      }
      mode_filters = true;
    }
  }
  const float min_filter = mode_filters ? float(m.i32(kTextureMinFilter)) : kGlLinear;
  const float mag_filter = mode_filters ? float(m.i32(kTextureMagFilter)) : kGlLinear;
  call_gl<void>(m, self, gl_call::glTexParameterf, kGlTexture2d, kGlMinFilter, min_filter);
  call_gl<void>(m, self, gl_call::glTexParameterf, kGlTexture2d, kGlMagFilter, mag_filter);
  routines::call_dispatched(m, self, gl_report_errors);
  if (resampled != 0) call_service(m, self, kFreeForCgame, resampled);
  call_gl<void>(m, self, gl_call::glTexParameterf, kGlTexture2d, kGlWrapS, float(wrap_mode));
  call_gl<void>(m, self, gl_call::glTexParameterf, kGlTexture2d, kGlWrapT, float(wrap_mode));
  call_gl<void>(m, self, gl_call::glBindTexture, kGlTexture2d, 0);
  m.set_i32(kBoundTexture + 4 * u32(unit), -1);
  if (unit == 1) call_address<Cdecl, void>(m, kTextureUnit, 0);

  set(m, image, ImageRecord::RegistrationStamp{}, m.i32(kRegistrationSequence));
  const Address head = kImageHashChains + 4 * image_name_hash(m, self, name);
  set(m, image, ImageRecord::HashNext{}, m.u32(head));
  m.set_u32(head, image);
  return image;
}

GUEST_CDECL(0x46e340, render_image_apply_light_tables, void, (Ptr texels, i32 width, i32 height, i32 gamma_only)) {
  const i64 count = i64(width) * height;
  if (m.i32(kSoftwareLightAdjust) == 0 || width * height <= 0 || count <= 0) return;
  const bool gamma_supported = m.u32(kGammaSupported) != 0;
  if (gamma_only != 0 && gamma_supported) return;
  const u8* gamma = m.ptr(kGammaTable);
  const u8* intensity = m.ptr(kIntensityTable);
  u8* texel = m.ptr(texels);
  for (i64 i = 0; i < count; ++i, texel += 4) {
    for (u32 c = 0; c < 3; ++c) {
      u8& byte = texel[c];
      if (gamma_only != 0) {
        byte = gamma[byte];
      } else {
        byte = gamma_supported ? intensity[byte] : gamma[intensity[byte]];
      }
    }
  }
}

GUEST_CDECL(0x46f0f0, render_image_tint_mip_level, void, (Ptr texels, i32 count, Ptr colour)) {
  if (count <= 0) return;
  const u32 alpha = m.u8(colour + 3), inverse = alpha ^ 255u;
  const u8 tint[3] = {m.u8(colour), m.u8(colour + 1), m.u8(colour + 2)};
  u8* texel = m.ptr(texels);
  for (i32 i = 0; i < count; ++i, texel += 4)
    for (u32 c = 0; c < 3; ++c) texel[c] = u8((texel[c] * inverse + tint[c] * alpha) >> 9);
}

GUEST_CDECL(0x46e070, render_set_texture_filter_mode, void, (Ptr mode_name)) {
  constexpr u32 kRowBytes = 12;
  u32 row = 0;
  while (row < kTextureFilterModeCount &&
         call(m, string_icompare, mode_name, m.u32(kTextureFilterModes + kRowBytes * row)) != 0)
    ++row;
  if (row == kTextureFilterModeCount) {
    renderer_print(m, self, 0, kUnknownFilterModeText);
    return;
  }
  if (row == 5 && m.i32(kHardwareKind) == 1) {
    renderer_print(m, self, 0, kFilterModeFallbackText);
    row = 3;
  }
  m.set_i32(kTextureMinFilter, m.i32(kTextureFilterModes + kRowBytes * row + 4));
  m.set_i32(kTextureMagFilter, m.i32(kTextureFilterModes + kRowBytes * row + 8));
  const u32 count = m.u32(kImageCount);
  for (u32 i = 0; i < count && i < kImageCapacity; ++i) {
    const Ptr image = image_at(i);
    if (get(m, image, ImageRecord::Mipmapped{}) == 0 || get(m, image, ImageRecord::TextureNumber{}) == 0) continue;
    call_address<Cdecl, void>(m, kBindTexture, image);
    call_gl<void>(m, self, gl_call::glTexParameterf, kGlTexture2d, kGlMinFilter, float(m.i32(kTextureMinFilter)));
    call_gl<void>(m, self, gl_call::glTexParameterf, kGlTexture2d, kGlMagFilter, float(m.i32(kTextureMagFilter)));
  }
}

}  // namespace engine
