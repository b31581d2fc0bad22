#include "host/glide/glide_names.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "host/glide/glide_draw.h"
#include "host/glide/glide_frame.h"
#include "host/glide/glide_lfb.h"
#include "host/glide/glide_open.h"
#include "host/glide/glide_state_calls.h"
#include "host/glide/glide_texture_memory.h"

namespace host {

namespace {

constexpr unsigned kMostStubArguments = 16;

constexpr auto kGenericStubs = []<std::size_t... K>(std::index_sequence<K...>) {
  return std::array<ImportImplementation, sizeof...(K)>{fixed_stub<0, K>...};
}(std::make_index_sequence<kMostStubArguments + 1>{});

// grTexMinAddress answers 0 like the one-argument stub, and is that stub.
constexpr ImportFunction kGlideNames[] = {
    {"_grSstQueryHardware@4", stdcall_import<gr_sst_query_hardware>},
    {"_grSstQueryBoards@4", stdcall_import<gr_sst_query_boards>},
    {"_grSstWinOpen@28", stdcall_import<gr_sst_win_open>},
    {"_grSstScreenWidth@0", fixed_stub<640, 0>},
    {"_grSstScreenHeight@0", fixed_stub<480, 0>},
    {"_grLfbLock@24", stdcall_import<gr_lfb_lock>},
    {"_grLfbUnlock@8", stdcall_import<gr_lfb_unlock>},
    {"_grBufferClear@12", stdcall_import<gr_buffer_clear>},
    {"_grBufferSwap@4", stdcall_import<gr_buffer_swap>},
    {"_guColorCombineFunction@4", stdcall_import<gu_color_combine_function>},
    {"_guFogGenerateLinear@12", stdcall_import<gu_fog_generate_linear>},
    {"_guTexAllocateMemory@60", stdcall_import<gu_tex_allocate_memory>},
    {"_guTexDownloadMipMap@12", stdcall_import<gu_tex_download_mip_map>},
    {"_guTexSource@4", stdcall_import<gu_tex_source>},
    {"_guTexMemReset@0", stdcall_import<gu_tex_mem_reset>},
    {"_guTexMemQueryAvail@4", stdcall_import<gr_tex_max_address>},
    {"_grTexMinAddress@4", kGenericStubs[1]},
    {"_grTexMaxAddress@4", stdcall_import<gr_tex_max_address>},
    {"_grTexTextureMemRequired@8", stdcall_import<gr_tex_texture_mem_required>},
    {"_grTexCalcMemRequired@16", stdcall_import<gr_tex_calc_mem_required>},
    {"_grTexDownloadMipMap@16", stdcall_import<gr_tex_download_mip_map>},
    {"_grTexDownloadTable@12", stdcall_import<gr_tex_download_table>},
    {"_grTexSource@16", stdcall_import<gr_tex_source>},
    {"_grTexFilterMode@12", stdcall_import<gr_tex_filter_mode>},
    {"_grTexClampMode@12", stdcall_import<gr_tex_clamp_mode>},
    {"_grColorCombine@20", stdcall_import<gr_color_combine>},
    {"_grAlphaCombine@20", stdcall_import<gr_alpha_combine>},
    {"_grAlphaBlendFunction@16", stdcall_import<gr_alpha_blend_function>},
    {"_grAlphaTestFunction@4", stdcall_import<gr_alpha_test_function>},
    {"_grAlphaTestReferenceValue@4", stdcall_import<gr_alpha_test_reference_value>},
    {"_grChromakeyMode@4", stdcall_import<gr_chromakey_mode>},
    {"_grChromakeyValue@4", stdcall_import<gr_chromakey_value>},
    {"_grConstantColorValue@4", stdcall_import<gr_constant_color_value>},
    {"_grCullMode@4", stdcall_import<gr_cull_mode>},
    {"_grDepthBufferMode@4", stdcall_import<gr_depth_buffer_mode>},
    {"_grDepthBufferFunction@4", stdcall_import<gr_depth_buffer_function>},
    {"_grDepthMask@4", stdcall_import<gr_depth_mask>},
    {"_grColorMask@8", stdcall_import<gr_color_mask>},
    {"_grFogMode@4", stdcall_import<gr_fog_mode>},
    {"_grFogColorValue@4", stdcall_import<gr_fog_color_value>},
    {"_grFogTable@4", stdcall_import<gr_fog_table>},
    {"_grClipWindow@16", stdcall_import<gr_clip_window>},
    {"_grDrawTriangle@12", stdcall_import<gr_draw_triangle>},
    {"_grAADrawTriangle@24", stdcall_import<gr_aa_draw_triangle>},
    {"_grDrawPolygonVertexList@8", stdcall_import<gr_draw_polygon_vertex_list>},
    {"_grDrawPlanarPolygonVertexList@8", stdcall_import<gr_draw_polygon_vertex_list>},
    {"_grAADrawPolygonVertexList@8", stdcall_import<gr_draw_polygon_vertex_list>},
    {"_grDrawPolygon@12", stdcall_import<gr_draw_polygon>},
    {"_grDrawPlanarPolygon@12", stdcall_import<gr_draw_polygon>},
    {"_grAADrawPolygon@12", stdcall_import<gr_draw_polygon>},
};

// The declared byte count after the last "@": an optional "+" and then
// only digits, within 32 bits.
std::optional<std::uint32_t> declared_bytes(std::string_view name) {
  const std::size_t at = name.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view count = name.substr(at + 1);
  if (!count.empty() && count.front() == '+') count.remove_prefix(1);
  if (count.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : count) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

ImportImplementation glide_generic_match(std::string_view name) {
  const std::optional<std::uint32_t> bytes = declared_bytes(name);
  if (!bytes || *bytes % 4 != 0 || *bytes / 4 > kMostStubArguments) return nullptr;
  return kGenericStubs[*bytes / 4];
}

}  // namespace

std::span<const ImportFunction> glide_names() { return kGlideNames; }

ImportImplementation glide_generic_stub(unsigned arguments) {
  return arguments <= kMostStubArguments ? kGenericStubs[arguments] : nullptr;
}

ImportImplementation resolve_glide(std::string_view name) {
  for (const ImportFunction& entry : kGlideNames) {
    if (entry.name == name) return entry.implementation;
  }
  return glide_generic_match(name);
}

ImportLibrary glide_library() { return {"glide2x.dll", {kGlideNames, glide_generic_match}}; }

}  // namespace host
