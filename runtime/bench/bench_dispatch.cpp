// Cost of an indirect guest call through the dispatcher against native calls
// of the same translated functions: one hot target against a direct call and
// a call through a function pointer, and random targets over a map laid out
// like the game's three images against calls through a table of the same
// functions picked in the same random order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <random>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cpu/dispatch.h"

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using cpu::TranslatedFunction;

__attribute__((noinline)) void hot_target(MachineState& m) { m.eax += 1; }

template <std::size_t N>
__attribute__((noinline)) void translated(MachineState& m) {
  m.ecx += N;
}

// Random calls go to many different functions, as virtual calls spread over
// the game's classes do, so neither side gets its branch target for free.
template <std::size_t... N>
constexpr std::array<TranslatedFunction, sizeof...(N)> function_pool(std::index_sequence<N...>) {
  return {&translated<N>...};
}
constexpr auto kFunctions = function_pool(std::make_index_sequence<64>{});

struct Image {
  GuestAddress first, last;
  std::size_t entries;
};
// The game's images and entry counts: 20,319 entries in all.
constexpr Image kImages[] = {
    {0x00401000, 0x004D48FB, 5657}, {0x11001000, 0x11152973, 12915}, {0x12001000, 0x12040858, 1747}};

// Per image, function starts on 16-byte boundaries in ascending order, then
// an ascending run of further entry points at any byte address (one in 40).
std::vector<cpu::DispatchEntry> game_like_entries(std::mt19937& rng) {
  std::vector<cpu::DispatchEntry> entries;
  for (const Image& image : kImages) {
    const std::size_t further = image.entries / 40;
    std::vector<GuestAddress> slots((image.last - image.first) / 16 + 1);
    std::iota(slots.begin(), slots.end(), 0);
    std::shuffle(slots.begin(), slots.end(), rng);
    slots.resize(image.entries - further);
    std::sort(slots.begin(), slots.end());
    std::unordered_set<GuestAddress> taken;
    for (GuestAddress slot : slots) {
      taken.insert(image.first + slot * 16);
      entries.push_back({image.first + slot * 16, kFunctions[rng() % kFunctions.size()]});
    }
    std::vector<GuestAddress> inside;
    while (inside.size() < further) {
      const GuestAddress a = image.first + rng() % (image.last - image.first + 1);
      if (taken.insert(a).second) inside.push_back(a);
    }
    std::sort(inside.begin(), inside.end());
    for (GuestAddress a : inside) entries.push_back({a, kFunctions[rng() % kFunctions.size()]});
  }
  return entries;
}

struct Fixture {
  MachineState m;
  std::vector<cpu::DispatchEntry> entries;
  GuestAddress hot = 0;
  // The random call order: entry indices, and the same entries' addresses.
  std::vector<std::uint32_t> order;
  std::vector<GuestAddress> targets;
  std::vector<TranslatedFunction> functions;  // by entry index

  Fixture() {
    std::mt19937 rng(20319);
    entries = game_like_entries(rng);
    entries[entries.size() / 2].function = hot_target;
    hot = static_cast<GuestAddress>(entries[entries.size() / 2].guest_address);
    m.dispatch_map = cpu::build_dispatch_map({entries.data(), entries.size()});
    order.resize(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    for (std::uint32_t i : order) targets.push_back(static_cast<GuestAddress>(entries[i].guest_address));
    for (const auto& e : entries) functions.push_back(e.function);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

using Clock = std::chrono::steady_clock;
double nanoseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::nano>(to - from).count();
}

void BM_HotDirectCall(benchmark::State& state) {
  MachineState& m = fixture().m;
  for (auto _ : state) hot_target(m);
  benchmark::DoNotOptimize(m.eax);
}
BENCHMARK(BM_HotDirectCall);

void BM_HotFunctionPointerCall(benchmark::State& state) {
  MachineState& m = fixture().m;
  TranslatedFunction volatile function = hot_target;
  for (auto _ : state) function(m);
  benchmark::DoNotOptimize(m.eax);
}
BENCHMARK(BM_HotFunctionPointerCall);

void BM_HotDispatch(benchmark::State& state) {
  Fixture& f = fixture();
  const GuestAddress volatile target = f.hot;
  for (auto _ : state) cpu::dispatch(f.m, target);
  benchmark::DoNotOptimize(f.m.eax);
}
BENCHMARK(BM_HotDispatch);

// The three in one run, in alternating batches, so the ratios compare like
// with like on a busy machine.
void BM_HotRatios(benchmark::State& state) {
  constexpr int kBatch = 1000;
  Fixture& f = fixture();
  MachineState& m = f.m;
  const GuestAddress volatile target = f.hot;
  TranslatedFunction volatile function = hot_target;
  double dispatch_ns = 0, direct_ns = 0, pointer_ns = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) cpu::dispatch(m, target);
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) hot_target(m);
    const auto t2 = Clock::now();
    for (int i = 0; i < kBatch; ++i) function(m);
    const auto t3 = Clock::now();
    dispatch_ns += nanoseconds(t0, t1);
    direct_ns += nanoseconds(t1, t2);
    pointer_ns += nanoseconds(t2, t3);
  }
  benchmark::DoNotOptimize(m.eax);
  const double calls = static_cast<double>(state.iterations()) * kBatch;
  state.counters["dispatch_ns"] = dispatch_ns / calls;
  state.counters["direct_ns"] = direct_ns / calls;
  state.counters["pointer_ns"] = pointer_ns / calls;
  state.counters["dispatch_per_direct"] = dispatch_ns / direct_ns;
  state.counters["dispatch_per_pointer"] = dispatch_ns / pointer_ns;
}
BENCHMARK(BM_HotRatios);

void BM_RandomDispatch(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t i = 0;
  for (auto _ : state) {
    cpu::dispatch(f.m, f.targets[i]);
    if (++i == f.targets.size()) i = 0;
  }
  benchmark::DoNotOptimize(f.m.ecx);
}
BENCHMARK(BM_RandomDispatch);

void BM_RandomFunctionPointerCall(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t i = 0;
  for (auto _ : state) {
    f.functions[f.order[i]](f.m);
    if (++i == f.order.size()) i = 0;
  }
  benchmark::DoNotOptimize(f.m.ecx);
}
BENCHMARK(BM_RandomFunctionPointerCall);

// Both over the same stretch of the random order in alternating batches,
// taking turns at going first.
void BM_RandomRatio(benchmark::State& state) {
  constexpr std::size_t kBatch = 1000;
  Fixture& f = fixture();
  MachineState& m = f.m;
  const std::size_t n = f.order.size();
  auto dispatch_batch = [&](std::size_t start) {
    const auto t0 = Clock::now();
    for (std::size_t i = start, k = 0; k < kBatch; ++k, i = i + 1 == n ? 0 : i + 1) cpu::dispatch(m, f.targets[i]);
    return nanoseconds(t0, Clock::now());
  };
  auto pointer_batch = [&](std::size_t start) {
    const auto t0 = Clock::now();
    for (std::size_t i = start, k = 0; k < kBatch; ++k, i = i + 1 == n ? 0 : i + 1) f.functions[f.order[i]](m);
    return nanoseconds(t0, Clock::now());
  };
  double dispatch_ns = 0, pointer_ns = 0;
  std::size_t start = 0;
  bool dispatch_first = true;
  for (auto _ : state) {
    if (dispatch_first) {
      dispatch_ns += dispatch_batch(start);
      pointer_ns += pointer_batch(start);
    } else {
      pointer_ns += pointer_batch(start);
      dispatch_ns += dispatch_batch(start);
    }
    dispatch_first = !dispatch_first;
    start = (start + kBatch) % n;
  }
  benchmark::DoNotOptimize(m.ecx);
  const double calls = static_cast<double>(state.iterations()) * kBatch;
  state.counters["dispatch_ns"] = dispatch_ns / calls;
  state.counters["pointer_ns"] = pointer_ns / calls;
  state.counters["dispatch_per_pointer"] = dispatch_ns / pointer_ns;
}
BENCHMARK(BM_RandomRatio);

}  // namespace
