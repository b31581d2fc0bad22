#include "host/audio/miles_interface.h"

#include <algorithm>
#include <string>

#include "host/audio/audio_output.h"
#include "host/audio/miles_mixing.h"
#include "host/audio/miles_samples.h"
#include "host/audio/miles_state.h"
#include "host/mod/guest_heap.h"
#include "host/mod/guest_strings.h"

namespace host::miles {

namespace {

using cpu::MachineState;

constexpr std::string_view kProviderName = "Miles Fast 2D Positional Audio";
constexpr std::uint32_t kOutputRate = 44100;
constexpr std::uint32_t kOutputFormat = 3;  // 16-bit stereo, as the guest reads it

MilesState& state(MachineState& m) { return miles_of(host_of(m)); }

u32 AIL_waveOutOpen(MachineState& m, u32 driver_out, u32 wave_out_out, u32 /*device*/, u32 /*format*/) {
  if (driver_out != 0) m.set_u32(driver_out, kMilesDigitalDriver);
  if (wave_out_out != 0) m.set_u32(wave_out_out, 0);
  // Opens the output only while there is none; without a device the
  // samples are still mixed, unheard.
  open_audio_output(host_of(m));
  return 0;
}

u32 AIL_digital_configuration(MachineState& m, u32 /*driver*/, u32 rate_out, u32 format_out, u32 text_out) {
  if (rate_out != 0) m.set_u32(rate_out, kOutputRate);
  if (format_out != 0) m.set_u32(format_out, kOutputFormat);
  if (text_out != 0) write_guest_bytes(m, text_out, "Device: SDL");
  return 0;
}

u32 AIL_set_digital_master_volume(MachineState& m, u32 /*driver*/, u32 volume) {
  state(m).master_volume = miles_level(volume);
  return 0;
}

u32 AIL_last_error(MachineState& m) {
  MilesState& miles = state(m);
  if (miles.last_error_text == 0) {
    miles.last_error_text = guest_heap_alloc(m, 1);
    m.set_u8(miles.last_error_text, 0);
  }
  return miles.last_error_text;
}

u32 AIL_enumerate_3D_providers(MachineState& m, u32 iterator, u32 provider_out, u32 name_out) {
  if (m.u32(iterator) != 0) return 0;
  m.set_u32(iterator, 1);
  m.set_u32(provider_out, kMiles3DProvider);
  MilesState& miles = state(m);
  if (miles.provider_name_text == 0) {
    miles.provider_name_text = guest_heap_alloc(m, static_cast<u32>(kProviderName.size() + 1));
    write_guest_bytes(m, miles.provider_name_text, kProviderName);
  }
  m.set_u32(name_out, miles.provider_name_text);
  return 1;
}

u32 AIL_3D_provider_attribute(MachineState& m, u32 /*provider*/, u32 name, u32 value_out) {
  const bool sample_limit = read_guest_cstr(m, name) == "Maximum supported samples";
  if (value_out != 0) m.set_u32(value_out, sample_limit ? 64 : 0);
  return 0;
}

u32 AIL_3D_sample_attribute(MachineState& m, u32 /*sample*/, u32 /*name*/, u32 value_out) {
  if (value_out != 0) m.set_u32(value_out, 0);
  return 0;
}

template <auto F>
constexpr ImportImplementation served = stdcall_import<F>;

constexpr ImportFunction kNames[] = {
    {"_AIL_startup@0", fixed_stub<1, 0>},
    {"_AIL_shutdown@0", served<AIL_shutdown>},
    {"_AIL_set_preference@8", fixed_stub<0, 2>},
    {"_AIL_last_error@0", served<AIL_last_error>},
    {"_AIL_waveOutOpen@16", served<AIL_waveOutOpen>},
    {"_AIL_waveOutClose@4", fixed_stub<0, 1>},
    {"_AIL_digital_configuration@16", served<AIL_digital_configuration>},
    {"_AIL_set_digital_master_volume@8", served<AIL_set_digital_master_volume>},
    {"_AIL_digital_CPU_percent@4", fixed_stub<0, 1>},
    {"_AIL_digital_handle_release@4", fixed_stub<1, 1>},
    {"_AIL_digital_handle_reacquire@4", fixed_stub<1, 1>},
    {"_AIL_active_sample_count@4", served<AIL_active_sample_count>},
    {"_AIL_allocate_sample_handle@4", served<AIL_allocate_sample_handle>},
    {"_AIL_release_sample_handle@4", served<AIL_release_sample_handle>},
    {"_AIL_init_sample@4", served<AIL_init_sample>},
    {"_AIL_set_named_sample_file@20", served<AIL_set_named_sample_file>},
    {"_AIL_start_sample@4", served<AIL_start_sample>},
    {"_AIL_stop_sample@4", served<AIL_stop_sample>},
    {"_AIL_resume_sample@4", served<AIL_resume_sample>},
    {"_AIL_end_sample@4", served<AIL_end_sample>},
    {"_AIL_sample_status@4", served<AIL_sample_status>},
    {"_AIL_set_sample_loop_count@8", served<AIL_set_sample_loop_count>},
    {"_AIL_set_sample_loop_block@12", served<AIL_set_sample_loop_block>},
    {"_AIL_set_sample_volume@8", served<AIL_set_sample_volume>},
    {"_AIL_set_sample_pan@8", served<AIL_set_sample_pan>},
    {"_AIL_sample_playback_rate@4", served<AIL_sample_playback_rate>},
    {"_AIL_sample_granularity@4", served<AIL_sample_granularity>},
    {"_AIL_set_sample_position@8", served<AIL_set_sample_position>},
    {"_AIL_sample_ms_position@12", served<AIL_sample_ms_position>},
    {"_AIL_set_sample_ms_position@8", served<AIL_set_sample_ms_position>},
    {"_AIL_enumerate_3D_providers@12", served<AIL_enumerate_3D_providers>},
    {"_AIL_open_3D_provider@4", fixed_stub<0, 1>},
    {"_AIL_close_3D_provider@4", fixed_stub<0, 1>},
    {"_AIL_3D_provider_attribute@12", served<AIL_3D_provider_attribute>},
    {"_AIL_set_3D_provider_preference@12", fixed_stub<0, 3>},
    {"_AIL_set_3D_speaker_type@8", fixed_stub<0, 2>},
    {"_AIL_set_3D_room_type@8", fixed_stub<0, 2>},
    {"_AIL_open_3D_listener@4", fixed_stub<kMiles3DListener, 1>},
    {"_AIL_close_3D_listener@4", fixed_stub<0, 1>},
    {"_AIL_allocate_3D_sample_handle@4", served<AIL_allocate_3D_sample_handle>},
    {"_AIL_release_3D_sample_handle@4", served<AIL_release_sample_handle>},
    {"_AIL_set_3D_sample_file@8", served<AIL_set_3D_sample_file>},
    {"_AIL_start_3D_sample@4", served<AIL_start_sample>},
    {"_AIL_stop_3D_sample@4", served<AIL_stop_sample>},
    {"_AIL_resume_3D_sample@4", served<AIL_resume_sample>},
    {"_AIL_end_3D_sample@4", served<AIL_end_sample>},
    {"_AIL_3D_sample_status@4", served<AIL_sample_status>},
    {"_AIL_set_3D_sample_volume@8", served<AIL_set_sample_volume>},
    {"_AIL_set_3D_sample_loop_count@8", served<AIL_set_sample_loop_count>},
    {"_AIL_set_3D_sample_loop_block@12", served<AIL_set_sample_loop_block>},
    {"_AIL_set_3D_sample_offset@8", served<AIL_set_sample_position>},
    {"_AIL_3D_sample_length@4", served<AIL_3D_sample_length>},
    {"_AIL_set_3D_sample_distances@12", served<AIL_set_3D_sample_distances>},
    {"_AIL_set_3D_sample_effects_level@8", fixed_stub<0, 2>},
    {"_AIL_set_3D_sample_obstruction@8", fixed_stub<0, 2>},
    {"_AIL_set_3D_sample_occlusion@8", fixed_stub<0, 2>},
    {"_AIL_set_3D_sample_preference@12", fixed_stub<0, 3>},
    {"_AIL_3D_sample_attribute@12", served<AIL_3D_sample_attribute>},
    {"_AIL_set_3D_position@16", served<AIL_set_3D_position>},
    {"_AIL_3D_position@16", served<AIL_3D_position>},
    {"_AIL_set_3D_velocity_vector@16", fixed_stub<0, 4>},
    {"_AIL_set_3D_orientation@28", served<AIL_set_3D_orientation>},
};
static_assert(std::size(kNames) == 62);

}  // namespace

cpu::ImportImplementation miles_procedure(std::string_view name) {
  for (const ImportFunction& function : kNames)
    if (function.name == name) return function.implementation;
  return nullptr;
}

std::span<const ImportFunction> miles_names() { return kNames; }

void install_miles_names(::HostState& host) { host.miles_procedures = miles_procedure; }

}  // namespace host::miles
