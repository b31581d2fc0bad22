// Full two-layer poses of a 60-bone skeleton: every bone of the skeleton
// evaluated for an entity whose first layer interpolates and blends three
// frames and whose second layer interpolates two, split bone by bone by
// the layer flag, with two controller rotations. Reports poses per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "cpu/dispatch.h"
#include "engine/common/core_services.h"
#include "engine/dispatch_table.h"
#include "engine/models/model_files.h"
#include "engine/models/model_slots.h"
#include "engine/models/skeleton_eval.h"
#include "engine/tests/models/definition_writer.h"
#include "engine/tests/models/model_writer.h"
#include "shared/crt/crt.h"
#include "shared/testing/fake_services.h"
#include "sys/guest_memory.h"

namespace {

using namespace guest;
using namespace engine;
using engine::testing::AnimationSpec;
using engine::testing::DefinitionSpec;
using engine::testing::SkanFile;
using engine::testing::SklFile;

constexpr i32 kBones = 60;
constexpr Address kSkeletonAt = 0x01000000;
constexpr Address kAnimationsAt = 0x01100000;
constexpr Address kDefinitionAt = 0x01300000;
constexpr Address kStateAt = 0x01400000;
constexpr Address kResultAt = 0x01401000;
constexpr Address kDeveloperRecord = 0x01402000;

void place(Machine& m, Address at, const std::string& bytes) { std::memcpy(m.ptr(at), bytes.data(), bytes.size()); }

std::string animation(int seed) {
  SkanFile f;
  f.bone_count = kBones;
  f.frames.resize(4);
  for (std::size_t fr = 0; fr < f.frames.size(); ++fr)
    for (int b = 0; b < kBones; ++b) {
      const int s = seed + 31 * int(fr) + 7 * b;
      f.frames[fr].keys.push_back({i16(s % 3000 - 1500), i16(s % 2000 - 1000), i16(s % 2500 - 1250), i16(15000),
                                   i16(s % 300), i16(s % 200 - 100), i16(s % 100)});
    }
  return f.bytes();
}

struct Rig {
  sys::GuestMemory memory;
  crt::testing::FakeServices services;
  crt::Runtime runtime{services};
  Machine m;

  Rig() {
    m.mem_base = memory.base();
    m.crt_runtime = &runtime;
    m.dispatch_map = cpu::build_dispatch_map(engine::dispatch_table());
    m.set_f32(0x4d5338, 0.0f);
    m.set_f32(0x4d53e8, 1.0f);
    m.set_f64(0x4d5390, 1.0);
    m.set_f32(0x4d57dc, 1.0f / 16384);
    m.set_f32(0x4d57e0, 1.0f / 64);
    m.set_f64(0x4d5738, 0.0);
    m.set_f64(0x4d57a8, 1e-6);
    m.set_u32(kCvarDeveloper, kDeveloperRecord);

    // A tree of bones a few levels deep; the upper half follows the first layer.
    SklFile skeleton;
    for (int b = 0; b < kBones; ++b)
      skeleton.bones.push_back({b == 0 ? -1 : (b - 1) / 2, b < kBones / 2 ? 1 : 0, "bone" + std::to_string(b)});
    place(m, kSkeletonAt, skeleton.bytes());
    set(m, skeleton_entry(0), FileCacheEntry::header, kSkeletonAt);
    m.set_i32(kSkeletonCacheHighestHandle, 0);
    for (i32 a = 0; a < 2; ++a) {
      const Address at = kAnimationsAt + 0x80000 * u32(a);
      place(m, at, animation(11 + 17 * a));
      set(m, animation_entry(a), FileCacheEntry::header, at);
    }
    m.set_i32(kAnimCacheHighestHandle, 1);

    DefinitionSpec spec;
    spec.skeleton_handle = 0;
    spec.bone_count = kBones;
    spec.animations = {AnimationSpec{"idle", "idle.skan", 1, 200, 0, 0, {}, {}},
                       AnimationSpec{"walk", "walk.skan", 1, 200, 1, 0, {}, {}}};
    place(m, kDefinitionAt, spec.bytes());
    set(m, model_slot(0), ModelSlot::definition, kDefinitionAt);
    m.set_i32(kModelHighestHandle, 0);

    using E = EntityAnimState;
    const Ptr s = kStateAt;
    set(m, s, E::anim, 0);
    set(m, s, E::frame, i16(1));
    set(m, s, E::lerp_anim, 0);
    set(m, s, E::lerp_frame, i16(2));
    set(m, s, E::lerp_fraction, 0.4f);
    set(m, s, E::blend_anim, 1);
    set(m, s, E::blend_frame, i16(3));
    set(m, s, E::blend_weight, 0.7f);
    set(m, s, E::scale, 1.0f);
    set(m, s, E::first_layer_on, 1);
    set(m, s, E::second_layer_on, 1);
    set(m, s, E::second_anim, 1);
    set(m, s, E::second_frame, i16(0));
    set(m, s, E::second_lerp_anim, 1);
    set(m, s, E::second_lerp_frame, i16(1));
    set(m, s, E::second_lerp_fraction, 0.25f);
    set(m, s, E::second_blend_weight, -1.0f);
    for (u32 k = 0; k < 5; ++k) set(m, s, E::controller_bones, k < 2 ? i32(3 + 10 * k) : -1, k);
    for (u32 k = 0; k < 20; ++k) set(m, s, E::controller_rotations, (k % 4 == 3) ? 0.96f : (k % 4 == 1 ? 0.28f : 0.0f), k);
  }
};

void BM_FullTwoLayerPose(benchmark::State& state) {
  static Rig rig;
  Machine& m = rig.m;
  // A state the evaluation refused would give the identity and measure nothing.
  Calls<0>::call(m, model_tag_orientation_posed, Sret{kResultAt}, 0, Ptr(kStateAt), kBones - 1);
  if (m.f32(kResultAt + 12) == 1.0f || m.f32(kResultAt) == 0.0f) state.SkipWithError("the pose was not evaluated");
  for (auto _ : state) {
    for (i32 bone = 0; bone < kBones; ++bone)
      Calls<0>::call(m, model_tag_orientation_posed, Sret{kResultAt}, 0, Ptr(kStateAt), bone);
    benchmark::DoNotOptimize(m.f32(kResultAt));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("items: poses of 60 bones");
}

BENCHMARK(BM_FullTwoLayerPose);

}  // namespace
