// The model loader's second entry, reached in the middle of an IDP4 file's
// frames with the loader's frame on the stack: it must finish the model
// exactly as the loader does when it runs through.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/renderer/models/models.h"
#include "engine/tests/renderer/models/models_fixture.h"
#include "shared/crt/strings.h"

namespace engine::testing {
namespace {

using namespace renderer::models;

class ModelEntryTest : public ModelsFixture {
 protected:
  struct Entered {
    Ptr record, copy, frame;
    u32 esp;
  };

  // The machine as the loader leaves it at the entry: the record and its
  // copy made, frame `first` reached with its head converted.
  Entered enter(const std::string& name, const std::string& file, i32 first) {
    Entered e{};
    e.record = invoke(render_model_alloc);
    crt::write_text(m, e.record, name, true);
    m.set_i32(e.record + 0x40, kWeightedMesh);
    m.set_i32(e.record + 0x48, i32(file.size()));
    e.copy = scratch(u32(file.size()));
    std::memcpy(m.ptr(e.copy), file.data(), file.size());
    m.set_u32(e.record + 0x5c, e.copy);
    const u32 frame_bytes = 0x38 + 48 * m.u32(e.copy + 0x4c);
    const Ptr loaded = scratch(u32(file.size()));

    e.esp = m.esp;
    e.frame = (m.esp - 0x600) & ~15u;
    m.esp = e.frame;
    const std::pair<u32, u32> words[] = {{0x10, frame_bytes * u32(first)},
                                         {0x14, u32(first)},
                                         {0x18, 0},
                                         {0x20, loaded},
                                         {0x24, frame_bytes},
                                         {0x28, e.copy},
                                         {0x2c, e.record},
                                         {0x470, 0xd1d1},
                                         {0x474, 0x5151},
                                         {0x478, 0xebeb},
                                         {0x47c, 0xb0b0},
                                         {0x480, kReturnSentinel},
                                         {0x484, text(name)}};
    for (const auto& [offset, value] : words) m.set_u32(e.frame + offset, value);
    crt::write_text(m, e.frame + 0x80, name, true);
    m.ebx = e.copy;
    m.edi = e.copy + m.u32(e.copy + 0x50) + frame_bytes * u32(first);
    m.esi = m.ebp = 0x99;
    return e;
  }

  std::vector<u8> block(Ptr at, u32 n) const { return {m.ptr(at), m.ptr(at) + n}; }
};

TEST_F(ModelEntryTest, EntryFinishesTheModelAsTheLoaderDoes) {
  struct Case {
    const char* title;
    WeightedSpec spec;
    i32 first;
  };
  WeightedSpec two_frames, no_groups, at_limits;
  two_frames.frames = 2;
  two_frames.lods = {{{.shader = "near"}, {.shader = "missing_x"}}};
  no_groups.lods = {};
  at_limits.lods = {{{.vertexes = 1000, .weights = 1, .triangles = 2000}}};
  const Case cases[] = {{"first frame", two_frames, 0},
                        {"second frame", two_frames, 1},
                        {"no surface groups", no_groups, 0},
                        {"surface at both limits", at_limits, 0}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string file = write_weighted(c.spec);
    const std::string through = "t" + std::to_string(n) + ".md3", entered = "e" + std::to_string(n) + ".md3";
    ++n;
    files[through] = file;
    const auto before_load = shader_requests.size();
    const i32 loaded = load(through);
    ASSERT_GT(loaded, 0);
    const auto requests = shader_requests.size();

    const u32 releases_before = releases;
    const Entered e = enter(entered, file, c.first);
    cpu::dispatch(m, 0x474858);
    const i32 handle = m.i32(e.record + 0x44);
    EXPECT_EQ(m.eax, u32(handle));
    EXPECT_EQ(m.esp, e.frame + 0x484) << "the loader's frame and return address are gone";
    EXPECT_EQ(m.edi, 0xd1d1u);
    EXPECT_EQ(m.esi, 0x5151u);
    EXPECT_EQ(m.ebp, 0xebebu);
    EXPECT_EQ(m.ebx, 0xb0b0u);
    m.esp = e.esp;
    EXPECT_EQ(releases, releases_before + 1) << "the loaded file is released";

    EXPECT_EQ(kind(handle), kind(loaded));
    EXPECT_EQ(level_count(handle), level_count(loaded));
    for (u32 level = 0; level < 4; ++level) EXPECT_EQ(slot(handle, level), e.copy) << level;
    EXPECT_EQ(block(e.copy, u32(file.size())), block(slot(loaded, 3), u32(file.size())))
        << "the same words converted, the same shader indexes stored";
    EXPECT_EQ(std::vector<std::string>(shader_requests.begin() + long(requests), shader_requests.end()),
              std::vector<std::string>(shader_requests.begin() + long(before_load), shader_requests.begin() + long(requests)))
        << "the same shaders looked up";
  }
}

TEST_F(ModelEntryTest, EntryRefusesASurfaceOverTheVertexLimit) {
  WeightedSpec spec;
  spec.lods = {{{.vertexes = 1001, .weights = 1}}};
  const Entered e = enter("big.md3", write_weighted(spec), 0);
  try {
    cpu::dispatch(m, 0x474858);
    ADD_FAILURE() << "no error";
  } catch (const EngineError& error) {
    EXPECT_EQ(error.code, 1);
  }
  m.esp = e.esp;
}

}  // namespace
}  // namespace engine::testing
