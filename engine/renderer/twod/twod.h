// Drawing straight to the screen: the 2D colour, projection and scissor,
// filled rectangles, line loops, raw pixel blocks, shader pictures, bitmap
// fonts and text, the per-frame point lists, debug numbers in the scene and
// the image size behind a shader.
#pragma once

#include "cpu/guest.h"
#include "engine/common/image_data.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/view_globals.h"

namespace engine {

using namespace guest;

// Direct primitives.
GUEST_DECLARE(0x481ac0, render_2d_set_colour, Cdecl, void, (Ptr));
GUEST_DECLARE(0x482340, render_2d_set_projection, Cdecl, void,
              (i32, i32, i32, i32, float, float, float, float, float, float));
GUEST_DECLARE(0x481f70, render_2d_draw_pixels, Cdecl, void, (i32, i32, i32, i32, i32, i32, Ptr));
GUEST_DECLARE(0x482220, render_2d_fill_rect, Cdecl, void, (float, float, float, float));
GUEST_DECLARE(0x482190, render_2d_fill_rect_b, Cdecl, void, (float, float, float, float));
GUEST_DECLARE(0x482440, render_2d_set_scissor, Cdecl, void, (i32, i32, i32, i32));
GUEST_DECLARE(0x4822b0, render_2d_draw_line, Cdecl, void, (Ptr, i32, i32, u32));

// Shader pictures.
GUEST_DECLARE(0x481b20, render_2d_draw_quad, Cdecl, void, (float, float, float, float, float, float, float, float, i32));
GUEST_DECLARE(0x481c60, render_2d_draw_quad_b, Cdecl, void, (float, float, float, float, i32));
GUEST_DECLARE(0x481dd0, render_2d_draw_quad_c, Cdecl, void, (float, float, float, float, i32, i32, i32));
GUEST_DECLARE(0x480e50, render_get_shader_image_width, Cdecl, i32, (i32));
GUEST_DECLARE(0x480e80, render_get_shader_image_height, Cdecl, i32, (i32));

// Fonts and text.
GUEST_DECLARE(0x481190, render_load_font, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x4815b0, render_font_register_shader, Cdecl, void, (Ptr));
GUEST_DECLARE(0x481690, render_text_draw, Cdecl, void, (Ptr, Ptr, float, float, i32));
GUEST_DECLARE(0x481a10, render_font_metric, Cdecl, double, (Ptr));
GUEST_DECLARE(0x481a40, render_text_width, Cdecl, double, (Ptr, Ptr));

// Point lists.
GUEST_DECLARE(0x480eb0, render_begin_point_list, Cdecl, void, (float, float, i32));
GUEST_DECLARE(0x480f50, render_add_list_point, Cdecl, void, (Ptr, Ptr, float));
GUEST_DECLARE(0x480fd0, render_add_point_list_surfaces, Cdecl, void, ());
GUEST_DECLARE(0x481060, render_tess_point_list, Cdecl, void, (Ptr));

// Debug numbers.
GUEST_DECLARE(0x4808c0, render_debug_draw_number, Cdecl, void, (Ptr, float, float, float, float, float, i32));

}  // namespace engine

namespace engine::renderer::twod {

using namespace guest;

// 2D state.
inline constexpr Address k2dColour = 0xcdb54c;         // bytes R, G, B, A
inline constexpr Address kDefaultColour = 0x4fa900;    // four floats
using images::kRegistrationSequence;
using backend::kBackend2dMode;
inline constexpr Address kBackendTimeMs = backend::kBackEndTimeMs;
inline constexpr Address kBackendShaderTime = backend::kSceneTime;
inline constexpr Address kScratchImage = images::kDrawPixelsImage;
inline constexpr Address kIdentityLightByte = images::kOverbrightScaleByte;
using shaders::kDefaultShader;
inline constexpr Address kFrameCounter = renderer::kFrameNumber;
using renderer::kSceneTimeMs;
inline constexpr Address kCurrentEntity = renderer::kEntityNumber;
inline constexpr Address kCurrentEntityKey = renderer::kEntityKeyBits;

// Image constants.
inline constexpr Address kShaderTimeScale = kMsToSecondsD;  // double: milliseconds to shader time
inline constexpr Address kTexelInset = kHalfD;
inline constexpr Address kPixelSizeText = 0x4fa910;

// Records as these routines read them.
namespace shader {
inline constexpr u32 kStageCount = 0x190, kStageList = 0x194;
}
namespace stage {
inline constexpr u32 kFirstImage = 0x008;
inline constexpr u32 kColourGen = 0x298, kAlphaGen = 0x2b0;
}
namespace image {
inline constexpr u32 kWidth = 0x40, kHeight = 0x44, kUploadWidth = 0x48, kUploadHeight = 0x4c;
}

// Fonts.
struct FontRecord : Record<5392> {
  static constexpr Field<i32, 0x0000, 256> glyph_index{};
  static constexpr Field<float, 0x0400, 1024> glyphs{};  // 256 x {s, t, width, height}
  static constexpr Field<char, 0x1400, 256> name{};
  static constexpr Field<float, 0x1500> line_height{};
  static constexpr Field<float, 0x1504> vertical_scale{};
  static constexpr Field<u32, 0x1508> font_shader{};
  static constexpr Field<i32, 0x150c> shader_sequence{};
};
inline constexpr u32 kGlyphSize = 16;
inline constexpr Address kFontTable = 0x817078;
inline constexpr Address kFontCount = 0x966b68;
inline constexpr u32 kFontCapacity = 255;
inline constexpr Address kTextScale = 0x4fa7a0;
inline constexpr Address kTextHeightScale = 0x4fa79c;
inline constexpr Address kTextDepth = 0x966b6c;
inline constexpr Address kGlyphWidthScale = kSampleFractionScale;

// Font texts.
inline constexpr Address kFontFileFormat = 0x4fa884;
inline constexpr Address kFontShaderFormat = 0x4fa8f0;
inline constexpr Address kWordIgnored = 0x4fa858;
inline constexpr Address kWordIndexTable = 0x4fa848;
inline constexpr Address kWordGlyphTable = 0x4fa83c;
inline constexpr Address kWordLineHeight = 0x4de7f4;
inline constexpr Address kWordVerticalScale = 0x4fa834;
inline constexpr Address kBlockOpen = kTextBlockOpen;
inline constexpr Address kBlockClose = kTextBlockClose;
inline constexpr Address kFontTableFullText = 0x4fa898;
inline constexpr Address kFontMissingText = 0x4fa860;
inline constexpr Address kFontUnknownWordText = 0x4fa7c8;
inline constexpr Address kFontNoScaleText = 0x4fa7f8;
inline constexpr Address kFontFailedText = 0x4fa7a4;
inline constexpr Address kFontNoShaderText = 0x4fa8cc;

// Point lists.
struct PointListSurface : Record<28696> {
  static constexpr Field<i32, 0> kind{};
  static constexpr Field<float, 4> lifetime{};
  static constexpr Field<float, 8> time{};
  static constexpr Field<i32, 12> time_stamp{};
  static constexpr Field<i32, 16> shader_handle{};
  static constexpr Field<i32, 20> point_count{};
};
inline constexpr u32 kPointsOffset = 24;
inline constexpr u32 kPointSize = 28;  // edge a, edge b, birth time
inline constexpr u32 kPointCapacity = 1024;
inline constexpr Address kPointListTable = 0x736d70;
inline constexpr Address kPointListFrame = 0x817070;
inline constexpr Address kPointListCount = 0x817074;
inline constexpr u32 kPointListCapacity = 32;
inline constexpr i32 kPointListKind = 13;
inline constexpr Address kPointListNoShaderText = 0x4fa774;

// Debug numbers.
inline constexpr Address kDigitStrokes = 0x4fa51c;   // 12 glyphs x 8 segment numbers
inline constexpr Address kDigitSegments = 0x4fa69c;  // 16 bytes a segment
inline constexpr Address kViewAxisRight = 0xcdc390;
inline constexpr Address kViewAxisUp = 0xcdc39c;
inline constexpr Address kRightScale = kMinusOneF;
inline constexpr Address kDigitAdvance = 0x4d5f90;
inline constexpr Address kWholeNumberFormat = kTextIntegerFormat;
inline constexpr Address kDecimalsFormat = 0x4fa76c;

// OpenGL enumerants.
namespace gl {
inline constexpr u32 kLineLoop = 0x0002, kQuads = 0x0007;
inline constexpr u32 kModelview = 0x1700, kProjection = 0x1701;
inline constexpr u32 kBlend = 0x0be2, kCullFace = 0x0b44, kClipPlane0 = 0x3000;
inline constexpr u32 kScissorTest = 0x0c11, kLineStipple = 0x0b24, kTexture2d = 0x0de1;
inline constexpr u32 kRgba = 0x1908, kUnsignedByte = 0x1401;
inline constexpr u32 kMagFilter = 0x2800, kMinFilter = 0x2801;
inline constexpr float kLinear = 9729.0f;
}  // namespace gl

}  // namespace engine::renderer::twod
