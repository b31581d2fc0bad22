// A world end to end on Mesa through the SDL3 stand-in: a test-made room
// (a textured floor and back wall, the right half of each inside a fog
// volume) written as a map file into a temporary game folder, loaded by the
// world loader, one view of it collected, sorted, queued and drawn by the
// back end, then a line of text drawn over it through the font code; the
// picture read back is checked region by region and saved as a PNG.
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <sstream>

#include "../mesa_window.h"
#include "../backend/engine_image_tables.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/front/front.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/render_start.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/twod/twod.h"
#include "engine/renderer/view_records.h"
#include "engine/renderer/world/visibility.h"
#include "engine/renderer/world/world.h"
#include "engine/tests/renderer/images/images_fixture.h"
#include "engine/tests/renderer/shaders/shader_fixture.h"
#include "host/kernel32/modules.h"
#include "host/opengl/gl_discovery.h"
#include "host/script/png_writer.h"
#include "host/video/video_state.h"
#include "support/fake_sdl3/fake_sdl3_control.h"
#include "world_map_writer.h"

namespace world_on_mesa_doubles {
using namespace guest;
GUEST_CDECL(0x60008000, clock_ms, u32, ()) { return 5000; }
// The collision map's entity text: this world has none.
GUEST_CDECL(0x60008010, entity_text, Ptr, ()) { return 0; }
}  // namespace world_on_mesa_doubles

namespace engine::testing {
namespace {

using namespace renderer;
namespace d = world_on_mesa_doubles;
namespace batch = renderer::backend::batch;

constexpr Address kFrameBlock = 0x30000000;
constexpr Address kSurfaceLists = 0x32000000;
constexpr i32 kWidth = 320, kHeight = 240;

struct Rgb {
  int r, g, b;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// A returning stand-in for a neighbour this test has no use for.
void nothing(Machine& m) { m.esp += 4; }

class WorldOnMesa : public ShaderFixture {
 protected:
  static const fake_sdl3::Control& fake() { return fake_sdl3::Control::load(FAKE_SDL3); }

  WorldOnMesa() {
    fake().reset();
    host::opengl::install_opengl_names(*m.host);
    // The real image code, name entries, sort keyword and command submission
    // in place of the shader fixture's stand-ins.
    const std::pair<Address, cpu::DispatchMap::Function> real[] = {
        {0x46f7c0, guest_0x46f7c0}, {0x46f9e0, guest_0x46f9e0}, {0x475860, guest_0x475860},
        {0x47a6a0, guest_0x47a6a0}, {0x47aa20, guest_0x47aa20}};
    for (const auto& [address, function] : real) m.dispatch_map.insert(address, function);
    m.dispatch_map.insert(0x60008000, d::guest_0x60008000);
    m.dispatch_map.insert(0x60008010, d::guest_0x60008010);

    for (const ConsoleVariableRow& row : kConsoleVariables) set_cvar(row.word, 0);
    set_cvar(world::visibility_cvar::kDrawWorld, 1);
    set_cvar(world::cvar_word::kSubdivisions, 4);
    set_cvar(cvar_word::kNearDistance, 4);
    for (const Address word : {images::cvar_word::kRoundDown, images::cvar_word::kSizeReduction,
                               images::cvar_word::kTextureBits, images::cvar_word::kColourBitsSetting,
                               images::cvar_word::kMipColours, images::cvar_word::kSimpleMipmaps,
                               images::cvar_word::kOverbrightBits, images::cvar_word::kIntensity,
                               images::cvar_word::kGamma})
      set_cvar(word, 0);
    m.set_i32(images::kMaxTextureSize, 2048);
    m.set_i32(images::kTextureMinFilter, 0x2600);  // GL_NEAREST: texels stay whole
    m.set_i32(images::kTextureMagFilter, 0x2600);

    const std::pair<u32, Address> slots[] = {{kOpenFile, 0x4302c0},    {kReadBytes, 0x430a00},
                                             {kCloseHandle, 0x42ffa0}, {kSetPosition, 0x430c20},
                                             {kAllocFile, 0x60007010}, {kFreeForCgame, 0x438de0},
                                             {kTimeMs, 0x60008000},    {Service(34), 0x60008010}};
    for (const auto& [slot, address] : slots) plant_u32(kServiceTable + 4 * slot, address);
    plant_constants();
    plant_texts();
    plant_jump_tables();
  }
  ~WorldOnMesa() override {
    m.host->video.reset();
    fake().reset();
  }

  bool open_window() { return open_mesa_window(m); }

  void plant_constants() {
    plant_f32(0x4d5338, 0.0f);
    plant_f32(0x4d53e8, 1.0f);
    plant_f32(0x4d53dc, 0.5f);
    plant_f32(0x4d53e0, -0.5f);
    plant_f32(0x4d577c, 255.0f);
    plant_f32(0x4d5ed8, 2.0f);
    plant_f32(0x4d5f18, 1.0f / 255);
    plant_f64(0x4d5390, 1.0);
    plant_f32(0x4d5f20, 8.0f);
    plant_f32(backend::kIdentityLight, 1.0f);
    plant_u32(backend::kIdentityLightByte, 255);
    plant_f32(engine::kLightSortLimit, 3.0f);
    // The view set-up: degrees to radians, and from x forward, y left,
    // z up to OpenGL's eye space.
    plant_f32(0x4d5f00, 0.5f);
    plant_f64(0x4d5ef8, std::numbers::pi / 180.0);
    plant_f64(0x4d57a0, std::numbers::pi / 360.0);
    plant_f32(0x4d5ef0, -2.0f);
    plant_f32s(0x4f3fd8, {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1});
    // Fog texture coordinates: t for points inside the volume, the small
    // bias of s.
    plant_f32(0x4d604c, 1.0f / 32);
    plant_f32(0x4d60e0, 31.0f / 32);
    plant_f32(0x4d60e4, 30.0f / 32);
    plant_f64(0x4d5f40, 1.0 / 32);
    plant_f64(0x4d5f48, 1.0 / 512);
    plant_f64(0x4d60d8, 1.0);
    // Fonts.
    plant_f64(kGlyphValueScale, 1.0 / 64);
    plant_f32(twod::kTextScale, 1.0f);
    plant_f32(twod::kTextHeightScale, 1.0f);
    plant_f32(twod::kGlyphWidthScale, 8.0f);  // a glyph as wide as the texture is 8 pixels
    plant_f32(kTabSpaces, 4.0f);
    plant_f32(twod::kTextDepth, 0.0f);
  }

  void plant_texts() {
    using namespace twod;
    const std::pair<Address, const char*> texts[] = {
        {kFontFileFormat, "fonts/%s.fnt"}, {kFontShaderFormat, "fonts/%s"}, {kWordIgnored, "fontset"},
        {kWordIndexTable, "charmap"},      {kWordGlyphTable, "glyphs"},     {kWordLineHeight, "lineheight"},
        {kWordVerticalScale, "vscale"},    {kBlockOpen, "{"},               {kBlockClose, "}"},
        {0x4faa38, "*lightmap%d"},         {0x4e58b0, "*%i"}};
    for (const auto& [at, t] : texts) plant_text(at, t);
  }

  // The engine image's generator tables: the font's colour codes 15 and 16
  // take the 2D colour, code 11 the fog's colour.
  void plant_jump_tables() {
    using namespace backend;
    plant_stage_jump_tables(m);
    // Where this picture's shaders and font need other case blocks than the
    // back-end tests: colour code 15 is the font's 2D colour, and alpha
    // codes 5 and 16 change places.
    plant_u32(kColourGenTable + 4 * (15 - 1), 0x47d6ee);
    plant_u32(kAlphaGenTable + 4 * 5, 0x47d716);
    plant_u32(kAlphaGenTable + 4 * 16, 0x47d80d);
    plant_blend_tables(m);
    // World faces are the only surfaces of this view.
    plant_u32(kSurfaceFunctions + 4 * 2, 0x490e30);
  }

  // Images the shader system needs before it starts, uploaded to the
  // driver: white, the default, and a fog density ramp whose alpha grows
  // with s and is full from a quarter of the way.
  void upload_builtin_images() {
    const auto upload = [&](Address global, const char* name, const std::vector<u8>& texels, i32 w, i32 h,
                            i32 wrap) {
      const Ptr at = scratch(u32(texels.size()));
      std::memcpy(m.ptr(at), texels.data(), texels.size());
      const Ptr image = invoke(render_texture_upload, text(name), at, w, h, 0, 0, 0, 1, wrap);
      ASSERT_NE(image, 0u) << name;
      m.set_u32(global, image);
    };
    upload(images::kWhiteImage, "*white", std::vector<u8>(8 * 8 * 4, 255), 8, 8, 0x2901);
    upload(images::kDefaultImage, "*default", std::vector<u8>(8 * 8 * 4, 128), 8, 8, 0x2901);
    std::vector<u8> ramp;
    for (u32 t = 0; t < 32; ++t)
      for (u32 s = 0; s < 256; ++s) ramp.insert(ramp.end(), {255, 255, 255, u8(std::min<u32>(255, s * 4))});
    upload(images::kDensityRampImage, "*fogramp", ramp, 256, 32, 0x2900);
  }

  // A 4 x 4 checker board of two shades, top row first.
  static std::string checker(std::array<u8, 3> a, std::array<u8, 3> b) {
    std::vector<u8> rgba;
    for (u32 y = 0; y < 4; ++y)
      for (u32 x = 0; x < 4; ++x) {
        const auto& c = ((x ^ y) & 1) == 0 ? a : b;
        rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
      }
    return encode_tga(rgba, 4, 4, 4, false);
  }

  // A font of one 8 x 8 texture whose glyphs are all of it, solid white:
  // every letter is a filled box.
  void write_font() {
    write_file("zyra/fonts/e2e.tga", encode_tga(std::vector<u8>(8 * 8 * 4, 255), 8, 8, 4, false));
    write_script("fonts.shader",
                 "fonts/e2e\n{\n\tnopicmip\n\t{\n\t\tmap fonts/e2e.tga\n\t\tblendfunc blend\n\t}\n}\n");
    std::ostringstream f;
    f << "fontset\nvscale 1\ncharmap {";
    for (u32 c = 0; c < 256; ++c) f << ' ' << (c >= 'A' && c <= 'Z' ? 0 : -1);
    f << " }\nglyphs {\n";
    for (u32 g = 0; g < 256; ++g) f << "{ 0 0 64 64 }\n";
    f << "}\nlineheight 16\n";
    write_file("zyra/fonts/e2e.fnt", f.str());
  }

  // The room, seen from x = 0 looking along +x: a floor at z = -64 and a
  // wall at x = 400, each split at y = 0; the right halves (y < 0) lie in a
  // fog volume.
  void write_world() {
    write_file("zyra/textures/e2e/floor.tga", checker({0, 200, 0}, {0, 140, 0}));
    write_file("zyra/textures/e2e/wall.tga", checker({0, 0, 220}, {0, 0, 160}));
    write_script("e2e.shader",
                 "textures/e2e/floor\n{\n\t{\n\t\tmap textures/e2e/floor.tga\n\t}\n}\n"
                 "textures/e2e/wall\n{\n\t{\n\t\tmap textures/e2e/wall.tga\n\t}\n}\n"
                 "textures/e2e/fog\n{\n\tsurfaceparm fog\n\tfogparms 1 0 0 64\n}\n");
    WorldMapWriter w;
    const i32 floor = w.shader("textures/e2e/floor");
    const i32 wall = w.shader("textures/e2e/wall");
    const auto point = [](float x, float y, float z, float s, float t) {
      MapVertex v;
      v.position = {x, y, z};
      v.st[0] = s, v.st[1] = t;
      return v;
    };
    const std::vector<i32> quad = {0, 2, 1, 0, 3, 2};
    std::vector<i32> faces;
    for (const auto& [y0, y1, fog] : {std::tuple{0.0f, 200.0f, -1}, std::tuple{-200.0f, 0.0f, 0}}) {
      faces.push_back(w.face(floor,
                             {point(16, y1, -64, 0, 0), point(16, y0, -64, 1, 0), point(400, y0, -64, 1, 2),
                              point(400, y1, -64, 0, 2)},
                             quad, {0, 0, 1}, fog, -1));
      faces.push_back(w.face(wall,
                             {point(400, y1, -64, 0, 1), point(400, y0, -64, 1, 1), point(400, y0, 200, 1, 0),
                              point(400, y1, 200, 0, 0)},
                             quad, {-1, 0, 0}, fog, -1));
    }
    w.fog("textures/e2e/fog", w.box_brush({0, -256, -128}, {512, 0, 256}));
    w.room(faces, {}, {-512, -512, -512}, {512, 512, 512});
    const std::vector<u8> bytes = w.bytes();
    write_file("zyra/maps/room.bsp", std::string(bytes.begin(), bytes.end()));
  }

  // The per-frame buffer, the surface lists and the registration.
  void plant_frame() {
    m.set_u32(front::kFrameBuffers, kFrameBlock);
    m.set_u32(front::kFrameBuffers + 4, 0);
    m.set_u32(front::kFrameIndex, 0);
    m.set_u32(kFrameBlock + front::kCommandBytesUsed, 0);
    m.set_u32(front::kRegistered, 1);
    m.set_u32(kList1Base, kSurfaceLists);
    m.set_u32(kList2Base, kSurfaceLists + 0x80000);
    m.set_u32(kList1Count, 0);
    m.set_u32(kList2Count, 0);
    m.set_i32(backend::kVideoWidth, kWidth);
    m.set_i32(backend::kVideoHeight, kHeight);
  }

  // The view from (0, 0, 0) along +x with a 90-degree field across.
  Ptr make_view() {
    const float fov_x = 90.0f;
    const float fov_y = float(2.0 * std::atan(double(kHeight) / kWidth) * 180.0 / std::numbers::pi);
    m.set_f32(kSceneFovX, fov_x);
    m.set_f32(kSceneFovY, fov_y);
    m.set_u32(kSceneFlags, 0);
    const Ptr view = scratch(ViewParameters::size);
    std::memset(m.ptr(view), 0, ViewParameters::size);
    set(m, view, ViewParameters::Axes{}, 1.0f, 0);
    set(m, view, ViewParameters::Axes{}, 1.0f, 4);
    set(m, view, ViewParameters::Axes{}, 1.0f, 8);
    set(m, view, ViewParameters::ViewportWidth{}, kWidth);
    set(m, view, ViewParameters::ViewportHeight{}, kHeight);
    set(m, view, ViewParameters::FovX{}, fov_x);
    set(m, view, ViewParameters::FovY{}, fov_y);
    return view;
  }

  // The whole window's picture, top row first; the presentation scales
  // the game's 320 x 240 up to the window.
  std::vector<u8> read_back(i32 width, i32 height) {
    const Ptr out = scratch(u32(width * height * 3));
    call_gl<void>(m, 0, gl_call::glPixelStorei, 0x0D05u, 1);  // GL_PACK_ALIGNMENT
    call_gl<void>(m, 0, gl_call::glReadPixels, 0, 0, width, height, 0x1907u, 0x1401u, out);  // GL_RGB
    std::vector<u8> rgb(u32(width * height * 3));
    for (i32 row = 0; row < height; ++row)
      std::memcpy(rgb.data() + 3 * width * row, m.ptr(out + u32(3 * width * (height - 1 - row))), 3 * u32(width));
    return rgb;
  }

  void draw_and_check();
};

// The pixel where world point (x, y, z) lands in the 90-degree view.
std::pair<int, int> pixel_of(double x, double y, double z) {
  const double column = (0.5 - y / (2 * x)) * kWidth;
  const double half_height = x * kHeight / kWidth;
  const double row = (0.5 - z / (2 * half_height)) * kHeight;
  return {int(column), int(row)};
}

TEST_F(WorldOnMesa, RoomFogAndTextFromTheGameFolder) {
  SKIP_WITHOUT_STAND_IN_GL(fake());
  try {
    draw_and_check();
  } catch (const FileSystemError& e) {
    FAIL() << "the engine's error " << e.code << ": " << e.text << " (format at 0x" << std::hex << e.format << ")";
  }
}

void WorldOnMesa::draw_and_check() {
  ASSERT_TRUE(open_window());
  // The driver's state as the start-up leaves it; the texture filter is
  // already chosen through its globals.
  m.dispatch_map.insert(0x46e070, &nothing);
  invoke(render_set_default_gl_state);
  write_world();
  write_font();
  start();
  upload_builtin_images();
  invoke(render_shader_system_start);
  plant_frame();

  invoke(render_open_world_map, text("maps/room.bsp"));
  ASSERT_EQ(m.i32(world::kWorld + world::WorldRecord::SurfaceCount::offset), 4);
  ASSERT_EQ(m.i32(world::kWorld + world::WorldRecord::FogCount::offset), 2);

  call_gl<void>(m, 0, gl_call::glClearColor, 0.0f, 0.0f, 0.0f, 1.0f);
  call_gl<void>(m, 0, gl_call::glClear, 0x4500u);
  invoke(render_draw_one_view, make_view());
  invoke(render_submit_commands);

  // Text over the view, in yellow, 8 pixels a letter at (96, 100): it
  // starts over the clear wall and ends just short of the fog.
  const Ptr font = invoke(render_load_font, text("e2e"));
  ASSERT_NE(font, 0u);
  invoke(render_2d_set_projection, 0, 0, kWidth, kHeight, 0.0f, float(kWidth), float(kHeight), 0.0f, 0.0f, 1.0f);
  const Ptr yellow = scratch(16);
  plant_f32s(yellow, {1, 1, 0, 1});
  invoke(render_2d_set_colour, yellow);
  invoke(render_text_draw, font, text("ZYRANDER"), 96.0f, 100.0f, -1);
  EXPECT_EQ(call_gl<u32>(m, 0, gl_call::glGetError), 0u);

  const Ptr viewport = scratch(16);
  call_gl<void>(m, 0, gl_call::glGetIntegerv, 0x0BA2u, viewport);  // GL_VIEWPORT
  const i32 window_width = m.i32(viewport + 8), window_height = m.i32(viewport + 12);
  ASSERT_GE(window_width, kWidth);
  ASSERT_GE(window_height, kHeight);
  const std::vector<u8> rgb = read_back(window_width, window_height);
  host::write_png("world_on_mesa.png", u32(window_width), u32(window_height), rgb);
  // Game pixel (x, y) from the top left, at the centre of the window
  // pixels it covers.
  const auto at = [&](std::pair<int, int> p) {
    const int x = int((p.first + 0.5) * window_width / kWidth), y = int((p.second + 0.5) * window_height / kHeight);
    const u8* c = rgb.data() + 3 * (y * window_width + x);
    return Rgb{c[0], c[1], c[2]};
  };
  const auto green = [](Rgb c) { return c.g > 100 && c.r < 40 && c.b < 40; };
  const auto blue = [](Rgb c) { return c.b > 100 && c.r < 40 && c.g < 40; };
  const auto red = [](Rgb c) { return c.r > 200 && c.g < 40 && c.b < 40; };
  const auto yellowish = [](Rgb c) { return c.r > 200 && c.g > 200 && c.b < 40; };
  const auto black = [](Rgb c) { return c.r < 10 && c.g < 10 && c.b < 10; };

  EXPECT_PRED1(blue, at(pixel_of(400, 100, 100))) << "the wall on the left";
  EXPECT_PRED1(green, at(pixel_of(200, 100, -64))) << "the floor on the left";
  EXPECT_PRED1(red, at(pixel_of(400, -100, 100))) << "the fogged wall on the right";
  EXPECT_PRED1(red, at(pixel_of(200, -100, -64))) << "the fogged floor on the right";
  EXPECT_PRED1(black, at(pixel_of(400, 260, 100))) << "beyond the room's left edge";
  // The wall's texels: neighbouring squares of the checker board.
  EXPECT_EQ(at(pixel_of(400, 175, 167)).b, 220);
  EXPECT_EQ(at(pixel_of(400, 125, 167)).b, 160);
  // Fog thins towards the viewer: the floor shows through near the bottom.
  const Rgb near_fog = at(pixel_of(89, -30, -64)), far_fog = at(pixel_of(400, -100, 100));
  EXPECT_GT(near_fog.g, 10) << near_fog;
  EXPECT_LT(near_fog.r, far_fog.r) << near_fog;
  EXPECT_PRED1(blue, at({92, 108})) << "the wall before the text";
  EXPECT_PRED1(yellowish, at({100, 108})) << "the first letter";
  EXPECT_PRED1(yellowish, at({96 + 8 * 7 + 4, 108})) << "the last letter";
  EXPECT_PRED1(red, at({96 + 8 * 8 + 4, 108})) << "the fogged wall after the text";
  EXPECT_PRED1(blue, at({100, 124})) << "the wall below the line";
}

}  // namespace
}  // namespace engine::testing
