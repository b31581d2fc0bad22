// The renderer's assets end to end on Mesa through the SDL3 stand-in: a
// TGA file and a shader script in a temporary game folder, read through
// the engine's file system, the shader built from the script with its
// texture uploaded to the real driver, and a model of each mesh format
// registered against that shader.
#include <memory>

#include "engine/renderer/front/front.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/models/models.h"
#include "engine/renderer/renderer_services.h"
#include "engine/tests/renderer/images/images_fixture.h"
#include "engine/tests/renderer/models/mesh_writer.h"
#include "engine/tests/renderer/shaders/shader_fixture.h"
#include "host/kernel32/modules.h"
#include "host/opengl/gl_discovery.h"
#include "host/video/video_state.h"
#include "support/fake_sdl3/fake_sdl3_control.h"

namespace textured_model_doubles {
using namespace guest;
// The GL state cache's texture binding, reduced to the driver call.
GUEST_CDECL(0x4708b0, fake_bind_texture, void, (Ptr image)) {
  engine::renderer::call_gl<void>(m, self, engine::renderer::gl_call::glBindTexture, 0x0DE1u,
                                  m.u32(image + engine::renderer::images::ImageRecord::TextureNumber::offset));
}
GUEST_CDECL(0x470930, fake_texture_unit, void, (i32 unit)) { (void)unit; }
}  // namespace textured_model_doubles

namespace engine::testing {
namespace {

using namespace renderer;
namespace d = textured_model_doubles;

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
    m.dispatch_map.insert(0x4708b0, d::guest_0x4708b0);
    m.dispatch_map.insert(0x470930, d::guest_0x470930);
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

  // The window with its context, and every call pointer bound by name as
  // the library binding would.
  bool open_window() {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    std::unique_ptr<host::video::VideoState> video = host::video::load_sdl_video("Zyrander", {}, {});
    bool made = video != nullptr;
    if (made) {
      m.host->video.emplace(std::move(*video));
      for (u32 i = 0; i < kGlFunctionCount; ++i)
        m.set_u32(kGlFunctions[i].call_pointer, host::resolve_opengl_name(m, kGlFunctions[i].name));
      const u32 create = host::resolve_opengl_name(m, "wglCreateContext");
      m.push32(host::opengl::kGlContextHandle);
      m.push32(0);
      cpu::dispatch(m, create);
      made = m.eax == host::opengl::kGlContextHandle;
    }
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    return made;
  }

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

}  // namespace
}  // namespace engine::testing
