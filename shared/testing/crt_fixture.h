// A fixture for the C runtime's tests: the guest fixture with stand-in host
// services (a heap, files held in memory, a directory listing, a settable
// clock and environment) attached to the machine.
#pragma once

#include <map>
#include <variant>
#include <set>
#include <string>
#include <vector>

#include "shared/crt/crt.h"
#include "shared/crt/routines.h"
#include "shared/testing/fake_services.h"
#include "testing/guest_fixture.h"

namespace crt::testing {

// One value of a guest argument list.
struct Value {
  Value(u32 w) : v(w) {}
  Value(i32 w) : v(static_cast<u32>(w)) {}
  Value(double d) : v(d) {}
  Value(const char* t) : v(std::string(t)) {}
  std::variant<u32, double, std::string> v;
};

class CrtFixture : public guest::testing::GuestFixture {
 protected:
  explicit CrtFixture(const cpu::DispatchTable& table) : GuestFixture(table) { m.crt_runtime = &runtime_; }

  // A guest text in fresh scratch memory.
  Ptr text(const std::string& s);
  std::string text_at(Ptr at) const;
  // Words (arguments of a vsprintf list, addresses for sscanf) in scratch.
  Ptr words(std::initializer_list<u32> values);
  // A guest argument list: words, doubles (8 bytes) and texts (their
  // addresses, the texts planted in scratch), in order.
  Ptr argument_list(std::initializer_list<Value> values);

  // Calls an entry that takes its one argument on the x87 stack (and leaves
  // a result there, or pops it): checks the stack pointer and the callee-
  // saved registers like `invoke`.
  void invoke_x87(Address entry, double argument);

  // Every routine the table gives this module an entry for has one.
  void expect_every_listed_routine_declared(Address Routine::*column);

  FakeServices services;

 private:
  Runtime runtime_{services};
};

}  // namespace crt::testing
