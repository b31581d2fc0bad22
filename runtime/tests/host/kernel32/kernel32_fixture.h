// Calls kernel32 functions of the runtime the way guest code does: the
// name resolved through the units' tables, bound to a thunk and called
// with stdcall arguments on the guest stack.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/kernel32/kernel32_stubs.h"
#include "host/kernel32/memory.h"
#include "host/kernel32/modules.h"
#include "host/kernel32/process.h"
#include "host/kernel32/strings.h"
#include "host/mod/host_fixture.h"
#include "host/mod/imports.h"

namespace host::testing {

inline std::vector<ImportLibrary> kernel32_units() {
  return {kernel32_process_library(), kernel32_modules_library(), kernel32_memory_library(),
          kernel32_strings_library(), kernel32_stubs_library()};
}

class Kernel32 : public HostFixture {
 protected:
  // Checks that the callee removed the return address and exactly its
  // arguments.
  std::uint32_t api(const char* name, const std::vector<std::uint32_t>& args) {
    const ImportImplementation implementation = resolver.resolve("kernel32.dll", name);
    EXPECT_NE(implementation, nullptr) << name;
    const cpu::GuestAddress thunk = add_thunk(m, std::string("kernel32.dll!") + name, implementation);
    const std::uint32_t esp_before = m.esp;
    for (auto it = args.rbegin(); it != args.rend(); ++it) m.push32(*it);
    m.push32(kReturnSentinel);
    cpu::dispatch(m, thunk);
    EXPECT_EQ(m.esp, esp_before) << name << " must remove its " << args.size() << " arguments";
    m.esp = esp_before;
    return m.eax;
  }

  // Fresh scratch memory, 16-byte aligned, below the guest heap.
  std::uint32_t scratch(std::uint32_t bytes) {
    const std::uint32_t at = next_scratch;
    next_scratch += (bytes + 31) & ~15u;
    return at;
  }
  std::uint32_t text(const std::string& value) {
    const std::uint32_t at = scratch(static_cast<std::uint32_t>(value.size() + 1));
    plant_text(at, value);
    return at;
  }
  std::uint32_t bytes(std::initializer_list<std::uint8_t> values) {
    const std::uint32_t at = scratch(static_cast<std::uint32_t>(values.size()));
    plant_bytes(at, values);
    return at;
  }
  std::uint32_t units(std::initializer_list<std::uint16_t> values) {
    const std::uint32_t at = scratch(static_cast<std::uint32_t>(2 * values.size()));
    std::uint32_t p = at;
    for (std::uint16_t u : values) {
      m.set_u16(p, u);
      p += 2;
    }
    return at;
  }
  std::vector<std::uint8_t> bytes_at(std::uint32_t at, std::uint32_t count) const {
    std::vector<std::uint8_t> out;
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(m.u8(at + i));
    return out;
  }
  std::vector<std::uint16_t> units_at(std::uint32_t at, std::uint32_t count) const {
    std::vector<std::uint16_t> out;
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(m.u16(at + 2 * i));
    return out;
  }
  void fill(std::uint32_t at, std::uint32_t count, std::uint8_t value) {
    for (std::uint32_t i = 0; i < count; ++i) m.set_u8(at + i, value);
  }

  ImportResolver resolver{kernel32_units()};
  std::uint32_t next_scratch = 0x00300000;
};

}  // namespace host::testing
