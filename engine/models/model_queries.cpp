// The model query interface: counts, names, animation lookups and weighted
// picks, what the animation files say about an animation and its frames,
// command lists and surface fields, all by handle. Nothing here changes a
// model; only the caller's output records are written.
#include <cstring>

#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/models/model_definition.h"
#include "engine/models/model_slots.h"
#include "engine/models/model_support.h"
#include "engine/text/strings.h"
#include "engine/utilities/choice_list.h"
#include "engine/utilities/math.h"
#include "shared/crt/thread_data.h"

namespace engine {

namespace {

using D = ModelDefinition;
using A = ModelAnimation;

constexpr Address kPickScale = kRandomFractionScale;  // f32
constexpr i32 kMostPickCandidates = 16;

// The layout of an animation file's fields, by its kind.
struct AnimationFile {
  const Machine& m;
  Ptr header;
  bool skeletal() const { return m.u32(header) == kSkanIdent; }
  i32 frame_count() const {
    return skeletal() ? get(m, header, SkeletalAnimationFile::frame_count) : get(m, header, AnimatedMeshFile::frame_count);
  }
  float frame_time() const { return m.f32(header + 84); }
  Ptr total_delta() const { return header + (skeletal() ? 92u : 88u); }
  Ptr frame(i32 f) const {
    if (skeletal())
      return header + u32(get(m, header, SkeletalAnimationFile::frames_offset)) +
             u32(i32(skan_frame_size(get(m, header, SkeletalAnimationFile::bone_count))) * f);
    return header + u32(get(m, header, AnimatedMeshFile::frames_offset)) + u32(i32(AnimatedMeshFrame::size) * f);
  }
  u32 radius_at() const { return skeletal() ? 24u : 60u; }
  u32 delta_at() const { return skeletal() ? 28u : 48u; }
};

// The common path of the animation queries: definition, animation number,
// then (when asked) the file header.
struct AnimationQuery {
  Machine& m;
  Address self;
  Ptr def = 0;
  Ptr animation = 0;

  bool find(i32 handle, i32 anim, Address bad_anim) {
    def = routines::call_direct(m, self, model_definition_for_handle, handle);
    if (def == 0) return false;
    if (anim < 0 || anim >= get(m, def, D::animation_count)) {
      model_print(m, self, bad_anim, anim, def);
      return false;
    }
    animation = definition_animation(m, def, anim);
    return true;
  }
  Ptr header() { return routines::call_direct(m, self, anim_cache_get_header, get(m, animation, A::anim_handle)); }
};

// The definition's surface record `s`, or 0 after the message.
Ptr surface_record(Machine& m, Address self, i32 handle, i32 s, Address bad_surface) {
  const Ptr def = routines::call_direct(m, self, model_definition_for_handle, handle);
  if (def == 0) return 0;
  if (s < 0 || s >= get(m, def, D::surface_count)) {
    model_print(m, self, bad_surface, s, def);
    return 0;
  }
  return def + u32(get(m, def, D::surfaces_offset)) + ModelSurface::size * u32(s);
}

void collect(Machine& m, Ptr collection, Ptr command) {
  const i32 count = get(m, collection, CommandCollection::count);
  const Ptr out = collected_command(collection, count);
  const i32 words = get(m, command, ModelCommand::arg_count);
  set(m, out, CollectedCommand::arg_count, words);
  for (i32 w = 0; w < words; ++w)
    set(m, out, CollectedCommand::args, command + u32(get(m, command, ModelCommand::arg_offsets, u32(w))), u32(w));
  set(m, collection, CommandCollection::count, count + 1);
}

i32 init_commands(Machine& m, Address self, i32 handle, Ptr collection, bool server, Address full, Address too_many) {
  set(m, collection, CommandCollection::count, 0);
  const Ptr def = routines::call_direct(m, self, model_definition_for_handle, handle);
  if (def == 0) return 0;
  const i32 count = server ? get(m, def, D::server_init_count) : get(m, def, D::client_init_count);
  const Ptr first = def + u32(server ? get(m, def, D::server_init_offset) : get(m, def, D::client_init_offset));
  for (i32 i = 0; i < count; ++i) {
    const Ptr command = first + ModelCommand::size * u32(i);
    if (get(m, collection, CommandCollection::count) == kMostCollectedCommands) {
      model_print(m, self, full, def);
      return 0;
    }
    const i32 words = get(m, command, ModelCommand::arg_count);
    if (words > kMostCommandWords || words < 0) {
      model_print(m, self, too_many, def);
      continue;
    }
    collect(m, collection, command);
  }
  return 1;
}

i32 frame_commands(Machine& m, Address self, i32 handle, i32 anim, i32 frame, Ptr collection, bool server,
                   Address bad_anim, Address full) {
  set(m, collection, CommandCollection::count, 0);
  AnimationQuery q{m, self};
  if (!q.find(handle, anim, bad_anim)) return 0;
  const i32 count = server ? get(m, q.animation, A::server_command_count) : get(m, q.animation, A::client_command_count);
  const Ptr first = q.animation + u32(server ? get(m, q.animation, A::server_command_offset)
                                             : get(m, q.animation, A::client_command_offset));
  bool taken = false;
  for (i32 i = 0; i < count; ++i) {
    const Ptr command = first + ModelCommand::size * u32(i);
    const i32 at = get(m, command, ModelCommand::frame);
    if (at != frame && !(at == -1 && frame >= 0)) continue;
    if (get(m, collection, CommandCollection::count) == kMostCollectedCommands) {
      model_print(m, self, full, anim, frame, q.def);
      return 0;
    }
    // A command of a compiled file with more words than a collected
    // command holds is skipped.
    const i32 words = get(m, command, ModelCommand::arg_count);
    if (words > kMostCommandWords || words < 0) continue;
    collect(m, collection, command);
    taken = true;
  }
  return taken ? 1 : 0;
}

void clear_vector(Machine& m, Ptr v) { std::memset(m.ptr(v), 0, 12); }

}  // namespace

GUEST_CDECL(0x44db00, model_animation_count, i32, (i32 handle)) {
  const Ptr def = call(m, model_definition_for_handle, handle);
  return def == 0 ? 0 : get(m, def, D::animation_count);
}

GUEST_CDECL(0x44db20, model_surface_count, i32, (i32 handle)) {
  const Ptr def = call(m, model_definition_for_handle, handle);
  return def == 0 ? 0 : get(m, def, D::surface_count);
}

GUEST_CDECL(0x44db40, model_bone_count, i32, (i32 handle)) {
  const Ptr def = call(m, model_definition_for_handle, handle);
  return def == 0 ? 0 : get(m, def, D::bone_count);
}

GUEST_CDECL(0x44db60, model_server_init_commands, i32, (i32 handle, Ptr collection)) {
  return init_commands(m, self, handle, collection, true, 0x4eebe8, 0x4eec18);
}

GUEST_CDECL(0x44dc60, model_client_init_commands, i32, (i32 handle, Ptr collection)) {
  return init_commands(m, self, handle, collection, false, 0x4eec50, 0x4eec84);
}

GUEST_CDECL(0x44dd60, model_bounds_scaled, void, (i32 handle, float factor, Ptr mins, Ptr maxs)) {
  const Ptr def = call(m, model_definition_for_handle, handle);
  if (def == 0) {
    clear_vector(m, mins);
    clear_vector(m, maxs);
    return;
  }
  const double scale = get(m, def, D::scale);
  for (u32 k = 0; k < 3; ++k) {
    m.set_f32(mins + 4 * k, to_f32(double(factor) * (scale * double(get(m, def, D::mins, k)))));
    m.set_f32(maxs + 4 * k, to_f32(double(factor) * (scale * double(get(m, def, D::maxs, k)))));
  }
}

GUEST_CDECL(0x44ddd0, model_radius, double, (i32 handle)) {
  const Ptr def = call(m, model_definition_for_handle, handle);
  return def == 0 ? double(m.f32(kZeroF)) : double(get(m, def, D::radius));
}

GUEST_CDECL(0x44ddf0, model_animation_name, Ptr, (i32 handle, i32 anim)) {
  AnimationQuery q{m, self};
  return q.find(handle, anim, 0x4eecbc) ? q.animation : 0;
}

GUEST_CDECL(0x44de40, model_find_animation, i32, (i32 handle, Ptr name)) {
  const Ptr def = call(m, model_definition_for_handle, handle);
  if (def == 0) return -1;
  for (i32 a = 0; a < get(m, def, D::animation_count); ++a)
    if (call(m, string_icompare, definition_animation(m, def, a), name) == 0) return a;
  return -1;
}

GUEST_CDECL(0x44dea0, model_pick_animation, i32, (i32 handle, Ptr prefix)) {
  if (prefix == 0) return -1;
  const i32 n = i32(crt::read_text(m, prefix).size());
  if (n == 0) return -1;
  const Ptr def = call(m, model_definition_for_handle, handle);
  if (def == 0 || get(m, def, D::animation_count) <= 0) return -1;
  i32 candidates[kMostPickCandidates];
  float weights[kMostPickCandidates];
  i32 kept = 0;
  float sum = 0;
  for (i32 a = 0; a < get(m, def, D::animation_count); ++a) {
    const Ptr animation = definition_animation(m, def, a);
    const i32 c = call(m, string_icompare_n, animation, prefix, n);
    if (c > 0) break;
    if (c < 0) continue;
    if (m.u8(animation + u32(n)) == '_') continue;
    if (kept == kMostPickCandidates) break;
    candidates[kept] = a;
    weights[kept] = get(m, animation, A::weight);
    sum = to_f32(double(sum) + double(weights[kept]));
    ++kept;
  }
  if (kept == 0) return -1;
  // The C runtime's generator, run in line on its per-thread state.
  const i32 r = crt::rand_next(m, kCrt);
  double x = double(m.f32(kPickScale)) * (double(sum) * double(r));
  for (i32 i = 0; i < kept; ++i) {
    x -= double(weights[i]);
    if (!greater_ordered(x, m.f32(kZeroF))) return candidates[i];
  }
  return -1;
}

GUEST_CDECL(0x44dfd0, model_animation_frame_count, i32, (i32 handle, i32 anim)) {
  AnimationQuery q{m, self};
  if (!q.find(handle, anim, 0x4eecf0)) return 0;
  const Ptr header = q.header();
  return header == 0 ? 0 : AnimationFile{m, header}.frame_count();
}

GUEST_CDECL(0x44e030, model_animation_frame_time, double, (i32 handle, i32 anim)) {
  AnimationQuery q{m, self};
  if (!q.find(handle, anim, 0x4eed24)) return m.f32(kZeroF);
  const Ptr header = q.header();
  return header == 0 ? double(m.f32(kZeroF)) : double(AnimationFile{m, header}.frame_time());
}

GUEST_CDECL(0x44e090, model_animation_movement, void, (i32 handle, i32 anim, Ptr out)) {
  clear_vector(m, out);
  AnimationQuery q{m, self};
  if (!q.find(handle, anim, 0x4eed54)) return;
  const Ptr header = q.header();
  if (header == 0) return;
  const Ptr delta = AnimationFile{m, header}.total_delta();
  for (u32 k = 0; k < 3; ++k)
    m.set_f32(out + 4 * k, to_f32(double(get(m, q.def, D::scale)) * double(m.f32(delta + 4 * k))));
}

GUEST_CDECL(0x44e150, model_animation_frame_movement, void, (i32 handle, i32 anim, Ptr out)) {
  clear_vector(m, out);
  AnimationQuery q{m, self};
  if (!q.find(handle, anim, 0x4eed84)) return;
  q.header();
  const Ptr header = q.header();
  if (header == 0) return;
  const AnimationFile file{m, header};
  for (i32 f = 0; f < file.frame_count(); ++f) {
    const Ptr delta = file.frame(f) + file.delta_at();
    for (u32 k = 0; k < 3; ++k) {
      const double magnitude = call(m, float_abs, m.f32(delta + 4 * k));
      m.set_f32(out + 4 * k, to_f32(double(m.f32(out + 4 * k)) + magnitude));
    }
  }
  for (u32 k = 0; k < 3; ++k)
    m.set_f32(out + 4 * k, to_f32(double(m.f32(out + 4 * k)) * double(get(m, q.def, D::scale))));
}

GUEST_CDECL(0x44e2c0, model_animation_value_188, u32, (i32 handle, i32 anim)) {
  AnimationQuery q{m, self};
  return q.find(handle, anim, 0x4eedbc) ? get(m, q.animation, A::flags) : 0u;
}

GUEST_CDECL(0x44e310, model_animation_has_server_commands, i32, (i32 handle, i32 anim)) {
  AnimationQuery q{m, self};
  return q.find(handle, anim, 0x4eedec) && get(m, q.animation, A::server_command_count) > 0 ? 1 : 0;
}

GUEST_CDECL(0x44e360, model_animation_has_client_commands, i32, (i32 handle, i32 anim)) {
  AnimationQuery q{m, self};
  return q.find(handle, anim, 0x4eee28) && get(m, q.animation, A::client_command_count) > 0 ? 1 : 0;
}

GUEST_CDECL(0x44e3b0, model_animation_value_180, i32, (i32 handle, i32 anim)) {
  AnimationQuery q{m, self};
  return q.find(handle, anim, 0x4eee64) ? get(m, q.animation, A::value_180) : 0;
}

GUEST_CDECL(0x44e400, model_frame_server_commands, i32, (i32 handle, i32 anim, i32 frame, Ptr collection)) {
  return frame_commands(m, self, handle, anim, frame, collection, true, 0x4eee9c, 0x4eeed8);
}

GUEST_CDECL(0x44e550, model_frame_client_commands, i32, (i32 handle, i32 anim, i32 frame, Ptr collection)) {
  return frame_commands(m, self, handle, anim, frame, collection, false, 0x4eef20, 0x4eef5c);
}

namespace {

// The frame record of a frame query, or 0 after the messages.
Ptr query_frame(Machine& m, Address self, AnimationQuery& q, i32 handle, i32 anim, i32 frame, Address bad_anim,
                Address bad_frame) {
  if (!q.find(handle, anim, bad_anim)) return 0;
  const Ptr header = q.header();
  if (header == 0) return 0;
  const AnimationFile file{m, header};
  if (frame < 0 || frame >= file.frame_count()) {
    model_print(m, self, bad_frame, frame, q.def);
    return 0;
  }
  return file.frame(frame);
}

}  // namespace

GUEST_CDECL(0x44e6a0, model_animation_frame_vector_a, void, (i32 handle, i32 anim, i32 frame, Ptr out)) {
  clear_vector(m, out);
  AnimationQuery q{m, self};
  const Ptr record = query_frame(m, self, q, handle, anim, frame, 0x4eefa4, 0x4eefd4);
  if (record == 0) return;
  const Ptr delta = record + AnimationFile{m, q.header()}.delta_at();
  for (u32 k = 0; k < 3; ++k)
    m.set_f32(out + 4 * k, to_f32(double(get(m, q.def, D::scale)) * double(m.f32(delta + 4 * k))));
}

GUEST_CDECL(0x44e7d0, model_animation_frame_value_b, double, (i32 handle, i32 anim, i32 frame)) {
  AnimationQuery q{m, self};
  if (!q.find(handle, anim, 0x4ef008)) return m.f32(kZeroF);
  const Ptr header = q.header();
  if (header == 0) return m.f32(kZeroF);
  const AnimationFile file{m, header};
  if (file.skeletal()) return get(m, header, SkeletalAnimationFile::value_88);
  if (frame < 0 || frame >= file.frame_count()) {
    model_print(m, self, 0x4ef038, frame, q.def);
    return m.f32(kZeroF);
  }
  return get(m, file.frame(frame), AnimatedMeshFrame::value_64);
}

GUEST_CDECL(0x44e880, model_animation_frame_value_c, double, (i32 handle, i32 anim, i32 frame)) {
  AnimationQuery q{m, self};
  const Ptr record = query_frame(m, self, q, handle, anim, frame, 0x4ef064, 0x4ef098);
  if (record == 0) return m.f32(kZeroF);
  return double(get(m, q.def, D::scale)) * double(m.f32(record + AnimationFile{m, q.header()}.radius_at()));
}

GUEST_CDECL(0x44e950, model_animation_frame_vector_d, void,
            (i32 handle, i32 anim, i32 frame, float factor, Ptr mins, Ptr maxs)) {
  AnimationQuery q{m, self};
  const Ptr record = query_frame(m, self, q, handle, anim, frame, 0x4ef0cc, 0x4ef100);
  if (record == 0) return;
  const double scale = get(m, q.def, D::scale);
  for (u32 k = 0; k < 3; ++k) {
    m.set_f32(mins + 4 * k, to_f32(double(factor) * (scale * double(m.f32(record + 4 * k)))));
    m.set_f32(maxs + 4 * k, to_f32(double(factor) * (scale * double(m.f32(record + 12 + 4 * k)))));
  }
}

GUEST_CDECL(0x44eaa0, model_find_surface, i32, (i32 handle, Ptr name)) {
  const Ptr def = call(m, model_definition_for_handle, handle);
  if (def == 0) return -1;
  const Ptr surfaces = def + u32(get(m, def, D::surfaces_offset));
  for (i32 s = 0; s < get(m, def, D::surface_count); ++s)
    if (call(m, string_icompare, surfaces + ModelSurface::size * u32(s), name) == 0) return s;
  return -1;
}

GUEST_CDECL(0x44eb00, model_surface_name, Ptr, (i32 handle, i32 s)) {
  return surface_record(m, self, handle, s, 0x4ef134);
}

GUEST_CDECL(0x44eb60, model_surface_value_340, i32, (i32 handle, i32 s)) {
  const Ptr surface = surface_record(m, self, handle, s, 0x4ef170);
  return surface == 0 ? 0 : get(m, surface, ModelSurface::flags);
}

GUEST_CDECL(0x44ebb0, model_surface_value_336, i32, (i32 handle, i32 s)) {
  const Ptr surface = surface_record(m, self, handle, s, 0x4ef1b0);
  return surface == 0 ? 0 : get(m, surface, ModelSurface::shader_count);
}

// ---------------------------------------------------------------------------
// Per-model alias lists

namespace {

// The model's list, or 0 when it has none (or no definition).
Ptr model_list(Machine& m, Address self, i32 handle) {
  const Ptr def = routines::call_direct(m, self, model_definition_for_handle, handle);
  return def == 0 ? 0 : get(m, def, D::choice_list);
}

}  // namespace

GUEST_CDECL(0x44d920, model_choices_add, i32, (i32 handle, Ptr name, Ptr value, Ptr parameters)) {
  const Ptr def = call(m, model_definition_for_handle, handle);
  if (def == 0) return 0;
  if (get(m, def, D::choice_list) == 0) set(m, def, D::choice_list, call(m, choicelist_create, def));
  return call(m, choicelist_add, get(m, def, D::choice_list), name, value, parameters);
}

GUEST_CDECL(0x44d9e0, model_choices_pick, Ptr, (i32 handle, Ptr name)) {
  const Ptr list = model_list(m, self, handle);
  return list == 0 ? 0 : call(m, choicelist_pick, list, name);
}

GUEST_CDECL(0x44d980, model_choices_print, void, (i32 handle)) {
  if (const Ptr list = model_list(m, self, handle)) call(m, choicelist_print, list);
}

GUEST_CDECL(0x44d9b0, model_choices_clear, void, (i32 handle)) {
  if (const Ptr list = model_list(m, self, handle)) call(m, choicelist_clear, list);
}

GUEST_CDECL(0x44da10, model_choices_find, u32, (i32 handle, Ptr name, i32 first, i32 second)) {
  const Ptr list = model_list(m, self, handle);
  return list == 0 ? 0 : call(m, choicelist_find, list, name, first, second);
}

GUEST_CDECL(0x44da50, model_choices_mark, void, (i32 handle, Ptr name, i32 value, i32 flag, i32 last)) {
  if (const Ptr list = model_list(m, self, handle)) call(m, choicelist_set_entry_usage, list, name, value, flag, last);
}

GUEST_CDECL(0x44da90, model_choices_update, void, (i32 handle, Ptr name, i32 key, i32 value, i32 flag, i32 last)) {
  if (const Ptr list = model_list(m, self, handle))
    call(m, choicelist_set_key_usage, list, name, key, value, flag, last);
}

GUEST_CDECL(0x44dad0, model_choice_list, Ptr, (i32 handle)) { return model_list(m, self, handle); }

}  // namespace engine
