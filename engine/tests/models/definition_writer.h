// The test side's writer of model definition blocks, in the region order
// the definition builder uses.
#pragma once

#include <string>
#include <vector>

#include "model_writer.h"

namespace engine::testing {

struct CommandSpec {
  i32 frame = 0;
  std::vector<std::string> words;
};
struct AnimationSpec {
  std::string name, file;
  float weight = 1.0f;
  i32 value_180 = 200;
  i32 anim_handle = -1;
  u32 flags = 0;
  std::vector<CommandSpec> server, client;
};
struct SurfaceSpec {
  std::string name;
  std::vector<std::string> shaders;
  i32 flags = 0;
  float value = 0;
};
struct DefinitionSpec {
  std::string name = "models/hero.tik";
  std::string skeleton_file;
  i32 skeleton_handle = -1;
  i32 bone_count = 0;
  u32 choice_list = 0;
  float scale = 1.0f;
  float radius = 10.0f;
  std::vector<SurfaceSpec> surfaces;
  std::vector<CommandSpec> server_init, client_init;
  std::vector<AnimationSpec> animations;

  static void commands(Bytes& b, const std::vector<CommandSpec>& list) {
    const u32 first = b.size();
    for (const auto& c : list) {
      b.i32v(c.frame).i32v(i32(c.words.size()));
      for (int i = 0; i < 32; ++i) b.i32v(0);
    }
    for (std::size_t c = 0; c < list.size(); ++c) {
      const u32 command = first + 136 * u32(c);
      for (std::size_t w = 0; w < list[c].words.size(); ++w) {
        b.put_i32(command + 8 + 4 * u32(w), i32(b.size() - command));
        b.data += list[c].words[w];
        b.data.push_back('\0');
      }
    }
  }

  std::string bytes() const {
    Bytes b;
    b.name(name, 128);
    b.i32v(i32(surfaces.size())).i32v(bone_count).i32v(i32(animations.size())).u32v(choice_list);
    b.i32v(0).i32v(0).i32v(0).i32v(0).i32v(0);  // init lists, surfaces
    b.f32v(scale).f32v(1.0f).f32v(0.0f);
    for (int i = 0; i < 6; ++i) b.f32v(0);
    for (int i = 0; i < 3; ++i) b.f32v(-4);
    for (int i = 0; i < 3; ++i) b.f32v(4);
    b.f32v(radius).i32v(skeleton_handle).name(skeleton_file, 128);
    for (std::size_t a = 0; a < animations.size(); ++a) b.i32v(0);
    b.put_i32(160, i32(b.size()));
    for (const auto& s : surfaces) {
      b.name(s.shaders.empty() ? "" : s.name, 64);
      for (int k = 0; k < 4; ++k) b.name(k < int(s.shaders.size()) ? s.shaders[k] : "", 64);
      for (int i = 0; i < 4; ++i) b.i32v(0);
      b.i32v(i32(s.shaders.size())).i32v(s.flags).f32v(s.value);
    }
    b.put_i32(152, i32(server_init.size()));
    b.put_i32(156, i32(b.size()));
    commands(b, server_init);
    b.put_i32(144, i32(client_init.size()));
    b.put_i32(148, i32(b.size()));
    commands(b, client_init);
    for (std::size_t a = 0; a < animations.size(); ++a) {
      const AnimationSpec& s = animations[a];
      const u32 at = b.size();
      b.put_i32(360 + 4 * u32(a), i32(at));
      b.name(s.name, 48).name(s.file, 128).f32v(s.weight).i32v(s.value_180).i32v(s.anim_handle).u32v(s.flags);
      b.i32v(i32(s.client.size())).i32v(0).i32v(i32(s.server.size())).i32v(208);
      commands(b, s.server);
      b.put_i32(at + 196, i32(b.size() - at));
      commands(b, s.client);
    }
    return b.data;
  }
};

}  // namespace engine::testing
