// The model code's developer print: one formatted line, shown in a message
// box when the developer level is 2 or more, otherwise handed to the
// engine's developer print as finished text.
#include "engine/models/model_files.h"
#include "engine/models/model_services.h"
#include "shared/crt/format.h"

namespace engine {

namespace {

constexpr Address kMessageBoxSlot = 0x4d51e0;
constexpr Address kMessageBoxCaption = 0x4edb24;
constexpr u32 kPrintBuffer = 1024;
const Literal kLiteralText{"%s"};

}  // namespace

GUEST_CDECL(0x4493e0, model_print_developer, void, (Ptr format, VarArgs values)) {
  const StackBuffer text(m, kPrintBuffer);
  // A longer text is cut to fit the buffer.
  crt::format_into_bounded(m, text, kPrintBuffer - 1, format, values);
  m.set_u8(text + kPrintBuffer - 1, 0);
  if (developer_level(m) >= 2) {
    call_slot<Stdcall>(m, kMessageBoxSlot, u32(0), Ptr(text), kMessageBoxCaption, u32(0));
  } else {
    engine_print_developer(m, self, kLiteralText.address(), Ptr(text));
  }
}

}  // namespace engine
