// Cost of an indirect guest call through the dispatcher (hash lookup of the
// target in a map the size of the game's) against a plain native call of
// the same translated function through a function pointer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "cpu/dispatch.h"

namespace {

using cpu::MachineState;

__attribute__((noinline)) void translated_target(MachineState& m) { m.eax += 1; }
__attribute__((noinline)) void translated_other(MachineState& m) { m.ecx += 1; }

constexpr std::size_t kEntries = 20000;

struct Fixture {
  MachineState m;
  std::vector<cpu::GuestAddress> addresses;
  cpu::GuestAddress target = 0;

  Fixture() {
    // Entry points scattered over the three images as in the game.
    std::mt19937 rng(20000);
    static constexpr cpu::GuestAddress kImages[] = {0x00401000, 0x11001000, 0x12001000};
    std::vector<cpu::DispatchEntry> entries;
    while (entries.size() < kEntries) {
      const cpu::GuestAddress a = kImages[rng() % 3] + (rng() % 0x300000) * 2;
      entries.push_back({a, translated_other});
    }
    for (std::size_t i = 0; i < entries.size(); i += 7) entries[i].function = translated_target;
    m.dispatch_map = cpu::build_dispatch_map({entries.data(), entries.size()});
    for (const auto& e : entries)
      if (e.function == translated_target) addresses.push_back(static_cast<cpu::GuestAddress>(e.guest_address));
    target = addresses[addresses.size() / 2];
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_DirectCall(benchmark::State& state) {
  MachineState& m = fixture().m;
  cpu::TranslatedFunction volatile function = translated_target;
  for (auto _ : state) function(m);
  benchmark::DoNotOptimize(m.eax);
}
BENCHMARK(BM_DirectCall);

void BM_Dispatch(benchmark::State& state) {
  Fixture& f = fixture();
  const cpu::GuestAddress volatile target = f.target;
  for (auto _ : state) cpu::dispatch(f.m, target);
  benchmark::DoNotOptimize(f.m.eax);
}
BENCHMARK(BM_Dispatch);

// Many different call targets in turn, as virtual calls spread over the
// game's classes are.
void BM_DispatchManyTargets(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t i = 0;
  for (auto _ : state) {
    cpu::dispatch(f.m, f.addresses[i]);
    if (++i == f.addresses.size()) i = 0;
  }
  benchmark::DoNotOptimize(f.m.eax);
}
BENCHMARK(BM_DispatchManyTargets);

// Both in one run, in alternating batches, so the ratio compares like with
// like.
void BM_DispatchVsDirect(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int kBatch = 1000;
  Fixture& f = fixture();
  MachineState& m = f.m;
  const cpu::GuestAddress volatile target = f.target;
  cpu::TranslatedFunction volatile function = translated_target;
  double dispatch_ns = 0, direct_ns = 0;
  std::uint64_t calls = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) cpu::dispatch(m, target);
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) function(m);
    const auto t2 = Clock::now();
    dispatch_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    direct_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    calls += kBatch;
  }
  benchmark::DoNotOptimize(m.eax);
  state.counters["dispatch_ns"] = dispatch_ns / calls;
  state.counters["direct_ns"] = direct_ns / calls;
  state.counters["ratio_to_direct"] = dispatch_ns / direct_ns;
}
BENCHMARK(BM_DispatchVsDirect);

}  // namespace
