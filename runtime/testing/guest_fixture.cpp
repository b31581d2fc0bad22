#include "guest_fixture.h"

#include <cstring>

namespace guest::testing {

GuestFixture::GuestFixture(const cpu::DispatchTable& table) {
  m.mem_base = memory_.base();
  m.dispatch_map = cpu::build_dispatch_map(table);
  write_literals(m);
}

void GuestFixture::plant_i32s(Address at, std::initializer_list<i32> values) {
  for (i32 v : values) {
    m.set_i32(at, v);
    at += 4;
  }
}

void GuestFixture::plant_f32s(Address at, std::initializer_list<float> values) {
  for (float v : values) {
    m.set_f32(at, v);
    at += 4;
  }
}

void GuestFixture::plant_text(Address at, const std::string& text) {
  std::memcpy(m.ptr(at), text.c_str(), text.size() + 1);
}

Ptr GuestFixture::scratch(u32 bytes) {
  const Ptr at = next_scratch_;
  next_scratch_ += (bytes + 15) & ~15u;
  return at;
}

Ptr GuestFixture::floats(std::initializer_list<float> values) {
  const Ptr at = scratch(static_cast<u32>(values.size() * 4));
  plant_f32s(at, values);
  return at;
}

void GuestFixture::prepare_contract() {
  // Recognisable values in the registers the callee must preserve.
  m.ebx = 0xB0B0B0B0u;
  m.esi = 0x51515151u;
  m.edi = 0xD1D1D1D1u;
  m.ebp = 0xBEBEBEBEu;
  m.eax = m.ecx = m.edx = 0xCCCCCCCCu;
  esp_before_ = m.esp;
  ebx_before_ = m.ebx;
  esi_before_ = m.esi;
  edi_before_ = m.edi;
  ebp_before_ = m.ebp;
  top_before_ = m.x87_top;
}

void GuestFixture::check_contract(Address function, unsigned pushed_values) {
  char name[16];
  std::snprintf(name, sizeof name, "0x%x", function);
  EXPECT_EQ(m.esp, esp_before_) << name << ": esp not where the calling convention puts it";
  EXPECT_EQ(m.ebx, ebx_before_) << name << ": ebx not preserved";
  EXPECT_EQ(m.esi, esi_before_) << name << ": esi not preserved";
  EXPECT_EQ(m.edi, edi_before_) << name << ": edi not preserved";
  EXPECT_EQ(m.ebp, ebp_before_) << name << ": ebp not preserved";
  EXPECT_EQ(m.x87_top, (top_before_ - pushed_values) & 7) << name << ": x87 stack not balanced";
}

}  // namespace guest::testing
