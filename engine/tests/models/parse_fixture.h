// A fixture for the definition parser and everything above it: the
// keywords, messages and constants of the engine image planted with texts
// and values of the test's choosing, and the parse context constructed.
#pragma once

#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "engine/models/definition_reader.h"
#include "engine/models/model_definition.h"
#include "engine/models/model_parse.h"
#include "engine/models/model_slots.h"
#include "model_fixture.h"
#include "model_writer.h"

namespace engine::testing {

class ParseFixture : public ModelFixture {
 protected:
  ParseFixture() {
    const std::pair<Address, const char*> texts[] = {
        {kTextEmpty, ""}, {0x4ef804, "%c%s %s %s"}, {0x4ef7fc, "define"}, {0x4ef7f4, "include"},
        {0x4eead4, "MODEL1"}, {0x4eea84, "setup"}, {0x4eea7c, "init"}, {0x4eea70, "animations"},
        {0x4de990, "{"}, {0x4de9a8, "}"}, {0x4dee60, "scale"}, {0x4ee874, "value168"}, {0x4ee868, "value172"},
        {0x4ee85c, "skelmodel"}, {0x4e5708, "path"}, {0x4ee814, "origin"}, {0x4ee808, "vector"},
        {0x4ee800, "radius"}, {0x4ee7f8, "surface"}, {0x4ee7f0, "flags"}, {0x4ee7e8, "value"},
        {0x4de9d4, "shader"}, {0x4df964, "/"}, {0x4df968, ".tga"}, {0x4eb0e4, "client"}, {0x4eb0dc, "server"},
        {0x4e0ea0, "weight"}, {0x4ee57c, "loop"}, {0x4ee56c, "f8"}, {0x4ee560, "f10"}, {0x4ee554, "v180"},
        {0x4ee474, "first"}, {0x4ee46c, "start"}, {0x4ee468, "lst"}, {0x4ee460, "end"}, {0x4ee458, "every"},
        {0x4ee450, "exit"}, {0x4ee448, "enter"}, {0x4ee440, "entry"}, {0x4ee43c, "cy"},
        {0x4ee438, "nc"}, {0x4ee6f8, "a1"}, {0x4ee6f0, "a2"}, {0x4ee6e8, "a3"}, {0x4ee6e0, "a4"},
        {0x4ee6d4, "h80"}, {0x4ee6c8, "h40"}, {0x4ee6bc, "h100"}, {0x4ee6b0, "h200"}, {0x4ee09c, "all"},
        {0x4ee00c, "def/"}, {kCompiledDefinitionExtension, ".mdc"},
        // Messages: a name, then the arguments.
        {0x4eea8c, "bad header %s %s"}, {0x4eea30, "unknown section %s %s"}, {0x4ee9f8, "no animations %s"},
        {0x4ee81c, "second skeleton %s %s"}, {0x4ee700, "unknown setup %s %s %d"},
        {0x4ee7a8, "statement shaders full %s %s"}, {0x4ee74c, "unknown surface word %s %s %s %d"},
        {0x4ee694, "unknown flag %s"}, {0x4ee9ac, "unknown init %s %s %d"}, {0x4ee880, "init list full %s"},
        {0x4ee950, "init pool full %s %d"}, {0x4ee8b8, "init words %s"}, {0x4ee8f8, "init word pool %s %s %d"},
        {0x4ee588, "animations full"}, {0x4ee644, "animation pool full %s %s"},
        {0x4ee604, "long animation name %s %s"}, {0x4ee5b4, "name pool full %s %s"},
        {0x4ee530, "unknown option %s %s"}, {0x4ee4d8, "unknown block word %s %s %d"},
        {0x4ee324, "frame list full %s"}, {0x4ee47c, "frame pool full %s %d"}, {0x4ee35c, "bad frame %d %d %s"},
        {0x4ee3a0, "frame words %s"}, {0x4ee3e0, "frame word pool %s %s %d"}, {0x4ee194, "not skl %s"},
        {0x4ee134, "not skan %s %s"}, {0x4ee0d8, "bone count %s %s"}, {0x4ee2dc, "first not tan %s %s"},
        {0x4ee28c, "not tan %s %s"}, {0x4ee234, "surface count %s %s"}, {0x4ee1e0, "tag count %s %s"},
        {0x4ee060, "no skl surface %s %s"}, {0x4ee0a0, "no tan surface %s %s"},
        {0x4ee014, "surface shaders full %s %s"}, {0x4ef810, "unreadable %s"},
        {0x4edd48, "anim missing %s"}, {0x4edf14, "skl missing %s"}, {0x4eeb14, "handle range %d"},
        {0x4eeb3c, "empty slot %s"}, {0x4eeb60, "table full %s"}, {0x4eeb9c, "free range %d"},
        {0x4eebc4, "free empty %s"}, {0x4eeadc, "compiled version %s"},
    };
    // The image's texts lie packed: each planted text must end before the next begins.
    std::map<Address, std::size_t> extents;
    for (const auto& [at, text] : texts) {
      plant_text(at, text);
      extents[at] = std::strlen(text) + 1;
    }
    for (auto it = extents.begin(); std::next(it) != extents.end(); ++it)
      EXPECT_LE(it->first + it->second, std::next(it)->first) << std::hex << "planted text at " << it->first;
    plant_f32(0x4d5338, 0.0f);
    plant_f32(0x4d53e8, 1.0f);
    plant_f64(0x4d5390, 1.0);
    plant_f32(0x4d57d8, 1000.0f);
    plant_f64(0x4d57d0, 0.5);
    plant_f32(0x4d57dc, 1.0f / 16384);
    plant_f32(0x4d57e0, 1.0f / 64);
    plant_f32(0x4d566c, 1.0f / 32768);
    plant_f64(0x4d5738, 0.0);
    plant_f64(0x4d57a8, 1e-6);
    m.set_i32(kModelHighestHandle, -1);
    invoke(model_parse_context_construct);
  }

  struct Parsed {
    i32 result;
    Ptr block;
    i32 size;
  };
  Parsed parse(const std::string& name) {
    const Ptr out = scratch(8);
    m.set_u32(out, 0xdead);
    m.set_u32(out + 4, 0xdead);
    const i32 r = invoke(model_definition_parse, guest_text(name), out, out + 4);
    return {r, m.u32(out), m.i32(out + 4)};
  }
  std::string text_of(Ptr at) const { return text_at(at); }
  i32 ref_count(Ptr entry) const { return get(m, entry, FileCacheEntry::ref_count); }

  // A skeletal model of a chain of `bones` bones with the named surfaces.
  static std::string skeleton_file(int bones, std::initializer_list<const char*> surfaces = {}) {
    SklFile f = chain_skeleton(bones);
    for (const char* name : surfaces) {
      SklSurface s{name, {{0, 1, 2}}, {}, 0};
      for (int v = 0; v < 3; ++v) s.vertices.push_back({{0, 0, 1}, {0, 0}, {{0, 1.0f, {0, 0, 0}}}});
      f.surfaces.push_back(s);
    }
    return f.bytes();
  }
  static std::string skan_file(int bones, int frames, float extent = 1) {
    SkanFile f;
    f.bone_count = bones;
    f.frames.resize(std::size_t(frames));
    for (auto& frame : f.frames) {
      frame.mins = {-extent, -extent, -extent};
      frame.maxs = {extent, extent, extent};
    }
    return f.bytes();
  }
};

}  // namespace engine::testing
