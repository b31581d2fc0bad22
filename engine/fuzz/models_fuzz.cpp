// The model code's readers over a file from the game folder or a mod: a
// skeletal model, an animation, a compiled definition, or a definition text
// read token by token (with includes of itself), or a model definition
// text parsed into a block over well-formed model files. Properties: every call
// leaves the stacks balanced, a refused file leaves no block behind, a
// loaded one is released exactly, and tokens fit their buffer.
#include <cstring>
#include <string>

#include "engine/models/definition_reader.h"
#include "engine/models/model_definition.h"
#include "engine/models/model_files.h"
#include "engine/models/model_parse.h"
#include "engine/tests/models/model_writer.h"
#include "engine_fuzz_machine.h"
#include "shared/crt/strings.h"
#include "support/fuzz_support.h"

namespace {

using namespace guest;
using namespace engine;

constexpr Address kName = 0x00e00000;
constexpr Address kOut = 0x00e10000;
constexpr Address kReader = 0x00e20000;

void plant_image_data(Machine& m) {
  std::memcpy(m.ptr(0x4ef804), "%c%s %s %s", 11);
  std::memcpy(m.ptr(0x4ef7fc), "define", 7);
  std::memcpy(m.ptr(0x4ef7f4), "include", 8);
  std::memcpy(m.ptr(kCompiledDefinitionExtension), ".mdc", 5);
  m.set_u8(kTextEmpty, 0);
  for (u32 c = 0; c < 0x51; ++c) {
    m.set_u8(0x453060 + c, u8(c % 5));
    m.set_u8(0x453294 + c, u8(c % 5));
  }
}

// The parser's keywords, a few messages' formats and its constants.
void plant_parser_data(Machine& m) {
  const std::pair<Address, const char*> texts[] = {
      {0x4eead4, "MODEL1"}, {0x4eea84, "setup"}, {0x4eea7c, "init"}, {0x4eea70, "animations"}, {0x4de990, "{"},
      {0x4de9a8, "}"}, {0x4dee60, "scale"}, {0x4ee85c, "skelmodel"}, {0x4e5708, "path"}, {0x4ee814, "origin"},
      {0x4ee800, "radius"}, {0x4ee7f8, "surface"}, {0x4ee7f0, "flags"}, {0x4ee7e8, "value"}, {0x4de9d4, "shader"},
      {0x4df964, "/"}, {0x4df968, ".tga"}, {0x4eb0e4, "client"}, {0x4eb0dc, "server"}, {0x4e0ea0, "weight"},
      {0x4ee474, "first"}, {0x4ee468, "lst"}, {0x4ee458, "every"}, {0x4ee43c, "cy"}, {0x4ee438, "nc"},
      {0x4ee6f8, "a1"}, {0x4ee09c, "all"}, {0x4ee00c, "m/"}, {0x4ee35c, "%d %d %s"}, {0x4ee74c, "%s %s %s %d"},
  };
  for (const auto& [at, text] : texts) std::memcpy(m.ptr(at), text, std::strlen(text) + 1);
  m.set_f32(0x4d5338, 0.0f);
  m.set_f32(0x4d57d8, 1000.0f);
  m.set_f64(0x4d57d0, 0.5);
}

// Well-formed files that a fuzzed definition text may name.
void add_model_files(fuzz::EngineMachine& f) {
  using namespace engine::testing;
  f.files["m/s.skl"] = chain_skeleton(3).bytes();
  SkanFile skan;
  skan.bone_count = 3;
  skan.frames.resize(3);
  f.files["m/a.skan"] = skan.bytes();
  TanFile tan;
  tan.frames.resize(2);
  tan.tags = {{"tag", {{}, {}}}};
  tan.surfaces = {{"hull"}};
  f.files["m/t.tan"] = tan.bytes();
}

void release_all(fuzz::EngineMachine& f) {
  Machine& m = f.m;
  for (i32 h = 0; h <= m.i32(kSkeletonCacheHighestHandle); ++h)
    if (m.u32(FileCacheEntry::header.at(skeleton_entry(h))) != 0) f.call(skeleton_release().address, h);
  for (i32 h = 0; h <= m.i32(kAnimCacheHighestHandle); ++h)
    if (m.u32(FileCacheEntry::header.at(animation_entry(h))) != 0) f.call(anim_cache_release().address, h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const u8 kind = input.byte() % 5;
  fuzz::EngineMachine f;
  Machine& m = f.m;
  plant_image_data(m);
  f.call(0x43d540);  // the byte-order table
  m.set_i32(kSkeletonCacheHighestHandle, -1);
  m.set_i32(kAnimCacheHighestHandle, -1);
  const std::string bytes = input.rest();
  try {
    switch (kind) {
      case 0:
      case 1: {
        f.files["f"] = bytes;
        std::memcpy(m.ptr(kName), "f", 2);
        const Address entry = kind == 0 ? skeleton_register().address : anim_cache_register().address;
        const i32 handle = f.call<i32>(entry, kName);
        fuzz::check(handle == -1 || handle == 0, "one file, one entry");
        fuzz::check(f.live_blocks.size() == (handle == 0 ? 1u : 0u), "a refused file leaves no block");
        break;
      }
      case 2: {
        // The definition names files that may themselves be damaged.
        f.files["d.mdc"] = bytes;
        f.files["s"] = bytes;
        std::memcpy(m.ptr(kName), "d.tik", 6);
        if (f.call<i32>(model_definition_load_compiled().address, kName, kOut, kOut + 4) == 1)
          f.call(0x438de0, m.u32(kOut));
        break;
      }
      case 3: {
        f.files["t"] = bytes;
        std::memcpy(m.ptr(kName), "t", 2);
        perform_call<Thiscall, Ptr>(m, 0, [&] { cpu::dispatch(m, reader_construct().address); }, kReader);
        perform_call<Thiscall, i32>(m, 0, [&] { cpu::dispatch(m, reader_load_file().address); }, kReader, kName, 1);
        for (int i = 0; i < 4096; ++i) {
          const i32 allow = i % 3 != 0;
          if (perform_call<Thiscall, i32>(m, 0, [&] { cpu::dispatch(m, reader_token_available().address); }, kReader,
                                          allow) == 0 &&
              m.i32(DefinitionReader::end_reached.at(kReader)) != 0)
            break;
          const Address read = i % 5 == 0 ? reader_get_quoted_token().address : reader_get_token().address;
          const Ptr token = perform_call<Thiscall, Ptr>(m, 0, [&] { cpu::dispatch(m, read); }, kReader, allow);
          fuzz::check(crt::text_length(m, token, 300) <= 255, "a token outgrew its buffer");
          if (m.u32(DefinitionReader::position.at(kReader)) >= m.u32(DefinitionReader::end.at(kReader)) &&
              m.u32(DefinitionReader::include_child.at(kReader)) == 0 && i > 64)
            break;
        }
        perform_call<Thiscall, void>(m, 0, [&] { cpu::dispatch(m, reader_close().address); }, kReader);
        fuzz::check(f.live_blocks.empty(), "a closed reader holds no text");
        break;
      }
      case 4: {
        plant_parser_data(m);
        add_model_files(f);
        f.files["m/d.def"] = bytes;
        std::memcpy(m.ptr(kName), "m/d.def", 8);
        f.call(model_parse_context_construct().address);
        const i32 parsed = f.call<i32>(model_definition_parse().address, kName, kOut, kOut + 4);
        fuzz::check(m.u32(kModelParsePoolUsed) == 0, "the parse pool is empty after a parse");
        if (parsed == 1) {
          const Ptr block = m.u32(kOut);
          fuzz::check(definition_block_fits(m, block, m.u32(kOut + 4)), "the block holds what it names");
          fuzz::check(f.live_blocks.count(block) == 1 && f.live_blocks[block] == m.u32(kOut + 4),
                      "the block is exactly its size");
          f.call(0x438de0, block);
        }
        break;
      }
    }
    release_all(f);
    fuzz::check(f.live_blocks.empty(), "every file block is released");
  } catch (const fuzz::EngineError&) {
  }
  fuzz::check(f.reads_past_end == 0, "a read past the end of a file");
  fuzz::check(!f.bad_release, "a block was released that was not live");
  return 0;
}
