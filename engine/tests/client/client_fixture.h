// A fixture for the client core: the common core's stand-ins, a command
// line the button commands read their arguments from, console variable
// records at their globals, and the game's numeric constants planted with
// values of our choosing.
#pragma once

#include <string>
#include <vector>

#include "../common/core_fixture.h"
#include "engine/client/client.h"

namespace engine::testing {

class ClientFixture : public CoreFixture {
 public:
  Ptr command_argument_text(i32 index);

 protected:
  ClientFixture();
  ~ClientFixture() override;

  // The words of the command line being run, its name first.
  std::vector<std::string> command_line{"cmd"};

  // A console variable record kept at `global` with this value.
  Ptr make_cvar(Address global, float value);
  void set_cvar(Address global, float value);

  // Runs a console command handler with these arguments after its name.
  void run_command(Address handler, std::vector<std::string> arguments);

  i32 sign_extended_move(Ptr cmd, u32 offset) const { return i32(i8(m.u8(cmd + offset))); }

  // Constants of the game's data used by the input code.
  static constexpr float kLow = 0.0f, kHigh = 1.0f, kAngleScale = 65536.0f / 360.0f, kMoveScale = 127.0f,
                         kPitchLimit = 90.0f;
  static constexpr double kMsecScale = 0.001, kFilter = 0.5;
};

}  // namespace engine::testing
