#include "host/glide/glide_state_calls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/glide/glide_state.h"
#include "host/glide/guest_bytes.h"

namespace host {

GlideState* open_glide(cpu::MachineState& m) { return host_of(m).glide.get(); }

namespace {

using u32 = std::uint32_t;
using i32 = std::int32_t;

// Runs `change` on the render state of the open Glide; nothing while closed.
template <class Change>
u32 change_render(cpu::MachineState& m, Change change) {
  if (GlideState* glide = open_glide(m)) change(glide->context.render);
  return 0;
}

struct CombinePreset {
  i32 function, factor, local, other;
};
// guColorCombineFunction's presets; every value past the table is the last.
constexpr CombinePreset kColourCombinePresets[] = {
    {0, 0, 0, 0}, {1, 0, 1, 0}, {1, 0, 0, 0}, {3, 8, 0, 1}, {3, 8, 0, 1}, {3, 1, 1, 1}, {3, 1, 0, 1}, {3, 8, 0, 1},
};

}  // namespace

u32 gr_clip_window(cpu::MachineState& m, i32 min_x, i32 min_y, i32 max_x, i32 max_y) {
  // An inverted rectangle is kept as it is: it clips everything away.
  return change_render(m, [&](GlideRenderState& r) {
    r.clip_min_x = std::max(min_x, 0);
    r.clip_min_y = std::max(min_y, 0);
    r.clip_max_x = std::clamp(max_x, 0, kGlideScreenWidth);
    r.clip_max_y = std::clamp(max_y, 0, kGlideScreenHeight);
  });
}

u32 gr_alpha_blend_function(cpu::MachineState& m, i32 rgb_src, i32 rgb_dst, i32 /*alpha_src*/, i32 /*alpha_dst*/) {
  return change_render(m, [&](GlideRenderState& r) {
    r.blend_src = rgb_src;
    r.blend_dst = rgb_dst;
  });
}

u32 gr_constant_color_value(cpu::MachineState& m, u32 colour) {
  return change_render(m, [&](GlideRenderState& r) { r.constant_colour = colour; });
}

u32 gr_cull_mode(cpu::MachineState& m, i32 mode) {
  return change_render(m, [&](GlideRenderState& r) { r.cull_mode = mode; });
}

u32 gr_depth_buffer_mode(cpu::MachineState& m, i32 mode) {
  return change_render(m, [&](GlideRenderState& r) { r.depth_mode = mode; });
}

u32 gr_depth_buffer_function(cpu::MachineState& m, i32 function) {
  return change_render(m, [&](GlideRenderState& r) { r.depth_function = function; });
}

u32 gr_alpha_test_function(cpu::MachineState& m, i32 function) {
  return change_render(m, [&](GlideRenderState& r) { r.alpha_test_function = function; });
}

u32 gr_alpha_test_reference_value(cpu::MachineState& m, u32 value) {
  return change_render(m, [&](GlideRenderState& r) { r.alpha_reference = static_cast<float>(value & 0xFFu); });
}

u32 gr_chromakey_mode(cpu::MachineState& m, u32 mode) {
  return change_render(m, [&](GlideRenderState& r) { r.chroma_key_on = mode != 0; });
}

u32 gr_chromakey_value(cpu::MachineState& m, u32 colour) {
  return change_render(m, [&](GlideRenderState& r) { r.chroma_key_value = colour; });
}

u32 gr_fog_mode(cpu::MachineState& m, i32 mode) {
  return change_render(m, [&](GlideRenderState& r) { r.fog_mode = mode; });
}

u32 gr_fog_color_value(cpu::MachineState& m, u32 colour) {
  return change_render(m, [&](GlideRenderState& r) { r.fog_colour = colour; });
}

u32 gr_fog_table(cpu::MachineState& m, cpu::GuestAddress table) {
  return change_render(m, [&](GlideRenderState& r) { read_guest_block(m, table, r.fog_table); });
}

u32 gr_color_combine(cpu::MachineState& m, i32 function, i32 factor, i32 local, i32 other, u32 invert) {
  return change_render(m, [&](GlideRenderState& r) {
    r.colour_function = function;
    r.colour_factor = factor;
    r.colour_local = local;
    r.colour_other = other;
    r.colour_invert = invert != 0;
  });
}

u32 gr_alpha_combine(cpu::MachineState& m, i32 function, i32 factor, i32 local, i32 other, u32 invert) {
  return change_render(m, [&](GlideRenderState& r) {
    r.alpha_function = function;
    r.alpha_factor = factor;
    r.alpha_local = local;
    r.alpha_other = other;
    r.alpha_invert = invert != 0;
  });
}

u32 gu_color_combine_function(cpu::MachineState& m, u32 preset) {
  constexpr u32 kLast = std::size(kColourCombinePresets) - 1;
  const CombinePreset& p = kColourCombinePresets[std::min(preset, kLast)];
  return change_render(m, [&](GlideRenderState& r) {
    r.colour_function = p.function;
    r.colour_factor = p.factor;
    r.colour_local = p.local;
    r.colour_other = p.other;
    r.colour_invert = false;
  });
}

u32 gr_tex_filter_mode(cpu::MachineState& m, u32 /*tmu*/, u32 min_filter, u32 mag_filter) {
  return change_render(m, [&](GlideRenderState& r) { r.bilinear = min_filter != 0 || mag_filter != 0; });
}

u32 gr_tex_clamp_mode(cpu::MachineState& m, u32 /*tmu*/, u32 s_mode, u32 t_mode) {
  return change_render(m, [&](GlideRenderState& r) {
    r.clamp_s = s_mode != 0;
    r.clamp_t = t_mode != 0;
  });
}

u32 gr_depth_mask(cpu::MachineState& m, u32 mask) {
  return change_render(m, [&](GlideRenderState& r) { r.depth_mask = mask != 0; });
}

u32 gr_color_mask(cpu::MachineState& m, u32 rgb, u32 /*alpha*/) {
  return change_render(m, [&](GlideRenderState& r) { r.colour_mask = rgb != 0; });
}

u32 gr_sst_query_hardware(cpu::MachineState& m, cpu::GuestAddress record) {
  // One Voodoo-class board: 4 MiB frame buffer, one texture unit with 4 MiB.
  constexpr u32 kAnswer[] = {1, 0, 4, 2, 1, 0, 1, 4};
  for (u32 i = 0; i < std::size(kAnswer); ++i) write_guest_word(m, record + 4 * i, kAnswer[i]);
  return 1;
}

u32 gr_sst_query_boards(cpu::MachineState& m, cpu::GuestAddress record) {
  write_guest_word(m, record, 1);
  return 1;
}

GlideFogTable linear_fog_table(float near_w, float far_w) {
  GlideFogTable table{};
  for (int i = 0; i < 64; ++i) {
    const float w = std::ldexp(1.0f, i / 4 + 3) / static_cast<float>(8 - i % 4);
    const float f = (w - near_w) / (far_w - near_w);
    if (std::isnan(f)) continue;  // stays 0
    const float scaled = std::clamp(std::clamp(f, 0.0f, 1.0f) * 255.0f, 0.0f, 255.0f);
    table[i] = static_cast<std::uint8_t>(scaled);
  }
  return table;
}

u32 gu_fog_generate_linear(cpu::MachineState& m, cpu::GuestAddress table, float near_w, float far_w) {
  write_guest_block(m, table, linear_fog_table(near_w, far_w));
  return 0;
}

}  // namespace host
