// Effect definition files: the texture's size, its filter settings and its
// layer blocks become an effect texture in the registry, with a zero
// picture handed to the image loader; the uploaded image is attached to
// every texture of its name afterwards.
#include <cstring>

#include "engine/renderer/effects/effect_lists.h"
#include "engine/renderer/renderer_services.h"
#include "engine/text/tokenizer.h"
#include "shared/classes/classes.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace renderer;
using namespace renderer::effects;
using routines::call_dispatched;
using Texture = EffectTexture;
using Layer = EffectLayer;

namespace {

constexpr Address kStringConstructEmpty = 0x4add40;  // this
constexpr Address kStringAssignText = 0x406d20;      // this, text

template <class R = u32, class... Args>
R call_method(Machine& m, Address caller, Address target, const Args&... args) {
  return perform_call<Thiscall, R>(m, caller, [&] { cpu::dispatch(m, target); }, args...);
}

void zero(Machine& m, Ptr at, u32 bytes) {
  for (u32 i = 0; i < bytes; i += 4) m.set_u32(at + i, 0);
}

}  // namespace

GUEST_CDECL(0x480190, render_effect_texture_load, u32, (Ptr name, Ptr picture_out, Ptr width_out, Ptr height_out)) {
  StackBuffer text(m, 4);
  m.set_u32(text, 0);
  call_service<i32>(m, self, kLoadFile, name, Ptr(text));
  const Ptr loaded = m.u32(text);
  if (loaded == 0) return 0;
  StackBuffer cursor(m, 4);
  m.set_u32(cursor, loaded);
  auto token = [&] { return call_dispatched(m, self, text_read_token_counted, Ptr(cursor), 1); };
  auto integer = [&] { return call_dispatched(m, self, crt_atoi, token()); };
  token();
  const i32 width = integer(), height = integer(), count = integer();
  // Sizes outside the step's reach, or a layer count beyond reason, give no
  // picture: the image loader then takes the image as missing.
  if (width < 1 || height < 1 || width > kSizeLimit || height > kSizeLimit || count > kLayerLimit) {
    call_service(m, self, kReleaseLoadedFile, loaded);
    return 0;
  }
  m.set_i32(width_out, width);
  m.set_i32(height_out, height);
  const u32 bytes = u32(width) * u32(height) * 4;
  const Ptr picture = call_service<Ptr>(m, self, kAllocTag3, bytes);
  zero(m, picture, bytes);
  m.set_u32(picture_out, picture);

  const Ptr texture = call(m, crt_operator_new, Texture::size);
  zero(m, Texture::layers.at(texture), 12);
  call_method(m, self, kStringConstructEmpty, Texture::name.at(texture));
  set(m, texture, Texture::image, 0u);
  set(m, texture, Texture::pixels, 0u);
  set(m, texture, Texture::width, width);
  set(m, texture, Texture::height, height);
  call_method(m, self, kStringAssignText, Texture::name.at(texture), name);
  set(m, texture, Texture::pixels, call(m, crt_calloc, u32(width) * u32(height), 4u));
  set(m, texture, Texture::smooth, integer() != 0 ? 1 : 0);
  set(m, texture, Texture::smooth_bias, ftol(call_dispatched(m, self, crt_atof, token())));
  set(m, texture, Texture::fade, integer() != 0 ? 1 : 0);
  set(m, texture, Texture::fade_step, integer());
  list_append(m, self, kRegistry, texture);

  for (i32 i = 0; i < count; ++i) {
    const Ptr layer = call(m, crt_operator_new, Layer::size);
    zero(m, Layer::origin.at(layer), 12);
    zero(m, Layer::accel_bias.at(layer), 12);
    zero(m, Layer::particles.at(layer), 12);
    set(m, layer, Layer::last_emit_time, to_f32(double(m.i32(kSceneTimeMs)) * m.f32(kMsToSecondsF)));
    list_append(m, self, Texture::layers.at(texture), layer);
    call(m, render_effect_parse_definition, layer, Ptr(cursor));
  }
  call_service(m, self, kReleaseLoadedFile, loaded);
  return 0;
}

GUEST_CDECL(0x4800f0, render_effect_texture_attach_image, void, (Ptr name, Ptr image)) {
  const i32 n = get(m, kRegistry, PointerList::count);
  for (i32 i = 1; i <= n; ++i) {
    const Ptr texture = list_get(m, self, kRegistry, i);
    if (name == 0) continue;
    const Ptr chars = classes::string_chars(m, Texture::name.at(texture));
    const std::string own = chars != 0 ? crt::read_text(m, chars) : std::string();
    if (own == crt::read_text(m, name)) set(m, texture, Texture::image, image);
  }
}

}  // namespace engine
