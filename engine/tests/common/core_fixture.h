// A fixture for the engine utilities: the C runtime's stand-in host
// services, and stand-ins for the common core's routines at their guest
// addresses (the error routine, printing, command registration, the
// argument count), which record what reaches them.
#pragma once

#include <string>
#include <vector>

#include "engine/common/core_services.h"
#include "engine/dispatch_table.h"
#include "engine/tests/doubles/core_doubles.h"
#include "shared/testing/crt_fixture.h"

namespace engine::testing {

// The error the stand-in throws, as this fixture's suites name it.
using RaisedError = EngineError;

struct CoreRecord {
  std::vector<Printed> prints, developer_prints;
  std::vector<std::pair<Address, Address>> registered;  // (name, handler)
  i32 argument_count = 1;
  int errors = 0;
};

class CoreFixture : public crt::testing::CrtFixture, private CoreLog {
 protected:
  CoreFixture();
  ~CoreFixture() override;

  CoreRecord core;

  // Runs `body`, which must raise the engine error `code` with `format`;
  // the guest stack is set back afterwards. Returns the error.
  template <class Body>
  RaisedError expect_error(i32 code, Address format, Body&& body) {
    return expect_engine_error(m, code, format, std::forward<Body>(body));
  }

  // The prints with this format.
  std::vector<Printed> prints_of(Address format) const;

 private:
  void print(const Printed& p) override { (p.developer ? core.developer_prints : core.prints).push_back(p); }
  void error(const EngineError&) override { ++core.errors; }
};

}  // namespace engine::testing
