// Opening the Miles digital driver in the sound system's format and choosing
// a 3D provider by a short alias.
#include "engine/crt/crt.h"
#include "engine/platform/sound/sound.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace sound;

namespace {

constexpr Address kDriverOpened = 0x4f24fc;
constexpr Address kDriverFailed = 0x4f24d8;
constexpr Address kConfigurationPrefix = 0x4f24cc;
constexpr u32 kConfigurationPrefixBytes = 9;
constexpr Address kUnwantedDevice = 0x4f24c0;
constexpr Address kUnwantedDeviceText = 0x4f24a0;
constexpr Address kSecondOpenDone = 0x4f2480;
constexpr Address kSecondOpenFailed = 0x4f2460;
constexpr u32 kConfigurationSize = 256;

constexpr Address kPreferredAlias = 0x4f2440;
constexpr Address kAutoAliases[3] = {0x4f2458, 0x4f2454, 0x4f2450};

constexpr Address kNoSuchProvider = 0x4f23cc;
constexpr Address kProviderOpened = 0x4f23b4;
constexpr Address kProviderWithoutRoom = 0x4f237c;
constexpr Address kProviderFailed = 0x4f235c;

struct Alias {
  Address alias, prefix;
  u32 bytes;
  i32 kind;
};
constexpr Alias kAliases[] = {
    {kFallbackAlias, 0x4f2448, 6, 1}, {0x4f2440, 0x4f2440, 6, 2}, {0x4f243c, 0x4f2424, 23, 5},
    {0x4f2420, 0x4f2408, 23, 3},      {0x4f2400, 0x4f23ec, 20, 4},
};
constexpr Alias kOtherAlias{0, kEmptyName, 8, 0};
constexpr u32 kPrefixSize = 32;

constexpr i32 kPreferenceOne = 1, kPreferenceFifteen = 15;
constexpr i32 kPreferredMix = 71, kOtherMix = 39;
constexpr i32 kPreferredSamples = 32;

}  // namespace

GUEST_CDECL(0x45b5a0, audio_output_wave_format, void, (Ptr format, u32)) {
  const i32 rate_setting = cvar_integer(m, audio::kCvarOutputKhz);
  const u32 rate = rate_setting == 11 ? 11025 : rate_setting == 44 ? 44100 : 22050;
  const u16 bits = cvar_integer(m, audio::kCvarOutput8bit) == 1 ? 8 : 16;
  const u16 align = bits / 4;
  m.set_u16(format, 1);
  m.set_u16(format + 2, 2);
  m.set_u32(format + 4, rate);
  m.set_u32(format + 8, rate * align);
  m.set_u16(format + 0xc, align);
  m.set_u16(format + 0xe, bits);
}

GUEST_CDECL(0x45b9d0, audio_output_open_driver, u32, ()) {
  call(m, audio_output_wave_format, kWaveFormat, 0u);
  m.set_u32(kOutputChannels, 2);
  m.set_u32(kOutputBits, m.u16(kWaveFormat + 0xe));
  m.set_u32(kOutputRate, m.u32(kWaveFormat + 4));
  miles(m, self, ail::set_preference, kPreferenceFifteen, 0);
  const bool preferred = call(m, crt_stricmp, m.u32(m.u32(kProviderVariable) + kCvarString), kPreferredAlias) == 0;
  miles(m, self, ail::set_preference, kPreferenceOne, preferred ? kPreferredMix : kOtherMix);

  StackBuffer driver(m, 4);
  m.set_u32(driver, 0);
  const auto open = [&] { return miles(m, self, ail::waveOutOpen, Ptr(driver), 0u, -1, kWaveFormat); };
  if (open() == 0) {
    engine_print(m, self, kDriverOpened);
  } else {
    engine_print(m, self, kDriverFailed, miles(m, self, ail::last_error));
    if (m.u32(driver) != 0) {
      miles(m, self, ail::waveOutClose, m.u32(driver));
      m.set_u32(driver, 0);
    }
  }

  StackBuffer configuration(m, kConfigurationSize);
  std::memcpy(m.ptr(configuration), m.ptr(kConfigurationPrefix), kConfigurationPrefixBytes);
  const Ptr end = configuration + crt::text_length(m, configuration, kConfigurationPrefixBytes);
  miles(m, self, ail::digital_configuration, m.u32(driver), 0u, 0u, end);
  if (m.u32(driver) != 0) {
    if (call(m, crt_strstr, Ptr(configuration), kUnwantedDevice) == 0) return m.u32(driver);
    engine_print(m, self, kUnwantedDeviceText);
  }

  miles(m, self, ail::waveOutClose, m.u32(driver));
  miles(m, self, ail::set_preference, kPreferenceFifteen, 1);
  if (open() == 0) {
    engine_print(m, self, kSecondOpenDone);
    return m.u32(driver);
  }
  engine_print(m, self, kSecondOpenFailed, miles(m, self, ail::last_error));
  if (m.u32(driver) != 0) miles(m, self, ail::waveOutClose, m.u32(driver));
  return 0;
}

GUEST_CDECL(0x45b970, audio_output_select_provider, void, (Ptr alias, Ptr provider)) {
  if (call(m, crt_stricmp, alias, kProviderDefault) == 0) {
    call(m, audio_output_auto_provider, provider);
  } else {
    call(m, audio_output_open_provider, alias, provider, 0);
  }
  if (get(m, provider, Audio3DProvider::handle) == 0) {
    call(m, audio_output_open_provider, kFallbackAlias, provider, 0);
    call_routine<void>(m, self, core::kCvarStoreText, kProviderVariableName, kFallbackAlias);
  }
}

GUEST_CDECL(0x45b870, audio_output_auto_provider, void, (Ptr provider)) {
  const Ptr platform = call_routine<Ptr>(m, self, core::kCvarTextOf, platform::kPlatformVariableName);
  if (call_routine<i32>(m, self, routines::kStringIcompare, platform, platform::kNtPlatformText) == 0) return;
  for (u32 k = 0; k < 3; ++k) {
    call(m, audio_output_open_provider, kAutoAliases[k], provider, 1);
    if (get(m, provider, Audio3DProvider::handle) == 0) continue;
    call_routine<void>(m, self, core::kCvarStoreText, kProviderVariableName, kAutoAliases[k]);
    if (k < 2) {
      call_routine<void>(m, self, core::kCvarStoreText, kEnhancedVariableName, kTextOne);
      m.set_u32(kEnhanced3D, 1);
    }
    return;
  }
  call_routine<void>(m, self, core::kCvarStoreText, kEnhancedVariableName, kTextZero);
  m.set_u32(kEnhanced3D, 0);
}

GUEST_CDECL(0x45b620, audio_output_open_provider, void, (Ptr alias, Ptr provider, i32 quiet)) {
  const Alias* chosen = &kOtherAlias;
  for (const Alias& a : kAliases) {
    if (call(m, crt_stricmp, alias, a.alias) == 0) {
      chosen = &a;
      break;
    }
  }
  StackBuffer prefix(m, kPrefixSize);
  std::memcpy(m.ptr(prefix), m.ptr(chosen->prefix), chosen->bytes);
  const i32 kind = chosen->kind;

  // Enumeration word, provider, name pointer.
  StackBuffer found(m, 12);
  for (u32 k = 0; k < 3; ++k) m.set_u32(found + 4 * k, 0);
  const u32 prefix_length = crt::text_length(m, prefix, chosen->bytes);
  bool matched = false;
  while (miles(m, self, ail::enumerate_3D_providers, Ptr(found), Ptr(found + 4), Ptr(found + 8)) != 0) {
    if (crt::strnicmp(m, m.u32(found + 8), prefix, prefix_length) == 0) {
      matched = true;
      break;
    }
  }
  if (!matched) {
    engine_print(m, self, kNoSuchProvider, alias);
    return;
  }
  const u32 handle = m.u32(found + 4);
  const Ptr name = m.u32(found + 8);
  if (kind == 1 || kind == 2) {
    StackBuffer samples(m, 4);
    m.set_i32(samples, kPreferredSamples);
    miles(m, self, ail::set_3D_provider_preference, handle, kSampleCountAttribute, Ptr(samples));
  }
  if (miles(m, self, ail::open_3D_provider, handle) != 0) {
    if (quiet == 0) engine_print(m, self, kProviderFailed, miles(m, self, ail::last_error));
    return;
  }
  engine_print(m, self, kProviderOpened, name);
  set(m, provider, Audio3DProvider::handle, handle);
  set(m, provider, Audio3DProvider::kind, kind);
  const bool room_effects = kind >= 1 && kind <= 4;
  set(m, provider, Audio3DProvider::room_effects, room_effects ? 1u : 0u);
  if (!room_effects && m.u32(kEnhanced3D) != 0) engine_print(m, self, kProviderWithoutRoom, name);
}

}  // namespace engine
