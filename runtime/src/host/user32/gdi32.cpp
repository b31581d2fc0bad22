#include "host/user32/gdi32.h"

#include "host/user32/user32.h"

namespace host {

namespace {

std::uint32_t GetDeviceCaps(cpu::MachineState&, std::uint32_t, std::uint32_t index) {
  switch (index) {
    case 12: return 16;  // BITSPIXEL: what the game expects, whatever the host runs
    case 14: return 1;   // PLANES
    default: return 0;
  }
}

constexpr ImportFunction kGdi32[] = {
    {"GetDeviceCaps", stdcall_import<GetDeviceCaps>},
    {"CreateFontA", fixed_stub<kFontHandle, 14>},
    {"CreateCompatibleDC", fixed_stub<kMemoryDc, 1>},
    {"CreateSolidBrush", fixed_stub<kSolidBrush, 1>},
    {"CreatePalette", fixed_stub<kPaletteHandle, 1>},
    {"GetStockObject", fixed_stub<kStockObject, 1>},
    {"SelectObject", fixed_stub<kStockObject, 2>},
    {"SelectPalette", fixed_stub<kPaletteHandle, 3>},
    {"RealizePalette", fixed_stub<0, 1>},
    {"DeleteDC", fixed_stub<1, 1>},
    {"DeleteObject", fixed_stub<1, 1>},
    {"SetBkMode", fixed_stub<1, 2>},
    {"SetBkColor", fixed_stub<0, 2>},
    {"SetTextColor", fixed_stub<0, 2>},
    {"SetTextAlign", fixed_stub<0, 2>},
    {"TextOutA", fixed_stub<1, 5>},
    {"BitBlt", fixed_stub<1, 9>},
    {"StretchBlt", fixed_stub<1, 11>},
    {"GetSystemPaletteEntries", fixed_stub<0, 4>},
    {"SetDIBColorTable", fixed_stub<0, 4>},
};

}  // namespace

std::span<const ImportFunction> gdi32_functions() { return kGdi32; }

ImportLibrary gdi32_library() { return {"gdi32.dll", {kGdi32}}; }

}  // namespace host
