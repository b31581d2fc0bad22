#include "patches/error_escape.h"

#include "engine/crt/crt.h"
#include "patch_fixture.h"
#include "shared/crt/escape.h"
#include "support/fatal_message.h"

namespace patches_test {
namespace {

using namespace guest;
using patches::kEngineErrorRecord;
using patches::main_loop_frame;

constexpr Address kOtherRecord = 0x500000;

// What a frame stand-in does before its error: registers and stack moved
// the way guest code between the frame and Com_Error leaves them.
enum class FrameEnd { Returns, EngineError, OtherRecordError, ExitProcess };
FrameEnd frame_end = FrameEnd::Returns;
int frames_resumed_at_own_record = 0;

struct ExitUnwind {
  u32 code;
};

// Com_Error's tail: a direct call of the engine runtime's longjmp.
GUEST_CDECL(0x7000, raise_error, void, (Ptr record)) {
  m.ebx = m.esi = m.edi = m.ebp = 0xBAD0BAD0;
  m.ecx = 0x1111;
  m.fpush(1.0);
  m.set_u32(m.fs_base, 0x6FFF0000);
  call(m, engine::crt_longjmp, record, -1);
}

// The frame function as its translation records the escape first (through
// the runtime's setjmp scope), then works and may raise an error.
GUEST_CDECL(0x7100, frame_stand_in, i32, ()) {
  return crt::with_jump_record(m, kEngineErrorRecord, 0x42e860, [&] {
    const i32 resumed = crt::with_jump_record(m, kOtherRecord, 0x42e870, [&] {
      guest::StackBuffer locals(m, 0x200);
      switch (frame_end) {
        case FrameEnd::Returns: break;
        case FrameEnd::EngineError: call(m, raise_error, kEngineErrorRecord); break;
        case FrameEnd::OtherRecordError: call(m, raise_error, kOtherRecord); break;
        case FrameEnd::ExitProcess: throw ExitUnwind{3};
      }
    });
    if (resumed != 0) ++frames_resumed_at_own_record;
  });
}

class ErrorEscape : public PatchFixture {
 protected:
  ErrorEscape() {
    frame_end = FrameEnd::Returns;
    frames_resumed_at_own_record = 0;
    m.esp = 0x6FFF1000;
    m.ebx = 0xB, m.ebp = 0xB9, m.esi = 0x51, m.edi = 0xD1;
    m.x87_top = 5;
  }

  // One frame through the patch, as the main loop calls it; what it printed.
  std::string frame() {
    m.push32(0x459040);  // into the main loop
    ::testing::internal::CaptureStdout();
    main_loop_frame(m, decltype(frame_stand_in())::entry);
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(ErrorEscape, AnEngineErrorInAFrameReturnsToTheMainLoopWithTheFramesEntryRegisters) {
  frame_end = FrameEnd::EngineError;
  for (int i = 0; i < 2; ++i) {  // every frame sets its recovery point afresh
    const u32 esp = m.esp;
    EXPECT_EQ(frame(), "Com_Error: back to the main loop\n") << "frame " << i;
    EXPECT_EQ(m.esp, esp) << "the return address popped";
    EXPECT_EQ(m.ebx, 0xBu);
    EXPECT_EQ(m.ebp, 0xB9u);
    EXPECT_EQ(m.esi, 0x51u);
    EXPECT_EQ(m.edi, 0xD1u);
    EXPECT_EQ(m.x87_top, 5u);
    EXPECT_EQ(m.u32(m.fs_base), 0xFFFFFFFFu) << "the exception-chain head";
    EXPECT_EQ(m.eax, 0u);
    EXPECT_EQ(m.ecx, 0x1111u) << "left as it was at the error";
    EXPECT_EQ(crt::escape_frame_depth(), 0);
  }
  EXPECT_EQ(frames_resumed_at_own_record, 0) << "no setjmp scope in between caught the escape";
}

TEST_F(ErrorEscape, AFrameWithoutAnErrorReturnsAsItsTranslationLeftIt) {
  const u32 esp = m.esp;
  EXPECT_EQ(frame(), "");
  EXPECT_EQ(m.esp, esp);
  EXPECT_EQ(m.eax, 0u) << "the frame's own result";
  EXPECT_EQ(crt::escape_frame_depth(), 0);
}

TEST_F(ErrorEscape, ALongJumpToAnotherRecordTakesTheRuntimesOwnWay) {
  frame_end = FrameEnd::OtherRecordError;
  EXPECT_EQ(frame(), "");
  EXPECT_EQ(frames_resumed_at_own_record, 1) << "back at the setjmp of that record";
}

TEST_F(ErrorEscape, ExitingInsideAFramePassesThroughAndClosesTheFrame) {
  frame_end = FrameEnd::ExitProcess;
  bool unwound = false;
  try {
    frame();
  } catch (const ExitUnwind& exit) {
    unwound = exit.code == 3;
  }
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(unwound);
  EXPECT_EQ(crt::escape_frame_depth(), 0);
}

TEST_F(ErrorEscape, AnEngineErrorOutsideAFrameEndsTheRunAtTheRecordsCodeAddress) {
  // During start-up: engine_init's own record, no frame running.
  crt::write_jump_record(m, kEngineErrorRecord, 0x6FFF0F00, 0x42e0f0);
  m.push32(0);
  m.push32(kEngineErrorRecord);
  m.push32(0x42d400);
  const std::string message = test_support::fatal_message([&] { engine::guest_0x4c3264(m); });
  EXPECT_NE(message.find("no recompiled code at 0x0042e0f0"), std::string::npos) << message;
}

}  // namespace
}  // namespace patches_test
