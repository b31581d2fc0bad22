// Sound output tests: the Miles library is a recording fake bound to the
// layer's function slots, the sound system's and the file system's routines
// are stand-ins at their guest addresses, and the engine image's constants
// hold simple values.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../platform/platform_fixture.h"
#include "engine/platform/sound/sound.h"

namespace engine::testing {

struct MilesCall {
  std::string name;
  std::vector<u32> args;
  u32 arg(std::size_t i) const { return i < args.size() ? args[i] : 0xdeadbeefu; }
  float f(std::size_t i) const { return std::bit_cast<float>(arg(i)); }
};

class SoundTest : public PlatformTest {
 protected:
  SoundTest();
  ~SoundTest() override;

 public:
  // The fake of function-table slot k.
  static Address miles_fake(u32 k);
  // Binds every slot of the function table to the fake (what loading the library does).
  void bind_miles();
  // Stands the layer up as a Miles start-up leaves it: provider A with 32 samples,
  // sample handles 0x100 + i for the 3D channels, 0x200 + i for the 2D ones,
  // 0x300 + i for the music slots.
  void start_layer();

  std::vector<MilesCall> miles_of(const std::string& name) const;
  std::vector<std::string> miles_names() const;
  void clear_calls() { miles_calls.clear(); printed.clear(); routine_calls.clear(); }

  // A registered sound with its definition; returns its SoundFileRecord.
  Ptr add_sound(i32 index, const std::string& name, i32 definition);
  Ptr definition(i32 index) const { return audio::kSoundDefinitions + 92 * u32(index); }

  void set_float_variable(Address global, float value);
  u32 prints_of_format(Address format) const {
    u32 n = 0;
    for (const PrintedText& p : printed) n += p.format == format ? 1 : 0;
    return n;
  }

  std::vector<MilesCall> miles_calls;
  std::map<std::string, std::function<u32(Machine&, const std::vector<u32>&)>> miles_behaviour;
  std::map<u32, i32> status;  // sample -> Miles status (default: done)
  std::vector<std::pair<std::string, i32>> providers = {{"Miles Fast 2D Positional Audio", 32}};
  u32 next_sample = 0x1000;

  // Stand-ins' inputs.
  std::vector<std::string> arguments;  // the command line being run
  std::map<std::string, std::string> files;
  std::map<std::string, i32> music_names;
  float trace_fraction = 1.0f;
  i32 trace_entity = 0;
  std::vector<std::vector<u32>> traces;
  std::vector<float> global_values;

  static SoundTest* sound;
};

}  // namespace engine::testing
