#include "images_fixture.h"

#include <cstring>

#include "engine/renderer/renderer_services.h"
#include "shared/crt/strings.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace engine::testing {

ImagesFixture* ImagesFixture::images = nullptr;

std::string encode_tga(const std::vector<u8>& rgba, u32 width, u32 height, int components, bool run_length) {
  std::vector<u8> packed;
  for (u32 i = 0; i < width * height; ++i) {
    if (components == 1) packed.push_back(rgba[4 * i]);
    else
      for (int c = 0; c < components; ++c) packed.push_back(rgba[4 * i + u32(c)]);
  }
  std::string out;
  stbi_write_tga_with_rle = run_length ? 1 : 0;
  stbi_write_tga_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), std::size_t(size));
      },
      &out, int(width), int(height), components, packed.data());
  return out;
}

std::string tga_header(u8 type, u16 width, u16 height, u8 depth, u8 id_length, u8 colour_map) {
  std::string h(18, '\0');
  h[0] = char(id_length);
  h[1] = char(colour_map);
  h[2] = char(type);
  h[12] = char(width), h[13] = char(width >> 8);
  h[14] = char(height), h[15] = char(height >> 8);
  h[16] = char(depth);
  return h;
}

}  // namespace engine::testing

namespace images_test_doubles {

using namespace guest;
using engine::testing::ImagesFixture;
ImagesFixture& f() { return *ImagesFixture::images; }

GUEST_CDECL(0x60005000, fake_load_file, i32, (Ptr name, Ptr buffer)) {
  const std::string n = crt::read_text(m, name);
  f().loaded_names.push_back(n);
  const auto it = f().files.find(n);
  if (it == f().files.end()) {
    m.set_u32(buffer, 0);
    return -1;
  }
  const Ptr block = f().next_block_;
  f().next_block_ += (u32(it->second.size()) + 32) & ~15u;
  std::memcpy(m.ptr(block), it->second.data(), it->second.size());
  m.set_u8(block + u32(it->second.size()), 0);
  f().live_blocks[block] = u32(it->second.size()) + 1;
  m.set_u32(buffer, block);
  return i32(it->second.size());
}
GUEST_CDECL(0x60005010, fake_release_file, void, (Ptr buffer)) {
  ++f().releases;
  f().live_blocks.erase(buffer);
}
std::map<u32, std::pair<std::string, u32>> open_files;
GUEST_CDECL(0x60005020, fake_open, i32, (Ptr name, Ptr handle, i32, i32 quiet)) {
  EXPECT_EQ(quiet, 1);
  const std::string n = crt::read_text(m, name);
  f().opened_names.push_back(n);
  const auto it = f().files.find(n);
  if (it == f().files.end()) {
    m.set_u32(handle, 0);
    return -1;
  }
  const u32 h = u32(open_files.size()) + 1;
  open_files[h] = {n, 0};
  m.set_u32(handle, h);
  return i32(it->second.size());
}
GUEST_CDECL(0x60005030, fake_read, i32, (Ptr buffer, i32 length, u32 handle)) {
  auto& [n, position] = open_files.at(handle);
  const std::string& bytes = f().files.at(n);
  EXPECT_LE(position + u32(length), bytes.size()) << "a read past the end of " << n;
  const u32 count = std::min<u32>(u32(length), u32(bytes.size()) - position);
  std::memcpy(m.ptr(buffer), bytes.data() + position, count);
  position += count;
  return i32(count);
}
GUEST_CDECL(0x60005040, fake_close, void, (u32 handle)) { open_files.erase(handle); }
GUEST_CDECL(0x4708b0, fake_bind_texture, void, (Ptr image)) { f().bound.push_back(image); }
GUEST_CDECL(0x470930, fake_texture_unit, void, (i32 unit)) { f().units.push_back(unit); }
GUEST_CDECL(0x45fc70, fake_report_errors, void, ()) {}
GUEST_CDECL(0x4759b0, fake_shader_lookup, Ptr, (Ptr name, i32 lightmap, i32 a, i32 b, i32 c)) {
  EXPECT_EQ(lightmap, -1);
  EXPECT_EQ(a + b + c, 3);
  const std::string n = crt::read_text(m, name);
  f().shader_requests.push_back(n);
  auto it = f().shaders.find(n);
  if (it == f().shaders.end()) it = f().shaders.emplace(n, 0x31000000u + 0x1000u * u32(f().shaders.size())).first;
  return it->second;
}
GUEST_CDECL(0x47aa20, fake_submit_commands, void, ()) { ++f().submits; }
GUEST_CDECL(0x48ad00, fake_gamma_ramp, void, (Ptr r, Ptr g, Ptr b)) {
  EXPECT_EQ(r, engine::renderer::images::kGammaTable);
  EXPECT_EQ(g, r);
  EXPECT_EQ(b, r);
  ++f().ramps;
}

}  // namespace images_test_doubles

namespace engine::testing {

ImagesFixture::ImagesFixture() {
  images = this;
  images_test_doubles::open_files.clear();
  namespace d = images_test_doubles;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x60005000, d::guest_0x60005000}, {0x60005010, d::guest_0x60005010}, {0x60005020, d::guest_0x60005020},
      {0x60005030, d::guest_0x60005030}, {0x60005040, d::guest_0x60005040}, {0x4708b0, d::guest_0x4708b0},
      {0x470930, d::guest_0x470930},     {0x45fc70, d::guest_0x45fc70},     {0x4759b0, d::guest_0x4759b0},
      {0x47aa20, d::guest_0x47aa20},     {0x48ad00, d::guest_0x48ad00}};
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  using namespace renderer;
  const std::pair<u32, Address> slots[] = {{kLoadFile, 0x60005000},  {kReleaseLoadedFile, 0x60005010},
                                           {kOpenFile, 0x60005020},  {kReadBytes, 0x60005030},
                                           {kCloseHandle, 0x60005040}, {kAllocTag3, 0x4392e0},
                                           {kAllocTag11, 0x4392e0},  {kFree, 0x438de0}};
  for (const auto& [slot, address] : slots) plant_u32(kServiceTable + 4 * slot, address);
  declare_variables();
  plant_constants();
  m.set_i32(renderer::images::kMaxTextureSize, 2048);
}

void ImagesFixture::plant_constants() {
  plant_f64(0x4d5390, 1.0);          // W
  plant_f32(0x4d577c, 255.0f);       // C
  plant_f32(0x4d53e8, 1.0f);         // X
  plant_f32(0x4d5f18, 1.0f / 255);   // F
  plant_f64(0x4d5f60, 255.0);        // D
  plant_f64(0x4d5688, 0.5);          // P
  plant_f32(0x4d53dc, 0.5f);         // L
  plant_f32(0x4d55b0, 3.0f);         // H
  plant_f64(0x4d56d0, 0.25);         // k1
  plant_f64(0x4d5f10, 0.75);         // k2
}

std::vector<u8> ImagesFixture::texels(Ptr at, u32 count) const {
  return std::vector<u8>(m.ptr(at), m.ptr(at) + 4 * count);
}

Ptr ImagesFixture::put_texels(const std::vector<u8>& bytes) {
  const Ptr at = scratch(u32(bytes.size()) + 16);
  std::memcpy(m.ptr(at), bytes.data(), bytes.size());
  return at;
}

std::string ImagesFixture::image_name(Ptr image) const { return crt::read_text(m, image, 64); }

}  // namespace engine::testing
