// The repeated string helpers against the C library function that does the
// same work on the same bytes: REP MOVS against memcpy, REP STOS (clearing,
// as the game's compiler clears records) against memset, REPNE SCAS
// against strlen (bytes, the string-length idiom) or memchr, and REPE CMPS
// over equal ranges against memcmp. Every element size at 16 B, 256 B,
// 4 KiB and 1 MiB; speed_ratio is the helper's throughput over the
// library's (1.0: as fast).
//
// The library functions get their length through a volatile, so that the
// compiler cannot expand a constant-length call inline: translated code
// calls the helpers with a run-time count too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cpu/helpers.h"
#include "cpu/machine_state.h"
#include "sys/guest_memory.h"

namespace {

using cpu::MachineState;

constexpr std::uint32_t kMaxBytes = 1 << 20;
constexpr cpu::GuestAddress kSource = 0x20000000, kDestination = 0x20200000;

struct Fixture {
  sys::GuestMemory mem;
  MachineState m;
  Fixture() { m.mem_base = mem.base(); }
};

MachineState& machine() {
  static Fixture f;
  return f.m;
}

volatile std::size_t opaque_length;
volatile int opaque_byte;

// Helper and library function in alternating batches, each batch long
// enough that reading the clock does not show. speed_ratio is the median
// over the pairs of batches of the library's time over the helper's: each
// pair runs under the same conditions, and the median leaves out the pairs
// that another process interrupted.
template <class Helper, class Library>
void compare(benchmark::State& state, std::uint32_t bytes, Helper helper, Library library) {
  using Clock = std::chrono::steady_clock;
  const int batch = static_cast<int>(std::clamp<std::uint32_t>((1u << 18) / bytes, 4, 4096));
  double helper_ns = 0, library_ns = 0;
  std::uint64_t calls = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < batch; ++i) helper();
    const auto t1 = Clock::now();
    for (int i = 0; i < batch; ++i) library();
    const auto t2 = Clock::now();
    const double h = std::chrono::duration<double, std::nano>(t1 - t0).count();
    const double l = std::chrono::duration<double, std::nano>(t2 - t1).count();
    helper_ns += h;
    library_ns += l;
    ratios.push_back(l / h);
    calls += batch;
  }
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  state.counters["helper_GBps"] = bytes * double(calls) / helper_ns;
  state.counters["library_GBps"] = bytes * double(calls) / library_ns;
  state.counters["speed_ratio"] = ratios[ratios.size() / 2];
}

struct Shape {
  int size;
  std::uint32_t bytes, count;
};

Shape shape_of(const benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const auto bytes = static_cast<std::uint32_t>(state.range(1));
  return {size, bytes, bytes / static_cast<std::uint32_t>(size)};
}

// Sets the registers the way translated code does, each from a value it
// computed, one store apiece. (Constants would let the compiler merge
// neighbouring registers into one wide store, which the helper's own loads
// of single registers would then wait on.)
void set_registers(MachineState& m, std::uint32_t esi, std::uint32_t edi, std::uint32_t ecx, std::uint32_t eax) {
  asm("" : "+r"(esi), "+r"(edi), "+r"(ecx), "+r"(eax));  // values the compiler cannot know
  m.esi = esi;
  m.edi = edi;
  m.ecx = ecx;
  m.eax = eax;
}

void fill_pattern(MachineState& m, cpu::GuestAddress at, std::uint32_t bytes) {
  for (std::uint32_t i = 0; i < bytes; ++i) m.set_u8(at + i, static_cast<std::uint8_t>(i * 7 + 1));
}

void BM_RepMovsVsMemcpy(benchmark::State& state) {
  MachineState& m = machine();
  const Shape s = shape_of(state);
  fill_pattern(m, kSource, s.bytes);
  std::uint8_t* const dst = m.ptr(kDestination);
  const std::uint8_t* const src = m.ptr(kSource);
  compare(
      state, s.bytes,
      [&] {
        set_registers(m, kSource, kDestination, s.count, 0);
        cpu::rep_movs(m, s.size, true);
        benchmark::ClobberMemory();
      },
      [&] {
        opaque_length = s.bytes;
        std::memcpy(dst, src, opaque_length);
        benchmark::ClobberMemory();
      });
}

void BM_RepStosVsMemset(benchmark::State& state) {
  MachineState& m = machine();
  const Shape s = shape_of(state);
  std::uint8_t* const dst = m.ptr(kDestination);
  compare(
      state, s.bytes,
      [&] {
        set_registers(m, 0, kDestination, s.count, 0);
        cpu::rep_stos(m, s.size, true);
        benchmark::ClobberMemory();
      },
      [&] {
        opaque_length = s.bytes;
        opaque_byte = 0;
        std::memset(dst, opaque_byte, opaque_length);
        benchmark::ClobberMemory();
      });
}

// The element searched for is the last one; for bytes the helper runs the
// string-length idiom (count -1) against strlen.
void BM_RepneScasVsStrlenOrMemchr(benchmark::State& state) {
  MachineState& m = machine();
  const Shape s = shape_of(state);
  std::memset(m.ptr(kSource), 'a', s.bytes);
  std::memset(m.ptr(kSource + s.bytes - s.size), 0, s.size);
  const char* const text = reinterpret_cast<const char*>(m.ptr(kSource));
  const bool length_idiom = s.size == 1;
  compare(
      state, s.bytes,
      [&] {
        set_registers(m, 0, kSource, length_idiom ? 0xFFFFFFFF : s.count, 0);
        cpu::rep_scas(m, s.size, 2);
        benchmark::DoNotOptimize(m.ecx);
      },
      [&] {
        if (length_idiom) {
          benchmark::DoNotOptimize(std::strlen(text));
        } else {
          opaque_length = s.bytes;
          benchmark::DoNotOptimize(std::memchr(text, 0, opaque_length));
        }
      });
}

void BM_RepeCmpsVsMemcmp(benchmark::State& state) {
  MachineState& m = machine();
  const Shape s = shape_of(state);
  fill_pattern(m, kSource, s.bytes);
  std::memcpy(m.ptr(kDestination), m.ptr(kSource), s.bytes);
  const std::uint8_t* const a = m.ptr(kSource);
  const std::uint8_t* const b = m.ptr(kDestination);
  compare(
      state, s.bytes,
      [&] {
        set_registers(m, kSource, kDestination, s.count, 0);
        cpu::rep_cmps(m, s.size, 1);
        benchmark::DoNotOptimize(m.zf);
      },
      [&] {
        opaque_length = s.bytes;
        benchmark::DoNotOptimize(std::memcmp(a, b, opaque_length));
      });
}

void shapes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"size", "bytes"});
  for (int size : {1, 2, 4})
    for (std::int64_t bytes : {16, 256, 4096, static_cast<int>(kMaxBytes)}) b->Args({size, bytes});
}

BENCHMARK(BM_RepMovsVsMemcpy)->Apply(shapes);
BENCHMARK(BM_RepStosVsMemset)->Apply(shapes);
BENCHMARK(BM_RepneScasVsStrlenOrMemchr)->Apply(shapes);
BENCHMARK(BM_RepeCmpsVsMemcmp)->Apply(shapes);

}  // namespace
