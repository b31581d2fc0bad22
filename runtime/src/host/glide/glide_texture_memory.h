// Glide texture memory. No memory is kept: every download is decoded at
// once and filed in the context's texture map under a key, and selecting a
// texture stores its key. The low-level calls key textures by the start
// address the guest chose; the utility layer's allocations key theirs by
// mipmap id with bit 31 set, so the two key spaces meet.
//
// Every call takes its guest arguments in stdcall order and returns eax;
// the calls that change the state do nothing while Glide is closed.
#pragma once

#include <cstdint>

#include "cpu/machine_state.h"

namespace host {

inline constexpr std::uint32_t kGlideTextureMemory = 0x400000;  // 4 MiB on the one texture unit
inline constexpr std::uint32_t kAllocationKeyBit = 0x80000000u;
inline constexpr std::uint32_t kPaletteTable = 2;  // grTexDownloadTable's palette type

// Bytes a mip chain takes in texture memory: its texels, rounded up to a
// multiple of 8; 0 when small_lod is below large_lod (unsigned).
std::uint32_t glide_texture_memory_required(std::uint32_t small_lod, std::uint32_t large_lod, std::int32_t aspect,
                                            std::int32_t format);

// Fixed answers: the texture memory runs from 0 to 4 MiB. The maximum also
// serves guTexMemQueryAvail.
std::uint32_t gr_tex_min_address(cpu::MachineState& m, std::uint32_t tmu);
std::uint32_t gr_tex_max_address(cpu::MachineState& m, std::uint32_t tmu);

// The texture-info record at `info`: small_lod, large_lod, aspect, format,
// texel address, one 32-bit word each.
std::uint32_t gr_tex_texture_mem_required(cpu::MachineState& m, std::uint32_t even_odd, cpu::GuestAddress info);
std::uint32_t gr_tex_calc_mem_required(cpu::MachineState& m, std::uint32_t small_lod, std::uint32_t large_lod,
                                       std::int32_t aspect, std::int32_t format);
std::uint32_t gr_tex_download_mip_map(cpu::MachineState& m, std::uint32_t tmu, std::uint32_t start,
                                      std::uint32_t even_odd, cpu::GuestAddress info);
std::uint32_t gr_tex_source(cpu::MachineState& m, std::uint32_t tmu, std::uint32_t start, std::uint32_t even_odd,
                            cpu::GuestAddress info);
std::uint32_t gr_tex_download_table(cpu::MachineState& m, std::uint32_t tmu, std::uint32_t type,
                                    cpu::GuestAddress data);

// The utility layer: eax is the new mipmap id (0 while closed).
std::uint32_t gu_tex_allocate_memory(cpu::MachineState& m, std::uint32_t tmu, std::uint32_t odd_even_mask,
                                     std::uint32_t width, std::uint32_t height, std::int32_t format,
                                     std::uint32_t mipmap_mode, std::int32_t small_lod, std::int32_t large_lod,
                                     std::int32_t aspect, std::uint32_t s_clamp, std::uint32_t t_clamp,
                                     std::uint32_t min_filter, std::uint32_t mag_filter, std::uint32_t lod_bias,
                                     std::uint32_t trilinear);
std::uint32_t gu_tex_download_mip_map(cpu::MachineState& m, std::uint32_t id, cpu::GuestAddress data,
                                      cpu::GuestAddress ncc_table);
std::uint32_t gu_tex_source(cpu::MachineState& m, std::uint32_t id);
// Forgets the allocations; the textures and the texture source stay.
std::uint32_t gu_tex_mem_reset(cpu::MachineState& m);

}  // namespace host
