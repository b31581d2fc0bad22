#include "patches/patch_table.h"

#include "cgamelib/dispatch_table.h"
#include "engine/dispatch_table.h"
#include "patches/error_escape.h"
#include "patches/video_modes.h"
#include "patches/view_input.h"

namespace patches {

namespace {

// The engine runtime's longjmp (0x4c3264) needs no entry here: its own
// translation tests for the running frame's escape, so that the calls
// Com_Error makes to it directly take the same way.
const cpu::DispatchEntry kEntries[] = {
    {kEngineFrame, main_loop_frame_hook},
    {kVfsLoadFile, options_menu_hook},
    {kModeNameRoutine, mode_name_hook},
    {kComputeFov, fov_hook},
    {kMouseButtons, double_click_hook},
    {kMouseMotion, cursor_clamp_hook},
    {kScreenUpdate, zero_global_until_first_view_hook},
};

cpu::TranslatedFunction find_in(const cpu::DispatchTable& table, guest::Address address) {
  for (std::size_t i = 0; i < table.count; ++i)
    if (table.entries[i].guest_address == address) return table.entries[i].function;
  return nullptr;
}

}  // namespace

const cpu::DispatchTable& dispatch_table() {
  static const cpu::DispatchTable table{kEntries, std::size(kEntries)};
  return table;
}

cpu::TranslatedFunction replaced_function(guest::Address address) {
  if (const cpu::TranslatedFunction f = find_in(engine::dispatch_table(), address)) return f;
  return find_in(cgamelib::dispatch_table(), address);
}

}  // namespace patches
