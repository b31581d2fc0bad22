// The shader sort keyword and the shader name entries.
#include <cstring>

#include "engine/crt/crt.h"
#include "engine/renderer/front/front.h"
#include "engine/renderer/renderer_services.h"
#include "engine/text/strings.h"
#include "engine/text/tokenizer.h"

namespace engine {

using namespace renderer;
using namespace renderer::front;

namespace {

constexpr Address kMissingSortFormat = 0x4f88e4;
constexpr std::pair<Address, float> kSortClasses[] = {{0x4f88dc, 1.0f}, {0x4f88d8, 3.0f}, {0x4f88d0, 4.0f},
                                                      {0x4f88c8, 5.0f}, {0x4f88bc, 6.0f}, {0x4f88b4, 7.0f},
                                                      {0x4f88a8, 11.0f}, {0x4f88a0, 17.0f}, {0x4f8894, 9.0f}};
constexpr u32 kSortValue = 0x4c;
constexpr u32 kNameEntryBytes = 76;

}  // namespace

GUEST_CDECL(0x475860, render_shader_parse_sort, void, (Ptr cursor)) {
  const Ptr token = call(m, text_read_token_counted, cursor, 0);
  if (m.u8(token) == 0) {
    renderer_print(m, self, 3, kMissingSortFormat, shaders::kShaderBuild);
    return;
  }
  for (const auto& [keyword, value] : kSortClasses) {
    if (call(m, string_icompare, token, keyword) == 0) {
      m.set_f32(shaders::kShaderBuild + kSortValue, value);
      return;
    }
  }
  m.set_f32(shaders::kShaderBuild + kSortValue, to_f32(call(m, crt_atof, token)));
}

GUEST_CDECL(0x47a6a0, render_shader_name_add, Ptr, (Ptr name, i32 bucket)) {
  const Ptr entry = call_service<Ptr>(m, self, kAllocTag3, kNameEntryBytes);
  std::memset(m.ptr(entry), 0, kNameEntryBytes);
  call(m, crt_strncpy, entry, name, 64);
  const Address head = kShaderNameBuckets + 4 * u32(bucket);
  m.set_u32(entry + 0x48, m.u32(head));
  m.set_u32(head, entry);
  return entry;
}

}  // namespace engine
