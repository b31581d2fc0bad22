// The renderer's assets end to end on Mesa through the SDL3 stand-in: a
// TGA file and a shader script in a temporary game folder, read through
// the engine's file system, the shader built from the script with its
// texture uploaded to the real driver, and a model of each mesh format
// registered against that shader.
#include <array>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <tuple>

#include "../mesa_window.h"
#include "engine/memory/tagged_memory.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/front/front.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/models/models.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/lighting/screen_effects.h"
#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/render_start.h"
#include "engine/renderer/view_records.h"
#include "engine/tests/renderer/backend/engine_image_tables.h"
#include "engine/tests/renderer/images/images_fixture.h"
#include "engine/tests/renderer/models/mesh_writer.h"
#include "engine/tests/renderer/shaders/shader_fixture.h"
#include "host/kernel32/modules.h"
#include "host/mod/imports.h"
#include "host/opengl/gl_discovery.h"
#include "host/script/png_writer.h"
#include "host/video/video_state.h"
#include "support/fake_sdl3/fake_sdl3_control.h"

namespace textured_model_doubles {
using namespace guest;
// The client's clock: the scene and the back end only take differences.
GUEST_CDECL(0x60007100, fake_milliseconds, u32, ()) { return 5000; }
// The client's release of the renderer's level memory.
GUEST_CDECL(0x60007110, fake_free_level_memory, void, ()) { call(m, engine::tagmem_free_tag, 11); }
}  // namespace textured_model_doubles

namespace engine::testing {
namespace {

using namespace renderer;

constexpr u32 GL_TEXTURE_2D = 0x0DE1, GL_RGBA = 0x1908, GL_UNSIGNED_BYTE = 0x1401;

class TexturedModelOnMesa : public ShaderFixture {
 protected:
  static const fake_sdl3::Control& fake() { return fake_sdl3::Control::load(FAKE_SDL3); }

  TexturedModelOnMesa() {
    fake().reset();
    host::opengl::install_opengl_names(*m.host);
    // The real image code in place of the shader fixture's stand-ins.
    const std::pair<Address, cpu::DispatchMap::Function> real[] = {
        {0x46f7c0, guest_0x46f7c0}, {0x46f9e0, guest_0x46f9e0}, {0x475860, guest_0x475860}, {0x47a6a0, guest_0x47a6a0}};
    for (const auto& [address, function] : real) m.dispatch_map.insert(address, function);
    for (const Address word : {images::cvar_word::kRoundDown, images::cvar_word::kSizeReduction,
                               images::cvar_word::kTextureBits, images::cvar_word::kColourBitsSetting,
                               images::cvar_word::kMipColours, images::cvar_word::kSimpleMipmaps,
                               images::cvar_word::kOverbrightBits, images::cvar_word::kIntensity,
                               images::cvar_word::kGamma, models::kLodBias})
      set_cvar(word, 0);
    m.set_i32(images::kMaxTextureSize, 2048);
    m.set_i32(images::kTextureMinFilter, 0x2601);  // GL_LINEAR
    m.set_i32(images::kTextureMagFilter, 0x2601);
    plant_text(0x4f86cc, "_%d.md3");
    plant_text(0x4f8780, "** default **");  // the model table's first record
    // The raw-texel reader's file services, answered by the file system, and
    // the upload's scratch blocks from tagged memory.
    const std::pair<u32, Address> slots[] = {{kOpenFile, 0x4302c0},
                                             {kReadBytes, 0x430a00},
                                             {kCloseHandle, 0x42ffa0},
                                             {kAllocFile, 0x60007010},
                                             {kFreeForCgame, 0x438de0}};
    for (const auto& [slot, address] : slots) plant_u32(kServiceTable + 4 * slot, address);
  }
  ~TexturedModelOnMesa() override {
    m.host->video.reset();
    fake().reset();
  }

  bool open_window() { return open_mesa_window(m); }

  // A 4 x 4 checker board of red and blue, top row first.
  static std::vector<u8> checker() {
    std::vector<u8> rgba;
    for (u32 y = 0; y < 4; ++y)
      for (u32 x = 0; x < 4; ++x) {
        const bool red = ((x ^ y) & 1) == 0;
        rgba.insert(rgba.end(), {u8(red ? 255 : 0), 0, u8(red ? 0 : 255), 255});
      }
    return rgba;
  }

  void write_assets() {
    write_file("zyra/textures/e2e/check.tga", encode_tga(checker(), 4, 4, 4, false));
    write_script("e2e.shader", "models/e2e/skin\n{\n\t{\n\t\tmap textures/e2e/check.tga\n\t}\n}\n");
    MeshSpec mesh;
    mesh.surfaces = {{.name = "body", .shaders = {"models/e2e/skin"}, .vertexes = 4, .triangles = 2}};
    write_file("zyra/models/e2e/quad.md3", write_mesh(mesh));
    WeightedSpec weighted;
    weighted.lods = {{{.shader = "models/e2e/skin", .vertexes = 4, .weights = 1, .triangles = 2}}};
    write_file("zyra/models/e2e/weighted.md3", write_weighted(weighted));
  }

  // The texels of the texture bound as `number`, as the driver holds them.
  std::vector<u8> texture_texels(u32 number, u32 count) {
    const Ptr out = scratch(4 * count);
    call_gl<void>(m, 0, gl_call::glBindTexture, GL_TEXTURE_2D, number);
    call_gl<void>(m, 0, gl_call::glGetTexImage, GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
    return {m.ptr(out), m.ptr(out) + 4 * count};
  }
  // --- the frame on the real back end ---
  void draw_scene_and_check();

  // A console variable whose string value is `value`.
  void set_cvar_text(Address word, const std::string& value) {
    set_cvar(word, std::atoi(value.c_str()));
    m.set_u32(m.u32(word) + 4, text(value));
  }

  // What the engine image holds and a start-up would have set: every renderer
  // console variable at 0 (the entity and special surfaces on), the back
  // end's jump tables and constants, the view set-up's constants, the
  // surface and entity jump tables, the frame buffer and the clock.
  void prepare_frame() {
    for (const ConsoleVariableRow& r : kConsoleVariables) set_cvar(r.word, 0);
    for (const Address on : {cvar_word::kEntitySurfaces, cvar_word::kSpecialSurfaces}) set_cvar(on, 1);
    set_cvar_text(0xd3cf40, "GL_BACK");
    set_cvar(cvar_word::kNearDistance, 4);  // the draw buffer
    plant_text(0x4f5c34, "GL_FRONT");
    plant_text(0x4fa10c, "OpenGL error %i at the frame start");
    plant_text(lighting::effect::kFileName, "scripts/screen_effects.txt");  // none in this game folder
    for (const Address word : {images::cvar_word::kRoundDown, images::cvar_word::kSizeReduction,
                               images::cvar_word::kTextureBits, images::cvar_word::kColourBitsSetting,
                               images::cvar_word::kMipColours, images::cvar_word::kSimpleMipmaps,
                               images::cvar_word::kOverbrightBits, images::cvar_word::kIntensity,
                               images::cvar_word::kGamma, models::kLodBias})
      set_cvar(word, 0);
    plant_stage_jump_tables(m);
    plant_stage_constants(m);
    plant_blend_tables(m);
    plant_f64(kOneD, 1.0);
    plant_f64(0x4d5ef8, 1.0 / 360);           // with pi at 0x4d5f00: half the angle in radians
    plant_f64(0x4d57a0, std::numbers::pi / 360);
    plant_f32(0x4d5ef0, -2.0f);
    plant_f64(0x4d5680, 0.001);               // milliseconds to seconds
    plant_f64(0x4d6070, 1.0 / 64);            // mesh positions are kept in 1/64 units
    // From x forward, y left, z up to OpenGL's eye space.
    plant_f32s(0x4f3fd8, {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1});
    // Entity type 0 is a model; model kinds to their surface builders.
    for (u32 type = 0; type < 8; ++type) plant_u32(0x464378 + 4 * type, type == 0 ? 0x46426f : 0x463fee);
    const Address kinds[] = {0x4642fa, 0x4642c3, 0x4642a7, 0x4642b5, 0x4642fa, 0x4642d1, 0x4642dc};
    for (u32 kind = 0; kind < 7; ++kind) plant_u32(0x464398 + 4 * kind, kinds[kind]);
    // Surface types to their tessellators; the IDP4 file says 7.
    const std::pair<u32, Address> tessellators[] = {{2, 0x490e30}, {3, 0x491030}, {4, 0x48fac0}, {5, 0x48f920},
                                                    {6, 0x4909d0}, {7, 0x48a870}, {14, 0x491790}};
    for (const auto& [type, tessellator] : tessellators) plant_u32(backend::kSurfaceFunctions + 4 * type, tessellator);

    m.dispatch_map.insert(0x60007100, textured_model_doubles::guest_0x60007100);
    plant_u32(kServiceTable + 4 * kTimeMs, 0x60007100);
    m.dispatch_map.insert(0x60007110, textured_model_doubles::guest_0x60007110);
    plant_u32(kServiceTable + 4 * kFreeTag11, 0x60007110);
    // The real command submission in place of the shader fixture's counter.
    m.dispatch_map.insert(0x47aa20, guest_0x47aa20);
    // The frame's buffer, as the start-up allocates it.
    const Ptr frame = invoke(tagmem_alloc, i32(kFrameDataBytes), 3);
    std::memset(m.ptr(frame), 0, kFrameDataBytes);
    plant_u32(front::kFrameBuffers, frame);
    plant_u32(front::kFrameBuffers + 4, 0);
    invoke(render_swap_frame_data);
    invoke(render_thread_setup);
    // The texture filter modes, and the default OpenGL state the start-up
    // leaves before the state cache takes over.
    constexpr u32 kNearest = 0x2600, kLinear = 0x2601;
    const std::tuple<const char*, u32, u32> filter_modes[] = {{"GL_NEAREST", kNearest, kNearest},
                                                              {"GL_LINEAR", kLinear, kLinear},
                                                              {"GL_NEAREST_MIPMAP_NEAREST", 0x2700, kNearest},
                                                              {"GL_LINEAR_MIPMAP_NEAREST", 0x2701, kLinear},
                                                              {"GL_NEAREST_MIPMAP_LINEAR", 0x2702, kNearest},
                                                              {"GL_LINEAR_MIPMAP_LINEAR", 0x2703, kLinear}};
    static_assert(std::size(filter_modes) == images::kTextureFilterModeCount);
    for (u32 row = 0; row < images::kTextureFilterModeCount; ++row) {
      const auto& [name, min_filter, mag_filter] = filter_modes[row];
      plant_u32(images::kTextureFilterModes + 12 * row, text(name));
      plant_u32(images::kTextureFilterModes + 12 * row + 4, min_filter);
      plant_u32(images::kTextureFilterModes + 12 * row + 8, mag_filter);
    }
    set_cvar_text(cvar_word::kTextureFilter, "GL_NEAREST");  // sharp texel edges
    invoke(render_set_default_gl_state);
    // SwapBuffers served by the runtime, as the loader binds it.
    const host::ImportResolver resolver{host::opengl::opengl_gdi32_library()};
    const auto swap = resolver.resolve("gdi32.dll", "SwapBuffers");
    ASSERT_NE(swap, nullptr);
    plant_u32(0x4d5030, host::add_thunk(m, "gdi32.dll!SwapBuffers", swap));
  }
};

TEST_F(TexturedModelOnMesa, ScriptTextureAndModelsFromTheGameFolder) {
  SKIP_WITHOUT_STAND_IN_GL(fake());
  ASSERT_TRUE(open_window());
  write_assets();
  start_shaders();

  const Ptr shader = lookup("models/e2e/skin");
  ASSERT_NE(shader, default_shader());
  EXPECT_EQ(m.u32(shader + 0x50), 0u) << "made from its script, not from an image";
  const Ptr image = m.u32(stage(shader, 0) + 0x08);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(text_at(image), "textures/e2e/check.tga");
  EXPECT_EQ(m.i32(image + images::ImageRecord::UploadWidth::offset), 4);
  const u32 number = m.u32(image + images::ImageRecord::TextureNumber::offset);
  ASSERT_NE(number, 0u);
  // The driver holds the file's texels, top row first as the engine keeps them.
  EXPECT_EQ(texture_texels(number, 16), checker());
  EXPECT_EQ(call_gl<u32>(m, 0, gl_call::glGetError), 0u);

  invoke(render_models_init);
  const i32 quad = invoke(render_load_model_by_name, text("models/e2e/quad.md3"));
  const i32 weighted = invoke(render_load_model_by_name, text("models/e2e/weighted.md3"));
  ASSERT_GT(quad, 0);
  ASSERT_GT(weighted, quad);
  const i32 handle = m.i32(shader + 0x44);
  const Ptr mesh = m.u32(models::model_at(u32(quad)) + 0x50);
  const Ptr surface = mesh + m.u32(mesh + 0x64);
  EXPECT_EQ(m.i32(surface + m.u32(surface + 0x5c) + 0x40), handle) << "the mesh surface names the script's shader";
  const Ptr copy = m.u32(models::model_at(u32(weighted)) + 0x5c);
  const Ptr lod = copy + m.u32(copy + 0x58);
  EXPECT_EQ(m.i32(lod + m.u32(lod + 4) + 0x84), handle) << "so does the weighted surface";
}

// A square of 4 x 4 model units facing the viewer (x forward, y left, z up),
// its texture's top-left corner at the top left as seen.
constexpr std::array<std::array<float, 5>, 4> kQuadCorners = {{
    {0, 2, 2, 0, 0}, {0, -2, 2, 1, 0}, {0, -2, -2, 1, 1}, {0, 2, -2, 0, 1}}};  // x, y, z, s, t
// Clockwise as seen: the renderer culls the faces OpenGL calls front.
constexpr std::array<u32, 6> kQuadTriangles = {0, 1, 2, 0, 2, 3};

std::string quad_mesh_file() {
  MeshSpec spec;
  spec.frames = {{-2, -2, -2, 2, 2, 2}};
  spec.surfaces = {{.name = "body", .shaders = {"models/e2e/skin"}, .vertexes = 4, .triangles = 2}};
  MeshLayout layout;
  std::string s = write_mesh(spec, &layout);
  putf(s, layout.frames + 0x24, 3.0f);  // radius
  const std::size_t at = layout.surfaces[0];
  for (u32 k = 0; k < 6; ++k) put32(s, at + get32(s, at + 0x58) + 4 * k, kQuadTriangles[k]);
  for (u32 v = 0; v < 4; ++v) {
    const auto& c = kQuadCorners[v];
    putf(s, at + get32(s, at + 0x60) + 8 * v, c[3]);
    putf(s, at + get32(s, at + 0x60) + 8 * v + 4, c[4]);
    const auto coordinate = [&](float f) { return u32(u16(i16(f * 64))); };  // 1/64 units
    put32(s, at + get32(s, at + 0x64) + 8 * v, coordinate(c[0]) | coordinate(c[1]) << 16);
    put32(s, at + get32(s, at + 0x64) + 8 * v + 4, coordinate(c[2]));
  }
  return s;
}

std::string quad_weighted_file() {
  WeightedSpec spec;
  spec.matrices = 1;
  spec.lods = {{{.shader = "models/e2e/skin", .vertexes = 4, .weights = 1, .triangles = 2}}};
  std::string s = write_weighted(spec);
  const std::size_t bone = get32(s, 0x50) + 0x38;  // frame 0's one matrix: identity
  for (u32 r = 0; r < 3; ++r) putf(s, bone + 16 * r + 4 * r, 1.0f);
  const std::size_t table = get32(s, 0x58), at = table + get32(s, table + 4);
  for (u32 k = 0; k < 6; ++k) put32(s, at + get32(s, at + 0x98) + 4 * k, kQuadTriangles[k]);
  for (u32 v = 0; v < 4; ++v) {
    const std::size_t vertex = at + get32(s, at + 0x90) + 56 * v;
    const auto& c = kQuadCorners[v];
    putf(s, vertex + 0x18, c[3]);
    putf(s, vertex + 0x1c, c[4]);
    putf(s, vertex + 0x28, 1.0f);  // the one weight, on bone 0
    for (u32 k = 0; k < 3; ++k) putf(s, vertex + 0x2c + 4 * k, c[k]);
  }
  return s;
}

// The whole frame: front end, command list, back end, batch and stage
// iterator to OpenGL, and the picture read back from the window.
TEST_F(TexturedModelOnMesa, SceneOfBothModelsDrawnByTheBackEnd) {
  SKIP_WITHOUT_STAND_IN_GL(fake());
  try {
    draw_scene_and_check();
  } catch (const FileSystemError& e) {
    FAIL() << "engine error " << e.code << ": " << e.text;
  }
}

void TexturedModelOnMesa::draw_scene_and_check() {
  ASSERT_TRUE(open_window());
  write_file("zyra/textures/e2e/check.tga", encode_tga(checker(), 4, 4, 4, false));
  write_script("e2e.shader", "models/e2e/skin\n{\n\t{\n\t\tmap textures/e2e/check.tga\n\t}\n}\n");
  write_file("zyra/models/e2e/quad.md3", quad_mesh_file());
  write_file("zyra/models/e2e/weighted.md3", quad_weighted_file());
  prepare_frame();
  if (HasFatalFailure()) return;
  start_shaders();
  EXPECT_EQ(call_gl<u32>(m, 0, gl_call::glGetError), 0u) << "after shaders";
  invoke(render_models_init);
  invoke(render_reset_assets, scratch(backend::kGlConfigBytes));
  ASSERT_EQ(m.u32(models::kRenderReady), 1u);
  EXPECT_EQ(call_gl<u32>(m, 0, gl_call::glGetError), 0u) << "after reset";
  const i32 quad = invoke(render_load_model_by_name, text("models/e2e/quad.md3"));
  const i32 weighted = invoke(render_load_model_by_name, text("models/e2e/weighted.md3"));
  ASSERT_GT(quad, 0);
  ASSERT_GT(weighted, quad);

  const Ptr viewport = scratch(16);
  call_gl(m, 0, gl_call::glGetIntegerv, 0x0BA2u, viewport);  // GL_VIEWPORT
  const i32 width = m.i32(viewport + 8), height = m.i32(viewport + 12);
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  m.set_i32(backend::kVideoWidth, width);
  m.set_i32(backend::kVideoHeight, height);

  // The background: a scene without a world clears no colour.
  call_gl(m, 0, gl_call::glClearColor, 0.0f, 0.5f, 0.0f, 1.0f);
  call_gl(m, 0, gl_call::glClear, 0x4000u);
  EXPECT_EQ(call_gl<u32>(m, 0, gl_call::glGetError), 0u) << "no OpenGL error before the frame";
  prints.clear();
  invoke(render_frame_start, 0);
  invoke(render_scene_reset);
  // The mesh model on the left, the weighted one on the right, 10 ahead.
  const auto add_entity = [&](i32 model, float y) {
    const Ptr e = scratch(364);
    m.set_i32(e + 0x08, model);
    plant_f32s(e + 0x1c, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    plant_f32s(e + 0x44, {10, y, 0});
    invoke(render_scene_add_entity, e);
  };
  add_entity(quad, 4);
  add_entity(weighted, -4);
  const Ptr request = scratch(444);
  const float fov_x = 90, fov_y = float(2 * std::atan(double(height) / width) * 180 / std::numbers::pi);
  m.set_i32(request + 0x08, width);
  m.set_i32(request + 0x0c, height);
  m.set_f32(request + 0x10, fov_x);
  m.set_f32(request + 0x14, fov_y);
  plant_f32s(request + 0x24, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  m.set_i32(request + 0x48, 1000);
  m.set_u32(request + 0x4c, 1);  // no world
  invoke(render_scene_draw, request);
  invoke(render_frame_finish, 0u, 0u);
  EXPECT_EQ(call_gl<u32>(m, 0, gl_call::glGetError), 0u);
  for (const ShaderPrint& p : prints) ADD_FAILURE() << "printed: " << p.text;

  // The picture as the window shows it, bottom row first.
  const Ptr pixels = scratch(4 * u32(width) * u32(height));
  call_gl(m, 0, gl_call::glReadPixels, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  std::vector<u8> rgb;
  for (i32 row = height - 1; row >= 0; --row)
    for (i32 x = 0; x < width; ++x)
      for (u32 c = 0; c < 3; ++c) rgb.push_back(m.u8(pixels + 4 * u32(row * width + x) + c));
  const std::filesystem::path picture = std::filesystem::path(::testing::TempDir()) / "textured_models_on_mesa.png";
  host::write_png(picture.string(), u32(width), u32(height), rgb);
  std::printf("the picture: %s\n", picture.string().c_str());

  // The colour at world point (10, y, z): distance 10 with a 90-degree view spans y = +-10.
  const auto at = [&](double y, double z) {
    const int column = int(std::lround((0.5 - y / 20.0) * width));
    const double half_height = 10.0 * height / width;
    const int row = int(std::lround((0.5 - z / (2 * half_height)) * height));
    const u8* p = &rgb[3 * std::size_t(row * width + column)];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const std::array<int, 3> red{255, 0, 0}, blue{0, 0, 255}, background{0, 128, 0};
  const auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
    for (u32 c = 0; c < 3; ++c)
      if (std::abs(a[c] - b[c]) > 3) return false;
    return true;
  };
  for (const float centre : {4.0f, -4.0f}) {
    for (u32 cy = 0; cy < 4; ++cy)
      for (u32 cx = 0; cx < 4; ++cx) {
        const auto seen = at(centre + 2 - (cx + 0.5), 2 - (cy + 0.5));
        const auto texel = ((cx ^ cy) & 1) == 0 ? red : blue;
        EXPECT_TRUE(near(seen, texel)) << "model at y " << centre << ", texel " << cx << "," << cy << ": " << seen[0]
                                       << " " << seen[1] << " " << seen[2];
      }
  }
  for (const auto& [y, z] : std::initializer_list<std::pair<double, double>>{{0, 0}, {8, 0}, {-8, 0}, {4, 3}, {-4, -3}})
    EXPECT_TRUE(near(at(y, z), background)) << "background at " << y << "," << z;
}

}  // namespace
}  // namespace engine::testing
