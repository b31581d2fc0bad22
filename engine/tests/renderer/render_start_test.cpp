// The interface exchange, the start-up sequence and the shutdown, with the
// routines of other subsystems as recording stand-ins.
#include <cmath>

#include "engine/renderer/render_start.h"
#include "engine/renderer/renderer_services.h"
#include "renderer_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer;

std::vector<Address> routine_calls;

template <Address A>
void record_routine(Machine& m) {
  routine_calls.push_back(A);
  m.esp += 4;
}

constexpr Address kNeighbours[] = {0x43d540, 0x46fb50, 0x47c0d0, 0x47bda0, 0x460bd0, 0x47b320, 0x471f20,
                                   0x47a9a0, 0x460790, 0x4605d0, 0x470190, 0x479dd0, 0x4707a0, 0x475220,
                                   0x47aa20, 0x47aa00, 0x4701c0, 0x47a310, 0x474170, 0x473a30,
                                   // services
                                   0x4221d0, 0x42cdd0};

template <std::size_t... I>
void plant_recorders(Machine& m, std::index_sequence<I...>) {
  (m.dispatch_map.insert(kNeighbours[I], &record_routine<kNeighbours[I]>), ...);
}

}  // namespace

namespace render_start_doubles {
u32 allocations = 0;
std::vector<u32> freed_blocks;
i32 max_texture_size = 2048;
u32 gl_error = 0;
std::vector<std::pair<u32, float>> tex_envs;

GUEST_CDECL(0x60001000, fake_time, u32, ()) { return 0; }
GUEST_CDECL(0x60001010, fake_alloc, u32, (u32 size)) {
  EXPECT_EQ(size, kFrameDataBytes);
  return 0x40000000 + 0x200000 * ++allocations;
}
GUEST_CDECL(0x60001020, fake_free, void, (u32 block)) { freed_blocks.push_back(block); }
GUEST_STDCALL(0x60001030, fake_get_integer, void, (u32 name, Ptr into)) {
  EXPECT_EQ(name, 0x0D33u);
  m.set_i32(into, max_texture_size);
}
GUEST_STDCALL(0x60001040, fake_get_error, u32, ()) { return gl_error; }
GUEST_STDCALL(0x60001050, fake_tex_env, void, (u32 target, u32 name, float value)) {
  EXPECT_EQ(target, 0x2300u);
  tex_envs.emplace_back(name, value);
}

}  // namespace render_start_doubles

namespace {

using namespace render_start_doubles;

class RenderStart : public RendererFixture {
 protected:
  RenderStart() {
    routine_calls.clear();
    freed_blocks.clear();
    tex_envs.clear();
    allocations = 0;
    max_texture_size = 2048;
    gl_error = 0;
    plant_recorders(m, std::make_index_sequence<std::size(kNeighbours)>{});
    const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
        {0x60001000, guest_0x60001000}, {0x60001010, guest_0x60001010}, {0x60001020, guest_0x60001020},
        {0x60001030, guest_0x60001030}, {0x60001040, guest_0x60001040}, {0x60001050, guest_0x60001050}};
    for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
    // The client's service table.
    services_table = scratch(4 * kServiceCount);
    for (u32 k = 0; k < kServiceCount; ++k) m.set_u32(services_table + 4 * k, 0x7000 + k);
    const std::pair<Service, Address> slots[] = {{kPrint, 0x422020},   {kCvarStoreText, 0x42f2a0},
                                                 {kTimeMs, 0x60001000}, {kAllocTag3, 0x60001010},
                                                 {kFree, 0x60001020},   {kFreeTag11, 0x4221d0},
                                                 {kCommandUnregister, 0x42cdd0}, {renderer::kCvarDeclare, 0x42ee00}};
    for (const auto& [slot, address] : slots) m.set_u32(services_table + 4 * slot, address);
    plant_u32(gl_call::glGetIntegerv, 0x60001030);
    plant_u32(gl_call::glGetError, 0x60001040);
    plant_u32(gl_call::glTexEnvf, 0x60001050);
    set_cvar(0xd3e514, "r_smp", "0");
    plant_text(0x4f3fa4, "version %d, not %d");
    plant_text(0x4f3f3c, "gl error %x");
    for (Address t : {0x4f3f7cu, 0x4f3f1cu, 0x4f3f90u}) plant_text(t, "-");
    // Wave-table constants.
    plant_f32(0x4d5eec, 1.0f / 1024);
    plant_f64(0x4d5788, 2.0);
    plant_f64(0x4d5780, 3.141592653589793);
    plant_f32(0x4d53e8, 1.0f);
    plant_f32(0x4d5700, -1.0f);
    plant_f32(0x4d5ee8, 1.0f / 1024);
    plant_f64(0x4d5390, 1.0);
    plant_f32(0x4d5798, 1.0f / 256);
  }
  u32 exchange(i32 version) { return invoke(render_exchange_interfaces, version, services_table); }
  Ptr services_table = 0;
};

TEST_F(RenderStart, AWrongVersionLeavesTheTableEmpty) {
  for (i32 version : {7, 9}) {
    prints.clear();
    plant_u32(kExportTable + 4 * 5, 0x1234);
    EXPECT_EQ(exchange(version), 0u);
    for (u32 k = 0; k < kExportCount; ++k) EXPECT_EQ(m.u32(kExportTable + 4 * k), 0u);
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0].text, "version 8, not " + std::to_string(version));
    for (u32 k = 0; k < kServiceCount; ++k) EXPECT_EQ(m.u32(kServiceTable + 4 * k), m.u32(services_table + 4 * k));
    EXPECT_TRUE(routine_calls.empty());
  }
}

TEST_F(RenderStart, TheStartUpRunsItsStepsInOrderAndFillsTheTable) {
  plant_u32(0x72d65c, 1);
  gl_error = 0x502;
  ASSERT_EQ(exchange(8), kExportTable);
  const std::vector<Address> order = {0x43d540, 0x46fb50, 0x47c0d0, 0x47bda0, 0x460bd0, 0x47b320, 0x471f20,
                                      0x47a9a0, 0x460790, 0x4605d0, 0x470190, 0x479dd0, 0x4707a0, 0x475220};
  EXPECT_EQ(routine_calls, order);
  EXPECT_EQ(m.u32(kExportTable), 0x461c60u);
  EXPECT_EQ(m.u32(kExportTable + 4 * 43), 0x4392c0u);
  EXPECT_EQ(m.u32(kExportTable + 4 * 50), 0x460780u);
  EXPECT_EQ(m.u32(kStartTime), 0xFFFFFFFFu) << "a start time of 0 is kept as -1";
  EXPECT_EQ(m.u32(kFrameData), 0x40200000u);
  EXPECT_EQ(m.u32(kSecondFrameData), 0u);
  EXPECT_EQ(m.i32(kMaxTextureSize), 2048);
  EXPECT_EQ(tex_envs.size(), 8u);
  EXPECT_EQ(tex_envs[1], (std::pair<u32, float>{0x8572, 8448.0f}));
  EXPECT_EQ(prints.back().format, 0x4f3f1cu);
  EXPECT_EQ(prints[prints.size() - 2].text, "gl error 502");

  // Once more: the same table, every routine again.
  const std::vector<u32> first(m.ptr(kExportTable), m.ptr(kExportTable) + 4 * kExportCount);
  ASSERT_EQ(exchange(8), kExportTable);
  EXPECT_EQ(std::vector<u32>(m.ptr(kExportTable), m.ptr(kExportTable) + 4 * kExportCount), first);
}

TEST_F(RenderStart, TheGlInformationTextIsPrintedAsPlainText) {
  plant_text(kGlInfoText, "100% %s %d");
  exchange(8);
  bool found = false;
  for (const auto& p : prints) found |= p.text == "100% %s %d";
  EXPECT_TRUE(found);
  EXPECT_EQ(stored_texts.back().second, "100% %s %d");
}

TEST_F(RenderStart, WaveTablesFollowTheirFormulas) {
  exchange(8);
  const Address triangle = kWaveTables[2];
  auto t = [&](u32 i) { return m.f32(triangle + 4 * i); };
  EXPECT_EQ(t(255), 255.0f / 256);
  EXPECT_EQ(t(256), 1.0f - t(0));
  EXPECT_EQ(t(511), 1.0f - t(255));
  EXPECT_EQ(t(512), -t(0));
  EXPECT_EQ(t(767), -t(255));
  EXPECT_EQ(m.f32(kWaveTables[1] + 4 * 511), 1.0f);
  EXPECT_EQ(m.f32(kWaveTables[1] + 4 * 512), -1.0f);
  EXPECT_EQ(m.f32(kWaveTables[3] + 4 * 512), 0.5f);
  EXPECT_EQ(m.f32(kWaveTables[4] + 4 * 256), 0.75f);
  EXPECT_EQ(m.f32(kWaveTables[0] + 4 * 256), float(std::sin((256.0 / 1024 * 2.0) * 3.141592653589793)));
}

TEST_F(RenderStart, WindowSizeAndRenderThreadDecideWhatIsOpenedAndAllocated) {
  max_texture_size = -5;
  store_cvar_text("r_smp", "1");
  exchange(8);
  EXPECT_EQ(m.i32(kMaxTextureSize), 0) << "a negative size is kept as 0";
  EXPECT_NE(m.u32(kSecondFrameData), 0u);

  // A kept window is not opened again.
  routine_calls.clear();
  plant_u32(kWindowWidth, 640);
  plant_u32(kMaxTextureSize, 77);
  exchange(8);
  EXPECT_EQ(std::count(routine_calls.begin(), routine_calls.end(), 0x471f20u), 0);
  EXPECT_EQ(m.u32(kMaxTextureSize), 77u) << "the size is queried only with a new window";
}

TEST_F(RenderStart, TheShutdownFreesWhatExistsAndClosesTheWindowOnRequest) {
  struct Case {
    u32 registered;
    i32 destroy_window;
    bool second_block;
    std::vector<Address> routines;
  };
  const Case cases[] = {
      {1, 1, true, {0x42cdd0, 0x42cdd0, 0x42cdd0, 0x42cdd0, 0x42cdd0, 0x42cdd0, 0x42cdd0, 0x47aa20, 0x47aa00, 0x4701c0,
                    0x47a310, 0x474170, 0x473a30, 0x4221d0}},
      {0, 0, false, {0x42cdd0, 0x42cdd0, 0x42cdd0, 0x42cdd0, 0x42cdd0, 0x42cdd0, 0x42cdd0, 0x47a310, 0x474170, 0x4221d0}},
  };
  for (const Case& c : cases) {
    exchange(8);
    routine_calls.clear();
    freed_blocks.clear();
    plant_u32(kRegistrationFlag, c.registered);
    plant_u32(kFrameData, 0x40200000);
    plant_u32(kSecondFrameData, c.second_block ? 0x40400000 : 0);
    invoke(render_teardown, c.destroy_window);
    EXPECT_EQ(routine_calls, c.routines);
    const std::vector<u32> freed = c.second_block ? std::vector<u32>{0x40200000, 0x40400000} : std::vector<u32>{0x40200000};
    EXPECT_EQ(freed_blocks, freed);
    EXPECT_EQ(m.u32(kRegistrationFlag), 0u);
    EXPECT_EQ(m.u32(kFrameData), 0u);
    EXPECT_EQ(m.u32(kSecondFrameData), 0u);
  }
}

}  // namespace
}  // namespace engine::testing
