// Texture uploads at level load: 256 x 256 and 1024 x 1024 images (and
// sources that need resampling to those sizes) through the whole upload
// path with the 4 x 4 mip filter and the light tables applied, against a
// driver that takes the texels and does nothing. Reports source MB/s.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "cpu/dispatch.h"
#include "engine/dispatch_table.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/renderer_services.h"
#include "shared/crt/crt.h"
#include "shared/testing/fake_services.h"
#include "sys/guest_memory.h"

namespace images_bench_doubles {
using namespace guest;
constexpr Address kFileArea = 0x40000000;
Address next_file = kFileArea;
GUEST_CDECL(0x60007000, alloc_file, Ptr, (u32 size)) {
  const Ptr block = next_file;
  next_file += (size + 0xfff) & ~0xfffu;
  return block;
}
GUEST_CDECL(0x60007010, free_file, void, (Ptr)) {}
GUEST_CDECL(0x4708b0, bind_texture, void, (Ptr)) {}
GUEST_CDECL(0x470930, texture_unit, void, (i32)) {}
GUEST_CDECL(0x45fc70, report_errors, void, ()) {}
GUEST_STDCALL(0x60007020, tex_image, void, (u32, i32, i32, i32, i32, i32, u32, u32, Ptr texels)) {
  benchmark::DoNotOptimize(m.u8(texels));
}
GUEST_STDCALL(0x60007030, tex_parameter, void, (u32, u32, float)) {}
GUEST_STDCALL(0x60007040, bind, void, (u32, u32)) {}
}  // namespace images_bench_doubles

namespace {

using namespace guest;
using namespace engine;
using namespace engine::renderer;
using namespace engine::renderer::images;
namespace d = images_bench_doubles;

constexpr Address kCvarRecord = 0x00d00000;
constexpr Address kSource = 0x20000000;
constexpr Address kWork = 0x30000000;
constexpr Address kName = 0x00d10000;

struct Loader {
  sys::GuestMemory memory;
  crt::testing::FakeServices services;
  crt::Runtime runtime{services};
  Machine m;

  Loader() {
    m.mem_base = memory.base();
    m.crt_runtime = &runtime;
    m.dispatch_map = cpu::build_dispatch_map(engine::dispatch_table());
    const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
        {0x60007000, d::guest_0x60007000}, {0x60007010, d::guest_0x60007010}, {0x4708b0, d::guest_0x4708b0},
        {0x470930, d::guest_0x470930},     {0x45fc70, d::guest_0x45fc70},     {0x60007020, d::guest_0x60007020},
        {0x60007030, d::guest_0x60007030}, {0x60007040, d::guest_0x60007040}};
    for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
    m.set_u32(kServiceTable + 4 * kAllocFile, 0x60007000);
    m.set_u32(kServiceTable + 4 * kFreeForCgame, 0x60007010);
    m.set_u32(gl_call::glTexImage2D, 0x60007020);
    m.set_u32(gl_call::glTexParameterf, 0x60007030);
    m.set_u32(gl_call::glBindTexture, 0x60007040);
    std::memset(m.ptr(kCvarRecord), 0, 40);
    for (Address word : {cvar_word::kRoundDown, cvar_word::kSizeReduction, cvar_word::kTextureBits,
                         cvar_word::kColourBitsSetting, cvar_word::kMipColours, cvar_word::kSimpleMipmaps})
      m.set_u32(word, kCvarRecord);
    m.set_i32(kMaxTextureSize, 2048);
    m.set_i32(kSoftwareLightAdjust, 1);
    m.set_i32(kGammaSupported, 0);
    for (u32 i = 0; i < 256; ++i) {
      m.set_u8(kGammaTable + i, u8(i < 128 ? 2 * i : 255));
      m.set_u8(kIntensityTable + i, u8(i * 3 / 4));
    }
    std::mt19937 random(7);
    for (u32 i = 0; i < 1024 * 1024 * 4; i += 4) m.set_u32(kSource + i, random());
    std::memcpy(m.ptr(kName), "textures/bench/wall.tga", 24);
  }
};

Loader& loader() {
  static Loader l;
  return l;
}

// Uploads `batch` images of side `source` (mipmapped, repeat) per iteration.
void run_uploads(benchmark::State& state) {
  Loader& l = loader();
  Machine& m = l.m;
  const i32 side = i32(state.range(0));
  const u32 bytes = u32(side) * u32(side) * 4;
  for (auto _ : state) {
    m.set_u32(kImageCount, 0);
    std::memset(m.ptr(kImageHashChains), 0, 4 * kImageHashChainCount);
    d::next_file = d::kFileArea;
    std::memcpy(m.ptr(kWork), m.ptr(kSource), bytes);
    const Ptr image = Calls<0>::call(m, render_texture_upload, Ptr(kName), Ptr(kWork), side, side, 1, 0, 0, 0, 0x2901);
    benchmark::DoNotOptimize(image);
  }
  state.SetBytesProcessed(i64(state.iterations()) * bytes);
  state.counters["MB/s"] = benchmark::Counter(double(bytes) * double(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
}

}  // namespace

// Powers of two go straight to the mip chain; 240 and 1000 are resampled
// up to 256 and 1024 first.
BENCHMARK(run_uploads)->Arg(256)->Arg(1024)->Arg(240)->Arg(1000)->Unit(benchmark::kMillisecond);
