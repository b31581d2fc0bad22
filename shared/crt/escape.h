// setjmp and longjmp. Translated code cannot return twice from a call, so a
// function that sets a jump record runs the code after its setjmp through
// `with_jump_record`: the record is written as the runtime's setjmp writes
// it, and a long jump to it, thrown as guest::LongJump, arrives there as the
// second return. A long jump to a record whose scope has ended is the
// guest's jump into a frame that is gone: the run ends.
#pragma once

#include "shared/crt/crt.h"

namespace crt {

// The runtime's 64-byte jump record.
struct JumpRecord : Record<64> {
  static constexpr Field<u32, 0> ebp{};
  static constexpr Field<u32, 4> ebx{};
  static constexpr Field<u32, 8> edi{};
  static constexpr Field<u32, 12> esi{};
  static constexpr Field<u32, 16> esp{};
  static constexpr Field<u32, 20> eip{};
  static constexpr Field<u32, 24> registration{};  // head of the guest's exception-handler chain
  static constexpr Field<i32, 28> try_level{};
  static constexpr Field<u32, 32> cookie{};
  static constexpr Field<u32, 36> unwind_function{};
  static constexpr Field<u32, 40, 6> unwind_data{};
};

inline constexpr u32 kJumpRecordCookie = 0x56433230;  // "VC20"

// Writes the caller's registers into the record: `esp` and `eip` are the
// stack pointer and code address the second return resumes at.
void write_jump_record(Machine& m, Ptr record, u32 esp, u32 eip);

// Runs `body` with `record` set: 0 when it ends normally, the jump's value
// (1 for 0) when a long jump to the record arrives.
template <class Body>
i32 with_jump_record(Machine& m, Ptr record, Address resume_at, Body&& body) {
  write_jump_record(m, record, m.esp, resume_at);
  return with_escape(m, record, std::forward<Body>(body));
}

// A long jump that leaves a whole frame of the game's main loop: while a
// FrameEscapeScope for the record runs on this thread, a long jump to it is
// thrown as this, which no setjmp scope in between catches, up to the frame
// patch that holds the scope.
struct GuestEscape {
  Ptr record;
};

// Marks a running main-loop frame on this thread that catches long jumps to
// `record` (the engine's error escape). Frames never nest; the thread's
// depth counts the scopes that are open.
class FrameEscapeScope {
 public:
  explicit FrameEscapeScope(Ptr record);
  ~FrameEscapeScope();
  FrameEscapeScope(const FrameEscapeScope&) = delete;
  FrameEscapeScope& operator=(const FrameEscapeScope&) = delete;

 private:
  Ptr outer_record_;
};
i32 escape_frame_depth();

// longjmp: out of the running frame (above), else to the scope that set
// the record, or, when none has it set now, the guest's own jump: registers
// from the record, then on at its code address through the dispatcher,
// where no translated function begins.
[[noreturn]] void long_jump_to(Machine& m, Ptr record, i32 value);

}  // namespace crt
