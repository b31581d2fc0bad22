// Input start-up and the small input commands: the button commands'
// registration, cursor mode, the menu pointer, mouse look, centre view and
// the key handler of key-catcher bit 4.
#include <utility>

#include "engine/client/internal.h"

namespace engine {

using namespace client_detail;

namespace {

constexpr ImageF64 kPitchFromState{0x4d5698};
constexpr Address kSnapshotPitchWord = 0xb1293c;  // of the newest snapshot's player state

constexpr Address kNoDeltaMovesName = 0x4e1504;
constexpr Address kDebugMoveName = 0x4e14f4;

constexpr i32 kFirstPointerKey = 178;
constexpr i32 kLastReleasedPointerKey = 181;
constexpr u32 kKeyStateSize = 12;

// (command name, handler), in the order they are registered.
constexpr std::pair<Address, Address> kInputCommands[] = {
    {0x4e172c, 0x41de70}, {0x4e1724, 0x41dbf0}, {0x4e171c, 0x41dc00}, {0x4e1710, 0x41dc10}, {0x4e1704, 0x41dc20},
    {0x4e16fc, 0x41dc30}, {0x4e16f4, 0x41dc40}, {0x4e16ec, 0x41dc50}, {0x4e16e4, 0x41dc60}, {0x4e16d8, 0x41dc70},
    {0x4e16cc, 0x41dc80}, {0x4e16c4, 0x41dc90}, {0x4e16bc, 0x41dca0}, {0x4e16b4, 0x41dcb0}, {0x4e16ac, 0x41dcc0},
    {0x4e16a0, 0x41dcd0}, {0x4e1694, 0x41dce0}, {0x4e168c, 0x41dd60}, {0x4e1684, 0x41dd70}, {0x4e1678, 0x41dcf0},
    {0x4e166c, 0x41dd00}, {0x4e1660, 0x41dd10}, {0x4e1654, 0x41dd20}, {0x4df700, 0x41dda0}, {0x4e1644, 0x41ddb0},
    {0x4df71c, 0x41ddc0}, {0x4e1638, 0x41dd30}, {0x4e1630, 0x41ddd0}, {0x4e1628, 0x41dde0}, {0x4e161c, 0x41de10},
    {0x4e1610, 0x41de20}, {0x4e1608, 0x41de30}, {0x4e1600, 0x41de40}, {0x4e15f8, 0x41dd40}, {0x4e15f0, 0x41dd50},
    {0x4e15e4, 0x41dda0}, {0x4e15d8, 0x41ddb0}, {0x4e15cc, 0x41ddc0}, {0x4e15c0, 0x41dd30}, {0x4e15b4, 0x41ddd0},
    {0x4e15a8, 0x41dde0}, {0x4e159c, 0x41ddf0}, {0x4e1590, 0x41de00}, {0x4e1584, 0x41de10}, {0x4e1578, 0x41de20},
    {0x4e156c, 0x41de30}, {0x4e1560, 0x41de40}, {0x4e1554, 0x41de50}, {0x4e1548, 0x41de60}, {0x4e1540, 0x41da10},
    {0x4e1538, 0x41da20}, {0x4e1528, 0x41d960}, {0x4e151c, 0x41dd80}, {0x4e1510, 0x41dd90},
};
static_assert(std::size(kInputCommands) == 54);

// Pointer-button keys 178 to 181 that are down are released at time 0, so
// their bound release commands run before the pointer takes over.
void release_pointer_keys(Machine& m, Address caller) {
  for (i32 key = kFirstPointerKey; key <= kLastReleasedPointerKey; ++key)
    if (m.i32(kKeysPlain + kKeyStateSize * u32(key)) != 0) routines::call_dispatched(m, caller, keys_key_event, key, 0, 0);
}

}  // namespace

GUEST_CDECL(0x41eb50, input_startup, void, ()) {
  for (const auto& [name, handler] : kInputCommands) call_routine<void>(m, self, kCommandRegister, name, handler);
  m.set_u32(client_cvar::no_delta_moves, call_routine<Ptr>(m, self, kCvarDeclare, kNoDeltaMovesName, kTextZero, 0u));
  m.set_u32(client_cvar::debug_move, call_routine<Ptr>(m, self, kCvarDeclare, kDebugMoveName, kTextZero, 0u));
}

GUEST_CDECL(0x41d960, input_cursor_mode_toggle, void, ()) {
  if (m.i32(kClientCursorMode) == 0) {
    release_pointer_keys(m, self);
    m.set_i32(kClientCursorMode, 1);
  } else {
    m.set_i32(kClientCursorMode, 0);
  }
}

GUEST_CDECL(0x41d9b0, input_cursor_mode_on, void, ()) {
  if (m.i32(kClientCursorMode) == 0) release_pointer_keys(m, self);
  m.set_i32(kClientCursorMode, 1);
}

GUEST_CDECL(0x41da00, input_cursor_mode_off, void, ()) { m.set_i32(kClientCursorMode, 0); }

GUEST_CDECL(0x41e0a0, input_get_pointer, void, (Ptr x, Ptr y, Ptr buttons)) {
  if (x != 0) m.set_i32(x, m.i32(kPointerX));
  if (y != 0) m.set_i32(y, m.i32(kPointerY));
  if (buttons != 0) m.set_i32(buttons, m.i32(kClientCursorMode) != 0 ? m.i32(kClientMouseButtons) : 0);
}

GUEST_CDECL(0x41e0e0, input_set_pointer, void, (i32 x, i32 y)) {
  m.set_i32(kPointerX, x);
  m.set_i32(kPointerY, y);
}

GUEST_CDECL(0x41da10, input_mouse_look_press, void, ()) { m.set_i32(kMouseLookHeld, 1); }

GUEST_CDECL(0x41de70, input_center_view, void, ()) {
  m.set_f32(kClientViewAngles, to_f32(-(kPitchFromState(m) * double(m.i32(kSnapshotPitchWord)))));
  m.set_i32(kViewCentered, 1);
}

GUEST_CDECL(0x41da20, input_mouse_look_release, void, ()) {
  m.set_i32(kMouseLookHeld, 0);
  if (cvar_int_of(m, client_cvar::free_look) == 0) call(m, input_center_view);
}

GUEST_CDECL(0x41eec0, input_catcher4_key_handler, void, (i32 key)) {
  if (key == 27 || key == 13 || key == 169) m.set_i32(kClientKeyCatchers, m.i32(kClientKeyCatchers) & ~4);
}

}  // namespace engine
