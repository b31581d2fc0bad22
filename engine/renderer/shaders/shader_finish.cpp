// The finisher: turns the shader in the build area into a registered one.
// It settles the sort value, simplifies the stages for the hardware,
// derives the fog and alternative stage lists, chooses the stage iterator
// and copies everything into renderer memory.
#include <cstring>

#include "engine/common/guest_bytes.h"
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shaders/shaders.h"
#include "engine/text/strings.h"

namespace engine {

using namespace renderer::shaders;
using renderer::call_service;
using renderer::backend::kCombineCapability;
using renderer::backend::kDriverKind;
using renderer::backend::kHardwareKind;
using renderer::renderer_print;

namespace {

constexpr Address kMissingImageFormat = 0x4f9d6c;
constexpr Address kNoLightmapFormat = 0x4f9cfc;
constexpr Address kBadCombineFormat = 0x4f9d38;
constexpr Address kNoRoomForExtraFormat = 0x4f9cc8;
constexpr Address kTableFullFormat = 0x4f9c94;
constexpr Address kCollapseTable = 0x4f87d0;
const ImageF32 kUnsetSort{kZeroF};
const ImageF32 kVertexLightSort{kLightSortLimit};
const ImageF32 kAddedColourBound{kOneF};
const ImageF32 kByteToColour{0x4d5f70};
const ImageF32 kColourToByte{kByteScaleF};

Ptr slot(u32 s) { return stage_at(kStageBuild, s); }
i32 colour_gen(const Machine& m, Ptr stage) { return get(m, stage, ShaderStage::ColourGen{}); }
i32 alpha_gen(const Machine& m, Ptr stage) { return get(m, stage, ShaderStage::AlphaGen{}); }
u32 state_bits(const Machine& m, Ptr stage) { return get(m, stage, ShaderStage::StateBits{}); }
u32 blend_byte(const Machine& m, Ptr stage) { return state_bits(m, stage) & 0xff; }
bool active(const Machine& m, Ptr stage) { return get(m, stage, ShaderStage::Active{}) != 0; }
Ptr first_image(const Machine& m, Ptr stage) { return get(m, bundle_at(stage, 0), TextureBundle::Images{}); }
bool lightmap_bundle(const Machine& m, Ptr stage, u32 b) {
  return get(m, bundle_at(stage, b), TextureBundle::Lightmap{}) != 0;
}
i32 tex_gen(const Machine& m, Ptr stage, u32 b) { return get(m, bundle_at(stage, b), TextureBundle::TexGen{}); }
i32 wave_function(const Machine& m, Ptr stage) { return m.i32(ShaderStage::ColourWave::at(stage)); }
bool same_bytes(const Machine& m, Ptr a, Ptr b, u32 n) { return std::memcmp(m.ptr(a), m.ptr(b), n) == 0; }
using guest_bytes::copy_bytes;

// The combine mode of a second stage's blend byte; false when the table has none.
bool collapse_mode(const Machine& m, u32 blend, u32& mode) {
  for (Address row = kCollapseTable; m.u32(row) != 0; row += 8)
    if (m.u32(row) == blend) {
      mode = m.u32(row + 4);
      return true;
    }
  return false;
}

float shader_sort(const Machine& m) { return get(m, kShaderBuild, ShaderRecord::SortValue{}); }
void set_sort(Machine& m, float v) { set(m, kShaderBuild, ShaderRecord::SortValue{}, v); }
bool sort_unset(const Machine& m) { return shader_sort(m) == kUnsetSort(m); }

// One stage at a time, only the slot that is best drawn alone stays: the
// shader is lit by its vertices.
void collapse_for_vertex_light(Machine& m) {
  if (shader_sort(m) == kVertexLightSort(m)) {
    u32 best = 0;
    i32 best_score = -999999;
    for (u32 s = 0; s < kStageCapacity && active(m, slot(s)); ++s) {
      i32 score = 0;
      if (lightmap_bundle(m, slot(s), 0)) score -= 100;
      if (tex_gen(m, slot(s), 0) != 3) score -= 5;
      if (get(m, bundle_at(slot(s), 0), TextureBundle::ModifierCount{}) != 0) score -= 5;
      if (colour_gen(m, slot(s)) != 1 && colour_gen(m, slot(s)) != 2) score -= 3;
      if (score > best_score) best = s, best_score = score;
    }
    copy_bytes(m, bundle_at(slot(0), 0), bundle_at(slot(best), 0), TextureBundle::size);
    set(m, slot(0), ShaderStage::AlphaGen{}, 1);
    set(m, slot(0), ShaderStage::StateBits{}, (state_bits(m, slot(0)) & ~0x1ffu) | 0x100u);
    set(m, slot(0), ShaderStage::ColourGen{}, get(m, kShaderBuild, ShaderRecord::LightmapIndex{}) == -1 ? 10 : 5);
  } else {
    if (lightmap_bundle(m, slot(0), 0)) copy_bytes(m, slot(0), slot(1), ShaderStage::size);
    const i32 c0 = colour_gen(m, slot(0)), c1 = colour_gen(m, slot(1));
    const i32 w0 = wave_function(m, slot(0)), w1 = wave_function(m, slot(1));
    if (c0 == 4 || c1 == 4 || (c0 == 8 && c1 == 8 && ((w0 == 4 && w1 == 5) || (w0 == 5 && w1 == 4))))
      set(m, slot(0), ShaderStage::ColourGen{}, 2);
  }
  for (u32 s = 1; s < kStageCapacity && active(m, slot(s)); ++s) std::memset(m.ptr(slot(s)), 0, ShaderStage::size);
}

// Pairs of stages that two texture units draw in one pass become one stage.
void collapse_for_two_units(Machine& m, Address caller, i32& count) {
  i32 bound = count - 1;
  for (i32 i = 0; i < bound; ++i) {
    const Ptr a = slot(u32(i)), b = slot(u32(i) + 1);
    if (!active(m, a) || !active(m, b)) break;
    if (get(m, a, ShaderStage::Combine{}) != 0) continue;
    if (m.i32(kDriverKind) == 2 &&
        m.i32(first_image(m, a) + renderer::images::ImageRecord::TextureUnit::offset) ==
            m.i32(first_image(m, b) + renderer::images::ImageRecord::TextureUnit::offset))
      continue;
    u32 blend_a = blend_byte(m, a);
    if (blend_a == 0x12) blend_a = 0;
    const u32 blend_b = blend_byte(m, b);
    if ((state_bits(m, a) ^ state_bits(m, b)) >= 0x200 || (blend_a != blend_b && blend_a != 0)) continue;
    u32 mode = 0;
    if (!collapse_mode(m, blend_b, mode)) continue;
    if (mode == 2 && m.u32(kAdditiveCombine) == 0) continue;
    if (colour_gen(m, a) != colour_gen(m, b) || alpha_gen(m, a) != alpha_gen(m, b)) continue;
    if ((colour_gen(m, a) == 8 || colour_gen(m, a) == 9) &&
        !same_bytes(m, ShaderStage::ColourWave::at(a), ShaderStage::ColourWave::at(b), Waveform::size))
      continue;
    if (alpha_gen(m, a) == 7 &&
        !same_bytes(m, ShaderStage::AlphaWave::at(a), ShaderStage::AlphaWave::at(b), Waveform::size))
      continue;

    set(m, a, ShaderStage::Combine{}, (get(m, a, ShaderStage::Combine{}) & ~3u) | (mode & 3u));
    for (u32 k = 0; k < 4; ++k) {
      const float ca = to_f32(double(get(m, a, ShaderStage::ConstantColour{}, k)) * double(kByteToColour(m)));
      const float cb = to_f32(double(get(m, b, ShaderStage::ConstantColour{}, k)) * double(kByteToColour(m)));
      float c = ca;
      if (mode == 1) {
        c = to_f32(double(ca) * double(cb));
      } else if (mode == 2) {
        c = to_f32(double(ca) + double(cb));
        if (c < kAddedColourBound(m)) c = kAddedColourBound(m);
      }
      set(m, a, ShaderStage::ConstantColour{}, u8(ftol(double(c) * double(kColourToByte(m)))), k);
    }
    if (mode != 1 && mode != 2) renderer_print(m, caller, 3, kBadCombineFormat, build_name());
    if (lightmap_bundle(m, a, 0)) {
      copy_bytes(m, bundle_at(a, 1), bundle_at(a, 0), TextureBundle::size);
      copy_bytes(m, bundle_at(a, 0), bundle_at(b, 0), TextureBundle::size);
    } else {
      copy_bytes(m, bundle_at(a, 1), bundle_at(b, 0), TextureBundle::size);
    }
    if (i < 6) copy_bytes(m, slot(u32(i) + 1), slot(u32(i) + 2), u32(6 - i) * ShaderStage::size);
    std::memset(m.ptr(slot(7)), 0, ShaderStage::size);
    --count;
    --bound;
  }
}

void add_extra_stage(Machine& m, Ptr stage, u32 depth, i32 colour, i32 alpha, Ptr image, i32 generator) {
  if (get(m, stage, ShaderStage::ExtraMark{}) != 0) return;
  set(m, stage, ShaderStage::Active{}, 1);
  set(m, stage, ShaderStage::ColourGen{}, colour);
  set(m, stage, ShaderStage::AlphaGen{}, alpha);
  set(m, stage, ShaderStage::StateBits{}, depth | 0x65u);
  set(m, bundle_at(stage, 0), TextureBundle::Images{}, image);
  set(m, bundle_at(stage, 0), TextureBundle::TexGen{}, generator);
  set(m, stage, ShaderStage::ExtraMark{}, 1);
}

i32 active_count(const Machine& m, Address list) {
  i32 n = 0;
  for (u32 s = 0; s < kStageCapacity; ++s) n += active(m, stage_at(list, s)) ? 1 : 0;
  return n;
}

bool drops_first(const Machine& m, Address list) {
  const Ptr first = stage_at(list, 0);
  return colour_gen(m, first) == 14 ||
         (blend_byte(m, first) != 0 && get(m, first, ShaderStage::BlendAdjust{}) != 0);
}

}  // namespace

GUEST_CDECL(0x478a60, render_shader_finalise, Ptr, ()) {
  const Ptr build = kShaderBuild;
  Ptr entry = m.u32(kNameCurrent);
  if (entry == 0) {
    entry = find_name_entry(m, self, build, false);
    if (entry == 0) {
      entry = call_service(m, self, renderer::kAllocTag3, ShaderNameEntry::size);
      std::memset(m.ptr(entry), 0, ShaderNameEntry::size);
      call(m, string_copy_bounded, entry, build, 64);
      const u32 bucket = shader_name_hash(m, self, build);
      set(m, entry, ShaderNameEntry::BucketNext{}, m.u32(kNameBuckets + 4 * bucket));
      m.set_u32(kNameBuckets + 4 * bucket, entry);
    }
    m.set_u32(kNameCurrent, entry);
  }
  const auto hand_out_default = [&] {
    set(m, entry, ShaderNameEntry::Shaders{}, m.u32(kDefaultShader));
    m.set_u32(kNameCurrent, 0);
    return m.u32(kDefaultShader);
  };
  if (get(m, build, ShaderRecord::Defaulted{}) != 0) return hand_out_default();

  const bool fog_only = m.u32(kFogOnlyFlag) != 0;
  if (get(m, build, ShaderRecord::Flag0a4{}) != 0) set_sort(m, 2.0f);
  if (get(m, build, ShaderRecord::Sky{}) != 0) set_sort(m, 3.0f);
  if (get(m, build, ShaderRecord::Flag0b8{}) != 0 && sort_unset(m)) set_sort(m, 5.0f);
  if (fog_only) {
    set_sort(m, 8.0f);
    copy_bytes(m, kFogStageBuild, slot(0), ShaderStage::size);
    set(m, slot(0), ShaderStage::Active{}, 0);
  }
  set(m, build, ShaderRecord::VertexLit{}, 0);
  bool has_lightmap = false;
  i32 count = 0;

  for (u32 s = 0; s < kStageCapacity && active(m, slot(s)); ++s) {
    const Ptr stage = slot(s);
    ++count;
    if (first_image(m, stage) == 0) {
      renderer_print(m, self, 3, kMissingImageFormat, build);
      set(m, stage, ShaderStage::Active{}, 0);
      continue;
    }
    if (colour_gen(m, stage) == 10) set(m, build, ShaderRecord::VertexLit{}, 1);
    for (u32 b = 0; b < 2; ++b) {
      const Ptr bundle = bundle_at(stage, b);
      if (get(m, bundle, TextureBundle::Lightmap{}) != 0) {
        if (get(m, bundle, TextureBundle::TexGen{}) == 0) set(m, bundle, TextureBundle::TexGen{}, 2);
        has_lightmap = true;
      } else if (get(m, bundle, TextureBundle::TexGen{}) == 0) {
        set(m, bundle, TextureBundle::TexGen{}, 3);
      }
    }
    if (blend_byte(m, stage) != 0 && blend_byte(m, slot(0)) != 0) {
      const u32 src = state_bits(m, stage) & 0xf, dst = state_bits(m, stage) & 0xf0;
      if (!fog_only) {
        i32 adjust = get(m, stage, ShaderStage::BlendAdjust{});
        if (src == 2 && dst == 0x20) adjust = 1;
        else if (src == 2 && dst == 0x60) adjust = 2;
        else if (src == 1 && dst == 0x40) adjust = 1;
        else if (src == 5 && (dst == 0x60 || dst == 0x20)) adjust = 3;
        set(m, stage, ShaderStage::BlendAdjust{}, adjust);
      }
      if (sort_unset(m)) set_sort(m, (state_bits(m, stage) & 0x100) != 0 ? 6.0f : 10.0f);
    }
  }
  if (sort_unset(m)) set_sort(m, 4.0f);

  if (count > 1) {
    if (renderer::cvar_int(m, kVertexLightCvar) != 0 || m.i32(kHardwareKind) == 4) {
      collapse_for_vertex_light(m);
      count = 1;
      has_lightmap = false;
    } else if (m.u32(kMultitextureEntry) != 0) {
      collapse_for_two_units(m, self, count);
    }
  }

  if (get(m, build, ShaderRecord::LightmapIndex{}) >= 0 && !has_lightmap) {
    renderer_print(m, self, 3, kNoLightmapFormat, build);
    set(m, build, ShaderRecord::LightmapIndex{}, -1);
  }

  if (m.u32(kCombineCapability) != 0 && active(m, slot(0)) && !active(m, slot(1)) && colour_gen(m, slot(0)) == 1 &&
      alpha_gen(m, slot(0)) == 0 && (blend_byte(m, slot(0)) == 0 || (blend_byte(m, slot(0)) & 0x12) == 0x12)) {
    set(m, slot(0), ShaderStage::ColourGen{}, 14);
    set(m, slot(0), ShaderStage::AlphaGen{}, 17);
  }

  if (!fog_only) {
    copy_bytes(m, kFogStageBuild, kStageBuild, ShaderStage::size * kStageCapacity);
    copy_bytes(m, kAltStageBuild, kStageBuild, ShaderStage::size * kStageCapacity);
  }

  if (count >= i32(kStageCapacity)) renderer::renderer_error(m, self, kErrorDrop, kNoRoomForExtraFormat, build);
  const u32 n = u32(count);
  const u32 depth = n > 0 ? state_bits(m, slot(n - 1)) & 0xd00 : 0;
  add_extra_stage(m, stage_at(kFogStageBuild, n), depth, 11, 0, m.u32(kDensityRampImage), 5);
  add_extra_stage(m, stage_at(kAltStageBuild, n), depth, 16, 18, m.u32(kWhiteImage), 1);

  for (u32 s = 0; s < kStageCapacity; ++s) {
    set(m, slot(s), ShaderStage::BlendAdjust{}, 0);
    if (colour_gen(m, slot(s)) == 14) set(m, slot(s), ShaderStage::ColourGen{}, 1);
    if (alpha_gen(m, slot(s)) == 17) set(m, slot(s), ShaderStage::AlphaGen{}, 0);
  }

  i32 fog_count = active_count(m, kFogStageBuild);
  const i32 stage_count = active_count(m, kStageBuild);
  i32 alt_count = active_count(m, kAltStageBuild);
  for (Address list : {kFogStageBuild, kAltStageBuild})
    for (u32 s = 0; s < kStageCapacity; ++s) {
      const Ptr stage = stage_at(list, s);
      if (colour_gen(m, stage) == 14)
        set(m, stage, ShaderStage::StateBits{},
            state_bits(m, stage) | (get(m, stage, ShaderStage::Combine{}) != 0 ? 0x4000u : 0x2000u));
    }
  if (!fog_only) {
    if (drops_first(m, kFogStageBuild)) --fog_count;
    if (drops_first(m, kAltStageBuild)) --alt_count;
  }
  set(m, build, ShaderRecord::FogCount{}, fog_count);
  set(m, build, ShaderRecord::StageCount{}, stage_count);
  set(m, build, ShaderRecord::AltCount{}, alt_count);

  u32 list_bits = 0;
  for (u32 s = 0; s < kStageCapacity; ++s) {
    const Ptr stage = stage_at(kAltStageBuild, s);
    if (!active(m, stage)) continue;
    set(m, stage, ShaderStage::ListMark{}, 1);
    list_bits |= 4;
  }
  if (stage_count == fog_count)
    for (u32 s = 0; s < kStageCapacity; ++s) {
      const Ptr stage = stage_at(kFogStageBuild, s);
      if (!active(m, stage)) continue;
      set(m, stage, ShaderStage::ListMark{}, 1);
      list_bits |= 2;
    }
  set(m, build, ShaderRecord::ListBits{}, list_bits);

  const Ptr first = slot(0);
  u32 iterator = kIteratorGeneric;
  if (get(m, build, ShaderRecord::Sky{}) != 0) {
    iterator = kIteratorSky;
  } else if (renderer::cvar_int(m, kSingleStagePathsOffCvar) == 0 && stage_count == 1) {
    const bool plain = alpha_gen(m, first) == 0 && tex_gen(m, first, 0) == 3 &&
                       get(m, build, ShaderRecord::Flag0b8{}) == 0 && get(m, build, ShaderRecord::DeformCount{}) == 0;
    const u32 combine = get(m, first, ShaderStage::Combine{}) & 3;
    if (plain && colour_gen(m, first) == 10 && combine == 0) {
      iterator = kIteratorVertexColour;
    } else if (plain && colour_gen(m, first) == 1 && tex_gen(m, first, 1) == 2 && combine != 0) {
      iterator = kIteratorLightmapped;
    }
  }
  set(m, build, ShaderRecord::StageIterator{}, iterator);
  set(m, build, ShaderRecord::SingleVertexColour{},
      stage_count == 1 && colour_gen(m, first) == 10 && alpha_gen(m, first) == 0 ? 1 : 0);

  const i32 registered = m.i32(kShaderCount);
  if (registered < 0 || u32(registered) >= kShaderCapacity) {
    renderer_print(m, self, 3, kTableFullFormat);
    return hand_out_default();
  }
  const Ptr copy = call_service(m, self, renderer::kAllocTag11, ShaderRecord::size);
  copy_bytes(m, copy, build, ShaderRecord::size);
  set(m, copy, ShaderRecord::Next{}, get(m, entry, ShaderNameEntry::Shaders{}));
  set(m, entry, ShaderNameEntry::Shaders{}, copy);
  m.set_u32(kShaderTable + 4 * u32(registered), copy);
  m.set_u32(kShaderSortedTable + 4 * u32(registered), copy);
  set(m, copy, ShaderRecord::Handle{}, registered);
  set(m, copy, ShaderRecord::SortedIndex{}, registered);
  m.set_i32(kShaderCount, registered + 1);

  struct List {
    Address source;
    u32 count_offset, pointers_offset;
  };
  const List lists[] = {
      {kStageBuild, ShaderRecord::StageCount::offset, ShaderRecord::Stages::offset},
      {kFogStageBuild, ShaderRecord::FogCount::offset, ShaderRecord::FogStages::offset},
      {kAltStageBuild, ShaderRecord::AltCount::offset, ShaderRecord::AltStages::offset},
  };
  for (const List& list : lists) {
    const i32 wanted = m.i32(copy + list.count_offset);
    for (i32 i = 0; i < wanted && u32(i) < kStageCapacity; ++i) {
      const Ptr source = stage_at(list.source, u32(i));
      if (!active(m, source)) {
        m.set_i32(copy + list.count_offset, i);
        break;
      }
      const Ptr stage = call_service(m, self, renderer::kAllocTag11, ShaderStage::size);
      copy_bytes(m, stage, source, ShaderStage::size);
      m.set_u32(copy + list.pointers_offset + 4 * u32(i), stage);
      for (u32 b = 0; b < 2; ++b) {
        const u32 modifiers = u32(get(m, bundle_at(source, b), TextureBundle::ModifierCount{}));
        if (modifiers == 0 || modifiers > kModifierCapacity) continue;
        const Ptr records = call_service(m, self, renderer::kAllocTag11, modifiers * TexCoordModifier::size);
        copy_bytes(m, records, get(m, bundle_at(source, b), TextureBundle::Modifiers{}),
                   modifiers * TexCoordModifier::size);
        set(m, bundle_at(stage, b), TextureBundle::Modifiers{}, records);
      }
    }
  }

  const float sort = get(m, copy, ShaderRecord::SortValue{});
  i32 j = registered - 1;
  for (; j >= 0; --j) {
    const Ptr other = m.u32(kShaderSortedTable + 4 * u32(j));
    if (!(get(m, other, ShaderRecord::SortValue{}) > sort)) break;
    m.set_u32(kShaderSortedTable + 4 * u32(j + 1), other);
    set(m, other, ShaderRecord::SortedIndex{}, j + 1);
  }
  m.set_u32(kShaderSortedTable + 4 * u32(j + 1), copy);
  set(m, copy, ShaderRecord::SortedIndex{}, j + 1);
  m.set_u32(kNameCurrent, 0);
  return copy;
}

}  // namespace engine
