// The shader exports: names to handles for the client, the client game and
// the interface; handles back to records; and the shader list command.
#include <cstring>

#include "engine/common/core_services.h"
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shaders/shaders.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace renderer::shaders;
using renderer::call_service;
using renderer::renderer_print;

namespace {

constexpr Address kNameTooLongText = 0x4f9d94;
constexpr Address kBadHandleFormat = 0x4f9db4;
constexpr u32 kNameSize = 64;

constexpr Address kListHeader = kTextTeardownEnd;
constexpr Address kListStageCountFormat = kTextNumberListItem;
constexpr Address kListLightmapText = 0x4f9e5c;
constexpr Address kListBlankText = 0x4f9e58;
constexpr Address kListNoCombineText = 0x4f9e50;
constexpr Address kListCombineFormat = 0x4f9e40;
constexpr Address kListAddCombineText = 0x4f9e4c;
constexpr Address kListModulateCombineText = 0x4e0800;
constexpr Address kListEmptyText = kTextSeparator;
constexpr Address kListDefinedText = 0x4f9e3c;
constexpr Address kListDefaultedFormat = 0x4f9e00;
constexpr Address kListNameFormat = 0x4f9df8;
constexpr Address kListCountFormat = 0x4f9de4;
constexpr Address kListFooter = kTextMessageHeader;

constexpr std::pair<Address, Address> kIteratorTexts[] = {{kIteratorGeneric, 0x4f9e34},
                                                          {kIteratorSky, 0x4f9e2c},
                                                          {kIteratorLightmapped, 0x4f9e24},
                                                          {kIteratorVertexColour, 0x4f9e1c}};
constexpr Address kOtherIteratorText = 0x4f9e14;

i32 handle_of(const Machine& m, Ptr shader) {
  return get(m, shader, ShaderRecord::Defaulted{}) != 0 ? 0 : get(m, shader, ShaderRecord::Handle{});
}

template <Address Caller>
i32 register_shader(Machine& m, Ptr name, i32 flags) {
  if (crt::text_length(m, name, kNameSize) >= kNameSize) {
    engine_print(m, Caller, kNameTooLongText);
    return 0;
  }
  return handle_of(m, routines::call_direct(m, Caller, render_shader_lookup_or_create, name, -4, flags, flags, flags));
}

}  // namespace

GUEST_CDECL(0x479a00, render_shader_handle_3d, i32, (Ptr name)) { return register_shader<self>(m, name, 1); }

GUEST_CDECL(0x479a50, render_shader_handle_2d, i32, (Ptr name)) { return register_shader<self>(m, name, 0); }

GUEST_CDECL(0x479aa0, render_shader_handle_variant, i32, (Ptr name)) {
  if (name == 0 || m.u8(name) == 0) return 0;
  u32 stem = 0;
  while (stem < kNameSize && m.u8(name + stem) != 0 && m.u8(name + stem) != '.') ++stem;
  // The stem must fit the 64-byte copy, as for the other two exports.
  if (stem >= kNameSize) {
    engine_print(m, self, kNameTooLongText);
    return 0;
  }
  const StackBuffer stripped(m, kNameSize);
  std::memmove(m.ptr(stripped), m.ptr(name), stem);
  m.set_u8(stripped + stem, 0);
  const Ptr entry = find_name_entry(m, self, stripped, true);
  const Ptr shader = entry == 0 ? 0 : get(m, entry, ShaderNameEntry::Shaders{});
  // A name the script index knows but nobody registered yet is made as a
  // name unknown to the index would be.
  if (shader == 0) {
    m.set_u32(kNameCurrent, 0);
    return handle_of(m, call(m, render_shader_lookup_or_create, name, -4, 0, 0, 0));
  }
  m.set_u32(kNameCurrent, 0);
  const Ptr stage = get(m, shader, ShaderRecord::Stages{});
  const Ptr image = stage == 0 ? 0 : get(m, bundle_at(stage, 0), TextureBundle::Images{});
  if (image != 0) {
    namespace img = renderer::images;
    const Ptr reloaded = perform_call<Cdecl, Ptr>(m, self, [&] { cpu::dispatch(m, kImageReload); }, image,
                                                  get(m, image, img::ImageRecord::Mipmapped{}),
                                                  get(m, image, img::ImageRecord::AllowSizeReduction{}),
                                                  get(m, image, img::ImageRecord::FullPrecision{}),
                                                  get(m, image, img::ImageRecord::WrapMode{}));
    set(m, bundle_at(stage, 0), TextureBundle::Images{}, reloaded);
  }
  return get(m, shader, ShaderRecord::Handle{});
}

GUEST_CDECL(0x479bc0, render_shader_record, Ptr, (i32 handle)) {
  if (handle < 0 || handle >= m.i32(kShaderCount)) {
    renderer_print(m, self, 3, kBadHandleFormat, handle);
    return m.u32(kDefaultShader);
  }
  return m.u32(kShaderTable + 4 * u32(handle));
}

GUEST_CDECL(0x479bf0, render_shader_list_command, void, ()) {
  renderer_print(m, self, 0, kListHeader);
  i32 i = 0;
  for (; i < m.i32(kShaderCount) && u32(i) < kShaderCapacity; ++i) {
    const bool sorted = call_service<i32>(m, self, renderer::kCommandArgumentCount) > 1;
    const Ptr shader = m.u32((sorted ? kShaderSortedTable : kShaderTable) + 4 * u32(i));
    renderer_print(m, self, 0, kListStageCountFormat, get(m, shader, ShaderRecord::StageCount{}));
    renderer_print(m, self, 0, get(m, shader, ShaderRecord::LightmapIndex{}) >= 0 ? kListLightmapText : kListBlankText);
    bool add = false, modulate = false;
    for (u32 s = 0; s < kStageCapacity; ++s) {
      const Ptr stage = get(m, shader, ShaderRecord::Stages{}, s);
      if (stage == 0) break;
      add |= (get(m, stage, ShaderStage::Combine{}) & 2) != 0;
      modulate |= (get(m, stage, ShaderStage::Combine{}) & 1) != 0;
    }
    if (!add && !modulate) {
      renderer_print(m, self, 0, kListNoCombineText);
    } else {
      renderer_print(m, self, 0, kListCombineFormat, add ? kListAddCombineText : kListEmptyText,
                     modulate ? kListModulateCombineText : kListEmptyText);
    }
    renderer_print(m, self, 0, get(m, shader, ShaderRecord::Defined{}) != 0 ? kListDefinedText : kListBlankText);
    Address iterator_text = kOtherIteratorText;
    for (const auto& [iterator, text] : kIteratorTexts)
      if (get(m, shader, ShaderRecord::StageIterator{}) == iterator) iterator_text = text;
    renderer_print(m, self, 0, iterator_text);
    renderer_print(m, self, 0, get(m, shader, ShaderRecord::Defaulted{}) != 0 ? kListDefaultedFormat : kListNameFormat,
                   shader);
  }
  renderer_print(m, self, 0, kListCountFormat, i);
  renderer_print(m, self, 0, kListFooter);
}

}  // namespace engine
