#include "shader_fixture.h"

#include <cstdio>
#include <cstring>

#include "engine/crt/crt.h"
#include "engine/fuzz/shader_words.h"
#include "engine/memory/tagged_memory.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/renderer_services.h"
#include "engine/text/tokenizer.h"
#include "shared/crt/format.h"
#include "shared/crt/strings.h"

namespace engine::testing {

ShaderFixture* ShaderFixture::shaders = nullptr;

namespace {

using namespace renderer::shaders;

// Messages: their own address and their arguments.
const std::pair<Address, const char*> kMessages[] = {
    {0x4f95c0, "%s %s"}, {0x4f8998, "%s %s"}, {0x4f8d50, "%s %s"}, {0x4f8cec, "%s %s"}, {0x4f8a70, "%s %s"},
    {0x4f8bec, "%s %s"}, {0x4f9524, "%s %s"}, {0x4f94d8, "%s %s"}, {0x4f935c, "%s %s"}, {0x4f923c, "%s %s"},
    {0x4f95fc, "%s %s"}, {0x4f9794, "%s %s"}, {0x4f9834, "%s %s"}, {0x4f9aac, "%s %s"}, {0x4f91f8, "%i %s"},
    {0x4f9db4, "%i"},    {0x4f9de4, "%i"},    {0x4e12d0, "%i "},
};
const Address kNameMessages[] = {
    0x4f89d0, 0x4f8948, 0x4f8f48, 0x4f8ecc, 0x4f8e68, 0x4f8de8, 0x4f8db4, 0x4f8cc0, 0x4f8c8c, 0x4f8c2c, 0x4f8ba8,
    0x4f8a2c, 0x4f908c, 0x4f8b64, 0x4f8b20, 0x4f9480, 0x4f9440, 0x4f9314, 0x4f9138, 0x4f90d8, 0x4f8ad8, 0x4f8aa0,
    0x4f904c, 0x4f900c, 0x4f92a8, 0x4f91c0, 0x4f89fc, 0x4f9804, 0x4f9760, 0x4f9718, 0x4f96e0, 0x4f969c, 0x4f9a7c,
    0x4f9a40, 0x4f9a14, 0x4f99e4, 0x4f99a8, 0x4f9960, 0x4f9924, 0x4f98f4, 0x4f98ac, 0x4f9860, 0x4f9c1c, 0x4f9bf4,
    0x4f9b7c, 0x4f9b30, 0x4f9af0, 0x4f9c4c, 0x4f8938, 0x4f8914, 0x4f9d6c, 0x4f9cfc, 0x4f9d38, 0x4f9cc8, 0x4e3bcc,
    0x4f9ebc, 0x4f8808};
const Address kPlainMessages[] = {0x4f8c6c, 0x4f9c94, 0x4f9d94, 0x4f9ee4, 0x4f9e9c,
                                  0x4f9e88, 0x4f8838, 0x4e2d84, 0x4e366c};

std::string message_text(Address at, const std::string& arguments) {
  char head[16];
  std::snprintf(head, sizeof head, "!%x", at);
  return arguments.empty() ? std::string(head) : std::string(head) + " " + arguments;
}

struct TextOut : crt::Destination {
  std::string text;
  bool put(const char* bytes, std::size_t n) override {
    text.append(bytes, n);
    return true;
  }
};

constexpr Address kCvarRecords = 0x5d000000;
constexpr Address kImageRecords = 0x5d100000;

}  // namespace

}  // namespace engine::testing

namespace shader_test_doubles {

using namespace guest;
using engine::testing::ShaderFixture;
ShaderFixture& f() { return *ShaderFixture::shaders; }

GUEST_CDECL(0x60007000, service_print, void, (i32 level, Ptr format, VarArgs args)) {
  engine::testing::TextOut out;
  crt::format_to(m, out, format, args);
  f().prints.push_back({level, format, out.text});
}
GUEST_CDECL(0x60007010, service_alloc, Ptr, (i32 size)) {
  const Ptr block = call(m, engine::tagmem_alloc, size, 11);
  std::memset(m.ptr(block), 0, u32(size));
  return block;
}
GUEST_CDECL(0x60007020, service_alloc_tag3, Ptr, (i32 size)) {
  const Ptr block = call(m, engine::tagmem_alloc, size, 3);
  std::memset(m.ptr(block), 0xcc, u32(size));  // not zero-filled
  return block;
}
GUEST_CDECL(0x46f7c0, image_for_name, Ptr, (Ptr name, i32 mip, i32 reduce, i32 precision, i32 wrap)) {
  const std::string n = crt::read_text(m, name);
  f().image_requests.push_back({n, mip, reduce, precision, wrap});
  const auto it = f().images.find(n);
  return it == f().images.end() ? 0 : it->second;
}
GUEST_CDECL(0x46f9e0, image_reload, Ptr, (Ptr name, i32, i32, i32, i32)) {
  const std::string n = crt::read_text(m, name);
  f().reloads.push_back(n);
  return f().add_image(n);
}
GUEST_CDECL(0x47aa20, submit_commands, void, ()) { ++f().submits; }
GUEST_CDECL(0x475860, parse_sort, void, (Ptr text)) {
  const Ptr token = call(m, engine::text_read_token_counted, text, 0);
  if (m.u8(token) != 0) m.set_f32(0x735334, float(call(m, engine::crt_atof, token)));
}
GUEST_CDECL(0x47a6a0, name_entry_create, Ptr, (Ptr name, u32 bucket)) {
  const Ptr entry = call(m, engine::tagmem_alloc, 76, 3);
  std::memset(m.ptr(entry), 0, 76);
  crt::write_text(m, entry, crt::read_text(m, name, 63), true);
  m.set_u32(entry + 0x48, m.u32(0x735504 + 4 * bucket));
  m.set_u32(0x735504 + 4 * bucket, entry);
  return entry;
}
// Two surface parameters: "nodraw" (surface bit 0x80) and "fog" (content
// bit 0x40, keeping solid).
GUEST_CDECL(0x491f20, apply_surface_param, i32, (Ptr name, Ptr surface, Ptr content)) {
  const std::string n = crt::read_text(m, name);
  if (n == "nodraw") m.set_u32(surface, m.u32(surface) | 0x80);
  if (n == "fog") m.set_u32(content, m.u32(content) | 0x40);
  return 0;
}
GUEST_CDECL(0x492620, sky_init_clouds, void, (float height)) { f().cloud_heights.push_back(height); }

}  // namespace shader_test_doubles

namespace engine::testing {

ShaderFixture::ShaderFixture() {
  shaders = this;
  namespace d = shader_test_doubles;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x60007000, d::guest_0x60007000}, {0x60007010, d::guest_0x60007010}, {0x60007020, d::guest_0x60007020},
      {0x46f7c0, d::guest_0x46f7c0},     {0x46f9e0, d::guest_0x46f9e0},     {0x47aa20, d::guest_0x47aa20},
      {0x475860, d::guest_0x475860},     {0x47a6a0, d::guest_0x47a6a0},     {0x491f20, d::guest_0x491f20},
      {0x492620, d::guest_0x492620}};
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  using namespace renderer;
  const std::pair<u32, Address> slots[] = {{kPrint, 0x60007000},       {kError, 0x42d340},
                                           {kAllocTag11, 0x60007010},  {kAllocTag3, 0x60007020},
                                           {kFree, 0x438de0},          {renderer::kCommandArgumentCount, 0x42cb50},
                                           {kLoadFile, 0x431060},      {kReleaseLoadedFile, 0x431090},
                                           {24, 0x431210},             {25, 0x431580}};
  for (const auto& [slot, address] : slots) plant_u32(kServiceTable + 4 * slot, address);

  std::map<Address, std::string> texts(std::begin(fuzz_texts::kShaderWords), std::end(fuzz_texts::kShaderWords));
  for (const auto& [at, arguments] : kMessages) texts[at] = message_text(at, arguments);
  for (Address at : kNameMessages) texts[at] = message_text(at, "%s");
  for (Address at : kPlainMessages) texts[at] = message_text(at, "");
  for (auto it = texts.begin(); it != texts.end(); ++it) {
    const auto next = std::next(it);
    if (next != texts.end() && it->first + it->second.size() + 1 > next->first)
      ADD_FAILURE() << "the text at 0x" << std::hex << it->first << " runs into the next one";
    plant_text(it->first, it->second);
  }
  // Sky box suffixes, then the collapse table: (GL_DST_COLOR, GL_ZERO)
  // modulates, (GL_ONE, GL_ONE) adds.
  const char* suffixes[] = {"rt", "bk", "lf", "ft", "up", "dn"};
  for (u32 i = 0; i < 6; ++i) plant_u32(0x4f87b8 + 4 * i, text(suffixes[i]));
  plant_i32s(0x4f87d0, {0x13, 1, 0x22, 2, 0, 0});

  plant_f32(0x4d5338, 0.0f);         // unset sort and cloud height
  plant_f32(0x4d5718, 3.0f);         // the vertex-light collapse's sort
  plant_f32(0x4d53e8, 1.0f);         // bound of an added colour
  plant_f32(0x4d5f70, 1.0f / 255);   // byte to colour
  plant_f32(0x4d577c, 255.0f);       // colour to byte
  plant_f64(0x4d5390, 1.0);
  plant_f64(0x4d5738, 0.0);
  plant_f32(0x4d566c, 1.0f / 32768);
  plant_f32(0x4d5f00, 3.14159265f);
  plant_f64(0x4d5788, 1.0 / 180);
  plant_f64(0x4d5f60, 2.0);

  for (Address word : {kParseReportCvar, kVertexLightCvar, kSingleStagePathsOffCvar}) set_cvar(word, 0);
  default_image = add_image("*default");
  white_image = add_image("*white");
  density_image = add_image("*density");
  images.clear();
  plant_u32(kDefaultImage, default_image);
  plant_u32(kWhiteImage, white_image);
  plant_u32(kDensityRampImage, density_image);
  plant_u32(kMultitextureEntry, 0);
}

Ptr ShaderFixture::add_image(const std::string& name, i32 texture_unit) {
  static u32 next = 0;
  const Ptr record = kImageRecords + 0x80 * (next++ % 8192);
  std::memset(m.ptr(record), 0, 0x80);
  crt::write_text(m, record, name.substr(0, 63), true);
  m.set_i32(record + 0x5c, texture_unit);
  m.set_i32(record + 0x60, 1);
  m.set_i32(record + 0x70, 0x2901);
  images[name] = record;
  return record;
}

void ShaderFixture::set_cvar(Address word, i32 value) {
  // Words lie 4 bytes apart, records are 40 bytes long.
  const Ptr record = kCvarRecords + (word & 0xffff) * 16;
  std::memset(m.ptr(record), 0, 40);
  m.set_i32(record + 32, value);
  m.set_f32(record + 28, float(value));
  plant_u32(word, record);
}

void ShaderFixture::start_shaders() {
  start();
  invoke(render_shader_system_start);
}

i32 ShaderFixture::parse(const std::string& definition, i32 lightmap, const std::string& name) {
  std::memset(m.ptr(kShaderBuild), 0, ShaderRecord::size);
  for (Address list : {kStageBuild, kFogStageBuild, kAltStageBuild})
    std::memset(m.ptr(list), 0, ShaderStage::size * kStageCapacity);
  std::memset(m.ptr(kTexModBuild), 0, kTexModBuildSize);
  for (Address flag : {kDefaultFullPrecision, kDefaultNoMipmaps, kDefaultNoSizeReduction, kFogOnlyFlag})
    m.set_u32(flag, 0);
  crt::write_text(m, kShaderBuild, name, true);
  m.set_f32(kShaderBuild + 0xa0, 1.0f);
  m.set_i32(kShaderBuild + 0x40, lightmap);
  for (u32 i = 0; i < kStageCapacity; ++i)
    for (u32 b = 0; b < 2; ++b) m.set_u32(bundle_at(build_stage(i), b) + 0x128, kTexModBuild + 0x980 * b + 0x130 * i);
  const Ptr cursor = scratch(4);
  m.set_u32(cursor, text(definition));
  return invoke(render_shader_parse_definition, cursor);
}

Ptr ShaderFixture::lookup(const std::string& name, i32 lightmap, i32 flags) {
  return invoke(render_shader_lookup_or_create, text(name), lightmap, flags, flags, flags);
}

Ptr ShaderFixture::stage(Ptr shader, u32 index) const { return m.u32(shader + 0x194 + 4 * index); }

int ShaderFixture::count_prints(Address format) const {
  int n = 0;
  for (const ShaderPrint& p : prints) n += p.format == format ? 1 : 0;
  return n;
}

}  // namespace engine::testing
