// Test fixture for translated code: a fresh machine and guest memory with
// the module's dispatch map, planting of image data, and a call helper that
// checks the calling contract after every call.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "cpu/guest.h"
#include "sys/guest_memory.h"

namespace guest::testing {

class GuestFixture : public ::testing::Test {
 protected:
  explicit GuestFixture(const cpu::DispatchTable& table);

  Machine m;

  // Image data at fixed guest addresses.
  void plant_f32(Address at, float v) { m.set_f32(at, v); }
  void plant_f64(Address at, double v) { m.set_f64(at, v); }
  void plant_u32(Address at, u32 v) { m.set_u32(at, v); }
  void plant_i32s(Address at, std::initializer_list<i32> values);
  void plant_f32s(Address at, std::initializer_list<float> values);
  void plant_text(Address at, const std::string& text);

  // Fresh scratch memory for arguments, 16-byte aligned.
  Ptr scratch(u32 bytes);
  Ptr floats(std::initializer_list<float> values);  // scratch holding the values
  float f32_at(Ptr at, u32 index = 0) const { return m.f32(at + 4 * index); }

  // Calls the translated function through the dispatcher at its registered
  // address, then checks the contract: esp back where the convention puts
  // it, ebx/esi/edi/ebp preserved, the x87 stack balanced (one more value
  // exactly for a floating-point result, which is taken off again).
  template <class D, class... Args>
  typename D::Result invoke(D (*)(), const Args&... args) {
    using R = typename D::Result;
    prepare_contract();
    const u32 pushed = detail::place_args<typename D::Shape>(m, std::index_sequence_for<Args...>{}, args...);
    m.push32(kReturnSentinel);
    cpu::dispatch(m, D::address);
    if constexpr (!D::Shape::callee_pops) m.esp += pushed;
    const unsigned pushed_values = std::is_floating_point_v<R> ? 1 : 0;
    check_contract(D::address, pushed_values);
    if constexpr (std::is_same_v<R, Tail>) {
      return {};
    } else {
      return detail::take_result<R>(m);
    }
  }

  // The same for an entry known only by its address (a module description's
  // entries), with the calling shape and result given.
  template <class Shape, class R = u32, class... Args>
  R invoke_at(Address entry, const Args&... args) {
    prepare_contract();
    const u32 pushed = detail::place_args<Shape>(m, std::index_sequence_for<Args...>{}, args...);
    m.push32(kReturnSentinel);
    cpu::dispatch(m, entry);
    if constexpr (!Shape::callee_pops) m.esp += pushed;
    check_contract(entry, std::is_floating_point_v<R> ? 1 : 0);
    return detail::take_result<R>(m);
  }

  static constexpr u32 kReturnSentinel = 0x00C0FFEEu;

 private:
  void prepare_contract();
  void check_contract(Address function, unsigned pushed_values);

  sys::GuestMemory memory_;
  Ptr next_scratch_ = 0x20000000u;
  u32 esp_before_ = 0, ebx_before_ = 0, esi_before_ = 0, edi_before_ = 0, ebp_before_ = 0;
  u32 top_before_ = 0;
};

}  // namespace guest::testing
