// The engine's side of the client-game library: its import table, start and
// stop, console commands and the per-frame draw call, its tagged memory and
// its map loading.
#include <array>
#include <utility>

#include "engine/client/internal.h"
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/memory/tagged_memory.h"
#include "engine/platform/platform.h"
#include "engine/text/info_string.h"
#include "engine/text/strings.h"

namespace engine {

using namespace client_detail;
namespace nb = client_neighbours;

namespace {

constexpr Address kTextNoExportTable = 0x4e1288;
constexpr Address kTextStartedIn = 0x4e12a4;
constexpr ImageF64 kMsecToSeconds{kMsToSecondsD};

constexpr Address kCollisionLoadWorld = 0x426270;  // (name, 1, scratch word)
constexpr Address kCollisionHasVisibility = 0xad9df4;
constexpr Address kCollisionVisibility = 0xad9df0;
constexpr u32 kRenderSetExternalVisibility = 8;  // renderer export slot

// The import slots that hold engine routines, by slot.
constexpr std::pair<u32, Address> kEngineSlots[] = {
    {0, 0x42d110},   {1, 0x42d2a0},   {2, 0x42d2f0},   {3, 0x41ce50},   {4, 0x4392b0},   {5, 0x42d340},
    {6, 0x42e010},   {7, 0x42ee00},   {8, 0x42f2a0},   {9, 0x42cb50},   {10, 0x42cb60},  {11, 0x42cb80},
    {12, 0x4452c0},  {13, 0x430df0},  {14, 0x431090},  {15, 0x431140},  {16, 0x4311c0},  {17, 0x42c460},
    {18, 0x423490},  {19, 0x41ffa0},  {20, 0x41ce20},  {21, 0x426750},  {22, 0x426780},  {23, 0x42a810},
    {24, 0x42a9b0},  {25, 0x42bb40},  {26, 0x42bfc0},  {27, 0x426920},  {28, 0x426a90},  {29, 0x43ed20},
    {30, 0x43ed80},  {31, 0x43eec0},  {32, 0x43edf0},  {33, 0x43ee10},  {34, 0x43ee70},  {35, 0x43ea60},
    {36, 0x43ea80},  {37, 0x43ec30},  {38, 0x43ec90},  {39, 0x43eef0},  {40, 0x43ed10},  {41, 0x4414c0},
    {42, 0x441570},  {43, 0x441690},  {44, 0x432f90},  {45, 0x433000},  {46, 0x41ff70},  {47, 0x40cee0},
    {73, 0x41c5b0},  {74, 0x41c6d0},  {75, 0x41c6b0},  {76, 0x41c5d0},  {77, 0x41c650},  {78, 0x41c640},
    {79, 0x41c5f0},  {80, 0x41cda0},  {81, 0x41c4e0},  {82, 0x41c520},  {83, 0x41c550},  {84, 0x41c580},
    {86, 0x44db00},  {88, 0x44db20},  {89, 0x44db40},  {90, 0x44dc60},  {91, 0x44dd60},  {93, 0x44daf0},
    {94, 0x44ddf0},  {95, 0x44de40},  {96, 0x44dea0},  {97, 0x44dfd0},  {98, 0x44e030},  {99, 0x44e090},
    {100, 0x44e2c0}, {101, 0x44e3b0}, {102, 0x44e360}, {103, 0x44e550}, {104, 0x44e6a0}, {105, 0x44e7d0},
    {106, 0x44e950}, {107, 0x44e880}, {108, 0x44eaa0}, {109, 0x44eb00}, {110, 0x44eb60}, {111, 0x44ebb0},
    {112, 0x44ec00}, {113, 0x44ece0}, {114, 0x44fe40}, {116, 0x450560}, {117, 0x451c90}, {118, 0x44d920},
    {119, 0x44d9e0}, {120, 0x44d980}, {121, 0x44d9b0}, {122, 0x44da10},
};

// The import slots copied from the renderer's export table: (import slot, renderer slot).
constexpr std::pair<u32, u32> kRendererSlots[] = {
    {48, 7},  {49, 10}, {50, 15}, {51, 9},  {52, 2},  {53, 3},  {54, 4},  {55, 5},  {56, 11},
    {57, 12}, {58, 14}, {59, 13}, {60, 18}, {61, 20}, {62, 16}, {63, 33}, {64, 34}, {65, 45},
    {66, 24}, {67, 41}, {68, 42}, {69, 43}, {70, 48}, {71, 49}, {72, 25}, {85, 35}, {92, 36},
};

static_assert(std::size(kEngineSlots) == 94 && std::size(kRendererSlots) == 27);

Address import_slot(Ptr table, u32 slot) { return table + 4 * (slot + 1); }

}  // namespace

GUEST_CDECL(0x41ce90, client_init_cgame_library, void, (Ptr table, Ptr exports_place)) {
  const Ptr exports = routines::call_dispatched(m, self, sys_load_cgame_library);
  m.set_u32(exports_place, exports);
  if (exports == 0) com_error(m, self, kErrorFatal, kTextNoExportTable);
  for (u32 i = 0; i < kCgameImportWords; ++i) m.set_u32(table + 4 * i, 0);
  for (const auto& [slot, routine] : kEngineSlots) m.set_u32(import_slot(table, slot), routine);
  for (const auto& [slot, renderer] : kRendererSlots)
    m.set_u32(import_slot(table, slot), m.u32(kClientRendererExports + 4 * renderer));
  m.set_i32(kClientCgameStarted, 1);
}

GUEST_CDECL(0x41d350, client_start_cgame, void, ()) {
  const i32 start = routines::call_dispatched(m, self, sys_time_ms);
  const Ptr info = kClientGameStateStrings + m.u32(kClientGameState);
  const Ptr name = call(m, infostring_get, info, kTextMapName);
  call(m, string_format_bounded, kClientMapPath, i32(64), kTextMapFileFormat, name);
  call_routine<void>(m, self, nb::kAudioRegistrationOpen);
  call(m, client_shutdown_cgame_library);

  const StackBuffer table(m, 4 * kCgameImportWords);
  call(m, client_init_cgame_library, Ptr(table), kClientCgameExports);
  m.set_i32(kClientConnectionState, kLoading);
  call_address<Cdecl, void>(m, m.u32(m.u32(kClientCgameExports) + kCgameStart), Ptr(table),
                            m.i32(kClientServerMessageSequence), m.i32(kClientServerCommandSequence));
  m.set_i32(kClientConnectionState, kPrimed);

  const i32 elapsed = i32(u32(routines::call_dispatched(m, self, sys_time_ms)) - u32(start));
  engine_print(m, self, kTextStartedIn, double(elapsed) * kMsecToSeconds(m));
}

GUEST_CDECL(0x41ce60, client_shutdown_cgame_library, void, ()) {
  m.set_i32(kClientCgameStarted, 0);
  const Ptr exports = m.u32(kClientCgameExports);
  if (exports != 0) call_address<Cdecl, void>(m, m.u32(exports + kCgameStop));
  routines::call_dispatched(m, self, sys_unload_cgame_library);
  m.set_u32(kClientCgameExports, 0);
  call(m, tagmem_free_tag, kCgameMemoryTag);
}

GUEST_CDECL(0x41d400, client_cgame_console_command, i32, ()) {
  const Ptr exports = m.u32(kClientCgameExports);
  if (exports == 0) return 0;
  return call_address<Cdecl, i32>(m, m.u32(exports + kCgameConsoleCommand));
}

GUEST_CDECL(0x41d410, client_draw_cgame_frame, void, (i32 stereo_frame)) {
  const Ptr exports = m.u32(kClientCgameExports);
  // Without a library there is no draw entry to call.
  if (exports == 0) return;
  call_address<Cdecl, void>(m, m.u32(exports + kCgameDrawFrame), m.i32(kClientServerTime), stereo_frame,
                            m.i32(kClientDemoPlaying));
}

GUEST_CDECL(0x41ce50, tagmem_alloc_for_cgame, Ptr, (i32 size)) { return call(m, tagmem_alloc, size, kCgameMemoryTag); }

GUEST_CDECL(0x41ce20, client_load_map_for_cgame, void, (Ptr name)) {
  const StackBuffer scratch(m, 4);
  call_routine<void>(m, self, kCollisionLoadWorld, name, i32(1), Ptr(scratch));
  const Ptr visibility = m.i32(kCollisionHasVisibility) != 0 ? m.u32(kCollisionVisibility) : 0;
  call_address<Cdecl, void>(m, m.u32(kClientRendererExports + 4 * kRenderSetExternalVisibility), visibility);
}

}  // namespace engine
