// The opengl suite's fixture: a machine with guest memory and host state,
// an empty driver-entry cache, and a stand-in driver whose functions the
// test names (the loader answers only those, counting every lookup).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/mod/host_fixture.h"
#include "host/mod/imports.h"
#include "host/opengl/gl_entry_cache.h"
#include "host/opengl/gl_forwarding.h"

namespace host::opengl::testing {

struct StandInDriver {
  std::map<std::string, GlProc> functions;
  std::map<std::string, int> lookups;
};

inline StandInDriver& stand_in() {
  static StandInDriver driver;
  return driver;
}

inline GlProc stand_in_loader(const char* name) {
  StandInDriver& driver = stand_in();
  ++driver.lookups[name];
  const auto it = driver.functions.find(name);
  return it == driver.functions.end() ? nullptr : it->second;
}

class OpenGLTest : public host::testing::HostFixture {
 protected:
  OpenGLTest() {
    clear_gl_driver_entries();
    stand_in() = {};
  }
  ~OpenGLTest() override { clear_gl_driver_entries(); }

  template <class F>
  static void offer(const char* name, F* function) {
    stand_in().functions[name] = reinterpret_cast<GlProc>(function);
  }
  static void install_loader() { gl_proc_loader = stand_in_loader; }
  static int lookups(const char* name) { return stand_in().lookups[name]; }

  // A thunk for the forwarding function of `name`, as GetProcAddress makes it.
  cpu::GuestAddress thunk(const char* name) {
    const cpu::ImportImplementation implementation = resolve_opengl(name);
    EXPECT_NE(implementation, nullptr) << name;
    return add_thunk(m, std::string("opengl32.dll!") + name, implementation);
  }

  // A stdcall call with raw argument words; checks the pop count given.
  std::uint32_t call_words(cpu::GuestAddress target, std::initializer_list<std::uint32_t> words,
                           std::uint32_t bytes_removed) {
    const std::uint32_t esp_before = m.esp;
    for (auto it = std::rbegin(words); it != std::rend(words); ++it) m.push32(*it);
    m.push32(kReturnSentinel);
    const std::uint32_t esp_at_call = m.esp;
    cpu::dispatch(m, target);
    EXPECT_EQ(m.esp, esp_at_call + bytes_removed);
    m.esp = esp_before;
    return m.eax;
  }
};

}  // namespace host::opengl::testing
