// The music script: a text file listing the tracks of a level, each named
// after a music state, read into a table of 16 tracks whose files are then
// registered as stream sounds.
#include "engine/crt/crt.h"
#include "engine/sound/sound_system.h"

namespace engine {

using namespace audio;

namespace {

constexpr Address kPlainNameFormat = 0x4ec764;     // (name) for a name without extension
constexpr Address kMissingMessage = 0x4e0e44;      // (file name)
constexpr Address kLoadingMessage = 0x4ec74c;      // (file name)
constexpr Address kLongTokenMessage = 0x4ec70c;    // (file name)
constexpr Address kUnknownTrackMessage = 0x4ec6c4;     // (track name, file name)
constexpr Address kVolumeKeyword = 0x4ec478;
constexpr Address kLeadTimeKeyword = 0x4ec6b8;
constexpr Address kRepeatKeyword = 0x4ec6b0;
constexpr Address kCutKeyword = 0x4ec6a4;
constexpr Address kUnknownPropertyMessage = 0x4ec660;  // (keyword, track name, file name)
constexpr Address kTooManyTracksMessage = 0x4ec620;    // (file name, track name)
constexpr Address kNoTracksMessage = 0x4ec5e0;         // (file name)

constexpr u32 kFileNameSize = 64;
constexpr u32 kTokenSize = 64;
constexpr u32 kMostTokens = 16;
constexpr u32 kPrefixSize = 128;

i32 track_count(const Machine& m) { return m.i32(kMusicTrackCount); }

// Copies at most `size` - 1 bytes of `text` and a terminator.
void copy_cut(Machine& m, Ptr to, const std::string& text, u32 size) {
  crt::write_text(m, to, text.substr(0, size - 1), true);
}

struct ScriptReader {
  Machine& m;
  Ptr file_name;
  Ptr cursor;  // word holding the read position
  Ptr tokens;  // 16 token buffers of 64 bytes
  Ptr prefix;
  u32 count = 0;

  static constexpr Address self = 0x440be0;

  Ptr token(u32 i) const { return tokens + kTokenSize * i; }
  std::string text(u32 i) const { return crt::read_text(m, token(i)); }
  bool same(Ptr a, Address b) { return routines::call_direct(m, self, crt_stricmp, a, b) == 0; }

  // Reads one line's tokens; false at the end of the text.
  bool read_line() {
    count = 0;
    Ptr t = call_routine<Ptr>(m, self, kTextReadToken, cursor, 1);
    while (m.u8(t) != 0) {
      if (count < kMostTokens) {
        if (crt::text_length(m, t, kTokenSize) >= kTokenSize) {
          engine_print(m, self, kLongTokenMessage, file_name);
        }
        copy_cut(m, token(count), crt::read_text(m, t, kTokenSize - 1), kTokenSize);
        ++count;
      }
      t = call_routine<Ptr>(m, self, kTextReadToken, cursor, 0);
    }
    return count > 0;
  }

  void path_line() {
    if (count < 2) return;
    std::string p = text(1);
    const char last = p.empty() ? 0 : p.back();
    if (last != '/' && last != '\\') p += crt::read_text(m, kTextPathSeparator);
    copy_cut(m, prefix, p, kPrefixSize);
  }

  void property_line() {
    const Ptr name = token(0) + 1;
    const i32 k = routines::call_direct(m, self, audio_script_find_track, name);
    if (k < 0) {
      engine_print(m, self, kUnknownTrackMessage, name, file_name);
      return;
    }
    if (count < 2) return;
    const Ptr track = music_track(k);
    const Ptr keyword = token(1);
    if (same(keyword, kVolumeKeyword)) {
      if (count < 3) return;
      set(m, track, MusicTrack::volume, to_f32(routines::call_direct(m, self, crt_atof, token(2))));
    } else if (same(keyword, kLeadTimeKeyword)) {
      if (count < 3) return;
      set(m, track, MusicTrack::lead_time, to_f32(routines::call_direct(m, self, crt_atof, token(2))));
    } else if (same(keyword, kRepeatKeyword)) {
      set(m, track, MusicTrack::flags, get(m, track, MusicTrack::flags) | 1);
    } else if (same(keyword, kTextRestartMap)) {
      set(m, track, MusicTrack::flags, get(m, track, MusicTrack::flags) | 2);
    } else if (same(keyword, kCutKeyword)) {
      set(m, track, MusicTrack::flags, get(m, track, MusicTrack::flags) | 6);
      set(m, track, MusicTrack::lead_time, 0.0f);
    } else {
      engine_print(m, self, kUnknownPropertyMessage, keyword, name, file_name);
    }
  }

  void track_line() {
    std::string name, file = crt::read_text(m, prefix);
    if (count >= 2) {
      name = text(0);
      file += text(1);
    } else {
      // The name is the file's without its extension.
      if (text(0).size() < 4) return;
      file += text(0);
      name = text(0).substr(0, text(0).size() - 4);
    }
    const i32 n = track_count(m);
    if (n >= kMostTracks) {
      StackBuffer track_name(m, MusicTrack::name.count);
      copy_cut(m, track_name, name, MusicTrack::name.count);
      engine_print(m, self, kTooManyTracksMessage, file_name, Ptr(track_name));
      return;
    }
    const Ptr track = music_track(n);
    for (u32 i = 0; i < MusicTrack::size; i += 4) m.set_u32(track + i, 0);
    copy_cut(m, MusicTrack::name.at(track), name, MusicTrack::name.count);
    copy_cut(m, MusicTrack::file.at(track), file, MusicTrack::file.count);
    set(m, track, MusicTrack::volume, 1.0f);
    set(m, track, MusicTrack::lead_time, 1.0f);
    set(m, track, MusicTrack::state, call_routine<i32>(m, self, kAudioStateIndex, MusicTrack::name.at(track)));
    m.set_i32(kMusicTrackCount, n + 1);
  }
};

}  // namespace

GUEST_CDECL(0x43d170, audio_state_name, Ptr, (i32 state)) {
  return state >= 0 && state < 16 ? kAudioStateNames + 16 * u32(state) : kTextEmpty;
}

GUEST_CDECL(0x441780, audio_script_find_track, i32, (Ptr name)) {
  for (i32 i = 0; i < track_count(m); ++i)
    if (call_routine<i32>(m, self, routines::kStringIcompare, MusicTrack::name.at(music_track(i)), name) == 0) return i;
  return -1;
}

GUEST_CDECL(0x441270, audio_script_has_track, i32, (Ptr name)) {
  return call(m, audio_script_find_track, name) != -1 ? 1 : 0;
}

GUEST_CDECL(0x440b50, audio_script_clear, void, ()) {
  for (i32 i = 0; i < track_count(m); ++i) {
    const Ptr track = music_track(i);
    const i32 index = call(m, audio_register_stream, MusicTrack::file.at(track));
    if (index != 0) {
      const Ptr record = sound_record(index);
      const Ptr data = get(m, record, SoundRecord::data);
      if (data != 0) call_routine<void>(m, self, routines::kTagmemFree, data);
      for (u32 k = 0; k < SoundRecord::size; k += 4) m.set_u32(record + k, 0);
    }
    for (u32 k = 0; k < MusicTrack::size; k += 4) m.set_u32(track + k, 0);
  }
  m.set_i32(kMusicTrackCount, 0);
}

GUEST_CDECL(0x4417d0, audio_script_bind_sounds, void, ()) {
  for (i32 i = 0; i < track_count(m); ++i) {
    const Ptr track = music_track(i);
    const i32 index = call(m, audio_register_stream, MusicTrack::file.at(track));
    set(m, track, MusicTrack::sound, index != 0 ? sound_record(index) : 0u);
  }
  m.set_i32(kMusicBound, 1);
}

GUEST_CDECL(0x440be0, audio_script_load, i32, (Ptr name)) {
  StackBuffer file_name(m, kFileNameSize);
  const Address format = call(m, crt_strchr, name, i32('.')) == 0 ? kPlainNameFormat : kTextStringFormat;
  call_routine<void>(m, self, routines::kStringFormatBounded, Ptr(file_name), i32(kFileNameSize), format, name);

  StackBuffer cursor(m, 4);
  m.set_u32(cursor, 0);
  call_routine<i32>(m, self, kVfsLoadFileDefault, Ptr(file_name), Ptr(cursor));
  const Ptr text = m.u32(cursor);
  if (text == 0) {
    engine_print_developer(m, self, kMissingMessage, Ptr(file_name));
    return 0;
  }
  engine_print_developer(m, self, kLoadingMessage, Ptr(file_name));
  call(m, audio_script_stop_streams);
  call(m, audio_script_clear);

  StackBuffer tokens(m, kTokenSize * kMostTokens);
  StackBuffer prefix(m, kPrefixSize);
  m.set_u8(prefix, 0);
  ScriptReader reader{m, file_name, cursor, tokens, prefix};
  while (reader.read_line()) {
    if (reader.same(reader.token(0), kTextPath)) {
      reader.path_line();
    } else if (m.u8(reader.token(0)) == '!') {
      reader.property_line();
    } else {
      reader.track_line();
    }
  }

  if (track_count(m) == 0) {
    engine_print(m, self, kNoTracksMessage, Ptr(file_name));
    call_routine<void>(m, self, kVfsReleaseLoadedFile, text);
    return 0;
  }
  m.set_i32(kMusicCurrentTrack, -1);
  call_routine<void>(m, self, kVfsReleaseLoadedFile, text);
  if (m.i32(kMusicActiveState) == 0) call(m, audio_script_set_state, 1, 1);
  return 1;
}

}  // namespace engine
