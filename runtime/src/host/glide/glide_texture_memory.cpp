#include "host/glide/glide_texture_memory.h"

#include "host/glide/glide_state.h"
#include "host/glide/glide_textures.h"
#include "host/glide/guest_bytes.h"

namespace host {

namespace {

using u32 = std::uint32_t;
using i32 = std::int32_t;

struct TextureInfo {
  u32 small_lod, large_lod;
  i32 aspect, format;
  cpu::GuestAddress data;
};

TextureInfo read_texture_info(const cpu::MachineState& m, cpu::GuestAddress info) {
  return {read_guest_word(m, info), read_guest_word(m, info + 4), static_cast<i32>(read_guest_word(m, info + 8)),
          static_cast<i32>(read_guest_word(m, info + 12)), read_guest_word(m, info + 16)};
}

// The allocation `id` names, or nullptr while closed or for an unknown id.
const MipmapAllocation* allocation(GlideState* glide, u32 id) {
  if (glide == nullptr || id >= glide->context.allocations.size()) return nullptr;
  return &glide->context.allocations[id];
}

}  // namespace

u32 glide_texture_memory_required(u32 small_lod, u32 large_lod, i32 aspect, i32 format) {
  const std::uint64_t bytes = glide_chain_bytes(small_lod, large_lod, aspect, format);
  return static_cast<u32>((bytes + 7) / 8 * 8);
}

u32 gr_tex_min_address(cpu::MachineState& /*m*/, u32 /*tmu*/) { return 0; }
u32 gr_tex_max_address(cpu::MachineState& /*m*/, u32 /*tmu*/) { return kGlideTextureMemory; }

u32 gr_tex_texture_mem_required(cpu::MachineState& m, u32 /*even_odd*/, cpu::GuestAddress info) {
  const TextureInfo i = read_texture_info(m, info);
  return glide_texture_memory_required(i.small_lod, i.large_lod, i.aspect, i.format);
}

u32 gr_tex_calc_mem_required(cpu::MachineState& /*m*/, u32 small_lod, u32 large_lod, i32 aspect, i32 format) {
  return glide_texture_memory_required(small_lod, large_lod, aspect, format);
}

u32 gr_tex_download_mip_map(cpu::MachineState& m, u32 /*tmu*/, u32 start, u32 /*even_odd*/, cpu::GuestAddress info) {
  if (GlideState* glide = open_glide(m)) {
    const TextureInfo i = read_texture_info(m, info);
    download_texture(m, glide->context, start, i.small_lod, i.large_lod, i.aspect, i.format, i.data);
  }
  return 0;
}

u32 gr_tex_source(cpu::MachineState& m, u32 /*tmu*/, u32 start, u32 /*even_odd*/, cpu::GuestAddress /*info*/) {
  // The clamp and filter settings stay as they are.
  if (GlideState* glide = open_glide(m)) glide->context.texture_source = start;
  return 0;
}

u32 gr_tex_download_table(cpu::MachineState& m, u32 /*tmu*/, u32 type, cpu::GuestAddress data) {
  GlideState* glide = open_glide(m);
  if (glide == nullptr || type != kPaletteTable) return 0;
  for (u32 i = 0; i < 256; ++i) glide->context.palette[i] = read_guest_word(m, data + 4 * i) & 0x00FFFFFFu;
  return 0;
}

u32 gu_tex_allocate_memory(cpu::MachineState& m, u32 /*tmu*/, u32 /*odd_even_mask*/, u32 /*width*/, u32 /*height*/,
                           i32 format, u32 /*mipmap_mode*/, i32 small_lod, i32 large_lod, i32 aspect, u32 s_clamp,
                           u32 t_clamp, u32 min_filter, u32 mag_filter, u32 /*lod_bias*/, u32 /*trilinear*/) {
  GlideState* glide = open_glide(m);
  if (glide == nullptr) return 0;
  auto& allocations = glide->context.allocations;
  allocations.push_back({small_lod, large_lod, aspect, format, s_clamp != 0, t_clamp != 0,
                         min_filter != 0 || mag_filter != 0});
  return static_cast<u32>(allocations.size() - 1);
}

u32 gu_tex_download_mip_map(cpu::MachineState& m, u32 id, cpu::GuestAddress data, cpu::GuestAddress /*ncc_table*/) {
  GlideState* glide = open_glide(m);
  if (const MipmapAllocation* a = allocation(glide, id)) {
    download_texture(m, glide->context, id | kAllocationKeyBit, static_cast<u32>(a->small_lod),
                     static_cast<u32>(a->large_lod), a->aspect, a->format, data);
  }
  return 0;
}

u32 gu_tex_source(cpu::MachineState& m, u32 id) {
  GlideState* glide = open_glide(m);
  if (const MipmapAllocation* a = allocation(glide, id)) {
    glide->context.texture_source = id | kAllocationKeyBit;
    GlideRenderState& render = glide->context.render;
    render.clamp_s = a->clamp_s;
    render.clamp_t = a->clamp_t;
    render.bilinear = a->bilinear;
  }
  return 0;
}

u32 gu_tex_mem_reset(cpu::MachineState& m) {
  if (GlideState* glide = open_glide(m)) glide->context.allocations.clear();
  return 0;
}

}  // namespace host
