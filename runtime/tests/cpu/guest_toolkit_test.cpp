// The toolkit's calling shapes, outgoing calls, records, escapes and the
// fixture's contract check, on small translated functions at test addresses.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "cpu/guest.h"
#include "sys/fatal.h"
#include "testing/guest_fixture.h"

namespace toolkit_test {

using namespace guest;

struct Pair : Record<8> {
  static constexpr Field<i32, 0> first{};
  static constexpr Field<i32, 4> second{};
};

GUEST_CDECL(0x1000, add_cdecl, i32, (i32 a, i32 b)) { return a + b; }
GUEST_STDCALL(0x1010, add_stdcall, i32, (i32 a, i32 b, i32 c)) { return a + b + c; }
GUEST_THISCALL(0x1020, pair_sum, i32, (Ptr self, i32 extra)) {
  return get(m, self, Pair::first) + get(m, self, Pair::second) + extra;
}
struct Widget : Record<12> {
  static constexpr Field<Ptr, 0> vtable{};
  static constexpr Field<i32, 4> a{};
  static constexpr Field<i32, 8> b{};
};
GUEST_THISCALL(0x1025, widget_sum, i32, (Ptr self, i32 extra)) {
  return get(m, self, Widget::a) + get(m, self, Widget::b) + extra;
}
GUEST_FASTCALL(0x1030, fast_mix, u32, (u32 a, u32 b, u32 c)) { return a * 100 + b * 10 + c; }
GUEST_CDECL(0x1040, wide_product, u64, (u32 a, u32 b)) { return u64(a) * b; }
GUEST_CDECL(0x1050, half_of, double, (double x)) { return x / 2; }
GUEST_CDECL(0x1060, make_pair, Sret, (Sret out, i32 a, i32 b)) {
  set(m, out, Pair::first, a);
  set(m, out, Pair::second, b);
  return out;
}
GUEST_CDECL(0x1070, sum_varargs, i32, (i32 count, VarArgs rest)) {
  i32 total = 0;
  for (i32 i = 0; i < count; ++i) total += rest.next<i32>(m);
  return total;
}
GUEST_CDECL(0x1080, pair_by_value, i32, (ByValue<8> pair, i32 scale)) {
  return (get(m, pair, Pair::first) - get(m, pair, Pair::second)) * scale;
}
GUEST_CDECL(0x1090, jump_to_add, Tail, (i32 a, i32 b)) { return tail_jump(m, add_cdecl); }
GUEST_CDECL(0x10a0, narrow_args, u32, (bool flag, u8 byte, i16 half)) {
  return (flag ? 0x10000000u : 0u) | (u32(byte) << 16) | u16(half);
}
GUEST_CDECL(0x10b0, scaled, double, (float x, double y, i16 z)) { return double(x) * y + z; }
GUEST_CDECL(0x1110, calls_with_literals, double, ()) { return call(m, scaled, 0.5, 3, 1); }
// A guest function that answers a bool in al over garbage in the rest of eax.
void bool_in_al_entry(Machine& m) {
  m.eax = (m.u32(m.esp + 4) & 0xFFFFFF00u) | (m.u32(m.esp + 8) & 0xFF);
  m.esp += 4;
}

// Callers of every outgoing form.
GUEST_CDECL(0x1100, calls_everything, i32, (Ptr object, Ptr slot)) {
  const i32 direct = call(m, add_cdecl, 1, 2);                             // 3
  const i32 through_address = call_address<Stdcall, i32>(m, 0x1010, 1, 2, 3);  // 6
  const i32 through_slot = call_slot<Cdecl, i32>(m, slot, 10, 20);            // 30
  const i32 virtual_call = call_virtual<Thiscall, i32>(m, object, 1, 100);    // pair sum + 100
  StackBuffer pair(m, Pair::size);
  call(m, make_pair, Sret{pair.address()}, 7, 5);
  const i32 by_value = call(m, pair_by_value, ByValue<8>{pair.address()}, 3);  // (7 - 5) * 3
  const double half = call(m, half_of, 5.0);
  return direct + through_address + through_slot + virtual_call + by_value + i32(half * 2);
}

GUEST_CDECL(0x1200, raises_escape, void, (Ptr record, i32 value)) { long_jump(record, value); }
GUEST_CDECL(0x1210, sets_escape, i32, (Ptr record, i32 value)) {
  return with_escape(m, record, [&] { call(m, raises_escape, record, value); });
}

// A deliberate slip: claims cdecl but pops its argument like stdcall.
void slipping_entry(Machine& m) {
  m.eax = m.u32(m.esp + 4);
  m.esp += 8;
}
GUEST_DECLARE(0x1300, slipping, Cdecl, u32, (u32));

const cpu::DispatchEntry entries[] = {
    {0x1000, &guest_0x1000}, {0x1010, &guest_0x1010}, {0x1020, &guest_0x1020}, {0x1025, &guest_0x1025}, {0x1030, &guest_0x1030},
    {0x1040, &guest_0x1040}, {0x1050, &guest_0x1050}, {0x1060, &guest_0x1060}, {0x1070, &guest_0x1070},
    {0x1080, &guest_0x1080}, {0x1090, &guest_0x1090}, {0x1100, &guest_0x1100}, {0x1200, &guest_0x1200},
    {0x1210, &guest_0x1210}, {0x1300, &slipping_entry}, {0x10a0, &guest_0x10a0}, {0x1310, &bool_in_al_entry},
    {0x10b0, &guest_0x10b0}, {0x1110, &guest_0x1110},
};
void guest_0x1300(Machine& m) { slipping_entry(m); }
Descriptor<0x1300, &guest_0x1300, Cdecl, u32(u32)> slipping() { return {}; }

const Literal kGreeting("hello, guest");

class Toolkit : public guest::testing::GuestFixture {
 protected:
  Toolkit() : GuestFixture(cpu::DispatchTable{entries, std::size(entries)}) {
    const Ptr vtable = scratch(8);
    plant_u32(vtable + 4, 0x1025);
    widget = scratch(Widget::size);
    set(m, widget, Widget::vtable, vtable);
    plant_i32s(widget + 4, {1, 2});
    slot = scratch(4);
    plant_u32(slot, 0x1000);
  }
  Ptr widget = 0, slot = 0;
};

TEST_F(Toolkit, EachCallingShapeReadsItsArgumentsAndPopsAsItShould) {
  EXPECT_EQ(invoke(add_cdecl, 2, 3), 5);
  EXPECT_EQ(invoke(add_stdcall, 1, 2, 3), 6);
  const Ptr pair = scratch(8);
  plant_i32s(pair, {4, 5});
  EXPECT_EQ(invoke(pair_sum, pair, 1), 10);
  EXPECT_EQ(invoke(fast_mix, 1u, 2u, 3u), 123u);
  EXPECT_EQ(invoke(wide_product, 0x80000000u, 4u), 0x200000000ull);
  EXPECT_EQ(invoke(half_of, 3.0), 1.5);
  EXPECT_EQ(invoke(sum_varargs, 3, 10, 20, 30), 60);
}

TEST_F(Toolkit, NarrowValuesTakeOnlyTheirOwnLowBytes) {
  // The caller pushes whole dwords; only the low bytes of each are the value.
  auto call_narrow = [&](u32 flag, u32 byte, u32 half) {
    m.push32(half);
    m.push32(byte);
    m.push32(flag);
    m.push32(0);
    guest_0x10a0(m);
    m.esp += 12;
    return m.eax;
  };
  EXPECT_EQ(call_narrow(0xFFFFFF00u, 0x12345678u, 0xABCD8001u), 0x00788001u);
  EXPECT_EQ(call_narrow(0x00000101u, 0x000000FFu, 0x0000FFFFu), 0x10FFFFFFu);

  // A bool result in al, whatever lies above it.
  for (u32 upper : {0u, 0xDEADBE00u}) {
    for (u32 al : {0u, 1u}) {
      EXPECT_EQ((Calls<0x1>::call_address<Cdecl, bool>(m, 0x1310, upper, al)), al == 1)
          << std::hex << upper << " " << al;
    }
  }
}

TEST_F(Toolkit, HiddenResultPointerIsFilledAndReturned) {
  const Ptr out = scratch(8);
  EXPECT_EQ(invoke(make_pair, Sret{out}, 8, 9).address, out);
  EXPECT_EQ(m.i32(out), 8);
  EXPECT_EQ(m.i32(out + 4), 9);
}

TEST_F(Toolkit, RecordsPassedByValueAreCopiedOntoTheStack) {
  const Ptr pair = scratch(8);
  plant_i32s(pair, {10, 4});
  EXPECT_EQ(invoke(pair_by_value, ByValue<8>{pair}, 2), 12);
}

TEST_F(Toolkit, TailJumpReturnsStraightToTheCaller) {
  invoke(jump_to_add, 20, 22);
  EXPECT_EQ(m.eax, 42u);
}

TEST_F(Toolkit, OutgoingCallsOfEveryKind) {
  EXPECT_EQ(invoke(calls_everything, widget, slot), 3 + 6 + 30 + 103 + 6 + 5);
}

TEST_F(Toolkit, DirectCallsPassArgumentsInTheDeclaredWidths) {
  // A double literal for a float and an int literal for a double.
  EXPECT_EQ(invoke(calls_with_literals), 2.5);
}

TEST_F(Toolkit, ImportsAreCalledByName) {
  m.imports.push_back({"kernel32.dll!Sleep", nullptr});
  m.imports.push_back({"kernel32.dll!GetTickCount", [](Machine& mm) {
                         mm.eax = 1234;
                         mm.esp += 4;
                       }});
  EXPECT_EQ(import_thunk(m, "kernel32.dll!GetTickCount"), 0xF0000001u);
  EXPECT_EQ((Calls<0x1100>::call_import<Stdcall, u32>(m, "kernel32.dll!GetTickCount")), 1234u);
  EXPECT_THROW(import_thunk(m, "kernel32.dll!Nothing"), sys::FatalError);
}

TEST_F(Toolkit, LongJumpReachesOnlyTheScopeThatSetItsRecord) {
  EXPECT_EQ(invoke(sets_escape, Ptr{0x5000}, 7), 7);
  EXPECT_EQ(invoke(sets_escape, Ptr{0x5000}, 0), 1) << "a jump with 0 arrives as 1";
  // A jump to a record no scope set passes every scope on the way.
  bool caught = false;
  try {
    with_escape(m, 0x6000, [&] { Calls<0x1>::call(m, raises_escape, Ptr{0x5000}, 3); });
  } catch (const LongJump& jump) {
    caught = jump.record == 0x5000 && jump.value == 3;
  }
  EXPECT_TRUE(caught);
}

TEST_F(Toolkit, AnEscapeIsActiveOnlyWhileItsScopeRuns) {
  EXPECT_FALSE(escape_active(0x5000));
  bool inner = false, outer = false;
  with_escape(m, 0x5000, [&] {
    with_escape(m, 0x6000, [&] { inner = escape_active(0x5000) && escape_active(0x6000); });
    outer = escape_active(0x5000) && !escape_active(0x6000);
  });
  EXPECT_TRUE(inner);
  EXPECT_TRUE(outer);
  // A scope left by a jump is no longer active either.
  EXPECT_EQ(with_escape(m, 0x5000, [&] { with_escape(m, 0x6000, [&] { long_jump(0x5000, 2); }); }), 2);
  EXPECT_FALSE(escape_active(0x5000));
  EXPECT_FALSE(escape_active(0x6000));
}

TEST_F(Toolkit, StackBuffersLiveForTheirScope) {
  const u32 esp = m.esp;
  {
    StackBuffer a(m, 10);
    EXPECT_EQ(a.address(), (esp - 10) & ~3u);
    StackBuffer b(m, 4);
    EXPECT_EQ(b.address(), a.address() - 4);
  }
  EXPECT_EQ(m.esp, esp);
}

TEST_F(Toolkit, LiteralsAreWrittenIntoTheirPool) {
  EXPECT_GE(kGreeting.address(), kLiteralPoolBase);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(kGreeting.address()))), "hello, guest");
}

TEST_F(Toolkit, EntryCallsTheTraceHookOnlyWhileTracing) {
  invoke(add_cdecl, 1, 1);
  EXPECT_TRUE(m.call_counts.empty());
  m.trace_functions = true;
  invoke(add_cdecl, 1, 1);
  invoke(calls_everything, widget, slot);
  EXPECT_EQ(m.call_counts[0x1000], 3u) << "direct calls enter through the prologue too";
}

TEST_F(Toolkit, ContractCheckCatchesAWrongPopCount) {
  EXPECT_NONFATAL_FAILURE(invoke(slipping, 5u), "esp not where the calling convention puts it");
}

TEST(GuestHelpers, ComparisonsSayWhatUnorderedGives) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(less_or_unordered(nan, 1));
  EXPECT_TRUE(equal_or_unordered(nan, 1));
  EXPECT_TRUE(greater_or_unordered(1, nan));
  EXPECT_FALSE(less_ordered(nan, 1));
  EXPECT_FALSE(greater_equal_ordered(nan, nan));
  EXPECT_TRUE(equal_or_unordered(1, 1));
  EXPECT_FALSE(equal_or_unordered(1, 2));
}

TEST(GuestHelpers, RuntimeFloatToIntegerTruncates) {
  struct Case {
    double in;
    i32 out;
  };
  // The low word of the 64-bit conversion, which is what callers take.
  for (Case c : {Case{2.9, 2}, Case{-2.9, -2}, Case{2147483647.9, 2147483647}, Case{2147483648.0, INT32_MIN},
                 Case{-2147483648.9, INT32_MIN}, Case{-2147483649.0, 2147483647}, Case{4294967301.5, 5},
                 Case{1e19, 0}, Case{std::numeric_limits<double>::infinity(), 0},
                 Case{std::numeric_limits<double>::quiet_NaN(), 0}})
    EXPECT_EQ(ftol(c.in), c.out) << c.in;
  EXPECT_EQ(ftol64(-3.5), -3);
  EXPECT_EQ(ftol64(1e19), INT64_MIN);
  EXPECT_EQ(to_f32(0.1), 0.1f);
}

}  // namespace toolkit_test
