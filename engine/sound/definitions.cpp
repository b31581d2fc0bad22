// Sound definitions: playback properties of named sounds, read from up to
// ten numbered definition files into one table each time sound output starts.
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/models/definition_reader.h"
#include "engine/sound/sound_system.h"

namespace engine {

using namespace audio;

namespace {

constexpr Address kFileNameFormat = 0x4ec4d0;   // (n)
constexpr Address kReadingMessage = 0x4ec4c4;   // (file name)
constexpr Address kTableFullMessage = 0x4ec378;
constexpr Address kBadDistanceMessage = 0x4ec488;        // (value, name)
constexpr Address kBadVolumeMessage = 0x4ec450;          // (value, name)
constexpr Address kBadDefaultDistanceMessage = 0x4ec3dc;  // (value)
constexpr Address kBadDefaultVolumeMessage = 0x4ec398;    // (value)

enum Keyword {
  kDefinition,
  kDistance,
  kIgnoredA,
  kVolume,
  kRangeStart,
  kRangeEnd,
  kInstanceLimit,
  kScale,
  kChannelFlag,
  kDefaultDistance,
  kIgnoredB,
  kDefaultVolume,
  kKeywordCount
};
// Matched in this order; the first match decides.
constexpr Address kKeywords[kKeywordCount] = {0x4e092c, 0x4ec4bc, 0x4ec480, 0x4ec478, 0x4ec444, 0x4ec43c,
                                              0x4ec430, 0x4ec424, 0x4ec418, 0x4ec408, 0x4ec3cc, 0x4ec3bc};

constexpr ImageF64 kLowest{kZeroD};
constexpr ImageF64 kHighest{kOneD};

constexpr float kStartDistance = 160.0f;
constexpr float kStartVolume = 1.0f;
constexpr u32 kFileNameSize = 256;
constexpr u32 kLongestName = 63;

void reset_fields(Machine& m, Ptr d, float distance, float volume) {
  set(m, d, SoundDefinition::distance, distance);
  set(m, d, SoundDefinition::volume, volume);
  set(m, d, SoundDefinition::range_start, -1);
  set(m, d, SoundDefinition::range_end, -1);
  set(m, d, SoundDefinition::instance_limit, 5);
  set(m, d, SoundDefinition::scale, -1.0f);
  set(m, d, SoundDefinition::channel_flag, 0);
}

struct Loading {
  Machine& m;
  Ptr reader;
  float default_distance = kStartDistance;
  float default_volume = kStartVolume;

  static constexpr Address self = 0x43f890;

  Ptr current() const { return sound_definition(m.i32(kSoundDefinitionCount) - 1); }
  bool has_token() { return routines::call_direct(m, self, reader_token_available, reader, 1) == 1; }
  Ptr next_token() { return routines::call_direct(m, self, reader_get_token, reader, 1); }
  double number(Ptr token) { return routines::call_direct(m, self, crt_atof, token); }
  i32 integer(Ptr token) { return routines::call_direct(m, self, crt_atoi, token); }

  Keyword keyword_of(Ptr token) {
    for (u32 k = 0; k < kKeywordCount; ++k)
      if (routines::call_direct(m, self, crt_stricmp, token, kKeywords[k]) == 0) return Keyword(k);
    return kKeywordCount;
  }

  // False when the file ends here.
  bool open_definition(Ptr name) {
    const i32 count = m.i32(kSoundDefinitionCount);
    if (count >= kMostDefinitions) {
      engine_print_developer(m, self, kTableFullMessage);
      return false;
    }
    const Ptr d = sound_definition(count);
    m.set_i32(kSoundDefinitionCount, count + 1);
    // A name too long for the field is cut to what it holds.
    u32 i = 0;
    for (; i < kLongestName && m.u8(name + i) != 0; ++i) m.set_u8(d + i, m.u8(name + i));
    m.set_u8(d + i, 0);
    reset_fields(m, d, default_distance, default_volume);
    return true;
  }

  // Reads one file's statements; stops early at a keyword without its
  // argument or at a definition the full table can't take.
  void parse_file() {
    while (has_token()) {
      const Keyword k = keyword_of(next_token());
      if (k == kKeywordCount) continue;
      if (k == kChannelFlag) {
        set(m, current(), SoundDefinition::channel_flag, 1);
        continue;
      }
      if (!has_token()) return;
      const Ptr argument = next_token();
      const Ptr d = current();
      switch (k) {
        case kDefinition:
          if (!open_definition(argument)) return;
          break;
        case kDistance: {
          const double v = number(argument);
          if (less_or_unordered(v, kLowest(m))) {
            set(m, d, SoundDefinition::distance, default_distance);
            engine_print_developer(m, self, kBadDistanceMessage, v, SoundDefinition::name.at(d));
          } else {
            set(m, d, SoundDefinition::distance, to_f32(v));
          }
          break;
        }
        case kVolume: {
          const double v = number(argument);
          if (less_or_unordered(v, kLowest(m)) || v > kHighest(m)) {
            set(m, d, SoundDefinition::volume, default_volume);
            engine_print_developer(m, self, kBadVolumeMessage, v, SoundDefinition::name.at(d));
          } else {
            set(m, d, SoundDefinition::volume, to_f32(v));
          }
          break;
        }
        case kRangeStart:
          set(m, d, SoundDefinition::range_start, integer(argument));
          break;
        case kRangeEnd:
          set(m, d, SoundDefinition::range_end, integer(argument));
          break;
        case kInstanceLimit:
          set(m, d, SoundDefinition::instance_limit, integer(argument));
          break;
        case kScale:
          set(m, d, SoundDefinition::scale, to_f32(number(argument)));
          break;
        case kDefaultDistance: {
          const double v = number(argument);
          if (less_or_unordered(v, kLowest(m))) {
            default_distance = kStartDistance;
            engine_print_developer(m, self, kBadDefaultDistanceMessage, v);
          } else {
            default_distance = to_f32(v);
          }
          break;
        }
        case kDefaultVolume: {
          const double v = number(argument);
          if (less_or_unordered(v, kLowest(m)) || v > kHighest(m)) {
            default_volume = kStartVolume;
            engine_print_developer(m, self, kBadDefaultVolumeMessage, v);
          } else {
            default_volume = to_f32(v);
          }
          break;
        }
        default:  // the two keywords whose argument is read and ignored
          break;
      }
    }
  }
};

}  // namespace

GUEST_CDECL(0x43f890, audio_load_sound_definitions, void, ()) {
  StackBuffer reader(m, DefinitionReader::size);
  call(m, reader_construct, Ptr(reader));
  Loading loading{m, reader};

  const Ptr first = sound_definition(0);
  m.set_u8(first, 0);
  reset_fields(m, first, kStartDistance, kStartVolume);
  m.set_i32(kSoundDefinitionCount, 1);

  StackBuffer file_name(m, kFileNameSize);
  for (i32 n = 0; n < 10; ++n) {
    call(m, crt_sprintf, Ptr(file_name), kFileNameFormat, n);
    if (call(m, reader_load_file, Ptr(reader), Ptr(file_name), 1) == 0) continue;
    engine_print(m, self, kReadingMessage, Ptr(file_name));
    loading.parse_file();
  }

  call(m, reader_close, Ptr(reader));
  call(m, reader_destroy, Ptr(reader));
  set(m, first, SoundDefinition::distance, loading.default_distance);
  set(m, first, SoundDefinition::volume, loading.default_volume);
  m.set_u8(first, 0);
}

}  // namespace engine
