#include "host/winmm/small_libraries.h"

#include "host/mod/guest_strings.h"

namespace host {

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using u32 = std::uint32_t;

// --- comctl32.dll -------------------------------------------------------------

u32 ImageList_Create(MachineState& m, u32 /*width*/, u32 /*height*/, u32 /*flags*/, u32 /*initial*/, u32 /*grow*/) {
  return new_handle(host_of(m));
}

constexpr ImportFunction kComctl32[] = {
    {"#17", fixed_stub<0, 0>},  // InitCommonControls
    {"ImageList_Create", stdcall_import<ImageList_Create>},
    {"ImageList_ReplaceIcon", fixed_stub<0, 3>},
};

// --- msvfw32.dll ----------------------------------------------------------------

u32 DrawDibOpen(MachineState& m) { return new_handle(host_of(m)); }

u32 DrawDibDraw(MachineState& m, u32 /*dib*/, u32 /*dc*/, u32 /*x*/, u32 /*y*/, u32 /*width*/, u32 /*height*/,
                GuestAddress header, GuestAddress bits, u32 /*source_x*/, u32 /*source_y*/, u32 /*source_width*/,
                u32 /*source_height*/, u32 /*flags*/) {
  const ::HostState& host = host_of(m);
  return host.draw_dib_bits ? host.draw_dib_bits(m, header, bits) : 0;
}

constexpr ImportFunction kMsvfw32[] = {
    {"DrawDibOpen", stdcall_import<DrawDibOpen>},
    {"DrawDibBegin", fixed_stub<1, 8>},
    {"DrawDibDraw", stdcall_import<DrawDibDraw>},
    {"DrawDibClose", fixed_stub<1, 1>},
};

// --- dplayx.dll: by ordinal -------------------------------------------------------

constexpr ComSlotEntry kLobbyMethods[] = {
    {0x04, 1, fixed_stub<1, 1>},                  // AddRef
    {0x08, 1, fixed_stub<0, 1>},                  // Release
    {0x20, 4, fixed_stub<kLobbyNotLobbied, 4>},   // the connection settings: none
};

// DirectPlayLobbyCreateA(guid, lobby out, outer, data, size): a new table
// and a new object each time.
u32 DirectPlayLobbyCreateA(MachineState& m, u32 /*guid*/, GuestAddress lobby, u32 /*outer*/, u32 /*data*/,
                           u32 /*size*/) {
  const GuestAddress vtable = build_guest_vtable(m, "IDirectPlayLobby", kLobbySlots, kLobbyMethods);
  m.set_u32(lobby, new_guest_com_object(m, vtable));
  return 0;
}

constexpr ImportFunction kDplayx[] = {
    {"#1", fixed_stub<kErrorFail, 3>},  // DirectPlayCreate
    {"#2", fixed_stub<kErrorFail, 2>},  // DirectPlayEnumerateA
    {"#4", stdcall_import<DirectPlayLobbyCreateA>},
};

// --- audio.dll, after the mixer and CD functions ------------------------------------------

u32 mciGetErrorStringA(MachineState& m, u32 /*error*/, GuestAddress text, u32 size) {
  if (size != 0) m.set_u8(text, 0);  // an empty text, only where there is room
  return 1;
}

constexpr ImportFunction kAudioMci[] = {
    {"mciGetErrorStringA", stdcall_import<mciGetErrorStringA>},
};

}  // namespace

ImportLibrary comctl32_library() { return {"comctl32.dll", {kComctl32}}; }
ImportLibrary msvfw32_library() { return {"msvfw32.dll", {kMsvfw32}}; }
ImportLibrary dplayx_library() { return {"dplayx.dll", {kDplayx}}; }
ImportLibrary audio_mci_library() { return {"audio.dll", {kAudioMci}}; }

}  // namespace host
