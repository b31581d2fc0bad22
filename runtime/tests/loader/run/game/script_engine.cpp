#include "script_engine.h"

#include <cstdio>

#include "cpu/guest.h"
#include "import_image.h"
#include "test_game.h"

namespace test_game {

namespace {

const ImportedLibrary kImports[] = {
    {"KERNEL32.dll", {"Sleep"}},
    {"USER32.dll", {"PeekMessageA"}},
};

constexpr guest::Address kMsg = 0x404100;  // MSG: hwnd, message, wParam, lParam, ...

}  // namespace

std::vector<std::uint8_t> script_engine_image() { return image_with_imports(kImports); }

// Its own namespace: the other engines have their entries at the same address.
namespace script_engine {
GUEST_STDCALL(0x401000, scripted_main, void, ()) {
  m.set_u32(kScriptedWord, kScriptedWordValue);
  for (int poll = 0; poll < 100; ++poll) {
    while (call_slot<guest::Stdcall>(m, import_slot(kImports, "PeekMessageA"), kMsg, 0u, 0u, 0u, 1u) != 0)
      std::printf("message %x %x %x\n", m.u32(kMsg + 4), m.u32(kMsg + 8), m.u32(kMsg + 12));
    call_slot<guest::Stdcall>(m, import_slot(kImports, "Sleep"), 5u);
  }
  std::puts("the engine stopped polling");
}
}  // namespace script_engine

void script_engine_entry(cpu::MachineState& m) { script_engine::guest_0x401000(m); }

}  // namespace test_game
