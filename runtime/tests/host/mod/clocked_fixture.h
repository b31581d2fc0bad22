// A host fixture whose host state runs on a ManualClock, so tests move time
// themselves, and a helper that calls an import by its library name the way
// guest code does.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "host/mod/clock.h"
#include "host/mod/host_fixture.h"
#include "host/mod/imports.h"

namespace host::testing {

class ClockedHostFixture : public HostFixture {
 protected:
  ClockedHostFixture() { use_clock(*host_state, clock); }

  // Resolves `function` of `dll` through `resolver`, binds it to a new thunk
  // and calls it with the stdcall checks of `call`.
  std::uint32_t api(const ImportResolver& resolver, std::string_view dll, std::string_view function,
                    std::initializer_list<std::uint32_t> args) {
    const ImportImplementation implementation = resolver.resolve(dll, function);
    EXPECT_NE(implementation, nullptr) << dll << "!" << function;
    if (implementation == nullptr) return 0xBAD0BAD0u;
    return call(add_thunk(m, std::string(dll) + "!" + std::string(function), implementation), args);
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

}  // namespace host::testing
