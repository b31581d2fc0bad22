// Images by name: found in their hash chain or loaded from their raw texel,
// TGA or effect file on first use; the image list and the bound-texel count.
#include <algorithm>
#include <cstring>

#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/renderer_services.h"
#include "engine/text/strings.h"
#include "engine/utilities/byte_order.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace renderer;
using namespace renderer::images;

namespace {

constexpr Address kEffectExtension = 0x4f71ac;
constexpr Address kMipmapDiffersFormat = 0x4f730c;
constexpr Address kReductionDiffersFormat = 0x4f72d4;
constexpr Address kWrapDiffersFormat = 0x4f7298;
constexpr Address kEffectLoadImage = 0x480190;    // (name, texels out, width out, height out)
constexpr Address kEffectAttachImage = 0x4800f0;  // (name, image)

constexpr Address kListHeader = 0x4f7104;
constexpr Address kListLineFormat = 0x4f70e0;
constexpr Address kListNoMipText = 0x4f7100;
constexpr Address kListMipText = 0x4f70fc;
constexpr Address kListOtherFormatText = 0x4f7098;
constexpr Address kListClampText = 0x4f7080;
constexpr Address kListRepeatText = 0x4f7088;
constexpr Address kListWrapValueFormat = kTextStatusPing;
constexpr Address kListNameFormat = 0x4f7078;
constexpr Address kListFooter = 0x4f706c;
constexpr Address kListTotalFormat = 0x4f7040;
constexpr Address kListCountFormat = 0x4f702c;

// Raw texel files hold at most this many texels (the size of a texel buffer
// the upload can take): anything larger is a damaged header.
constexpr u64 kLargestRawTexels = 0x4000000;

bool same_text(const Machine& m, Ptr a, Ptr b) { return crt::read_text(m, a) == crt::read_text(m, b); }

Address list_format_text(i32 format) {
  switch (format) {
    case 1: return 0x4f70d8;
    case 2: return 0x4f70d0;
    case 3: return 0x4f70c8;
    case 4: return 0x4f70c0;
    case 0x8050: return 0x4f70b8;
    case 0x8051: return 0x4f70a8;
    case 0x8056: return 0x4f70b0;
    case 0x8058: return 0x4f70a0;
    case 0x83A1: return 0x4f7090;
    default: return kListOtherFormatText;
  }
}

}  // namespace

GUEST_CDECL(0x46f7c0, render_image_for_name, Ptr, (Ptr name, i32 mipmapped, i32 allow_size_reduction,
                                                    i32 full_precision, i32 wrap_mode)) {
  if (name == 0) return 0;
  const u32 chain = image_name_hash(m, self, name);
  Ptr image = m.u32(kImageHashChains + 4 * chain);
  while (image != 0 && !same_text(m, image, name)) image = get(m, image, ImageRecord::HashNext{});
  if (image != 0) {
    if (!same_text(m, name, kWhiteImageName)) {
      if (get(m, image, ImageRecord::Mipmapped{}) != mipmapped) renderer_print(m, self, 1, kMipmapDiffersFormat, name);
      if (get(m, image, ImageRecord::AllowSizeReduction{}) != allow_size_reduction)
        renderer_print(m, self, 1, kReductionDiffersFormat, name);
      if (get(m, image, ImageRecord::WrapMode{}) != wrap_mode) renderer_print(m, self, 0, kWrapDiffersFormat, name);
    }
    if (m.u32(kRegistrationOpen) != 0 && get(m, image, ImageRecord::RegistrationStamp{}) != kPermanent)
      set(m, image, ImageRecord::RegistrationStamp{}, m.i32(kRegistrationSequence));
    return image;
  }

  const StackBuffer outputs(m, 16);  // texels, width, height, alpha
  call(m, render_image_load_file, name, outputs.address(), outputs + 4, outputs + 8, outputs + 12);
  const Ptr texels = m.u32(outputs);
  if (texels == 0) return 0;
  image = call(m, render_texture_upload, name, texels, m.i32(outputs + 4), m.i32(outputs + 8), mipmapped,
               allow_size_reduction, full_precision, m.i32(outputs + 12), wrap_mode);
  const u32 length = crt::text_length(m, name);
  if (length >= 5 && std::memcmp(m.ptr(name + length - 4), m.ptr(kEffectExtension), 4) == 0)
    call_address<Cdecl, void>(m, kEffectAttachImage, name, image);
  call_service(m, self, kFree, texels);
  return image;
}

GUEST_CDECL(0x46f170, render_image_load_file, void, (Ptr name, Ptr texels_out, Ptr width_out, Ptr height_out,
                                                      Ptr alpha_out)) {
  m.set_u32(alpha_out, 0);
  m.set_u32(texels_out, 0);
  m.set_u32(width_out, 0);
  m.set_u32(height_out, 0);
  const u32 length = crt::text_length(m, name);
  if (length < 5) return;
  const Ptr extension = name + length - 4;
  if (call(m, string_icompare, extension, kImageExtension) == 0) {
    const StackBuffer raw_name(m, 64);
    const StackBuffer header(m, 12);
    const StackBuffer handle(m, 4);
    call(m, crt_strncpy, raw_name.address(), name, 64u);
    // A name that fills the copy is cut to fit, so the file name stays a text.
    const u32 copied = std::min<u32>(length, 63);
    m.set_u8(raw_name + copied, 0);
    m.set_u8(raw_name + copied - 3, 'f');
    m.set_u8(raw_name + copied - 2, 't');
    m.set_u8(raw_name + copied - 1, 'x');
    m.set_u32(handle, 0);
    const i32 file_length = i32(call_service(m, self, kOpenFile, raw_name.address(), handle.address(), 1, 1));
    if (file_length >= 1) {
      const u32 file = m.u32(handle);
      // A raw texel file is outside input too: its header must promise no
      // more texels than the file holds.
      bool sound = u32(file_length) >= 12;
      if (sound) {
        call_service(m, self, kReadBytes, header.address(), 12, file);
        if (m.u32(kBigEndianHost) != 0)
          for (u32 k = 0; k < 3; ++k)
            m.set_u32(header + 4 * k, routines::call_dispatched(m, self, byteorder_le32, m.u32(header + 4 * k)));
        const i32 width = m.i32(header), height = m.i32(header + 4);
        const u64 texels = width >= 0 && height >= 0 ? u64(width) * u64(height) : ~0ull;
        sound = texels <= kLargestRawTexels && 12 + 4 * texels <= u64(file_length);
        if (sound) {
          m.set_i32(width_out, width);
          m.set_i32(height_out, height);
          m.set_u32(alpha_out, m.u32(header + 8));
          const Ptr buffer = call_service(m, self, kAllocTag3, u32(texels * 4));
          m.set_u32(texels_out, buffer);
          call_service(m, self, kReadBytes, buffer, u32(texels * 4), file);
        }
      }
      call_service(m, self, kCloseHandle, file);
      if (!sound) {
        m.set_u32(width_out, 0);
        m.set_u32(height_out, 0);
        m.set_u32(alpha_out, 0);
      }
    }
    if (m.u32(texels_out) == 0) call(m, render_decode_tga, name, texels_out, width_out, height_out, alpha_out);
    return;
  }
  if (call(m, string_icompare, extension, kEffectExtension) == 0)
    call_address<Cdecl, void>(m, kEffectLoadImage, name, texels_out, width_out, height_out);
}

GUEST_CDECL(0x46e1a0, render_image_list_command, void, ()) {
  renderer_print(m, self, 0, kListHeader);
  const i32 count = m.i32(kImageCount);
  i32 total = 0;
  for (i32 i = 0; i < count && u32(i) < kImageCapacity; ++i) {
    const Ptr image = image_at(u32(i));
    const i32 upload_width = get(m, image, ImageRecord::UploadWidth{});
    const i32 upload_height = get(m, image, ImageRecord::UploadHeight{});
    const i32 mipmapped = get(m, image, ImageRecord::Mipmapped{});
    const Address mip_text = mipmapped == 0 ? kListNoMipText : mipmapped == 1 ? kListMipText : 0;
    renderer_print(m, self, 0, kListLineFormat, i, upload_width, upload_height, mip_text,
                   get(m, image, ImageRecord::TextureUnit{}));
    renderer_print(m, self, 0, list_format_text(get(m, image, ImageRecord::InternalFormat{})));
    const i32 wrap = get(m, image, ImageRecord::WrapMode{});
    if (wrap == 0x2900) {
      renderer_print(m, self, 0, kListClampText);
    } else if (wrap == 0x2901) {
      renderer_print(m, self, 0, kListRepeatText);
    } else {
      renderer_print(m, self, 0, kListWrapValueFormat, wrap);
    }
    renderer_print(m, self, 0, kListNameFormat, image);
    total += upload_width * upload_height;
  }
  renderer_print(m, self, 0, kListFooter);
  renderer_print(m, self, 0, kListTotalFormat, total);
  renderer_print(m, self, 0, kListCountFormat, count);
}

GUEST_CDECL(0x46e170, render_image_bound_texel_count, i32, ()) {
  const i32 count = m.i32(kImageCount);
  const i32 frame = m.i32(kFrameNumber);
  i32 total = 0;
  for (i32 i = 0; i < count && u32(i) < kImageCapacity; ++i) {
    const Ptr image = image_at(u32(i));
    if (get(m, image, ImageRecord::FrameUsed{}) == frame)
      total += get(m, image, ImageRecord::UploadWidth{}) * get(m, image, ImageRecord::UploadHeight{});
  }
  return total;
}

}  // namespace engine
