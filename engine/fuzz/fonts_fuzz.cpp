// The font loader over a font definition from the game folder or a mod,
// then a text of the input's bytes drawn and measured with the font.
// Properties: every call leaves the stacks balanced; a load either gives
// the next record of the table or 0 with the count unchanged; the loaded
// text is released; the batch never holds more than its room.
#include <cstring>
#include <string>

#include "engine/renderer/backend/backend.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/twod/twod.h"
#include "engine_fuzz_machine.h"
#include "shared/crt/strings.h"
#include "support/fuzz_support.h"

namespace fonts_fuzz_doubles {

using namespace guest;
using fuzz::EngineMachine;
namespace batch = engine::renderer::backend::batch;

constexpr Address kShader = 0x00f00000;
std::string file;
u32 loads = 0, releases = 0;

void check_batch(const Machine& m) {
  fuzz::check(m.u32(batch::kVertexCount) <= batch::kMaxVertexes && m.u32(batch::kIndexCount) <= batch::kMaxIndexes,
              "the batch within its room");
}

GUEST_CDECL(0x60008000, service_print, void, (i32, Ptr, VarArgs)) {}
GUEST_CDECL(0x60008010, load_file, i32, (Ptr name, Ptr buffer)) {
  auto& f = *EngineMachine::current;
  ++loads;
  if (crt::read_text(m, name, 256) != "fonts/f.fnt") {
    m.set_u32(buffer, 0);
    return -1;
  }
  m.set_u32(buffer, f.hold_file(m, file));
  return i32(file.size());
}
GUEST_CDECL(0x60008020, release_file, void, (Ptr block)) {
  ++releases;
  fuzz::check(EngineMachine::current->live_blocks.erase(block) == 1, "only the loaded text is released");
}
GUEST_CDECL(0x47aa20, submit_commands, void, ()) {}
GUEST_CDECL(0x4759b0, shader_lookup, Ptr, (Ptr, i32, i32, i32, i32)) { return kShader; }
GUEST_CDECL(0x47c510, batch_start, void, (Ptr, i32)) {
  m.set_u32(batch::kVertexCount, 0);
  m.set_u32(batch::kIndexCount, 0);
}
GUEST_CDECL(0x47e210, batch_flush, void, ()) { check_batch(m); }
GUEST_CDECL(0x48f590, ensure_room, void, (i32 vertexes, i32 indexes)) {
  check_batch(m);
  if (m.i32(batch::kVertexCount) + vertexes >= 1000 || m.i32(batch::kIndexCount) + indexes >= 6000) {
    m.set_u32(batch::kVertexCount, 0);
    m.set_u32(batch::kIndexCount, 0);
  }
}

}  // namespace fonts_fuzz_doubles

namespace {

using namespace guest;
using namespace engine;
using namespace engine::renderer;
using namespace engine::renderer::twod;
namespace d = fonts_fuzz_doubles;

constexpr Address kName = 0x00e00000;
constexpr Address kText = 0x00e10000;

void plant(Machine& m, Address at, const char* text) { std::memcpy(m.ptr(at), text, std::strlen(text) + 1); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::string text = input.text_until('\n');
  d::file = input.rest();
  d::loads = d::releases = 0;
  fuzz::EngineMachine f;
  Machine& m = f.m;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x60008000, d::guest_0x60008000}, {0x60008010, d::guest_0x60008010}, {0x60008020, d::guest_0x60008020},
      {0x47aa20, d::guest_0x47aa20},     {0x4759b0, d::guest_0x4759b0},     {0x47c510, d::guest_0x47c510},
      {0x47e210, d::guest_0x47e210},     {0x48f590, d::guest_0x48f590}};
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  const std::pair<u32, Address> slots[] = {
      {kPrint, 0x60008000}, {kError, 0x42d340}, {kLoadFile, 0x60008010}, {kReleaseLoadedFile, 0x60008020}};
  for (const auto& [slot, address] : slots) m.set_u32(kServiceTable + 4 * slot, address);
  plant(m, kFontFileFormat, "fonts/%s.fnt");
  plant(m, kFontShaderFormat, "fonts/%s");
  plant(m, kWordIgnored, "fontset");
  plant(m, kWordIndexTable, "charmap");
  plant(m, kWordGlyphTable, "glyphs");
  plant(m, kWordLineHeight, "height");
  plant(m, kWordVerticalScale, "vscale");
  plant(m, kBlockOpen, "{");
  plant(m, kBlockClose, "}");
  for (Address message : {kFontTableFullText, kFontMissingText, kFontUnknownWordText, kFontNoScaleText, kFontFailedText,
                          kFontNoShaderText})
    plant(m, message, "%s");
  m.set_f64(kGlyphValueScale, 1.0 / 256);
  m.set_f32(kTextScale, 1.0f);
  m.set_f32(kTextHeightScale, 1.0f);
  m.set_f32(kGlyphWidthScale, 1.0f);
  m.set_f32(kTabSpaces, 4.0f);
  m.set_i32(kFontCount, 0);
  // The shader: two stages, one of them not in use.
  m.set_i32(d::kShader + shader::kStageCount, 2);
  m.set_u32(d::kShader + shader::kStageList, d::kShader + 0x400);
  m.set_u32(d::kShader + shader::kStageList + 4, d::kShader + 0x800);
  m.set_u32(d::kShader + 0x400, 1);
  plant(m, kName, "f");
  std::memcpy(m.ptr(kText), text.data(), text.size());
  m.set_u8(kText + u32(text.size()), 0);

  Ptr font = 0;
  try {
    font = f.call<Ptr>(render_load_font().address, kName);
  } catch (const fuzz::EngineError&) {
    return 0;
  }
  fuzz::check(d::loads == 1 && d::releases <= 1 && f.live_blocks.empty(), "the font text is read once and released");
  if (font == 0) {
    fuzz::check(m.i32(kFontCount) == 0, "a failed load keeps the count");
    return 0;
  }
  fuzz::check(font == kFontTable && m.i32(kFontCount) == 1, "a load takes the next record");
  fuzz::check(m.u32(d::kShader + 0x400 + stage::kColourGen) == 15 && m.u32(d::kShader + 0x800 + stage::kColourGen) == 0,
              "only stages in use are recoloured");
  for (i32 limit : {-1, i32(text.size() / 2)}) f.call<void>(render_text_draw().address, font, kText, 0.0f, 0.0f, limit);
  f.call<double>(render_text_width().address, font, kText);
  f.call<double>(render_font_metric().address, font);
  fuzz::check(f.call<Ptr>(render_load_font().address, kName) == font && d::loads == 1, "a loaded name is found again");
  return 0;
}
