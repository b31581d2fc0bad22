// Skins: which shader draws each named surface of a mesh model, read from
// skin files or made from one shader name; skin 0 draws with the default
// shader.
#include <cstring>

#include "engine/common/core_services.h"
#include "engine/common/image_data.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/text/strings.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace renderer;
using namespace renderer::images;

namespace {

constexpr Address kSkinZeroName = 0x4f740c;
constexpr Address kSkinFileExtension = 0x4f73b4;
constexpr Address kSkippedSurfaceText = 0x4f73ac;
constexpr Address kNoNameText = 0x4f7384;
constexpr Address kNameTooLongText = 0x4f73ec;
constexpr Address kTableFullFormat = 0x4f73bc;
constexpr Address kEmptyToken = kTextEmpty;
constexpr Address kListRuleText = kTextMessageHeader;
constexpr Address kListSkinFormat = kTextTraceItem;
constexpr Address kListSurfaceFormat = 0x4f741c;
constexpr u32 kTokenCapacity = 1024;
constexpr u32 kSkinSurfaceCapacity = 32;

bool blank(u8 c) { return i8(c) <= 0x20; }

Ptr new_surface(Machine& m, Address caller, Ptr skin, u32 index) {
  const Ptr surface = call_service(m, caller, kAllocTag11, SkinSurface::size);
  set(m, skin, SkinRecord::Surfaces{}, surface, index);
  return surface;
}

Ptr shader_for(Machine& m, Address caller, Ptr name) {
  return perform_call<Cdecl, Ptr>(m, caller, [&] { cpu::dispatch(m, kShaderLookupOrCreate); }, name, -1, 1, 1, 1);
}

}  // namespace

GUEST_CDECL(0x4707a0, render_skins_init, void, ()) {
  m.set_i32(kSkinCount, 1);
  const Ptr skin = call_service(m, self, kAllocTag11, SkinRecord::size);
  m.set_u32(kSkinTable, skin);
  call(m, string_copy_bounded, skin, kSkinZeroName, 64);
  set(m, skin, SkinRecord::SurfaceCount{}, 1);
  const Ptr surface = new_surface(m, self, skin, 0);
  set(m, surface, SkinSurface::Shader{}, m.u32(kDefaultShader));
}

GUEST_CDECL(0x470400, render_load_skin_by_name, i32, (Ptr name)) {
  if (name == 0 || m.u8(name) == 0) {
    engine_print(m, self, kNoNameText);
    return 0;
  }
  const u32 length = crt::text_length(m, name, 64);
  if (length >= 64) {
    engine_print(m, self, kNameTooLongText);
    return 0;
  }
  const std::string wanted = crt::read_text(m, name, 64);
  const i32 count = m.i32(kSkinCount);
  for (i32 i = 1; i < count; ++i) {
    const Ptr skin = m.u32(kSkinTable + 4 * u32(i));
    if (crt::read_text(m, skin, 64) == wanted) return get(m, skin, SkinRecord::SurfaceCount{}) != 0 ? i : 0;
  }
  if (count >= i32(kSkinCapacity)) {
    renderer_print(m, self, 3, kTableFullFormat, name);
    return 0;
  }
  const i32 k = count;
  m.set_i32(kSkinCount, count + 1);
  const Ptr skin = call_service(m, self, kAllocTag11, SkinRecord::size);
  m.set_u32(kSkinTable + 4 * u32(k), skin);
  call(m, string_copy_bounded, skin, name, 64);
  set(m, skin, SkinRecord::SurfaceCount{}, 0);
  perform_call<Cdecl, void>(m, self, [&] { cpu::dispatch(m, kSubmitCommands); });

  if (length < 5 || std::memcmp(m.ptr(name + length - 5), m.ptr(kSkinFileExtension), 5) != 0) {
    set(m, skin, SkinRecord::SurfaceCount{}, 1);
    const Ptr surface = new_surface(m, self, skin, 0);
    set(m, surface, SkinSurface::Shader{}, shader_for(m, self, name));
    return k;
  }

  const StackBuffer file_word(m, 4);
  const StackBuffer position(m, 4);
  const StackBuffer surface_name(m, 64);
  m.set_u32(file_word, 0);
  call_service(m, self, kLoadFile, name, file_word.address());
  const Ptr file = m.u32(file_word);
  if (file == 0) return 0;
  const std::string skipped = crt::read_text(m, kSkippedSurfaceText);
  m.set_u32(position, file);
  i32 surfaces = 0;
  while (m.u32(position) != 0 && m.u8(m.u32(position)) != 0) {
    const Ptr token = call(m, render_skin_next_token, position.address());
    call(m, string_copy_bounded, surface_name.address(), token, 64);
    if (m.u8(surface_name) == 0) break;
    const bool skip = crt::read_text(m, token).find(skipped) != std::string::npos;
    call(m, string_to_lower, surface_name.address());
    const Ptr p = m.u32(position);
    if (p != 0 && m.u8(p) == ',') m.set_u32(position, p + 1);
    if (skip) continue;
    const Ptr shader_name = call(m, render_skin_next_token, position.address());
    // The record has room for 32 surfaces: further lines are read and left.
    if (u32(surfaces) >= kSkinSurfaceCapacity) continue;
    const Ptr surface = new_surface(m, self, skin, u32(surfaces));
    call(m, string_copy_bounded, surface, surface_name.address(), 64);
    set(m, surface, SkinSurface::Shader{}, shader_for(m, self, shader_name));
    set(m, skin, SkinRecord::SurfaceCount{}, ++surfaces);
  }
  call_service(m, self, kReleaseLoadedFile, file);
  return surfaces != 0 ? k : 0;
}

GUEST_CDECL(0x4706b0, render_skin_next_token, Ptr, (Ptr position)) {
  m.set_u8(kSkinTokenBuffer, 0);
  Ptr t = m.u32(position);
  if (t == 0) return kSkinTokenBuffer;
  for (;;) {
    const u8 c = m.u8(t);
    if (c != 0 && blank(c)) {
      ++t;
    } else if (c == '/' && m.u8(t + 1) == '/') {
      while (m.u8(t) != 0 && m.u8(t) != '\n') ++t;
    } else if (c == '/' && m.u8(t + 1) == '*') {
      t += 2;
      while (m.u8(t) != 0 && !(m.u8(t) == '*' && m.u8(t + 1) == '/')) ++t;
      if (m.u8(t) != 0) t += 2;
    } else {
      break;
    }
  }
  if (m.u8(t) == 0) return kEmptyToken;
  u32 length = 0;
  const auto keep = [&](u8 c) {
    if (length < kTokenCapacity) m.set_u8(kSkinTokenBuffer + length, c);
    ++length;
  };
  if (m.u8(t) == '"') {
    ++t;
    while (m.u8(t) != 0 && m.u8(t) != '"') keep(m.u8(t++));
    if (m.u8(t) == '"') ++t;
  } else {
    keep(m.u8(t++));
    while (m.u8(t) != 0 && !blank(m.u8(t)) && m.u8(t) != ',') keep(m.u8(t++));
  }
  m.set_u8(kSkinTokenBuffer + (length < kTokenCapacity ? length : 0), 0);
  m.set_u32(position, t);
  return kSkinTokenBuffer;
}

GUEST_CDECL(0x4707f0, render_skin_record, Ptr, (i32 handle)) {
  if (handle >= 1 && handle < m.i32(kSkinCount)) return m.u32(kSkinTable + 4 * u32(handle));
  return m.u32(kSkinTable);
}

GUEST_CDECL(0x470810, render_skins_list_command, void, ()) {
  renderer_print(m, self, 0, kListRuleText);
  const i32 count = m.i32(kSkinCount);
  for (i32 i = 0; i < count && u32(i) < kSkinCapacity; ++i) {
    const Ptr skin = m.u32(kSkinTable + 4 * u32(i));
    renderer_print(m, self, 0, kListSkinFormat, i, skin);
    const i32 surfaces = get(m, skin, SkinRecord::SurfaceCount{});
    for (i32 j = 0; j < surfaces && u32(j) < kSkinSurfaceCapacity; ++j) {
      const Ptr surface = get(m, skin, SkinRecord::Surfaces{}, u32(j));
      renderer_print(m, self, 0, kListSurfaceFormat, surface, get(m, surface, SkinSurface::Shader{}));
    }
  }
  renderer_print(m, self, 0, kListRuleText);
}

}  // namespace engine
