// The own mixer's device: one looping 64 KiB DirectSound buffer, its play
// position, and locking the whole buffer around each mixing pass.
#include "engine/platform/sound/sound.h"
#include "engine/common/image_data.h"
#include "engine/platform/win32.h"

namespace engine {

using namespace sound;

namespace {

constexpr Address kStarting = 0x4f2234;
constexpr Address kLoadingLibrary = 0x4f221c;
constexpr Address kLibraryName = 0x4f2210;
constexpr Address kFailed = kTextFailed;
constexpr Address kOk = 0x4f2204;
constexpr Address kCreateName = 0x4f21f0;
constexpr Address kNoCreate = 0x4f21cc;
constexpr Address kCreating = 0x4f21b4;
constexpr Address kBusyRetry = 0x4f21a4;
constexpr Address kBusy = 0x4f2158;
constexpr Address kSettingLevel = 0x4f217c;
constexpr Address kCreatingBuffer = 0x4f2138;
constexpr Address kHardwareBuffer = 0x4f2120;
constexpr Address kSoftwareBuffer = 0x4f2104;
constexpr Address kPlayFailed = 0x4f20e0;
constexpr Address kCapsFailed = 0x4f20c8;
constexpr Address kStatusFailed = 0x4f2284;
constexpr Address kLockFailed = 0x4f2250;

constexpr u32 kAllocated = 0x8878000Au, kBufferLost = 0x88780096u;
constexpr u32 kPrioLevelNeeded = 0x88780046u, kInvalidParam = 0x80070057u, kInvalidCall = 0x88780032u;
constexpr u32 kBufferBytes = 0x10000;
constexpr u32 kHardwareFlags = 0x24, kSoftwareFlags = 0x28;
constexpr u32 kPlayLooping = 1;
constexpr u32 kStatusPlaying = 1, kStatusLost = 2;
constexpr u32 kBusySleepMs = 3000;
constexpr i32 kLockTries = 3;

// IDirectSound and IDirectSoundBuffer slots.
constexpr u32 kCreateSoundBuffer = 3, kSetCooperativeLevel = 6;
constexpr u32 kGetCaps = 3, kGetCurrentPosition = 4, kGetStatus = 9, kLock = 11, kPlay = 12, kUnlock = 19,
              kRestore = 20;

}  // namespace

GUEST_CDECL(0x45af10, audio_output_dsound_start, i32, ()) {
  engine_print(m, self, kStarting);
  if (m.u32(kDsoundLibrary) == 0) {
    engine_print_developer(m, self, kLoadingLibrary);
    const u32 library = win32::call(m, self, win32::LoadLibraryA, kLibraryName);
    m.set_u32(kDsoundLibrary, library);
    if (library == 0) {
      engine_print(m, self, kFailed);
      return 0;
    }
    engine_print_developer(m, self, kOk);
    m.set_u32(kDsoundCreate, win32::call(m, self, win32::GetProcAddress, library, kCreateName));
    if (m.u32(kDsoundCreate) == 0) {
      engine_print(m, self, kNoCreate);
      return 0;
    }
  }
  engine_print_developer(m, self, kCreating);
  const auto create = [&] { return call_slot<Stdcall>(m, kDsoundCreate, 0u, kDsound, 0u); };
  u32 result = create();
  bool retried = false;
  while (result != 0) {
    if (result == kAllocated && !retried) {
      engine_print_developer(m, self, kBusyRetry);
      win32::call(m, self, win32::Sleep, kBusySleepMs);
      result = create();
      retried = true;
    } else {
      engine_print(m, self, result == kAllocated ? kBusy : kFailed);
      return 0;
    }
  }
  engine_print_developer(m, self, kOk);
  engine_print_developer(m, self, kSettingLevel);
  if (call_virtual<Stdcall>(m, m.u32(kDsound), kSetCooperativeLevel, m.u32(platform::kMainWindow), 1u) != 0) {
    engine_print(m, self, kFailed);
    call(m, audio_output_shutdown);
    return 0;
  }
  engine_print_developer(m, self, kOk);
  m.set_u32(kOutputChannels, 2);
  m.set_u32(kOutputBits, 16);
  const i32 setting = cvar_integer(m, audio::kCvarOutputKhz);
  m.set_u32(kOutputRate, setting == 44 ? 44100 : setting == 22 ? 22050 : 11025);

  // WAVEFORMATEX (18 bytes), DSBUFFERDESC (20), DSBCAPS (20).
  StackBuffer format(m, 20), description(m, 20), caps(m, 20);
  const u32 rate = m.u32(kOutputRate);
  m.set_u16(format, 1);
  m.set_u16(format + 2, 2);
  m.set_u32(format + 4, rate);
  m.set_u32(format + 8, rate * 4);
  m.set_u16(format + 12, 4);
  m.set_u16(format + 14, 16);
  m.set_u16(format + 16, 0);
  m.set_u32(description, 20);
  m.set_u32(description + 4, kHardwareFlags);
  m.set_u32(description + 8, kBufferBytes);
  m.set_u32(description + 12, 0);
  m.set_u32(description + 16, format);
  m.set_u32(caps, 20);
  for (u32 k = 4; k < 20; k += 4) m.set_u32(caps + k, 0);

  engine_print_developer(m, self, kCreatingBuffer);
  const auto create_buffer = [&] {
    return call_virtual<Stdcall>(m, m.u32(kDsound), kCreateSoundBuffer, Ptr(description), kDsoundBuffer, 0u);
  };
  if (create_buffer() == 0) {
    engine_print(m, self, kHardwareBuffer);
  } else {
    m.set_u32(description + 4, kSoftwareFlags);
    if (create_buffer() != 0) {
      engine_print(m, self, kFailed);
      call(m, audio_output_shutdown);
      return 0;
    }
    engine_print_developer(m, self, kSoftwareBuffer);
  }
  if (call_virtual<Stdcall>(m, m.u32(kDsoundBuffer), kPlay, 0u, 0u, kPlayLooping) != 0) {
    engine_print(m, self, kPlayFailed);
    call(m, audio_output_shutdown);
    return 0;
  }
  if (call_virtual<Stdcall>(m, m.u32(kDsoundBuffer), kGetCaps, Ptr(caps)) != 0) {
    engine_print(m, self, kCapsFailed);
    call(m, audio_output_shutdown);
    return 0;
  }
  const u32 bits = m.u16(format + 14);
  const u32 buffer_bytes = m.u32(caps + 8);
  m.set_u32(kOutputChannels, m.u16(format + 2));
  m.set_u32(kOutputRate, m.u32(format + 4));
  m.set_u32(kOutputBits, bits);
  m.set_u32(kDsoundBufferBytes, buffer_bytes);
  m.set_u32(kOutputSamples, buffer_bytes / (bits / 8));
  m.set_u32(kDsoundSampleShift, bits / 8 - 1);
  m.set_u32(kOutputChunk, 1);
  m.set_u32(kOutputBuffer, 0);
  return 1;
}

GUEST_CDECL(0x45b280, audio_output_dsound_position, i32, ()) {
  if (m.u32(kOwnMixerStarted) == 0) return 0;
  StackBuffer cursors(m, 8);
  call_virtual<Stdcall>(m, m.u32(kDsoundBuffer), kGetCurrentPosition, Ptr(cursors), Ptr(cursors + 4));
  return i32((m.u32(cursors) >> (m.u32(kDsoundSampleShift) & 31)) & (m.u32(kOutputSamples) - 1));
}

GUEST_CDECL(0x45b2d0, audio_output_dsound_lock, void, ()) {
  const Ptr buffer = m.u32(kDsoundBuffer);
  if (buffer == 0) return;
  StackBuffer status(m, 4);
  m.set_u32(status, 0);
  if (call_virtual<Stdcall>(m, buffer, kGetStatus, Ptr(status)) != 0) engine_print(m, self, kStatusFailed);
  if (m.u32(status) & kStatusLost) call_virtual<Stdcall>(m, buffer, kRestore);
  if ((m.u32(status) & kStatusPlaying) == 0) call_virtual<Stdcall>(m, buffer, kPlay, 0u, 0u, kPlayLooping);

  // First region pointer, second region pointer, second region length.
  StackBuffer regions(m, 12);
  m.set_u32(kOutputBuffer, 0);
  i32 tries = 0;
  for (;;) {
    const u32 result = call_virtual<Stdcall>(m, buffer, kLock, 0u, m.u32(kDsoundBufferBytes), Ptr(regions),
                                             kDsoundLockedLength, Ptr(regions + 4), Ptr(regions + 8), 0u);
    if (result == 0) {
      m.set_u32(kOutputBuffer, m.u32(regions));
      return;
    }
    if (result != kBufferLost) {
      engine_print(m, self, kLockFailed, call(m, audio_output_dsound_error_text, result));
      routines::call_dispatched(m, self, audio_shutdown, 1);
      return;
    }
    call_virtual<Stdcall>(m, buffer, kRestore);
    if (++tries >= kLockTries) return;
  }
}

GUEST_CDECL(0x45b410, audio_output_dsound_unlock, void, ()) {
  const Ptr buffer = m.u32(kDsoundBuffer);
  if (buffer == 0) return;
  call_virtual<Stdcall>(m, buffer, kUnlock, m.u32(kOutputBuffer), m.u32(kDsoundLockedLength), 0u, 0u);
}

GUEST_CDECL(0x45b3d0, audio_output_dsound_error_text, Ptr, (u32 code)) {
  switch (code) {
    case kPrioLevelNeeded: return 0x4f22bc;
    case kInvalidParam: return 0x4f22d4;
    case kInvalidCall: return 0x4f22e8;
    case kBufferLost: return 0x4f22a8;
    default: return kEmptyName;
  }
}

}  // namespace engine
