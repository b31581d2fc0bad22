// The command loop: commands run in list order through their handlers, the
// records are copied before the surface lists run, and the swap does its
// steps with the console variables' choices.
#include <cstring>

#include "gl_backend_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer;
using namespace renderer::backend;
using Lines = std::vector<std::string>;

constexpr Address kFrameBlock = 0x30000000;
constexpr Address kList = kFrameBlock + kCommandBufferOffset;

class BackendCommands : public GlBackendFixture {
 protected:
  BackendCommands() {
    plant_u32(kFrameDataPointers, kFrameBlock);
    plant_u32(kFrameDataPointers + 4, 0x38000000);
    stand_in(0x4713f0, "surface list", 2, false);
    stand_in(0x4716e0, "special list", 2, false);
    stand_in(kBatchFlush, "flush", 0, false, 0, [this](Machine& mm, const std::vector<u32>&) {
      mm.set_u32(kBatchIndexCount, 0);
      return 0u;
    });
    stand_in(0x467270, "gl_set_logging", 1, false);
    stand_in_slot(0x4d5030, "SwapBuffers", 1, 1);
    stand_in_service(kTimeMs, "time", 0, 0, [this](Machine&, const std::vector<u32>&) {
      return clock += 5;
    });
    plant_text(0x4f5c34, "GL_FRONT");
    set_variable_text(0xd3cf40, "GL_BACK");
    plant_u32(kDeviceContext, 0x77);
  }
  Ptr put(Ptr at, std::initializer_list<u32> words) {
    for (u32 w : words) {
      m.set_u32(at, w);
      at += 4;
    }
    return at;
  }
  // A drawing command whose records are filled with `fill`.
  Ptr draw(Ptr at, u32 id, Ptr entries, i32 count, u8 fill) {
    m.set_u32(at, id);
    std::memset(m.ptr(at + 4), fill, 1120);
    m.set_u32(at + 0x464, entries);
    m.set_i32(at + 0x468, count);
    return at + 1132;
  }
  u32 clock = 1000;
};

TEST_F(BackendCommands, CommandsRunInListOrderAndTheTimeIsAdded) {
  Ptr p = put(kList, {3, 0x0405});
  p = draw(p, 1, 0x1111, 2, 0xA1);
  p = draw(p, 2, 0x2222, 1, 0xA1);
  p = put(p, {4, 0});
  u8 seen_scene = 0, seen_view = 0;
  stand_in(0x4713f0, "surface list", 2, false, 0, [&](Machine& mm, const std::vector<u32>&) {
    seen_scene = mm.u8(kBackEndScene + 479);
    seen_view = mm.u8(kBackEndView + 639);
    return 0u;
  });
  plant_u32(kBackEndMsec, 3);
  invoke(render_backend_run_commands, kList);
  EXPECT_EQ(described_trace(), (Lines{"time", "glDrawBuffer 1029", "surface list 4369 2", "special list 8738 1",
                                      "glFinish", "SwapBuffers 119", "gl_set_logging 0", "time"}));
  EXPECT_EQ(seen_scene, 0xA1);
  EXPECT_EQ(seen_view, 0xA1);
  EXPECT_EQ(m.u32(kBackEndMsec), 8u);
}

TEST_F(BackendCommands, AnOpenBatchIsFlushedBeforeTheRecordsAreReplaced) {
  std::memset(m.ptr(kBackEndScene), 0x55, 480);
  Ptr p = draw(kList, 1, 0, 0, 0x66);
  put(p, {0});
  plant_u32(kBatchIndexCount, 12);
  u8 scene_at_flush = 0;
  stand_in(kBatchFlush, "flush", 0, false, 0, [&](Machine& mm, const std::vector<u32>&) {
    scene_at_flush = mm.u8(kBackEndScene);
    mm.set_u32(kBatchIndexCount, 0);
    return 0u;
  });
  invoke(render_backend_run_commands, kList);
  EXPECT_EQ(trace(), (Lines{"time", "flush", "surface list", "time"}));
  EXPECT_EQ(scene_at_flush, 0x55);
  EXPECT_EQ(m.u8(kBackEndScene), 0x66);
}

TEST_F(BackendCommands, EmptyListAndDrawBufferClear) {
  put(kList, {0});
  invoke(render_backend_run_commands, kList);
  EXPECT_EQ(trace(), (Lines{"time", "time"})) << "no GL state touched";

  set_variable_text(0xd3cf5c, "1");
  put(kList, {3, 0x0404, 3, 0x0405, 0});
  clear_trace();
  plant_u32(kBatchIndexCount, 4);
  invoke(render_backend_run_commands, kList);
  EXPECT_EQ(described_trace(), (Lines{"time", "glDrawBuffer 1028", "glClearColor 1 0 0.5 1", "glClear 16640",
                                      "glDrawBuffer 1029", "glClearColor 1 0 0.5 1", "glClear 16640", "time"}))
      << "a pending batch is not flushed by the draw buffer";
}

TEST_F(BackendCommands, UnknownCommandIsReportedAndEndsTheList) {
  put(kList, {7, 3, 0x0405, 0});
  plant_text(0x4f7618, "bad command %i");
  invoke(render_backend_run_commands, kList);
  EXPECT_EQ(trace(), (Lines{"time", "time"}));
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].level, 1);
  EXPECT_EQ(prints[0].text, "bad command 7");
}

TEST_F(BackendCommands, FrameIndexFollowsTheListsBuffer) {
  const struct {
    const char* thread;
    Address list;
    u32 index;
  } cases[] = {{"0", kList, 0}, {"0", 0x38000000 + kCommandBufferOffset, 0}, {"1", kList, 0},
               {"1", 0x38000000 + kCommandBufferOffset, 1}};
  for (const auto& c : cases) {
    set_variable_text(0xd3e514, c.thread);
    put(c.list, {0});
    plant_u32(kBackEndFrameIndex, 7);
    invoke(render_backend_run_commands, c.list);
    EXPECT_EQ(m.u32(kBackEndFrameIndex), c.index) << c.thread << " " << std::hex << c.list;
  }
}

TEST_F(BackendCommands, SwapStepsFollowTheirVariables) {
  const Ptr command = put(kList, {4}) - 4;
  // Front buffer named (any case): flush and log, but no swap.
  set_variable_text(0xd3cf40, "gl_front");
  set_variable_text(0xd3e408, "3");
  plant_u32(kBatchIndexCount, 1);
  plant_u32(kFinishDone, 1);
  plant_u32(kTwoDimensional, 1);
  EXPECT_EQ(invoke(render_backend_swap, command), command + 4);
  EXPECT_EQ(described_trace(), (Lines{"flush", "gl_set_logging 3"}));
  EXPECT_EQ(m.u32(kTwoDimensional), 0u);

  // A changed swap interval reaches the entry once, and never with stereo.
  set_variable_text(0xd3cf40, "GL_BACK");
  stand_in_slot(kSwapIntervalEntry, "swap interval", 1);
  set_variable_text(0xd3cf7c, "2");
  m.set_u32(m.u32(0xd3cf7c) + 20, 1);
  clear_trace();
  invoke(render_swap_buffers);
  invoke(render_swap_buffers);
  EXPECT_EQ(described_trace(), (Lines{"swap interval 2", "SwapBuffers 119", "gl_set_logging 3", "SwapBuffers 119",
                                      "gl_set_logging 3"}));
  m.set_u32(m.u32(0xd3cf7c) + 20, 1);
  plant_u32(kStereoEnabled, 1);
  clear_trace();
  invoke(render_swap_buffers);
  EXPECT_EQ(trace(), (Lines{"SwapBuffers", "gl_set_logging"}));
  EXPECT_EQ(m.u32(m.u32(0xd3cf7c) + 20), 0u) << "the change is consumed";

  // A driver of its own swaps through its wgl entry; a refusal is fatal.
  plant_u32(kDriverKind, 1);
  stand_in_slot(gl_call::wglSwapBuffers, "wglSwapBuffers", 1, 1);
  clear_trace();
  invoke(render_swap_buffers);
  EXPECT_EQ(trace(), (Lines{"wglSwapBuffers", "gl_set_logging"}));
  set_answer("wglSwapBuffers", 0);
  plant_text(0x4f764c, "swap failed");
  try {
    invoke(render_swap_buffers);
    ADD_FAILURE() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.text, "swap failed");
  }
}

TEST_F(BackendCommands, StencilMeasurementAddsTheStencilBytes) {
  set_variable_text(0xd3e45c, "1");
  plant_u32(kVideoWidth, 8);
  plant_u32(kVideoHeight, 4);
  plant_f32(kStencilSum, 0.5f);
  stand_in_service(kFreeForCgame, "free", 1);
  const Ptr command = put(kList, {4}) - 4;
  invoke(render_backend_swap, command);
  // The file-buffer stand-in fills its blocks with 0xEE; the driver reads nothing.
  EXPECT_FLOAT_EQ(m.f32(kStencilSum), 0.5f + 0xEE * 32);
  const std::vector<u32> read = gl_words("glReadPixels");
  EXPECT_EQ(read, (std::vector<u32>{0, 0, 8, 4, 0x1901, 0x1401, calls_of("free")[0][0]}));
  EXPECT_EQ(trace()[0], "glReadPixels");
  EXPECT_EQ(trace()[1], "free");
  EXPECT_EQ(trace()[2], "glFinish");
}

TEST_F(BackendCommands, ThreadLoopRunsListsUntilTheNullOne) {
  put(kList, {3, 0x0405, 0});
  std::vector<Ptr> work = {kList, kList, 0};
  u32 busy_during = 0;
  stand_in(0x473c40, "await work", 0, false, 0, [&](Machine& mm, const std::vector<u32>&) {
    const Ptr next = work.front();
    work.erase(work.begin());
    return next;
  });
  stand_in_service(kTimeMs, "time", 0, 0, [&](Machine& mm, const std::vector<u32>&) {
    busy_during |= mm.u32(kBackEndBusy);
    return clock += 5;
  });
  plant_u32(kBackEndBusy, 0);
  invoke(render_backend_thread_loop);
  EXPECT_EQ(trace(), (Lines{"await work", "time", "glDrawBuffer", "time", "await work", "time", "glDrawBuffer", "time",
                            "await work"}));
  EXPECT_EQ(busy_during, 1u);
  EXPECT_EQ(m.u32(kBackEndBusy), 0u);
  EXPECT_EQ(m.u32(kBackEndMsec), 10u);
}

}  // namespace
}  // namespace engine::testing
