// The automation script's area of the host state: the steps of
// RECOMP_SCRIPT (the script text itself, not a file name) still to run, and
// the output folder for what the steps write.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/mod/host_state.h"

namespace host {

// A picture of three bytes a pixel (red, green, blue), rows from the top.
struct RgbPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// What the audio step reads of one Miles sample.
struct MilesSampleFigures {
  std::uint32_t status = 0;                  // 4 while playing
  std::optional<std::uint64_t> data_bytes;   // none: no sound data
  std::uint64_t bytes_per_frame = 0;
  double rate = 0.0;                         // frames a second
};
struct AudioFigures {
  float sound_peak = 0.0f, music_peak = 0.0f;
  std::vector<MilesSampleFigures> samples;
};

// Glide's statistics for the frame-rate report.
struct GlideFigures {
  std::uint64_t swaps = 0;
  double seconds_drawing = 0.0, seconds_2d = 0.0, locks_2d = 0.0, longest_frame = 0.0;
  struct Card {
    std::uint64_t bytes_sent = 0;
    std::uint32_t draws = 0, same_draws = 0, triangles = 0, textures_sent = 0, reads = 0;
  };
  std::optional<Card> card;  // drawn by the graphics card
};

// What the sound and Glide services show the script; each installs its
// reader, and without one there is nothing to report. Reading resets what
// the report covers: both peaks; Glide's figures other than its swaps.
using AudioFiguresTaker = AudioFigures (*)(::HostState& host);
using GlideFiguresTaker = std::optional<GlideFigures> (*)(::HostState& host);  // none: Glide not in use

struct ProfileStart {
  std::uint64_t run_ns = 0;  // run time (see below)
  std::uint64_t frames = 0;  // frames presented then
};

// Times are run times: nanoseconds of the host state's clock since its origin.
struct ScriptState {
  std::deque<std::string> tokens;  // steps not yet run, in script order
  std::string output_folder = ".";
  bool active = false;  // the script holds anything other than white space
  std::vector<float> frame_times;  // ms, recorded by the frame wait while steps are left
  std::uint64_t resume_ns = 0;     // no step runs before this
  std::uint64_t fps_frames = 0;    // frame total at the last fps report
  std::uint64_t fps_ns = 0;        // and its time
  bool answer = true;              // to the runtime's yes/no questions
  std::map<std::string, RgbPicture> saved_frames;  // by shot name
  std::optional<ProfileStart> profile_start;
  AudioFiguresTaker take_audio_figures = nullptr;
  GlideFiguresTaker take_glide_figures = nullptr;
};

// From the two variables' values (none: unset). Text that is not valid
// UTF-8 counts as an empty script; it is split at every run of Unicode
// white space.
ScriptState parse_script_text(const std::optional<std::string>& script,
                              const std::optional<std::string>& output_folder);

// From RECOMP_SCRIPT and RECOMP_OUT.
ScriptState parse_script();

// The host-state starter that reads the script when the run begins.
void start_script_area(::HostState& host);

// The host state's script area, read from the environment if it wasn't yet.
ScriptState& script_of(::HostState& host);

// Whether a script is running: its area is made and steps are left.
bool script_steps_left(const ::HostState& host);

}  // namespace host
