// The renderer's images: the image table with its name hash chains, the TGA
// and raw texel readers, the texture upload with its resampling, mip-map
// reduction and light tables, the filter modes, the built-in images, and
// the skins that map model surfaces to shaders.
#pragma once

#include "cpu/guest.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/images/builtin_images.h"
#include "engine/renderer/shaders/registered_shaders.h"

namespace engine {

using namespace guest;

// Images by name.
GUEST_DECLARE(0x46f7c0, render_image_for_name, Cdecl, Ptr, (Ptr, i32, i32, i32, i32));
GUEST_DECLARE(0x46f170, render_image_load_file, Cdecl, void, (Ptr, Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x46e1a0, render_image_list_command, Cdecl, void, ());
GUEST_DECLARE(0x46e170, render_image_bound_texel_count, Cdecl, i32, ());

// Files.
GUEST_DECLARE(0x46f310, render_decode_tga, Cdecl, void, (Ptr, Ptr, Ptr, Ptr, Ptr));

// Upload and the texel filters.
GUEST_DECLARE(0x46e460, render_texture_upload, Cdecl, Ptr, (Ptr, Ptr, i32, i32, i32, i32, i32, i32, i32));
GUEST_DECLARE(0x46e340, render_image_apply_light_tables, Cdecl, void, (Ptr, i32, i32, i32));
GUEST_DECLARE(0x46f0f0, render_image_tint_mip_level, Cdecl, void, (Ptr, i32, Ptr));
GUEST_DECLARE(0x46ea10, render_image_resample, Cdecl, void, (Ptr, i32, i32, Ptr, i32, i32));
GUEST_DECLARE(0x46ec00, render_image_mipmap_halve, Cdecl, void, (Ptr, i32, i32));
GUEST_DECLARE(0x46e070, render_set_texture_filter_mode, Cdecl, void, (Ptr));

// Built-in images and the table's lifecycle.
GUEST_DECLARE(0x470190, render_images_init, Cdecl, void, ());
GUEST_DECLARE(0x46fb90, render_create_builtin_images, Cdecl, void, ());
GUEST_DECLARE(0x470300, render_images_free_unused, Cdecl, void, ());
GUEST_DECLARE(0x4701c0, render_images_delete_all, Cdecl, void, ());
GUEST_DECLARE(0x46f9e0, render_image_reload, Cdecl, Ptr, (Ptr, i32, i32, i32, i32));

// Skins.
GUEST_DECLARE(0x4707a0, render_skins_init, Cdecl, void, ());
GUEST_DECLARE(0x470400, render_load_skin_by_name, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x4706b0, render_skin_next_token, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x4707f0, render_skin_record, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x470810, render_skins_list_command, Cdecl, void, ());

// Light and gamma tables.
GUEST_DECLARE(0x46ff70, render_light_tables_update, Cdecl, void, ());
GUEST_DECLARE(0x46fb50, render_power_curve_init, Cdecl, void, ());

}  // namespace engine

namespace engine::renderer::images {

using namespace guest;

struct ImageRecord : Record<0x7c> {
  using Name = Field<char, 0x00, 64>;
  using SourceWidth = Field<i32, 0x40>;
  using SourceHeight = Field<i32, 0x44>;
  using UploadWidth = Field<i32, 0x48>;
  using UploadHeight = Field<i32, 0x4c>;
  using TextureNumber = Field<u32, 0x50>;
  using FrameUsed = Field<i32, 0x54>;
  using InternalFormat = Field<i32, 0x58>;
  using TextureUnit = Field<i32, 0x5c>;
  using Mipmapped = Field<i32, 0x60>;
  using NoCompression = Field<i32, 0x64>;
  using AllowSizeReduction = Field<i32, 0x68>;
  using FullPrecision = Field<i32, 0x6c>;
  using WrapMode = Field<i32, 0x70>;
  using RegistrationStamp = Field<i32, 0x74>;
  using HashNext = Field<u32, 0x78>;
};

inline constexpr Address kImageTable = 0xcefbc8;
inline constexpr Address kImageCount = 0xcefbc4;
inline constexpr u32 kImageCapacity = 1536;
inline constexpr Address kImageHashChains = 0x72e984;
inline constexpr u32 kImageHashChainCount = 1024;
inline constexpr Address kRegistrationSequence = 0x4f85b4;
inline constexpr Address kRegistrationOpen = 0x72f9bc;
inline constexpr i32 kPermanent = -1;

// Texts of the engine image.
inline constexpr Address kImageExtension = 0x4f71b4;  // the default image-file extension
inline constexpr Address kWhiteImageName = 0x4f7340;
// The GL state cache's words this code keeps true.
using backend::kActiveTextureEntry;
using backend::kBoundTexture;  // two words, one per unit

// GlConfig fields.
using backend::kMaxTextureSize;
using backend::kColourBits;
using backend::kHardwareKind;
using backend::kGammaSupported;
using backend::kTextureCompression;
using backend::kFullScreen;

// Light tables.
inline constexpr Address kOverbrightBits = 0xcdc600;
inline constexpr Address kOverbrightScale = 0xcdc5f8;
inline constexpr Address kOverbrightScaleByte = 0xcdc5fc;
inline constexpr Address kSoftwareLightAdjust = 0xcdc604;
inline constexpr Address kGammaTable = 0x72e884;
inline constexpr Address kIntensityTable = 0x72e784;
inline constexpr Address kPowerCurveTable = 0xd263d0;

// Console-variable record words.
namespace cvar_word {
inline constexpr Address kRoundDown = 0xd3e484;
inline constexpr Address kSizeReduction = 0xd3cf44;
inline constexpr Address kTextureBits = 0xd3e468;
inline constexpr Address kColourBitsSetting = 0xd3cf80;
inline constexpr Address kMipColours = 0xd3cf64;
inline constexpr Address kSimpleMipmaps = 0xd3e534;
inline constexpr Address kOverbrightBits = 0xd3cf08;
inline constexpr Address kIntensity = 0xd3e4cc;
inline constexpr Address kGamma = 0xd3e494;
}  // namespace cvar_word

// Filter modes.
inline constexpr Address kTextureMinFilter = 0x4f6ef8;
inline constexpr Address kTextureMagFilter = 0x4f6efc;
inline constexpr Address kTextureFilterModes = 0x4f6f00;
inline constexpr u32 kTextureFilterModeCount = 6;

// Skins.
struct SkinRecord : Record<196> {
  using Name = Field<char, 0x00, 64>;
  using SurfaceCount = Field<i32, 0x40>;
  using Surfaces = Field<u32, 0x44, 32>;
};
struct SkinSurface : Record<68> {
  using Name = Field<char, 0x00, 64>;
  using Shader = Field<u32, 0x40>;
};
inline constexpr Address kSkinTable = 0xd203d0;
inline constexpr Address kSkinCount = 0xd203cc;
inline constexpr u32 kSkinCapacity = 1024;
inline constexpr Address kSkinTokenBuffer = 0x72e384;
using shaders::kDefaultShader;

inline Ptr image_at(u32 index) { return kImageTable + ImageRecord::size * index; }

// The chain index of a name: the file-name hash, computed inline.
u32 image_name_hash(Machine& m, Address caller, Ptr name);

// Unlinks `image` from its name's chain (nothing when it is not there).
void unlink_image(Machine& m, Address caller, Ptr image);

}  // namespace engine::renderer::images
