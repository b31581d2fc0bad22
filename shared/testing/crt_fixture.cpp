#include "shared/testing/crt_fixture.h"

#include <algorithm>
#include <cstring>

namespace crt::testing {

Ptr CrtFixture::text(const std::string& s) {
  const Ptr at = scratch(static_cast<u32>(s.size() + 1));
  std::memcpy(m.ptr(at), s.c_str(), s.size() + 1);
  return at;
}

std::string CrtFixture::text_at(Ptr at) const { return reinterpret_cast<const char*>(m.ptr(at)); }

Ptr CrtFixture::words(std::initializer_list<u32> values) {
  const Ptr at = scratch(static_cast<u32>(values.size() * 4));
  Ptr p = at;
  for (u32 v : values) {
    m.set_u32(p, v);
    p += 4;
  }
  return at;
}

Ptr CrtFixture::argument_list(std::initializer_list<Value> values) {
  const Ptr at = scratch(static_cast<u32>(values.size() * 8));
  Ptr p = at;
  for (const Value& value : values) {
    if (const u32* w = std::get_if<u32>(&value.v)) {
      m.set_u32(p, *w);
      p += 4;
    } else if (const double* d = std::get_if<double>(&value.v)) {
      m.set_f64(p, *d);
      p += 8;
    } else {
      m.set_u32(p, text(std::get<std::string>(value.v)));
      p += 4;
    }
  }
  return at;
}

void CrtFixture::expect_every_listed_routine_declared(Address Routine::*column) {
  int listed = 0;
  for (const Routine& r : kRoutines) {
    const Address entry = r.*column;
    if (entry == 0) continue;
    ++listed;
    EXPECT_NE(m.dispatch_map.find(entry), nullptr) << r.name << " at 0x" << std::hex << entry;
  }
  EXPECT_GT(listed, 20);
}

void CrtFixture::invoke_x87(Address entry, double argument) {
  m.ebx = 0xB0B0B0B0u;
  m.esi = 0x51515151u;
  m.edi = 0xD1D1D1D1u;
  m.ebp = 0xBEBEBEBEu;
  const u32 esp = m.esp;
  m.fpush(argument);
  m.push32(kReturnSentinel);
  cpu::dispatch(m, entry);
  EXPECT_EQ(m.esp, esp);
  EXPECT_EQ(m.ebx, 0xB0B0B0B0u);
  EXPECT_EQ(m.esi, 0x51515151u);
  EXPECT_EQ(m.edi, 0xD1D1D1D1u);
  EXPECT_EQ(m.ebp, 0xBEBEBEBEu);
}

}  // namespace crt::testing
