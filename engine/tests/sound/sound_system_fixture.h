// Sound system tests: the output layer's routines and the eight backend
// slots are recording fakes at their guest addresses, files come from memory
// by name, and the common core's routines are the neighbours' stand-ins.
// The engine image's texts hold short test formats and its constants simple
// values.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/client/client.h"
#include "engine/sound/sound_system.h"
#include "../doubles/neighbours.h"

namespace engine::testing {

struct OutputCall {
  std::string name;
  std::vector<u32> args;
  u32 arg(std::size_t i) const { return i < args.size() ? args[i] : 0xdeadbeefu; }
  i32 value(std::size_t i) const { return i32(arg(i)); }
  float f(std::size_t i) const { return std::bit_cast<float>(arg(i)); }
};

class SoundSystemTest : public EngineNeighbours {
 protected:
  SoundSystemTest();
  ~SoundSystemTest() override;

 public:
  // The fake planted for backend slot +4k.
  static Address backend_fake(u32 k);
  // Fills the backend table with the recording fakes (what the library path's start-up does).
  void install_recording_backend();
  // Fills it as the own mixer's start-up does.
  void install_own_mixer();
  // The output buffer the own mixer writes: channels, samples, chunk, bits, rate.
  void set_output(i32 channels, i32 samples, i32 chunk, i32 bits, i32 rate);

  // A started sound system with an empty table, the default sound at 0.
  void start_with_recording_backend();

  std::vector<OutputCall> calls_of(const std::string& name) const;
  std::vector<std::string> call_names() const;
  std::vector<std::string> texts_with_format(Address format) const;

  void set_float(Address pointer_global, float value);
  void set_integer(Address pointer_global, i32 value);

  // A sound record filled as a load leaves it, with its own data block.
  Ptr put_sound(i32 index, const std::string& name, i32 samples, i32 width, i32 sequence = 0);
  i32 sound_count() const { return m.i32(audio::kSoundCount); }
  std::string sound_name(i32 index) const;

  // A WAVE image: format code, channels, rate, bits and the sample bytes,
  // with `before` extra chunks ahead of the format chunk.
  static std::string wave(i32 channels, i32 rate, i32 bits, const std::string& samples, i32 format = 1,
                          const std::string& before = "");

  std::vector<OutputCall> output_calls;
  std::map<std::string, std::string> files;
  std::map<u32, std::pair<std::string, u32>> open_files;  // handle -> (name, position)
  std::map<Ptr, i32> block_tags;
  std::map<std::string, std::string> choices;  // global choice lists: name -> chosen
  std::vector<std::string> textdefs, registered, unregistered;
  std::vector<std::string> arguments;  // the command line being run
  i32 output_starts = 1;                // what the output start answers
  std::vector<i32> positions;           // play positions the output answers, in turn
  i32 music_stream = -1;                // stream of the current track
  u32 next_handle = 1;

  static SoundSystemTest* sound;
};

}  // namespace engine::testing
