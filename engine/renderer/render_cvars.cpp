// The renderer's console variables and commands.
#include <cmath>

#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/render_start.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;

namespace {

constexpr Address kWholeNumberFormat = 0x4f3ee4;
constexpr Address kBelowMinimumFormat = 0x4f3eb8;
constexpr Address kAboveMaximumFormat = 0x4f3e8c;
constexpr Address kBoundFormat = 0x4e4b70;

constexpr Address kModeListRule = kTextLineEnd;
constexpr Address kModeLineFormat = kTextClassLine;

constexpr Address kGlInfoVariableName = kTextGlInfoName;
const Literal kPlainText("%s");

}  // namespace

GUEST_CDECL(0x460bd0, render_console_variables_setup, void, ()) {
  for (u32 row = 1; row <= kConsoleVariableRows; ++row) {
    const ConsoleVariableRow& r = kConsoleVariables[row - 1];
    Address default_text = r.default_text;
    if (row == kFormattedDefaultRow)
      default_text = routines::call_routine<u32>(m, self, routines::kStringFormatRotating, kNumberFormat, 4);
    m.set_u32(r.word, call_service(m, self, renderer::kCvarDeclare, r.name, default_text, r.flags));
    for (const RangeCheck& check : kRangeChecks) {
      if (check.after_row == row)
        call(m, render_cvar_check_range, m.u32(check.word), bits_f32(check.minimum_bits), bits_f32(check.maximum_bits), 1);
    }
  }
  for (const auto& [name, handler] : kConsoleCommands) call_service(m, self, renderer::kCommandRegister, name, handler);
}

GUEST_CDECL(0x4617c0, render_cvar_check_range, void, (Ptr record, float minimum, float maximum, i32 whole)) {
  const Ptr name = m.u32(record);
  if (whole != 0) {
    const float value = m.f32(record + kCvarFloat);
    const i32 integer = m.i32(record + kCvarInteger);
    if (ftol(value) != integer) {
      renderer_print(m, self, 3, kWholeNumberFormat, name, double(value));
      const Ptr text = routines::call_routine<u32>(m, self, routines::kStringFormatRotating, kNumberFormat, integer);
      call_service(m, self, kCvarStoreText, name, text);
    }
  }
  const float value = m.f32(record + kCvarFloat);
  if (less_or_unordered(value, minimum)) {
    renderer_print(m, self, 3, kBelowMinimumFormat, name, double(value), double(minimum));
    const Ptr text = routines::call_routine<u32>(m, self, routines::kStringFormatRotating, kBoundFormat, double(minimum));
    call_service(m, self, kCvarStoreText, name, text);
    return;
  }
  if (greater_ordered(value, maximum)) {
    renderer_print(m, self, 3, kAboveMaximumFormat, name, double(value), double(maximum));
    const Ptr text = routines::call_routine<u32>(m, self, routines::kStringFormatRotating, kBoundFormat, double(maximum));
    call_service(m, self, kCvarStoreText, name, text);
  }
}

GUEST_CDECL(0x4618d0, render_list_video_modes_command, void, ()) {
  renderer_print(m, self, 0, kModeListRule);
  for (i32 i = 0; i < m.i32(kModeCount); ++i) renderer_print(m, self, 0, kModeLineFormat, m.u32(kModeTable + 16 * u32(i)));
  renderer_print(m, self, 0, kModeListRule);
}

GUEST_CDECL(0x461930, render_gl_info_command, void, ()) {
  routines::call_dispatched(m, self, render_build_gl_info_text, kGlInfoText);
  renderer_print(m, self, 0, kPlainText.address(), kGlInfoText);
  call_service(m, self, kCvarStoreText, kGlInfoVariableName, kGlInfoText);
}

}  // namespace engine
