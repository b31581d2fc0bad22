// A fixture for the engine utilities: the C runtime's stand-in host
// services, and stand-ins for the common core's routines at their guest
// addresses (the error routine, printing, command registration, the
// argument count, the bounded string copy), which record what reaches them.
#pragma once

#include <bit>
#include <string>
#include <vector>

#include "engine/common/core_services.h"
#include "engine/dispatch_table.h"
#include "shared/testing/crt_fixture.h"

namespace engine::testing {

// What the error stand-in throws: Com_Error does not return.
struct RaisedError {
  i32 code;
  Address format;
  u32 first_value;
};

// One print: its format and the first stack words of its values, as they
// were at the call.
struct Printed {
  Address format;
  std::vector<u32> words;
  u32 word(std::size_t i) const { return i < words.size() ? words[i] : 0xdeadbeefu; }
  i32 value(std::size_t i) const { return i32(word(i)); }
  // A double that starts at word i.
  double f64(std::size_t i) const { return std::bit_cast<double>(u64(word(i)) | u64(word(i + 1)) << 32); }
};

struct CoreRecord {
  std::vector<Printed> prints, developer_prints;
  std::vector<std::pair<Address, Address>> registered;  // (name, handler)
  i32 argument_count = 1;
  int errors = 0;
};

class CoreFixture : public crt::testing::CrtFixture {
 protected:
  CoreFixture();
  ~CoreFixture() override;

  CoreRecord core;

  // Runs `body`, which must raise the engine error `code` with `format`;
  // the guest stack is set back afterwards. Returns the error.
  template <class Body>
  RaisedError expect_error(i32 code, Address format, Body&& body) {
    const u32 esp = m.esp, top = m.x87_top;
    RaisedError raised{-1, 0, 0};
    try {
      body();
      ADD_FAILURE() << "no engine error was raised";
    } catch (const RaisedError& e) {
      raised = e;
    }
    m.esp = esp;
    m.x87_top = top;
    EXPECT_EQ(raised.code, code);
    EXPECT_EQ(raised.format, format);
    return raised;
  }

  // The prints with this format.
  std::vector<Printed> prints_of(Address format) const;
};

}  // namespace engine::testing
