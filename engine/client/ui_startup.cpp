// Bringing the screen-side services up: the renderer-side screen, the
// client game once a game state is in, and, the first time, the client user
// interface with its variables, commands, global widgets and window groups.
#include "engine/classes/class_system.h"
#include "engine/client/internal.h"
#include "engine/common/core.h"
#include "engine/text/strings.h"
#include "shared/classes/classes.h"

namespace engine {

using namespace client_detail;
namespace nb = client_neighbours;

namespace {

namespace cs = classes;

// User-interface glue.
constexpr Address kUiRenderCall = 0x40cee0;
constexpr Address kCgameFollowUp = 0x40cf00;
constexpr Address kUiFillServiceTable = 0x40cd20;
constexpr Address kUiLoadResources = 0x40d670;
constexpr Address kUiConsoleLayout = 0x40d310;  // (result, text, colour, library record) -> title value
constexpr Address kUiConsoleLine = 0x40d8e0;

// Widget library and client widgets.
constexpr Address kUiStoreLibraryEntries = 0x4a10c0;
constexpr u32 kUiLibraryStartSlot = 10;
constexpr Address kClientTextWidgetConstruct = 0x418b80;
constexpr Address kFrameTextWidgetConstruct = 0x4a4750;
constexpr Address kTimerWidgetConstruct = 0x416530;
constexpr Address kBindingHelperConstruct = 0x4aa460;
constexpr Address kWidgetSetAcceptsFocus = 0x4a01e0;
constexpr Address kWidgetSetWordC4 = 0x49e9c0;
constexpr Address kFrameSetTitle = 0x4a1600;
constexpr Address kFrameTextSetValue = 0x4a4ab0;
constexpr Address kFrameTextSetChildrenState = 0x4a4de0;
constexpr Address kNotifierAddEventLink = 0x41af60;
constexpr Address kTimerUpdateLayout = 0x416650;
constexpr Address kDesktopMaterialHandle = 0x499090;
constexpr Address kDesktopStashWindows = 0x498ef0;
constexpr Address kWindowStackFindGroup = 0x4a35f0;
constexpr Address kGroupLayOut = 0x4a3fb0;
constexpr Address kWindowStackUpdateAll = 0x4a29b0;
constexpr Address kUiLibraryRecord = 0x9b2ad8;
constexpr Address kUiChildrenStateRecord = 0x9b2a98;
constexpr Address kClientEventDefinition = 0x500d38;
constexpr Address kLibraryEventA = 0x9b22e0;
constexpr Address kLibraryEventB = 0x9b17d8;

constexpr Address kInputCursorModeOn = 0x41d9b0;

constexpr Address kTextConsoleTitle = 0x4dfabc;
constexpr Address kTextViewWidgetName = 0x4dfdf0;
constexpr Address kTextBindingFolder = 0x4dfda0;
constexpr Address kTextBindingExtension = 0x4dfda4;
constexpr Address kTextBindingFormat = 0x4dfa58;
constexpr Address kTextNoDeveloperCommand = 0x4dfd6c;
constexpr Address kGroupEName = 0x4df7bc;  // word holding the name text

constexpr u32 kViewWidgetSize = 0x180, kConsoleWidgetSize = 0x1e8, kTimerWidgetSize = 0x180;
constexpr u32 kBindingHelperSize = 0x18, kBindingNameSize = 0x40;

struct DeclaredVariable {
  Address name, default_text;
  u32 flags;
  Address kept_at;  // 0: not kept
};
constexpr DeclaredVariable kUiVariables[] = {
    {0x4dfe80, 0x4df958, 0, kCvarUiOptionA},       {0x4dfe74, 0x4df958, 1, kCvarUiTimerLink},
    {0x4dfe60, 0x500a98, 1, kCvarUiConsoleFrame},  {0x4dfe34, 0x4dfe48, 0, kCvarUiResourceFile},
    {0x4dfe28, 0x4df958, 1, kCvarUiConsoleEnable}, {0x4df828, 0x4dfe24, 0, kCvarUiOptionB},
    {0x4dfdfc, 0x4dfe08, 0, 0},
};

constexpr std::pair<Address, Address> kUiCommands[] = {
    {0x4dfd60, 0x40bb70}, {0x4dfd54, 0x40bba0}, {0x4dfd4c, 0x40bbd0}, {0x4dfd40, 0x40bc00}, {0x4dfd30, 0x40bc30},
    {0x4dfd24, 0x40bf70}, {0x4dfd18, 0x40b6d0}, {0x4dfd0c, 0x40cb80}, {0x4dfd04, 0x40c120}, {0x4dfcf4, 0x40c420},
    {0x4dfce8, 0x40c3d0}, {0x4dfce0, 0x40c550}, {0x4dfcd4, 0x40c580}, {0x4dfcc8, 0x40c8d0}, {0x4df6e0, 0x4080e0},
    {0x4df6ec, 0x4080a0}, {0x4df6d8, 0x408040}, {0x4df6d0, 0x408070}, {0x4dfcbc, 0x40d670}, {0x4dfcac, 0x40d900},
    {0x4dfc9c, 0x40d920}, {0x4dfc88, 0x40f410}, {0x4dfc74, 0x40f4d0}, {0x4dfc68, 0x40d950}, {0x4dfc60, 0x40e0a0},
    {0x4dfc58, 0x40e010}, {0x4dfc48, 0x40d8f0}, {0x4dfc38, 0x40d6a0}, {0x4dfc30, 0x40e360}, {0x4dfc28, 0x40e0b0},
    {0x4dfc1c, 0x40d580}, {0x4dfc0c, 0x40d5e0}, {0x4dfc00, 0x40e490},
};
static_assert(std::size(kUiCommands) == 33);

constexpr std::pair<Address, Address> kLoadingMaterials[] = {
    {0x4dfdd8, kClientLoadingMaterial}, {0x4dfdc0, kClientLoadingMaterial + 4}, {0x4dfda8, kClientLoadingMaterial + 8}};
constexpr std::pair<Address, Address> kHudGroups[] = {
    {0x4dfd98, kClientHudGroupA}, {0x4dfd8c, kClientHudGroupB}, {0x4dfd80, kClientHudGroupC}, {0x4dfd78, kClientHudGroupD}};

template <class R = void, class... Args>
R on_object(Machine& m, Address caller, Address method, Ptr object, const Args&... args) {
  return perform_call<Thiscall, R>(m, caller, [&] { cpu::dispatch(m, method); }, object, args...);
}

Ptr new_object(Machine& m, Address caller, u32 size, Address constructor) {
  const Ptr object = call_routine<Ptr>(m, caller, engine_operator_new().address, size);
  on_object<Ptr>(m, caller, constructor, object);
  return object;
}

// Calls `method` on `object` with a shared string of `text` passed by value:
// the callee owns the copy it is given, the caller releases its own.
u32 with_shared_name(Machine& m, Address caller, Address method, Ptr object, Ptr text) {
  const StackBuffer temporary(m, 4), copy(m, 4);
  cs::string_construct_from_text(m, kClassSystem, temporary, text);
  m.set_u32(copy, 0);
  cs::string_assign_shared(m, kClassSystem, copy, temporary);
  const u32 answer = on_object<u32>(m, caller, method, object, ByValue<4>{copy});
  cs::string_destroy(m, kClassSystem, temporary);
  return answer;
}

void build_console(Machine& m, Address caller) {
  const Ptr console = new_object(m, caller, kConsoleWidgetSize, kFrameTextWidgetConstruct);
  m.set_u32(kClientConsoleWidget, console);
  {
    const StackBuffer result(m, 16), colour(m, 16);
    const float grey[] = {0.1f, 0.1f, 0.1f, 1.0f};
    for (u32 i = 0; i < 4; ++i) m.set_f32(colour + 4 * i, grey[i]);
    const u32 title = call_routine<u32>(m, caller, kUiConsoleLayout, Ptr(result), Ptr(kTextConsoleTitle),
                                         Ptr(colour), Ptr(kUiLibraryRecord));
    on_object(m, caller, kFrameSetTitle, console, u32(0), title);
  }
  on_object(m, caller, kFrameTextSetValue, console, Ptr(kUiConsoleLine));
  on_object(m, caller, kFrameTextSetChildrenState, console, Ptr(kUiChildrenStateRecord), 0.8f);
  on_object(m, caller, nb::kWidgetSetVisible, console, i32(0));
  on_object(m, caller, kNotifierAddEventLink, console, Ptr(kClientEventDefinition), Ptr(kLibraryEventA),
            Ptr(kLibraryEventA));
  on_object(m, caller, kNotifierAddEventLink, console, Ptr(kClientEventDefinition), Ptr(kLibraryEventB),
            Ptr(kLibraryEventB));
}

void build_binding_helpers(Machine& m, Address caller) {
  const StackBuffer count(m, 4);
  m.set_i32(count, 0);
  const Ptr listing = call_routine<Ptr>(m, caller, kVfsListDirectory, Ptr(kTextBindingFolder),
                                         Ptr(kTextBindingExtension), Ptr(count));
  for (i32 i = 0; i < m.i32(count); ++i) {
    const StackBuffer name(m, kBindingNameSize);
    perform_call<Cdecl, void>(m, caller, [&] { cpu::dispatch(m, string_format_bounded().address); }, Ptr(name),
                              i32(kBindingNameSize), Ptr(kTextBindingFormat), m.u32(listing + 4 * u32(i)));
    const Ptr helper = call_routine<Ptr>(m, caller, engine_operator_new().address, kBindingHelperSize);
    on_object<Ptr>(m, caller, kBindingHelperConstruct, helper, Ptr(name));
  }
  call_routine<void>(m, caller, kVfsReleaseListing, listing);
}

void build_ui(Machine& m, Address caller) {
  for (const DeclaredVariable& v : kUiVariables) {
    const Ptr record = call_routine<Ptr>(m, caller, kCvarDeclare, v.name, v.default_text, v.flags);
    if (v.kept_at != 0) m.set_u32(v.kept_at, record);
  }
  call_routine<void>(m, caller, nb::kUiUpdateFrameData);
  call_routine<void>(m, caller, kUiFillServiceTable);
  call_routine<void>(m, caller, kUiStoreLibraryEntries);
  call_routine<void>(m, caller, m.u32(kUiServiceTable + 4 * kUiLibraryStartSlot));
  call_routine<void>(m, caller, kUiLoadResources);
  for (const auto& [name, handler] : kUiCommands) call_routine<void>(m, caller, kCommandRegister, name, handler);

  const Ptr view = new_object(m, caller, kViewWidgetSize, kClientTextWidgetConstruct);
  m.set_u32(kClientViewWidget, view);
  on_object(m, caller, kWidgetSetAcceptsFocus, view, i32(1));
  const Address place = m.u32(m.u32(view) + 0x18);
  on_object(m, caller, place, view, i32(0), i32(0), i32(0), float(m.i32(kClientVideoWidth)),
            float(m.i32(kClientVideoHeight)), i32(-1), Ptr(kTextViewWidgetName));

  for (u32 i = 0; i < 7; ++i) m.set_u32(kClientLoadingState + 4 * i, 0);
  for (const auto& [name, kept_at] : kLoadingMaterials)
    m.set_u32(kept_at, with_shared_name(m, caller, kDesktopMaterialHandle, kUiDesktop, name));

  if (core_cvar_integer(m, kCvarUiConsoleEnable) != 0 || core_cvar_integer(m, kCvarDeveloper) > 0) build_console(m, caller);

  const Ptr timer = new_object(m, caller, kTimerWidgetSize, kTimerWidgetConstruct);
  m.set_u32(kClientTimerWidget, timer);
  {
    const StackBuffer size(m, 8), colour(m, 16);
    m.set_f32(size, 500.0f);
    m.set_f32(size + 4, 100.0f);
    const float blue[] = {0.0f, 0.5f, 1.0f, 1.0f};
    for (u32 i = 0; i < 4; ++i) m.set_f32(colour + 4 * i, blue[i]);
    on_object(m, caller, kTimerUpdateLayout, timer, Ptr(size), Ptr(kUiLibraryRecord), Ptr(colour), 0.2f);
  }
  on_object(m, caller, kWidgetSetAcceptsFocus, timer, i32(1));
  on_object(m, caller, kWidgetSetWordC4, timer, i32(0));

  build_binding_helpers(m, caller);
  on_object(m, caller, kDesktopStashWindows, Ptr(kUiDesktop));
  for (const auto& [name, kept_at] : kHudGroups)
    m.set_u32(kept_at, with_shared_name(m, caller, kWindowStackFindGroup, kUiWindowStack, name));
  for (const Address pointer : {kClientHudGroupA, kClientHudGroupB, kClientHudGroupC})
    if (const Ptr group = m.u32(pointer)) on_object(m, caller, kGroupLayOut, group, i32(0));
  m.set_u32(kClientNamedGroupE, with_shared_name(m, caller, kWindowStackFindGroup, kUiWindowStack, m.u32(kGroupEName)));

  call_routine<void>(m, caller, kInputCursorModeOn);
  if (core_cvar_integer(m, kCvarDeveloper) == 0) {
    call_routine<void>(m, caller, cmdqueue_append().address, Ptr(kTextNoDeveloperCommand));
  } else {
    call_routine<void>(m, caller, nb::kUiShowMainWidget);
  }
  on_object(m, caller, kWindowStackUpdateAll, Ptr(kUiWindowStack));
  m.set_i32(kClientUiStarted, 1);
}

}  // namespace

GUEST_CDECL(0x422130, client_ui_startup, void, ()) {
  const Ptr running = m.u32(kCvarClientRunning);
  if (running == 0 || m.i32(running + kCvarInteger) == 0) return;
  if (m.i32(kClientRendererStarted) == 0) {
    m.set_i32(kClientRendererStarted, 1);
    call_routine<void>(m, self, kUiRenderCall);
    call_routine<void>(m, self, nb::kUiResetScreen);
  }
  const i32 state = m.i32(kClientConnectionState);
  if (m.i32(kClientCgameStarted) == 0 && state > kConnected && state != kCinematic) {
    call_routine<void>(m, self, client_start_cgame().address);
    call_routine<void>(m, self, kCgameFollowUp);
  }
  if (m.i32(kClientUiStarted) != 0) return;
  build_ui(m, self);
}

}  // namespace engine
