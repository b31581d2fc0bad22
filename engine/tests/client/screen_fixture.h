// A fixture for the screen and the user-interface start-up: the renderer's
// export slots, the widget library, the user-interface glue and the class
// system's event routines are fakes at their guest addresses that record
// every call as a line ("fill 0 0 640 480", "show_all @group_a", ...), with
// objects named by what they are.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client_fixture.h"

namespace engine::testing {

struct ScreenWorld {
  std::vector<std::string> calls;
  std::map<u32, std::string> names;  // object addresses by name, for the lines
  u32 window = 0;                    // what the window stack answers
  u32 group_d_first_shown = 0;
  std::map<std::string, i32> variables;  // declared variables' values by name text
  std::map<std::string, u32> groups;     // the window stack's groups by name
  std::vector<std::string> binding_files;
  bool paused = false;
  std::function<void()> on_refresh;
};

class ScreenFixture : public ClientFixture {
 protected:
  ScreenFixture();
  ~ScreenFixture() override;

  ScreenWorld world;

 public:
  // Objects the user interface would have made.
  static constexpr Ptr kViewWidget = 0x60000000, kConsole = 0x60001000, kTimer = 0x60002000,
                       kGroupA = 0x60003000, kGroupB = 0x60004000, kGroupC = 0x60005000, kGroupD = 0x60006000,
                       kLoadingMaterial = 0x60007000;

 protected:
  void make_widgets();

  // Calls whose line begins with `prefix`.
  std::vector<std::string> calls_starting(const std::string& prefix) const;
  bool called(const std::string& line) const;
};

}  // namespace engine::testing
