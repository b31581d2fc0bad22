// A lit view drawn end to end on Mesa through the SDL3 stand-in: the back
// end's sorted-surface walk with the real batch, stage iterator, GL state
// cache and tessellators: a floor face, a curved patch from the patch
// builder, a sky box, a box-shaped mesh model lit from the light grid
// that casts a stencil shadow on the floor, and a flare tested against the
// depth buffer; the picture read back, checked region by region and saved
// as PNG.
#include <numbers>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>

#include "../mesa_window.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/lighting/lighting.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/shading/shading.h"
#include "engine/renderer/sky/sky.h"
#include "engine/renderer/surfaces/surfaces.h"
#include "engine/tests/renderer/backend/engine_image_tables.h"
#include "engine/tests/renderer/lighting/lighting_fixture.h"
#include "engine/tests/renderer/models/mesh_writer.h"
#include "host/kernel32/modules.h"
#include "host/mod/host_state.h"
#include "host/opengl/gl_discovery.h"
#include "host/script/png_writer.h"
#include "host/video/video_state.h"
#include "support/fake_sdl3/fake_sdl3_control.h"

namespace lit_world_doubles {
using namespace guest;
// World-tagged memory, from a block of its own.
Ptr next_block = 0;
GUEST_CDECL(0x60006000, alloc_world, Ptr, (u32 bytes)) {
  const Ptr block = next_block;
  next_block += (bytes + 15) & ~15u;
  for (u32 i = 0; i < bytes; ++i) m.set_u8(block + i, 0);
  return block;
}
}  // namespace lit_world_doubles

namespace engine::testing {
namespace {

using namespace renderer;
using namespace renderer::backend;
namespace rl = renderer::lighting;

constexpr u32 kWorld = 1022;
constexpr Address kFlareActive = 0xc9f4a0, kFlareFree = 0xc9f4a4;
constexpr std::array<float, 3> kBoxCentre = {120, -40, -30};
constexpr float kBoxHalf = 8;

using Rgb = std::array<int, 3>;

class LitWorldOnMesa : public LightingFixture {
 protected:
  static const fake_sdl3::Control& fake() { return fake_sdl3::Control::load(FAKE_SDL3); }

  LitWorldOnMesa() : host_(host::new_host_state("game")) {
    fake().reset();
    m.host = host_.get();
    host::opengl::install_opengl_names(*host_);
    // The real GL state cache and shading routines in place of the back-end
    // fixture's recording stand-ins.
    const auto real = [&](auto entry) { m.dispatch_map.insert(entry().address, entry().entry); };
    real(gl_state_bind_texture);
    real(gl_state_texture_unit);
    real(gl_state_cull);
    real(gl_state_tex_env);
    real(gl_state_apply_bits);
    real(render_apply_deforms);
    real(render_compute_fog_factors);
    real(render_round_float_to_int);
    real(render_colour_constant);
    real(render_shadow_draw_volumes);
    lit_world_doubles::next_block = 0x4c000000;
    m.dispatch_map.insert(0x60006000, lit_world_doubles::guest_0x60006000);
    plant_u32(kServiceTable + 4 * kAllocTag11, 0x60006000);
    plant_blend_tables(m);
    plant_patch_constants(m);
  }
  ~LitWorldOnMesa() override {
    host_->video.reset();
    m.host = nullptr;
    fake().reset();
  }

  bool open_window() {
    const bool made = open_mesa_window(m);
    // No compiled vertex arrays or second unit on this context.
    for (const Address entry : {kGlLockArrays, kGlUnlockArrays, kActiveTextureEntry}) m.set_u32(entry, 0);
    return made;
  }

  // A one-stage opaque shader drawn by the generic iterator: a constant
  // colour, no culling, depth written.
  Ptr solid_shader(u32 sorted_index, u8 r, u8 g, u8 b) {
    const Ptr s = make_shader(1);
    m.set_u32(s + shader::kStageIterator, render_stage_iterator_generic().address);
    m.set_f32(s + shader::kSort, 3.0f);
    m.set_u32(s + shader::kCullMode, 2);
    const Ptr p = stage(s, 0);
    m.set_i32(p + stage::kColourGen, 12);  // constant
    m.set_i32(p + stage::kAlphaGen, 0);
    for (u32 i = 0; i < 4; ++i) m.set_u8(p + stage::kConstantColour + i, std::array<u8, 4>{r, g, b, 255}[i]);
    m.set_u32(p + stage::kStateBits, 0x100);  // depth write
    m.set_u32(m.u32(p + stage::kBundle0) + kImageTextureNumber, white_texture);
    m.set_u32(kSortedShaderTable + 4 * sorted_index, s);
    m.set_u32(s + 0x48, sorted_index);
    return s;
  }

  // A world face of four corners, two triangles.
  Ptr face(const std::array<std::array<float, 3>, 4>& corners) {
    const u32 v = 4, n = 6;
    const Ptr f = scratch(0x2c + 32 * v + 4 * n);
    m.set_i32(f, 2);
    m.set_f32(f + 12, 1.0f);  // normal up
    m.set_i32(f + 0x20, i32(v));
    m.set_i32(f + 0x24, i32(n));
    m.set_u32(f + 0x28, 0x2c + 32 * v);
    for (u32 k = 0; k < v; ++k) {
      for (u32 a = 0; a < 3; ++a) m.set_f32(f + 0x2c + 32 * k + 4 * a, corners[k][a]);
      m.set_u32(f + 0x2c + 32 * k + 0x1c, 0xffffffffu);
    }
    const u32 indexes[6] = {0, 1, 2, 0, 2, 3};
    for (u32 i = 0; i < n; ++i) m.set_u32(f + 0x2c + 32 * v + 4 * i, indexes[i]);
    return f;
  }

  // A 3 x 3 curved patch, a bulge towards the viewer, through the patch builder.
  Ptr patch() {
    const Ptr points = scratch(44 * 9);
    for (u32 row = 0; row < 3; ++row)
      for (u32 column = 0; column < 3; ++column) {
        const Ptr p = points + 44 * (3 * row + column);
        const bool middle = row == 1 && column == 1;
        m.set_f32(p + 0, middle ? 80.0f : 120.0f);                  // depth
        m.set_f32(p + 4, 20.0f + 15.0f * float(column));           // left of centre
        m.set_f32(p + 8, -30.0f + 15.0f * float(row));             // low
        m.set_f32(p + 0x14, 1.0f);
        m.set_u32(p + 0x28, 0xffffffffu);
      }
    const Ptr grid = invoke(render_patch_subdivide, 3, 3, 4.0f, points);
    // The loader's level-of-detail sphere.
    for (u32 i = 0; i < 3; ++i) m.set_f32(grid + 0x34 + 4 * i, std::array<float, 3>{110, 35, -15}[i]);
    m.set_f32(grid + 0x40, 30.0f);
    return grid;
  }

  // The scene's back-end copies: a view from the origin along +x with a
  // 90-degree field across the window.
  void plant_view(i32 width, i32 height) {
    m.set_u32(kBackEndScene + 0x4c, 0);
    m.set_u32(kBackEndScene + 0x188, 0);
    for (u32 i = 0; i < 3; ++i) m.set_f32(kBackEndView + 0x0c + 16 * i, 1.0f);  // axes
    const i32 viewport[4] = {0, 0, width, height};
    for (u32 i = 0; i < 4; ++i) m.set_i32(kBackEndView + 0x128 + 4 * i, viewport[i]);
    const float n = 4.0f, f = 4096.0f;
    const float projection[16] = {1, 0, 0, 0, 0, float(width) / float(height), 0, 0, 0, 0, -(f + n) / (f - n), -1,
                                  0, 0, -2 * f * n / (f - n), 0};
    for (u32 i = 0; i < 16; ++i) m.set_f32(kBackEndView + 0x140 + 4 * i, projection[i]);
    // World orientation: the origin, identity axes, and the model-view
    // matrix from x forward, y left, z up to the eye space.
    for (u32 i = 0; i < 3; ++i) m.set_f32(kBackEndWorldOrientation + 0x0c + 16 * i, 1.0f);
    const float eye[16] = {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    for (u32 i = 0; i < 16; ++i) m.set_f32(kBackEndWorldMatrix + 4 * i, eye[i]);
  }

  // A flare the front end would have placed this frame at window pixel
  // (x, y), `eye_z` in front of the viewer, fully faded in.
  void plant_flare(i32 x, i32 y, float eye_z) {
    invoke(render_reset_flares);
    const Ptr f = m.u32(kFlareFree);
    m.set_u32(kFlareFree, m.u32(f));
    m.set_u32(kFlareActive, f);
    m.set_u32(f + 0x00, 0);
    m.set_i32(f + 0x04, m.i32(rl::kBackendFrameCount));
    m.set_i32(f + 0x1c, 1);
    m.set_i32(f + 0x18, m.i32(rl::kBackendTimeMs) - 100000);
    m.set_i32(f + 0x24, x);
    m.set_i32(f + 0x28, y);
    m.set_f32(f + 0x2c, eye_z);
    for (u32 i = 0; i < 3; ++i) m.set_f32(f + 0x30 + 4 * i, 1.0f);
  }

  // A 1 x 1 texture of one colour on the driver.
  u32 upload_texture(u32 rgba) {
    const Ptr number = scratch(4);
    call_gl(m, 0, gl_call::glGenTextures, 1, number);
    const u32 texture = m.u32(number);
    const Ptr texel = scratch(4);
    m.set_u32(texel, rgba);
    call_gl(m, 0, gl_call::glBindTexture, 0x0DE1u, texture);
    call_gl(m, 0, gl_call::glTexParameteri, 0x0DE1u, 0x2801u, 0x2600);  // minified: nearest, no mipmaps
    call_gl(m, 0, gl_call::glTexImage2D, 0x0DE1u, 0, 0x1908, 1, 1, 0, 0x1908u, 0x1401u, texel);
    call_gl(m, 0, gl_call::glBindTexture, 0x0DE1u, 0u);
    return texture;
  }

  // A sky shader without a cloud layer whose six outer-box images are one
  // texture, with the engine-image tables and constants the sky reads.
  Ptr sky_shader(u32 sorted_index, u32 texture) {
    const Ptr s = make_shader(1);
    m.set_u32(s + shader::kStageIterator, render_sky_stage_iterator().address);
    m.set_u32(s + 0x64, 1);
    m.set_f32(s + 0x68, 0.0f);
    const Ptr image = make_image();
    m.set_u32(image + kImageTextureNumber, texture);
    for (u32 i = 0; i < 6; ++i) m.set_u32(s + 0x6c + 4 * i, image);
    m.set_u32(kSortedShaderTable + 4 * sorted_index, s);
    m.set_u32(s + 0x48, sorted_index);

    // Side a: s, t and depth codes of a direction, and back to a point.
    const i32 vec_to_st[18] = {2, 3, 1, -2, 3, -1, 1, 3, 2, -1, 3, -2, 1, 2, 3, 1, -2, -3};
    const i32 st_to_vec[18] = {3, 1, 2, -3, -1, 2, 1, 3, 2, -1, -3, 2, 1, 2, 3, 1, -2, -3};
    for (u32 i = 0; i < 18; ++i) {
      m.set_i32(renderer::sky::kVecToSt + 4 * i, vec_to_st[i]);
      m.set_i32(renderer::sky::kStToVec + 4 * i, st_to_vec[i]);
    }
    for (u32 i = 0; i < 6; ++i) m.set_u32(renderer::sky::kSideImageOrder + 4 * i, i);
    // The planes between the sides, through the viewer.
    const float planes[18] = {1, 1, 0, 1, -1, 0, 0, -1, 1, 0, 1, 1, 1, 0, 1, -1, 0, 1};
    for (u32 i = 0; i < 18; ++i) m.set_f32(renderer::sky::kClipNormals + 4 * i, planes[i]);
    plant_f64(0x4d5710, -0.1);   // back threshold
    plant_f64(0x4d5680, 0.001);  // least depth
    plant_f32(0x4d5718, 4.0f);   // grid scale
    plant_f32(0x4d5ed8, 0.25f);  // grid step
    plant_f64(0x4d6090, 1.0);    // box scale
    m.set_f32(renderer::sky::kTcMin, 0.0f);
    m.set_f32(renderer::sky::kTcMax, 1.0f);
    m.set_f32(kBackEndView + 0x1fc, 1024.0f);  // far distance
    set_int(renderer::shading::kSkyOffCvar, 0);
    set_int(renderer::shading::kSkyNearCvar, 0);
    return s;
  }


  // A closed box mesh of eight shared corners, `half` from its centre, each
  // corner's normal pointing out along its diagonal; triangles clockwise
  // as seen from outside. The surface as the loader leaves it: type 6 in
  // place of the file's ident.
  Ptr box_mesh_surface(float half) {
    MeshSpec spec;
    spec.frames = {{-half, -half, -half, half, half, half}};
    spec.surfaces = {{.name = "box", .shaders = {"box"}, .vertexes = 8, .triangles = 12}};
    MeshLayout layout;
    std::string s = write_mesh(spec, &layout);
    const std::size_t at = layout.surfaces[0];
    const auto sign = [](u32 v, u32 axis) { return (v >> axis) & 1 ? 1.0f : -1.0f; };
    const auto angle_byte = [](double radians) { return u32(std::lround(radians * 256.0 / (2 * std::numbers::pi))) & 255; };
    for (u32 v = 0; v < 8; ++v) {
      const float x = sign(v, 0), y = sign(v, 1), z = sign(v, 2);
      const auto coordinate = [&](float f) { return u32(u16(i16(std::lround(f * half * 64)))); };  // 1/64 units
      const u32 latitude = angle_byte(std::acos(z / std::sqrt(3.0))), longitude = angle_byte(std::atan2(y, x));
      put32(s, at + get32(s, at + 0x64) + 8 * v, coordinate(x) | coordinate(y) << 16);
      put32(s, at + get32(s, at + 0x64) + 8 * v + 4, coordinate(z) | latitude << 16 | longitude << 24);
    }
    u32 t = 0;
    for (u32 axis = 0; axis < 3; ++axis)
      for (u32 side = 0; side < 2; ++side) {
        const u32 u = (axis + 1) % 3, w = (axis + 2) % 3;
        // Corners around the face: counter-clockwise seen from outside on
        // the positive side, so reversed there.
        const u32 base = side << axis;
        std::array<u32, 4> c = {base, base | 1u << u, base | 1u << u | 1u << w, base | 1u << w};
        if (side == 1) std::swap(c[1], c[3]);
        const u32 order[6] = {c[0], c[1], c[2], c[0], c[2], c[3]};
        for (u32 k = 0; k < 6; ++k) put32(s, at + get32(s, at + 0x58) + 4 * (3 * t + k), order[k]);
        t += 2;
      }
    const u32 bytes = get32(s, at + 0x68);
    const Ptr surface = scratch(bytes);
    for (u32 i = 0; i < bytes; ++i) m.set_u8(surface + i, u8(s[at + i]));
    m.set_i32(surface, 6);
    return surface;
  }

  // A world whose 2 x 2 x 2 light grid has the same cell everywhere:
  // ambient and directed grey levels and the light's direction as the
  // grid's latitude and longitude bytes.
  void plant_light_grid(u8 ambient, u8 directed, u8 latitude, u8 longitude) {
    const Ptr world = scratch(0x100), cells = scratch(8 * 8);
    for (u32 c = 0; c < 8; ++c) {
      for (u32 k = 0; k < 3; ++k) {
        m.set_u8(cells + 8 * c + k, ambient);
        m.set_u8(cells + 8 * c + 3 + k, directed);
      }
      m.set_u8(cells + 8 * c + 6, latitude);
      m.set_u8(cells + 8 * c + 7, longitude);
    }
    for (u32 i = 0; i < 3; ++i) {
      m.set_f32(world + 0xbc + 4 * i, -1024.0f);       // origin
      m.set_f32(world + 0xd4 + 4 * i, 1.0f / 2048);    // inverse cell size
      m.set_i32(world + 0xe0 + 4 * i, 2);              // cells per axis
    }
    m.set_u32(world + 0xec, cells);
    m.set_u32(rl::kLoadedWorld, world);
  }

  // Scene entity 0: a model at `origin` with identity axes, its frame's
  // bounds `half` about the origin, lighting not yet done.
  Ptr plant_model_entity(std::array<float, 3> origin, float half) {
    const Ptr entities = scratch(rl::entity::kSize);
    m.set_u32(rl::kBackendEntities, entities);
    const Ptr e = entities;
    for (u32 i = 0; i < 3; ++i) {
      m.set_f32(e + rl::entity::kOrigin + 4 * i, origin[i]);
      m.set_f32(e + rl::entity::kAxis + 16 * i, 1.0f);
    }
    m.set_f32(e + rl::entity::kScale, 1.0f);
    const Ptr frame = scratch(0x40), definition = scratch(0x100);
    for (u32 i = 0; i < 3; ++i) {
      m.set_f32(frame + 4 * i, -half);
      m.set_f32(frame + 0xc + 4 * i, half);
    }
    m.set_f32(frame + 0x18, half * 1.75f);
    m.set_f32(definition + 0xa4, 1.0f);
    m.set_u32(e + rl::entity::kFrame, frame);
    m.set_u32(e + rl::entity::kDefinition, definition);
    return e;
  }

  std::unique_ptr<::HostState> host_;
  u32 white_texture = 0;
};

TEST_F(LitWorldOnMesa, FloorAndFlareReadBack) {
  SKIP_WITHOUT_STAND_IN_GL(fake());
  ASSERT_TRUE(open_window());

  const Ptr viewport_words = scratch(16);
  call_gl(m, 0, gl_call::glGetIntegerv, 0x0BA2u, viewport_words);  // GL_VIEWPORT
  const i32 width = m.i32(viewport_words + 8), height = m.i32(viewport_words + 12);
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  plant_view(width, height);
  white_texture = upload_texture(0xffffffffu);
  const u32 sky_blue = upload_texture(0xffe0a040u);  // (64, 160, 224)

  // Console variables the walk and the passes read.
  set_int(rl::cvar::kFlares, 1);
  set_float_cvar(rl::cvar::kFlareFade, 1.0f);
  set_float_cvar(rl::cvar::kFlareSize, 40.0f);
  set_float_cvar(0xd3cf4c, 4.0f);  // patch detail
  plant_f32(0x4d5ff0, 24.0f);      // flare depth tolerance
  plant_f32(0x4d5740, 0.001f);     // per millisecond
  plant_f64(0x4d5ff8, 1.0 / 640.0);
  plant_f32(0x4d5f20, 8.0f);
  m.set_f32(rl::kLightScale, 1.0f);

  sky_shader(1, sky_blue);
  const Ptr grey = solid_shader(2, 128, 128, 128);
  const Ptr blue = solid_shader(4, 0, 0, 255);
  (void)grey;
  (void)blue;
  const Ptr flare_shader = solid_shader(9, 0, 0, 0);
  m.set_i32(stage(flare_shader, 0) + stage::kColourGen, 6);  // vertex colours
  m.set_u32(stage(flare_shader, 0) + stage::kStateBits, 0x400 | 0x22);  // no depth test, additive
  m.set_u32(rl::kFlareShader, flare_shader);

  // The surface-type table: faces, patches and meshes.
  plant_u32(kSurfaceFunctions + 4 * 2, render_tess_world_face().address);
  plant_u32(kSurfaceFunctions + 4 * 3, render_tess_world_patch().address);
  plant_u32(kSurfaceFunctions + 4 * 6, render_tess_mesh_surface().address);

  // The model: a box of 16 lit from the light grid, from above, ahead and
  // the right (latitude 32 of 256 is 45 degrees from straight up, longitude
  // 160 points back and right), with its shadow volumes drawn into the
  // stencil buffer and the stencilled pixels darkened after the walk.
  for (u32 i = 0; i < 1024; ++i) m.set_f32(rl::kSineTable + 4 * i, float(std::sin(double(i) * 2 * std::numbers::pi / 1024)));
  plant_f64(0x4d6070, 1.0 / 64);  // mesh positions are kept in 1/64 units
  plant_f32(0x4d6000, 512.0f);    // shadow volume length
  m.set_i32(rl::kStencilBits, 8);
  set_int(rl::cvar::kShadowMode, 2);
  set_float_cvar(rl::cvar::kAmbientScale, 1.0f);
  set_float_cvar(rl::cvar::kDirectedScale, 1.0f);
  m.set_i32(rl::kLightByteMax, 255);
  m.dispatch_map.insert(render_colour_from_diffuse_light().address, render_colour_from_diffuse_light().entry);
  const Ptr white_image = make_image();
  m.set_u32(white_image + kImageTextureNumber, white_texture);
  m.set_u32(rl::kWhiteImage, white_image);
  plant_light_grid(48, 160, 32, 160);
  const Ptr model_entity = plant_model_entity(kBoxCentre, kBoxHalf);
  const Ptr box = box_mesh_surface(kBoxHalf);
  const Ptr model_shader = solid_shader(5, 0, 0, 0);
  m.set_i32(stage(model_shader, 0) + stage::kColourGen, 10);  // the entity's light
  m.set_u32(model_shader + 0x1fc, 1);                          // lit per entity
  const Ptr shadow_shader = make_shader(1);
  m.set_f32(shadow_shader + shader::kSort, 8.0f);
  m.set_u32(kSortedShaderTable + 4 * 6, shadow_shader);
  m.set_u32(shadow_shader + 0x48, 6);
  m.set_u32(kShadowShader, shadow_shader);

  // The sky: a wall far ahead, from the floor's height up beyond the view,
  // covering everything right of y = x / 2.
  const Ptr sky = face({{{2000, 1000, -40}, {2000, -1900, -40}, {2000, -1900, 1900}, {2000, 1000, 1900}}});
  const Ptr floor = face({{{16, 400, -40}, {16, -400, -40}, {800, -400, -40}, {800, 400, -40}}});
  const Ptr bulge = patch();
  ASSERT_EQ(m.i32(bulge), 3) << "the builder makes a patch surface";
  // The middle spans bend by more than the detail allows: each splits once,
  // its halves stay within it, and the points end on the curved surface.
  ASSERT_EQ(m.i32(bulge + 0x48), 5);
  ASSERT_EQ(m.i32(bulge + 0x4c), 5);
  const auto grid_word = [&](i32 row, i32 column, u32 offset) {
    return m.f32(bulge + 0x58 + 44 * u32(5 * row + column) + offset);
  };
  EXPECT_EQ((std::array{grid_word(2, 2, 0), grid_word(2, 2, 4), grid_word(2, 2, 8)}),
            (std::array{110.0f, 35.0f, -15.0f}))
      << "the top of the bulge";
  EXPECT_EQ((std::array{grid_word(0, 2, 0), grid_word(2, 0, 0), grid_word(4, 4, 0)}), (std::array{120.0f, 120.0f, 120.0f}))
      << "its straight edges";
  EXPECT_NEAR(std::fabs(grid_word(2, 2, 28)), 1.0f, 1e-6f) << "the top faces along the view";
  for (const u32 errors : {0x50u, 0x54u})
    for (i32 i = 0; i < 5; ++i) {
      const float e = m.f32(m.u32(bulge + errors) + 4 * u32(i));
      EXPECT_TRUE(std::isfinite(e) && e >= 0.0f && e < 1.0f) << "error " << i << " of field " << errors << ": " << e;
    }
  const auto key = [](u32 sorted, u32 entity = kWorld) { return (sorted << 22) | (entity << 12); };
  const std::pair<u32, Ptr> surfaces[] = {
      {key(1), sky}, {key(2), floor}, {key(4), bulge}, {key(5, 0), box}, {key(6, 0), box}};
  const Ptr list = scratch(8 * std::size(surfaces));
  for (u32 i = 0; i < std::size(surfaces); ++i) {
    m.set_u32(list + 8 * i, surfaces[i].first);
    m.set_u32(list + 8 * i + 4, surfaces[i].second);
  }

  // Left of centre, 40 units above the floor, 200 units ahead: in the open.
  const auto column_of = [&](double x, double y) { return int(std::lround((0.5 - 0.5 * y / x) * width)); };
  const auto row_of = [&](double x, double z) {  // from the bottom
    return int(std::lround((0.5 + 0.5 * (z / x) * width / height) * height));
  };
  plant_flare(column_of(200, -60), row_of(200, 10), -200.0f);

  // The state the GL start-up leaves: textures on, the vertex array on,
  // depth tested (the state cache's word says so).
  call_gl(m, 0, gl_call::glEnable, 0x0DE1u);
  call_gl(m, 0, gl_call::glEnableClientState, 0x8074u);
  call_gl(m, 0, gl_call::glEnable, 0x0B71u);
  call_gl(m, 0, gl_call::glDepthFunc, 0x0203u);
  m.set_u32(kStateBits, 0x100);
  call_gl(m, 0, gl_call::glClearColor, 0.0f, 0.0f, 0.0f, 1.0f);
  call_gl(m, 0, gl_call::glClear, 0x4500u);
  clear_trace();
  invoke(render_backend_execute_surface_list, list, i32(std::size(surfaces)));
  EXPECT_EQ(call_gl<u32>(m, 0, gl_call::glGetError), 0u);

  const Ptr pixels = scratch(u32(4 * width * height));
  call_gl(m, 0, gl_call::glReadBuffer, 0x0405u);  // GL_BACK: the picture is not swapped yet
  call_gl(m, 0, gl_call::glReadPixels, 0, 0, width, height, 0x1908u, 0x1401u, pixels);  // RGBA bytes
  std::vector<u8> rgb;
  for (i32 row = height - 1; row >= 0; --row)
    for (i32 x = 0; x < width; ++x)
      for (u32 c = 0; c < 3; ++c) rgb.push_back(m.u8(pixels + 4 * u32(row * width + x) + c));
  const std::string picture = (std::filesystem::temp_directory_path() / "lit_world_on_mesa.png").string();
  host::write_png(picture, u32(width), u32(height), rgb);
  RecordProperty("picture", picture);

  const auto at = [&](int column, int row) {
    const Ptr p = pixels + 4 * u32(row * width + column);
    return Rgb{m.u8(p), m.u8(p + 1), m.u8(p + 2)};
  };
  EXPECT_EQ(at(column_of(400, 0), row_of(400, -40) - 4), (Rgb{128, 128, 128})) << "floor ahead";
  const Rgb sky_colour{64, 160, 224};
  // The sky box is drawn on the grid cells of its side that the sky wall
  // covers, rounded out to quarters: y / x up to 0.5, z / x from -0.25 up.
  const struct {
    double x, y, z;
    Rgb colour;
    const char* where;
  } sky_regions[] = {
      {100, 30, 40, sky_colour, "sky ahead"},
      {100, -80, 60, sky_colour, "sky to the right"},
      {1000, 0, -20, sky_colour, "sky between the floor's far edge and the horizon"},
      {100, 70, 40, {0, 0, 0}, "no sky left of the wall's edge"},
      {100, 70, -5, {0, 0, 0}, "nor below it"},
  };
  EXPECT_EQ(m.i32(renderer::shading::kSkyDrawn), 1);
  for (const auto& r : sky_regions) EXPECT_EQ(at(column_of(r.x, r.y), row_of(r.x, r.z)), r.colour) << r.where;
  EXPECT_EQ(at(column_of(300, -250), row_of(300, -40) - 4), (Rgb{128, 128, 128})) << "floor right of the flare";
  EXPECT_EQ(m.u32(0xcdb2ac), 1u) << "one flare drawn";
  EXPECT_EQ(at(column_of(200, -60), row_of(200, 10)), (Rgb{255, 255, 255})) << "the flare";
  // The patch spans y 20..50 and z -30..0 at depth 110 to 120, in front of the floor.
  const struct {
    double y, z;
    Rgb colour;
    const char* where;
  } around_patch[] = {
      {35, -15, {0, 0, 255}, "the patch's middle"},
      {22, -28, {0, 0, 255}, "inside its lower right corner"},
      {48, -2, {0, 0, 255}, "inside its upper left corner"},
      {53, -15, {128, 128, 128}, "the floor left of it"},
      {17, -15, {128, 128, 128}, "the floor right of it"},
      {35, 3, sky_colour, "the sky above it"},
  };
  for (const auto& p : around_patch) EXPECT_EQ(at(column_of(120, p.y), row_of(120, p.z)), p.colour) << p.where;

  // The entity's light from the grid, turned into the entity's space.
  EXPECT_EQ(m.i32(model_entity + rl::entity::kLightingDone), 1);
  const double s45 = std::sqrt(0.5);
  for (u32 i = 0; i < 3; ++i)
    EXPECT_NEAR(m.f32(model_entity + rl::entity::kLightDirection + 4 * i), (std::array{-0.5, -0.5, s45}[i]), 1e-3)
        << "light direction " << i;
  // The box's near face, at x = 112, below the flare: each corner lit by its own normal, the
  // top right corner (facing the light) most and the bottom left one not
  // at all, so its upper part is brighter than its lower part, and both
  // brighter than the grid's ambient 48 at the bottom left.
  const float near = kBoxCentre[0] - kBoxHalf;
  const auto on_face = [&](float y, float z) {
    return at(column_of(near, kBoxCentre[1] + y * kBoxHalf), row_of(near, kBoxCentre[2] + z * kBoxHalf));
  };
  const Rgb upper_right = on_face(-0.7f, 0.7f), lower_left = on_face(0.7f, -0.7f), middle = on_face(0, 0);
  for (const Rgb& c : {upper_right, lower_left, middle})
    EXPECT_TRUE(c[0] == c[1] && c[1] == c[2]) << "the grid's light is grey: " << c[0] << " " << c[1] << " " << c[2];
  EXPECT_GT(upper_right[0], middle[0]) << "towards the light";
  EXPECT_GT(middle[0], lower_left[0]) << "away from the light";
  EXPECT_GE(lower_left[0], 48) << "never under the ambient level";
  EXPECT_GT(upper_right[0], 128) << "directed light on the face turned to it";

  // The shadow falls back and left along the light, onto the floor left
  // of the box; the floor either side stays as it was.
  const Rgb shadowed = at(column_of(135, -25), row_of(135, -40));
  EXPECT_TRUE(shadowed[0] >= 72 && shadowed[0] <= 82 && shadowed == (Rgb{shadowed[0], shadowed[0], shadowed[0]}))
      << "the floor in the shadow, darkened to 0.6: " << shadowed[0] << " " << shadowed[1] << " " << shadowed[2];
  const struct {
    double x, y;
    const char* where;
  } beside_shadow[] = {{135, -5, "the floor left of the shadow"}, {135, -75, "the floor right of the box"}};
  for (const auto& b : beside_shadow)
    EXPECT_EQ(at(column_of(b.x, b.y), row_of(b.x, -40)), (Rgb{128, 128, 128})) << b.where;
}

}  // namespace
}  // namespace engine::testing
