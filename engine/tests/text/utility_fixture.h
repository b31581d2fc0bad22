// A fixture for the engine's text utilities and alias lists: the C
// runtime's stand-in host services, and stand-ins at the guest addresses of
// the neighbours they call (the error routine, both prints, the fatal-error
// routine, the clock and tagged memory), which record what reaches them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/dispatch_table.h"
#include "shared/testing/crt_fixture.h"

namespace engine::utility_testing {

using namespace guest;

// What the error stand-ins throw: neither routine returns.
struct RaisedError {
  i32 code;  // -1 for the fatal-error routine
  Address format;
};

// One print: its format, the first stack words of its values and the text
// it formats to.
struct Printed {
  Address format;
  std::vector<u32> words;
  std::string text;
};

struct TaggedBlock {
  u32 size;
  i32 tag;
};

struct Neighbours {
  std::vector<Printed> prints, developer_prints;
  std::vector<RaisedError> errors;
  i32 now_ms = 0;
  std::map<Ptr, TaggedBlock> live;  // tagged blocks not yet freed
  std::vector<std::string> bad_frees;
  bool refuse_allocations = false;
};

class UtilityFixture : public crt::testing::CrtFixture {
 protected:
  UtilityFixture();
  ~UtilityFixture() override;

  Neighbours neighbours;

  // Runs `body`, which must raise Com_Error with `code` and `format`; the
  // guest stack is set back afterwards.
  template <class Body>
  void expect_error(i32 code, Address format, Body&& body) {
    const u32 esp = m.esp, top = m.x87_top;
    try {
      body();
      ADD_FAILURE() << "no engine error was raised";
    } catch (const RaisedError& e) {
      EXPECT_EQ(e.code, code);
      EXPECT_EQ(e.format, format);
    }
    m.esp = esp;
    m.x87_top = top;
  }

  std::vector<Printed> prints_of(Address format) const;
  std::vector<Printed> developer_prints_of(Address format) const;
  // Texts of the prints with this format.
  std::vector<std::string> printed_texts(Address format) const;

  // A guest variable holding `value` (a text position, for instance).
  Ptr pointer_to(Ptr value);
};

}  // namespace engine::utility_testing
