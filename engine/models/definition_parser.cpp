// The model-definition parser's driver: loads the text into the context's
// reader, checks the header word, hands each section to its reader, builds
// the block and fixes its bounds and radius.
#include <cstring>
#include <string>

#include "engine/common/image_data.h"
#include "engine/models/definition_reader.h"
#include "engine/models/model_definition.h"
#include "engine/models/model_parse.h"
#include "engine/models/model_support.h"
#include "engine/text/strings.h"
#include "engine/utilities/math.h"

namespace engine {

namespace {

using C = ModelParseContext;
using D = ModelDefinition;

constexpr Address kHeaderWord = 0x4eead4;
constexpr Address kSetupWord = 0x4eea84;
constexpr Address kInitWord = 0x4eea7c;
constexpr Address kAnimationsWord = 0x4eea70;
constexpr Address kDefaultDirectory = 0x4ee00c;
constexpr Address kBadHeader = 0x4eea8c;        // (file, token)
constexpr Address kUnknownSection = 0x4eea30;   // (token, file)
constexpr Address kNoAnimations = 0x4ee9f8;     // (file)
constexpr Address kLongestBounds = 0x4d57d8;    // f32

constexpr u32 kDirectoryBytes = 256;

}  // namespace

GUEST_CDECL(0x44a440, model_path_directory, void, (Ptr path, Ptr destination)) {
  const std::string p = crt::read_text(m, path);
  std::size_t stop = p.empty() ? 0 : p.size() - 1;
  while (stop > 0 && p[stop] != '/' && p[stop] != '\\') --stop;
  const std::size_t length = stop + 1;
  if (!p.empty() && length >= 2) {
    write_cut(m, destination, p.substr(0, length), kDirectoryBytes);
  } else {
    crt::write_text(m, destination, crt::read_text(m, kDefaultDirectory, kDirectoryBytes), true);
  }
}

GUEST_CDECL(0x44ca70, model_definition_parse, i32, (Ptr name, Ptr block_out, Ptr size_out)) {
  const Ptr context = kModelParseContext;
  const Ptr reader = kModelParseReader;
  std::memset(m.ptr(context), 0, ModelParseContext::size);
  call(m, model_parse_pool_clear);
  if (call(m, reader_load_file, reader, name, 0) == 0) {
    call(m, reader_close, reader);
    return 0;
  }
  const Ptr header = call(m, reader_get_token, reader, 1);
  if (crt::read_text(m, header) != crt::read_text(m, kHeaderWord)) {
    model_print(m, self, kBadHeader, name, header);
    call(m, reader_close, reader);
    return 0;
  }
  call(m, model_path_directory, name, C::directory.at(context));
  for (u32 k = 0; k < 3; ++k) {
    const float v = m.f32(kZeroVector + 4 * k);
    set(m, context, C::origin_offset, v, k);
    set(m, context, C::vector_176, v, k);
  }
  set(m, context, C::scale, 1.0f);
  set(m, context, C::value_168, 1.0f);
  set(m, context, C::value_172, 0.0f);
  set(m, context, C::skeleton_handle, -1);

  const auto fail = [&] {
    call(m, model_parse_pool_reset);
    call(m, reader_close, reader);
    return 0;
  };
  const auto is = [&](Ptr text, Address keyword) { return call(m, string_icompare, text, Ptr(keyword)) == 0; };
  while (call(m, reader_token_available, reader, 1) == 1) {
    const Ptr t = call(m, reader_get_token, reader, 1);
    if (is(t, kSetupWord)) {
      if (call(m, model_parse_setup, context, name) == 0) return fail();
    } else if (is(t, kInitWord)) {
      call(m, model_parse_init_section, context, name);
    } else if (is(t, kAnimationsWord)) {
      call(m, model_parse_animations, context, name);
    } else {
      model_print(m, self, kUnknownSection, t, name);
      const Ptr u = call(m, reader_get_token, reader, 1);
      if (m.u8(u) != '{') continue;
      for (i32 depth = 1; depth > 0;) {
        if (call(m, reader_token_available, reader, 1) == 0) break;
        const u8 first = m.u8(call(m, reader_get_token, reader, 1));
        if (first == '{') {
          ++depth;
        } else if (first == '}') {
          --depth;
        }
      }
    }
  }
  if (get(m, context, C::animation_count) == 0) {
    model_print(m, self, kNoAnimations, name);
    return fail();
  }
  const Ptr block = get(m, context, C::skeleton_handle) == -1
                        ? call(m, model_definition_finish_mesh, context, name, size_out)
                        : call(m, model_definition_finish_skeletal, context, name, size_out);
  m.set_u32(block_out, block);
  if (block == 0) return fail();

  const StackBuffer vector(m, 12);
  for (u32 k = 0; k < 3; ++k)
    m.set_f32(vector + 4 * k, to_f32(double(get(m, block, D::maxs, k)) - double(get(m, block, D::mins, k))));
  if (greater_ordered(call(m, vec3_length, Ptr(vector)), m.f32(kLongestBounds))) {
    for (u32 k = 0; k < 3; ++k) {
      set(m, block, D::mins, -4.0f, k);
      set(m, block, D::maxs, 4.0f, k);
    }
  }
  const float radius = get(m, context, C::radius);
  if (radius != m.f32(kZeroF)) {
    set(m, block, D::radius, radius);
  } else {
    double longest = 0;
    for (u32 corner = 0; corner < 8; ++corner) {
      for (u32 k = 0; k < 3; ++k)
        m.set_f32(vector + 4 * k, (corner >> k & 1) != 0 ? get(m, block, D::maxs, k) : get(m, block, D::mins, k));
      const double length = call(m, vec3_length, Ptr(vector));
      if (length > longest) longest = to_f32(length);
    }
    set(m, block, D::radius, to_f32(longest * double(get(m, block, D::scale))));
  }
  call(m, model_parse_pool_reset);
  call(m, reader_close, reader);
  return 1;
}

}  // namespace engine
