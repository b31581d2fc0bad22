// A fixture for the engine's text utilities and alias lists: the core
// fixture's stand-ins for the error routine, the prints and command
// registration, and stand-ins at the guest addresses of the other
// neighbours they call (the fatal-error routine, the clock and tagged
// memory), which record what reaches them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/tests/common/core_fixture.h"

namespace engine::utility_testing {

using namespace guest;
using testing::Printed;
using testing::RaisedError;

struct TaggedBlock {
  u32 size;
  i32 tag;
};

struct Neighbours {
  i32 now_ms = 0;
  std::map<Ptr, TaggedBlock> live;  // tagged blocks not yet freed
  std::vector<std::string> bad_frees;
  bool refuse_allocations = false;
};

class UtilityFixture : public testing::CoreFixture {
 protected:
  UtilityFixture();
  ~UtilityFixture() override;

  Neighbours neighbours;

  std::vector<Printed> developer_prints_of(Address format) const;
  // Texts of the prints with this format.
  std::vector<std::string> printed_texts(Address format) const;

  // A guest variable holding `value` (a text position, for instance).
  Ptr pointer_to(Ptr value);
};

}  // namespace engine::utility_testing
