// The screen: one refresh (renderer frame start, then the user-interface
// frame that decides what the view widget shows, keeps the pause in step
// with blocking windows and shows the HUD groups), the per-frame update that
// drives it, and the client game's view by connection state.
#include "engine/classes/class_system.h"
#include "engine/client/internal.h"
#include "engine/common/core.h"
#include "engine/common/core_neighbours.h"
#include "engine/common/image_data.h"
#include "engine/utilities/digest.h"

namespace engine {

using namespace client_detail;
namespace nb = client_neighbours;

namespace {

// Widget library (by address; not built here).
constexpr Address kWidgetGetFrame = 0x49eb00;         // thiscall widget, (rect out) -> rect
constexpr Address kWidgetDrawTree = 0x49ef30;         // thiscall widget, (rect, float)
constexpr Address kDesktopUpdatePointer = 0x4986e0;   // thiscall desktop
constexpr Address kDesktopDrawFrame = 0x498110;       // thiscall desktop
constexpr Address kGroupShowAll = 0x4a3ed0;           // thiscall group
constexpr Address kGroupHideAll = 0x4a3f60;           // thiscall group
constexpr Address kGroupFirstMember = 0x4a4300;       // thiscall group -> widget or 0
constexpr Address kGroupFirstMemberShown = 0x4a44a0;  // thiscall group -> flag
constexpr Address kTimerWidgetSetFlag = 0x416d90;     // thiscall widget, (byte)
constexpr Address kEventDefinitionShowD = 0x9b24b8;   // one argument
constexpr Address kEventDefinitionHideD = 0x9b2468;   // no argument

// User-interface glue.
constexpr Address kUiDeleteGlobalWidget = 0x408470;
constexpr Address kUiFillScreenRect = 0x40acd0;
constexpr Address kUiDrawMaterialNative = 0x40ad90;

// Class system.
constexpr Address kEventConstructCopy = 0x435a20;   // thiscall event, (definition)
constexpr Address kReceiverProcessEvent = 0x437460; // thiscall receiver, (event)
constexpr Address kValueArrayReserve = 0x407450;    // thiscall list, (capacity)
constexpr Address kValueConstructDefault = 0x4079a0;
constexpr Address kValueAssign = 0x40f510;          // thiscall value, (source)
constexpr Address kValueDestroy = 0x407ab0;

constexpr Address kSnapshotPlayerSide = 0xb12a44;  // negative: HUD group a, else b
constexpr Address kSnapshotGroupDWanted = 0xb129e8;
constexpr Address kLoadingColour = 0x4eb378;
constexpr ImageF32 kLoadingFactor{kHalfF};

constexpr Address kTextNestedUpdate = 0x4e3714;
constexpr Address kTextBadState = 0x4e36c4;
constexpr Address kTextAlarmSound = 0x4e36f8;
constexpr Address kAudioPlayFromChoices = 0x43ed80;  // (choice-list name)
constexpr Address kViewJumpTable = 0x424124;  // nine case addresses, by connection state
constexpr ImageF32 kAlarmThreshold{0x4d56d8};
constexpr ImageF32 kAlarmArming{0x4d5654};

constexpr u32 kWidgetShown = 0xc8;
constexpr u32 kViewWidgetCovered = 0x17c;
constexpr u32 kWindowBlocks = 8;
constexpr u32 kEventArguments = 0x20;
constexpr u32 kValueSize = 36;

struct ValueList : Record<12> {
  static constexpr Field<u32, 0> data{};
  static constexpr Field<i32, 4> count{};
  static constexpr Field<i32, 8> capacity{};
};

template <class R = void, class... Args>
R on_object(Machine& m, Address caller, Address method, Ptr object, const Args&... args) {
  return perform_call<Thiscall, R>(m, caller, [&] { cpu::dispatch(m, method); }, object, args...);
}

void set_visible(Machine& m, Address caller, Ptr widget, i32 shown) {
  if (widget != 0) on_object(m, caller, nb::kWidgetSetVisible, widget, shown);
}

// Groups that were not found are empty: nothing to show, hide or draw.
void group_call(Machine& m, Address caller, Address method, Address pointer) {
  if (const Ptr group = m.u32(pointer)) on_object(m, caller, method, group);
}

void draw_first_member(Machine& m, Address caller, Address pointer, Ptr frame) {
  const Ptr group = m.u32(pointer);
  if (group == 0) return;
  const Ptr first = on_object<Ptr>(m, caller, kGroupFirstMember, group);
  if (first != 0) on_object(m, caller, kWidgetDrawTree, first, frame, 1.0f);
}

void sync_pause(Machine& m, Address caller) {
  perform_call<Cdecl, void>(m, caller, [&] { cpu::dispatch(m, engine_sync_flag_cvar().address); });
}

// Runs a copy of an event definition on group d at once, with one integer
// argument 0 when `with_argument`.
void run_group_d_event(Machine& m, Address caller, Address definition, bool with_argument) {
  const Ptr group = m.u32(kClientHudGroupD);
  const Ptr event = call_routine<Ptr>(m, caller, event_alloc().address, u32(0x50));
  on_object<Ptr>(m, caller, kEventConstructCopy, event, Ptr(definition));
  if (with_argument) {
    Ptr list = m.u32(event + kEventArguments);
    if (list == 0) {
      list = call_routine<Ptr>(m, caller, engine_operator_new().address, u32(ValueList::size));
      set(m, list, ValueList::data, 0u);
      set(m, list, ValueList::count, 0);
      set(m, list, ValueList::capacity, 0);
      on_object(m, caller, kValueArrayReserve, list, i32(1));
      m.set_u32(event + kEventArguments, list);
    }
    if (get(m, list, ValueList::data) == 0) on_object(m, caller, kValueArrayReserve, list, i32(10));
    if (get(m, list, ValueList::count) == get(m, list, ValueList::capacity))
      on_object(m, caller, kValueArrayReserve, list, 2 * get(m, list, ValueList::capacity));
    const StackBuffer value(m, kValueSize);
    on_object<Ptr>(m, caller, kValueConstructDefault, Ptr(value));
    m.set_u16(value + 8, 3);
    m.set_u16(value + 0xa, 0x7ffb);
    m.set_i32(value + 0x1c, 0);
    const i32 count = get(m, list, ValueList::count);
    on_object<Ptr>(m, caller, kValueAssign, get(m, list, ValueList::data) + kValueSize * u32(count), Ptr(value));
    set(m, list, ValueList::count, count + 1);
    on_object(m, caller, kValueDestroy, Ptr(value));
  }
  on_object<u32>(m, caller, kReceiverProcessEvent, group, event);
}

void draw_loading_picture(Machine& m, Address caller, Ptr view) {
  const Ptr material = m.u32(kClientLoadingMaterial);
  if (material == 0) return;
  const i32 shader = m.i32(material + 4);
  if (shader == 0) return;
  const StackBuffer frame(m, 16);
  on_object<Ptr>(m, caller, kWidgetGetFrame, view, Ptr(frame));
  const double right = double(m.f32(frame)) + double(m.f32(frame + 8));
  const double bottom = double(m.f32(frame + 4)) + double(m.f32(frame + 12));
  const double width = double(call_renderer<i32>(m, caller, kRenderImageWidth, shader));
  const double height = double(call_renderer<i32>(m, caller, kRenderImageHeight, shader));
  render_set_colour(m, caller, kLoadingColour);
  const double c = kLoadingFactor(m);
  call_renderer(m, caller, kRenderDrawQuad, to_f32(c * (right - width)), to_f32(c * (bottom - height)),
                to_f32(width), to_f32(height), 0.0f, 0.0f, 1.0f, 1.0f, shader);
}

void ui_frame(Machine& m, Address caller) {
  call_renderer(m, caller, kRenderStepEffects, m.i32(kClientTime));
  call_routine<void>(m, caller, nb::kUiUpdateFrameData);
  if ((m.u8(kClientModeFlags) & 1) != 0) call_routine<void>(m, caller, kUiDeleteGlobalWidget);
  on_object(m, caller, kDesktopUpdatePointer, Ptr(kUiDesktop));

  const i32 state = m.i32(kClientConnectionState);
  const Ptr view = m.u32(kClientViewWidget);
  const bool covered = view != 0 && m.u32(view + kViewWidgetCovered) != 0;

  if (m.i32(kClientBusy) != 0 && state == kActive) {
    set_visible(m, caller, view, 1);
    const StackBuffer frame(m, 16);
    on_object<Ptr>(m, caller, kWidgetGetFrame, Ptr(kUiDesktop), Ptr(frame));
    if (view != 0) on_object(m, caller, kWidgetDrawTree, view, Ptr(frame), 1.0f);
    if (m.i32(kClientHudEnabled) == 0 || covered) return;
    const Address side = m.i32(kSnapshotPlayerSide) < 0 ? kClientHudGroupA : kClientHudGroupB;
    group_call(m, caller, kGroupShowAll, side);
    draw_first_member(m, caller, side, frame);
    group_call(m, caller, kGroupShowAll, kClientHudGroupC);
    draw_first_member(m, caller, kClientHudGroupC, frame);
    return;
  }

  const Ptr console = m.u32(kClientConsoleWidget), timer = m.u32(kClientTimerWidget);
  if (console != 0 && timer != 0) {
    const u8 flag = core_cvar_integer(m, kCvarUiTimerLink) == 0 ? 0 : (m.u8(console + kWidgetShown) == 0 ? 1 : 0);
    on_object(m, caller, kTimerWidgetSetFlag, timer, flag);
  }

  const Ptr window = on_object<Ptr>(m, caller, nb::kUiFourPointersSet, Ptr(kUiWindowStack));
  const bool blocking = window != 0 && m.u32(window + kWindowBlocks) != 0;
  if (blocking) {
    m.set_i32(kClientLoadingState, -1);
    if (m.i32(kClientUiPauseState) == 0) {
      if (core_cvar_integer(m, kCvarPaused) == 0) {
        sync_pause(m, caller);
        m.set_i32(kClientUiPauseState, 1);
      } else {
        m.set_i32(kClientUiPauseState, 2);
      }
    }
    set_visible(m, caller, view, 0);
  } else if (m.i32(kClientUiLoadingActive) != 0) {
    set_visible(m, caller, view, 0);
    call_routine<void>(m, caller, kUiFillScreenRect);
    if (view != 0) draw_loading_picture(m, caller, view);
  } else if (state < kActive) {
    set_visible(m, caller, view, 0);
    call_routine<void>(m, caller, kUiFillScreenRect);
    call_routine<void>(m, caller, kUiDrawMaterialNative);
  } else if (state == kActive) {
    m.set_i32(kClientLoadingState, -1);
    if (m.i32(kClientUiPauseState) == 1 && core_cvar_integer(m, kCvarPaused) != 0) sync_pause(m, caller);
    m.set_i32(kClientUiPauseState, 0);
    set_visible(m, caller, view, 1);
  } else {
    call_routine<void>(m, caller, kUiFillScreenRect);
    set_visible(m, caller, view, 0);
  }

  if (m.i32(kClientHudEnabled) == 0 || state != kActive || covered || blocking) {
    for (const Address group : {kClientHudGroupA, kClientHudGroupB, kClientHudGroupC, kClientHudGroupD})
      group_call(m, caller, kGroupHideAll, group);
    on_object(m, caller, kDesktopDrawFrame, Ptr(kUiDesktop));
    return;
  }
  const bool side_a = m.i32(kSnapshotPlayerSide) < 0;
  group_call(m, caller, kGroupShowAll, side_a ? kClientHudGroupA : kClientHudGroupB);
  group_call(m, caller, kGroupHideAll, side_a ? kClientHudGroupB : kClientHudGroupA);
  if (const Ptr d = m.u32(kClientHudGroupD)) {
    const bool shown = on_object<u32>(m, caller, kGroupFirstMemberShown, d) != 0;
    const bool wanted = m.i32(kSnapshotGroupDWanted) > 0;
    if (wanted && !shown) run_group_d_event(m, caller, kEventDefinitionShowD, true);
    if (!wanted && shown) run_group_d_event(m, caller, kEventDefinitionHideD, false);
  }
  group_call(m, caller, kGroupShowAll, kClientHudGroupC);
  on_object(m, caller, kDesktopDrawFrame, Ptr(kUiDesktop));
}

void screen_refresh(Machine& m, Address caller, i32 frame) {
  m.set_i32(kClientScreenStereoFrame, frame);
  call_renderer(m, caller, kRenderFrameStart, frame);
  ui_frame(m, caller);
}

void refresh(Machine& m, Address caller, i32 frame) { call_routine<void>(m, caller, client_screen_refresh().address, frame); }

}  // namespace

GUEST_CDECL(0x424150, client_screen_refresh, void, (i32 frame)) { screen_refresh(m, self, frame); }

// Entered a few bytes in, with the frame already loaded into eax.
GUEST_CDECL(0x424154, client_screen_refresh_loaded, void, (i32 /*frame, as the caller pushed it*/)) {
  screen_refresh(m, self, i32(m.eax));
}

GUEST_CDECL(0x424170, client_screen_update, void, ()) {
  if (m.i32(kClientScreenInitialised) == 0) return;
  call_routine<void>(m, self, client_ui_startup().address);
  const i32 depth = m.i32(kClientScreenUpdateDepth) + 1;
  m.set_i32(kClientScreenUpdateDepth, depth);
  if (depth > 2) com_error(m, self, kErrorFatal, kTextNestedUpdate);
  m.set_i32(kClientScreenUpdateDepth, 1);
  if (m.i32(kClientRenderStereo) != 0) {
    refresh(m, self, 1);
    refresh(m, self, 2);
  } else {
    refresh(m, self, 0);
  }
  if (core_cvar_integer(m, kCvarTiming) != 0) {
    call_renderer(m, self, kRenderFrameFinish, Ptr(neighbours::kRendererTimeFirst), Ptr(neighbours::kRendererTimeSecond));
  } else {
    call_renderer(m, self, kRenderFrameFinish, Ptr(0), Ptr(0));
  }
  m.set_i32(kClientScreenUpdateDepth, 0);

  if (core_cvar_integer(m, kCvarShowFps) != 1 || m.i32(kClientConnectionState) != kActive) return;
  const double rate = m.f32(kEngineFps);
  if (greater_ordered(rate, kAlarmThreshold(m))) {
    m.set_i32(kClientScreenAlarmArmed, 0);
    return;
  }
  if (m.i32(kClientScreenAlarmArmed) == 0) {
    if (!equal_or_unordered(rate, kAlarmArming(m))) return;
    m.set_i32(kClientScreenAlarmNextTime, 10000);
    m.set_i32(kClientScreenAlarmArmed, 1);
  }
  const i32 now = m.i32(kClientTime);
  if (now > m.i32(kClientScreenAlarmNextTime)) {
    m.set_i32(kClientScreenAlarmNextTime, i32(u32(now) + 4000));
    call_routine<void>(m, self, kAudioPlayFromChoices, Ptr(kTextAlarmSound));
  }
}

GUEST_CDECL(0x424080, client_draw_view_by_state, void, ()) {
  const i32 state = m.i32(kClientConnectionState);
  const i32 width = m.i32(kClientVideoWidth), height = m.i32(kClientVideoHeight);
  if (state != kActive && i32(u32(width) * 480u) > i32(u32(height) * 640u)) {
    render_set_colour(m, self, kScreenFillColour);
    render_fill_rect(m, self, 0.0f, 0.0f, float(width), float(height));
    render_set_colour(m, self, 0);
  }
  if (u32(state) > 8) return;
  const Address target = m.u32(kViewJumpTable + 4 * u32(state));
  switch (target) {
    case 0x4240ed:
      com_error(m, self, kErrorFatal, kTextBadState);
    case 0x4240fd:
      routines::call_dispatched(m, self, engine_empty_routine);
      return;
    case 0x424102:
      call_routine<void>(m, self, client_draw_cgame_frame().address, m.i32(kClientScreenStereoFrame));
      routines::call_dispatched(m, self, engine_empty_routine);
      return;
    case 0x424116:
      call_routine<void>(m, self, client_draw_cgame_frame().address, m.i32(kClientScreenStereoFrame));
      return;
    default:
      // Somewhere the engine's own cases don't reach: carry on there, as
      // the guest's computed jump would.
      tail_jump(m, target);
      // The jump target returned to our caller in our place; keep the
      // stack as the entry's return expects it.
      m.esp -= 4;
      return;
  }
}

}  // namespace engine
