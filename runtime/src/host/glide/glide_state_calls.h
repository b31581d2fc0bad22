// The Glide calls that store render state, answer hardware queries or fill
// fog tables. Each takes its guest arguments in stdcall order and returns
// eax; the calls that change the state do nothing while Glide is closed.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/machine_state.h"

namespace host {

using GlideFogTable = std::array<std::uint8_t, 64>;

// The open-state setters (eax 0).
std::uint32_t gr_clip_window(cpu::MachineState& m, std::int32_t min_x, std::int32_t min_y, std::int32_t max_x,
                             std::int32_t max_y);
std::uint32_t gr_alpha_blend_function(cpu::MachineState& m, std::int32_t rgb_src, std::int32_t rgb_dst,
                                      std::int32_t alpha_src, std::int32_t alpha_dst);
std::uint32_t gr_constant_color_value(cpu::MachineState& m, std::uint32_t colour);
std::uint32_t gr_cull_mode(cpu::MachineState& m, std::int32_t mode);
std::uint32_t gr_depth_buffer_mode(cpu::MachineState& m, std::int32_t mode);
std::uint32_t gr_depth_buffer_function(cpu::MachineState& m, std::int32_t function);
std::uint32_t gr_alpha_test_function(cpu::MachineState& m, std::int32_t function);
std::uint32_t gr_alpha_test_reference_value(cpu::MachineState& m, std::uint32_t value);
std::uint32_t gr_chromakey_mode(cpu::MachineState& m, std::uint32_t mode);
std::uint32_t gr_chromakey_value(cpu::MachineState& m, std::uint32_t colour);
std::uint32_t gr_fog_mode(cpu::MachineState& m, std::int32_t mode);
std::uint32_t gr_fog_color_value(cpu::MachineState& m, std::uint32_t colour);
std::uint32_t gr_fog_table(cpu::MachineState& m, cpu::GuestAddress table);
std::uint32_t gr_color_combine(cpu::MachineState& m, std::int32_t function, std::int32_t factor, std::int32_t local,
                               std::int32_t other, std::uint32_t invert);
std::uint32_t gr_alpha_combine(cpu::MachineState& m, std::int32_t function, std::int32_t factor, std::int32_t local,
                               std::int32_t other, std::uint32_t invert);
std::uint32_t gu_color_combine_function(cpu::MachineState& m, std::uint32_t preset);
std::uint32_t gr_tex_filter_mode(cpu::MachineState& m, std::uint32_t tmu, std::uint32_t min_filter,
                                 std::uint32_t mag_filter);
std::uint32_t gr_tex_clamp_mode(cpu::MachineState& m, std::uint32_t tmu, std::uint32_t s_mode, std::uint32_t t_mode);
std::uint32_t gr_depth_mask(cpu::MachineState& m, std::uint32_t mask);
std::uint32_t gr_color_mask(cpu::MachineState& m, std::uint32_t rgb, std::uint32_t alpha);

// Answers that need no open Glide.
std::uint32_t gr_sst_query_hardware(cpu::MachineState& m, cpu::GuestAddress record);  // eax 1
std::uint32_t gr_sst_query_boards(cpu::MachineState& m, cpu::GuestAddress record);    // eax 1
std::uint32_t gu_fog_generate_linear(cpu::MachineState& m, cpu::GuestAddress table, float near_w, float far_w);

// The linear fog table from near_w to far_w, in single precision.
GlideFogTable linear_fog_table(float near_w, float far_w);

}  // namespace host
