// The two string helpers translated code calls most: a 4 KiB REP MOVSB
// block copy and a REPNE SCASB string length over 4 KiB, against memcpy
// and strlen on the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "cpu/helpers.h"
#include "cpu/machine_state.h"
#include "sys/guest_memory.h"

namespace {

using cpu::MachineState;

constexpr std::uint32_t kBytes = 4096;
constexpr cpu::GuestAddress kSource = 0x20001000, kDestination = 0x20010000, kText = 0x20020000;

struct Fixture {
  sys::GuestMemory mem;
  MachineState m;
  Fixture() {
    m.mem_base = mem.base();
    for (std::uint32_t i = 0; i < kBytes; ++i) m.set_u8(kSource + i, static_cast<std::uint8_t>(i * 7 + 1));
    std::memset(m.ptr(kDestination), 0, kBytes);
    std::memset(m.ptr(kText), 'a', kBytes - 1);  // 4095 characters and the terminator
    m.set_u8(kText + kBytes - 1, 0);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void copy_with_helper(MachineState& m) {
  m.esi = kSource;
  m.edi = kDestination;
  m.ecx = kBytes;
  cpu::rep_movs(m, 1, true);
}

std::uint32_t length_with_helper(MachineState& m) {
  m.edi = kText;
  m.ecx = 0xFFFFFFFF;
  m.eax = 0;
  cpu::rep_scas(m, 1, 2);
  return ~m.ecx - 1;
}

void BM_RepMovsb4K(benchmark::State& state) {
  MachineState& m = fixture().m;
  for (auto _ : state) {
    copy_with_helper(m);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_RepMovsb4K);

void BM_Memcpy4K(benchmark::State& state) {
  MachineState& m = fixture().m;
  std::uint8_t* volatile dst = m.ptr(kDestination);
  const std::uint8_t* volatile src = m.ptr(kSource);
  for (auto _ : state) {
    std::memcpy(dst, src, kBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Memcpy4K);

void BM_RepneScasb4K(benchmark::State& state) {
  MachineState& m = fixture().m;
  for (auto _ : state) benchmark::DoNotOptimize(length_with_helper(m));
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_RepneScasb4K);

void BM_Strlen4K(benchmark::State& state) {
  const char* volatile text = reinterpret_cast<const char*>(fixture().m.ptr(kText));
  for (auto _ : state) benchmark::DoNotOptimize(std::strlen(text));
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Strlen4K);

// Helper and library function in alternating batches; speed_ratio is the
// helper's throughput over the library's (1.0: as fast).
template <class Helper, class Library>
void compare(benchmark::State& state, Helper helper, Library library) {
  using Clock = std::chrono::steady_clock;
  constexpr int kBatch = 200;
  double helper_ns = 0, library_ns = 0;
  std::uint64_t calls = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) helper();
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) library();
    const auto t2 = Clock::now();
    helper_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    library_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    calls += kBatch;
  }
  state.counters["helper_GBps"] = kBytes * double(calls) / helper_ns;
  state.counters["library_GBps"] = kBytes * double(calls) / library_ns;
  state.counters["speed_ratio"] = library_ns / helper_ns;
}

void BM_RepMovsbVsMemcpy(benchmark::State& state) {
  MachineState& m = fixture().m;
  std::uint8_t* volatile dst = m.ptr(kDestination);
  const std::uint8_t* volatile src = m.ptr(kSource);
  compare(
      state,
      [&] {
        copy_with_helper(m);
        benchmark::ClobberMemory();
      },
      [&] {
        std::memcpy(dst, src, kBytes);
        benchmark::ClobberMemory();
      });
}
BENCHMARK(BM_RepMovsbVsMemcpy);

void BM_RepneScasbVsStrlen(benchmark::State& state) {
  MachineState& m = fixture().m;
  const char* volatile text = reinterpret_cast<const char*>(m.ptr(kText));
  compare(
      state, [&] { benchmark::DoNotOptimize(length_with_helper(m)); },
      [&] { benchmark::DoNotOptimize(std::strlen(text)); });
}
BENCHMARK(BM_RepneScasbVsStrlen);

}  // namespace
