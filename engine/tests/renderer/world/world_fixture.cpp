#include "world_fixture.h"

#include <cstring>

#include "engine/renderer/renderer_services.h"
#include "engine/tests/renderer/backend/engine_image_tables.h"
#include "engine/utilities/byte_order.h"
#include "shared/crt/strings.h"

namespace world_test_doubles {

using namespace guest;
using engine::testing::BuiltGrid;
using engine::testing::Vec3;
using engine::testing::WorldFixture;
WorldFixture& f() { return *WorldFixture::world_fixture; }

struct OpenFile {
  std::string name;
  u32 position = 0;
};
std::map<u32, OpenFile> open_files;
std::map<Ptr, u32> file_blocks;
u32 bad_file_frees = 0;

GUEST_CDECL(0x60007000, fake_open, i32, (Ptr name, Ptr handle, i32, i32)) {
  const auto it = f().files.find(crt::read_text(m, name));
  if (it == f().files.end()) {
    m.set_u32(handle, 0);
    return -1;
  }
  const u32 h = u32(open_files.size()) + 7;
  open_files[h] = {it->first, 0};
  m.set_u32(handle, h);
  return i32(it->second.size());
}
GUEST_CDECL(0x60007010, fake_read, i32, (Ptr buffer, i32 length, u32 handle)) {
  OpenFile& file = open_files.at(handle);
  const std::string& bytes = f().files.at(file.name);
  const u32 n = std::min<u32>(u32(length), u32(bytes.size()) - std::min<u32>(file.position, u32(bytes.size())));
  if (n != 0) std::memcpy(m.ptr(buffer), bytes.data() + file.position, n);
  file.position += n;
  return i32(n);
}
GUEST_CDECL(0x60007020, fake_close, void, (u32 handle)) { open_files.erase(handle); }
GUEST_CDECL(0x60007030, fake_seek, i32, (u32 handle, i32 offset, i32 origin)) {
  EXPECT_EQ(origin, 2);
  OpenFile& file = open_files.at(handle);
  if (offset < 0 || u32(offset) > f().files.at(file.name).size()) return -1;
  file.position = u32(offset);
  return 0;
}
GUEST_CDECL(0x60007040, fake_alloc_file, Ptr, (i32 size)) {
  const Ptr block = f().next_block_;
  f().next_block_ += (u32(size) + 31) & ~15u;
  std::memset(m.ptr(block), 0xcd, u32(size));
  file_blocks[block] = u32(size);
  return block;
}
GUEST_CDECL(0x60007050, fake_free_file, void, (Ptr block)) {
  if (file_blocks.erase(block) == 0) ++bad_file_frees;
}
GUEST_CDECL(0x4759b0, fake_shader_lookup, Ptr, (Ptr name, i32 lightmap, i32 a, i32 b, i32 c)) {
  EXPECT_EQ(a + b + c, 3);
  const std::string n = crt::read_text(m, name);
  f().shader_requests.push_back({n, lightmap});
  return f().shader_named(n);
}
GUEST_CDECL(0x474110, fake_model_alloc, Ptr, ()) {
  if (f().models_left == 0) return 0;
  --f().models_left;
  const Ptr record = f().next_block_;
  f().next_block_ += 128;
  std::memset(m.ptr(record), 0, 112);
  f().model_records.push_back(record);
  return record;
}
GUEST_CDECL(0x496500, fake_patch_build_grid, Ptr, (i32 width, i32 height, float subdivision, Ptr points)) {
  BuiltGrid built{width, height, subdivision, {}};
  const u32 n = u32(std::max(0, width * height));
  for (u32 i = 0; i < n; ++i)
    built.points.push_back({m.f32(points + 44 * i), m.f32(points + 44 * i + 4), m.f32(points + 44 * i + 8)});
  const Ptr grid = f().next_block_;
  const u32 size = 0x58 + 44 * n;
  f().next_block_ += (size + 4 * u32(width + height) + 64) & ~15u;
  std::memset(m.ptr(grid), 0, size);
  m.set_i32(grid, 3);
  m.set_i32(grid + 0x48, width);
  m.set_i32(grid + 0x4c, height);
  const Ptr errors = grid + size;
  m.set_u32(grid + 0x50, errors);
  m.set_u32(grid + 0x54, errors + 4 * u32(width));
  const u32 number = u32(f().grids.size());
  for (i32 i = 0; i < width + height; ++i) m.set_f32(errors + 4 * u32(i), float(100 * number + u32(i)));
  std::memcpy(m.ptr(grid + 0x58), m.ptr(points), 44 * n);
  f().grids.push_back(built);
  return grid;
}
GUEST_CDECL(0x47aa20, fake_submit_commands, void, ()) { ++f().submits; }
GUEST_CDECL(0x46e460, fake_texture_upload, Ptr,
            (Ptr name, Ptr texels, i32 w, i32 h, i32 o1, i32 o2, i32 o3, i32 o4, i32 wrap)) {
  f().uploads.push_back({crt::read_text(m, name),
                         {m.u8(texels), m.u8(texels + 1), m.u8(texels + 2), m.u8(texels + 3)},
                         {w, h, o1, o2, o3, o4, wrap}});
  return 0x33000000u + 0x100u * u32(f().uploads.size());
}
GUEST_CDECL(0x48e8d0, fake_entity_scan, void, ()) {
  ++f().entity_scans;
  f().world_at_scan = m.u32(engine::renderer::world::kCurrentWorld);
}

}  // namespace world_test_doubles

namespace engine::testing {

WorldFixture* WorldFixture::world_fixture = nullptr;

WorldFixture::WorldFixture() {
  world_fixture = this;
  namespace d = world_test_doubles;
  d::open_files.clear();
  d::file_blocks.clear();
  d::bad_file_frees = 0;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x60007000, d::guest_0x60007000}, {0x60007010, d::guest_0x60007010}, {0x60007020, d::guest_0x60007020},
      {0x60007030, d::guest_0x60007030}, {0x60007040, d::guest_0x60007040}, {0x60007050, d::guest_0x60007050},
      {0x4759b0, d::guest_0x4759b0},     {0x474110, d::guest_0x474110},     {0x496500, d::guest_0x496500},
      {0x47aa20, d::guest_0x47aa20},     {0x46e460, d::guest_0x46e460},     {0x48e8d0, d::guest_0x48e8d0}};
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  using namespace renderer;
  const std::pair<u32, Address> slots[] = {{kOpenFile, 0x60007000},    {kReadBytes, 0x60007010},
                                           {kCloseHandle, 0x60007020}, {kSetPosition, 0x60007030},
                                           {kAllocFile, 0x60007040},   {kFreeForCgame, 0x60007050},
                                           {kAllocTag11, 0x4392e0}};
  for (const auto& [slot, address] : slots) plant_u32(kServiceTable + 4 * slot, address);
  invoke(byteorder_init);

  using namespace renderer::world;
  for (Address word : {cvar_word::kVertexLight, cvar_word::kLightmapMode, cvar_word::kSingleShader,
                       cvar_word::kFullBright, cvar_word::kMapOverbright})
    set(word, "0");
  set(cvar_word::kSubdivisions, "4");
  m.set_u32(kDefaultShader, shader_named("<default>"));

  plant_f32(kZeroF, 0.0f);
  plant_f32(kOneF, 1.0f);
  plant_f32(kHalfF, 0.5f);
  plant_f32(0x4d53e0, -0.5f);
  plant_f32(kByteScaleF, 255.0f);
  plant_f32(0x4d5ed8, 2.0f);
  plant_f32(0x4d5fb0, 0.299f);
  plant_f64(0x4d5fb8, 0.587);
  plant_f32(0x4d5fac, 0.114f);
  plant_f32(0x4d5f18, 1.0f / 255);
  plant_f32(0x4d5f8c, 6.0f);
  plant_f64(0x4d5390, 1.0);
  plant_f32(0x4d5f20, 8.0f);
  plant_f64(0x4d5708, 0.1);
  plant_f32(0x4d5f50, 32.0f);
  plant_f32(0x4d5fa8, 32.0f);
  plant_f64(0x4d5f98, -0.1);
  plant_f64(0x4d5710, -0.1);
  plant_f64(0x4d5fa0, -0.1);
  plant_f32(kIdentityLight, 1.0f);
  // The patch builder's constants, for worlds with curved surfaces.
  plant_patch_constants(m);
  const std::pair<Address, const char*> texts[] = {
      {0x4faaa4, "cannot open %s"},       {0x4faa64, "%s has version %i, not %i"},
      {0x4e3b6c, "seek failed"},          {0x4faa44, "bad lump size in %s"},
      {0x4faa38, "*lightmap%d"},          {0x4faa18, "largest intensity %i"},
      {0x4fab0c, "bad shader number %i"}, {0x4faafc, "bad type %i"},
      {0x4faac4, "%i faces, %i patches, %i soups, %i flares"},
      {0x4fab2c, "face of %i points"},    {0x4fab54, "bad triangle index"},
      {0x4e58b0, "*%i"},                  {0x4fab98, "fog brush out of range"},
      {0x4fab74, "fog side out of range"}, {0x4fa9f8, "light grid mismatch"},
      {0x4fa984, "bad light lump size in %s"}, {0x4fa94c, "%s has too many lights (limit %i)"},
      {0x4fa9bc, "bad leaf light lump size in %s"}};
  for (const auto& [at, t] : texts) plant_text(at, t);
}

Ptr WorldFixture::shader_named(const std::string& name) {
  auto it = shaders.find(name);
  if (it == shaders.end()) {
    const Ptr record = scratch(0x210);
    std::memset(m.ptr(record), 0, 0x210);
    crt::write_text(m, record, name.substr(0, 63), true);
    it = shaders.emplace(name, record).first;
  }
  return it->second;
}

void WorldFixture::set(Address word, const std::string& value) { set_cvar(word, "v" + std::to_string(word), value); }

std::string WorldFixture::load(const WorldMapWriter& writer, const std::string& name) {
  files[name] = writer.file();
  last_error.clear();
  world_test_doubles::open_files.clear();
  world_test_doubles::file_blocks.clear();
  const Ptr text_at = text(name);
  const u32 esp = m.esp;
  try {
    invoke(render_open_world_map, text_at);
  } catch (const EngineError& e) {
    last_error = e.text.empty() ? "(error)" : e.text;
    m.esp = esp;
  }
  EXPECT_TRUE(world_test_doubles::file_blocks.empty() || error_raised()) << "a lump buffer was not freed";
  EXPECT_EQ(world_test_doubles::bad_file_frees, 0u);
  EXPECT_TRUE(world_test_doubles::open_files.empty() || error_raised()) << "the map file was left open";
  return last_error;
}

Ptr WorldFixture::node(i32 index) const {
  return world(renderer::world::WorldRecord::Nodes{}) + renderer::world::BspNode::size * u32(index);
}
Ptr WorldFixture::leaf(i32 index) const {
  return node(world(renderer::world::WorldRecord::DecisionNodeCount{}) + index);
}

Ptr WorldFixture::lump_buffer(const std::vector<u8>& bytes) {
  const Ptr data = bytes.empty() ? 0 : scratch(u32(bytes.size()));
  if (!bytes.empty()) std::memcpy(m.ptr(data), bytes.data(), bytes.size());
  const Ptr buffer = scratch(8);
  m.set_u32(buffer, data);
  m.set_u32(buffer + 4, u32(bytes.size()));
  return buffer;
}

std::vector<std::string> WorldFixture::print_texts(i32 level) const {
  std::vector<std::string> out;
  for (const RendererPrint& p : prints)
    if (p.level == level) out.push_back(p.text);
  return out;
}

}  // namespace engine::testing
