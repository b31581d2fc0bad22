// Byte order. The guest is little-endian, so the start-up test always puts
// the keeping routines in the little-endian slots and the swapping ones in
// the big-endian slots.
#include "engine/utilities/byte_order.h"

namespace engine {

namespace {

u32 swap_bytes16(u32 v) { return ((v & 0xffu) << 8) | ((v >> 8) & 0xffu); }

u32 swap_bytes32(u32 v) {
  return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

constexpr Address slot(ByteOrderSlot s) { return kByteOrderTable + 4 * s; }

}  // namespace

GUEST_CDECL(0x43d3d0, byteorder_swap16, u32, (u16 v)) { return swap_bytes16(v); }
GUEST_CDECL(0x43d410, byteorder_swap16_wide, u32, (u32 v)) { return swap_bytes16(v); }
GUEST_CDECL(0x43d460, byteorder_keep16, u32, (u16 v)) { return v; }
GUEST_CDECL(0x43d470, byteorder_swap32, u32, (u32 v)) { return swap_bytes32(v); }
GUEST_CDECL(0x43d4f0, byteorder_keep32, u32, (u32 v)) { return v; }
GUEST_CDECL(0x43d500, byteorder_swap_float, double, (float v)) { return bits_f32(swap_bytes32(f32_bits(v))); }
GUEST_CDECL(0x43d530, byteorder_keep_float, double, (float v)) { return v; }

// Each entry hands its argument to the routine in its slot and passes the
// result on as it came back.
GUEST_CDECL(0x43d390, byteorder_le_float, double, (float v)) { return call_slot<Cdecl, double>(m, slot(kLittleFloat), v); }
GUEST_CDECL(0x43d370, byteorder_le32, u32, (u32 v)) { return call_slot<Cdecl, u32>(m, slot(kLittle32), v); }
GUEST_CDECL(0x43d350, byteorder_le16, u32, (u16 v)) { return call_slot<Cdecl, u32>(m, slot(kLittle16), u32(v)); }
GUEST_CDECL(0x43d3b0, byteorder_le16_wide, u32, (u16 v)) {
  return call_slot<Cdecl, u32>(m, slot(kLittle16Second), u32(v));
}
GUEST_CDECL(0x43d330, byteorder_be16, u32, (u16 v)) { return call_slot<Cdecl, u32>(m, slot(kBig16), u32(v)); }

GUEST_CDECL(0x43d540, byteorder_init, void, ()) {
  m.set_u32(slot(kLittleFloat), byteorder_keep_float().address);
  m.set_u32(slot(kBig16Wide), byteorder_swap16_wide().address);
  m.set_u32(slot(kBigFloat), byteorder_swap_float().address);
  m.set_u32(slot(kLittle32), byteorder_keep32().address);
  m.set_u32(slot(kLittle16), byteorder_keep16().address);
  m.set_u32(slot(kLittle16Second), byteorder_keep16().address);
  m.set_u32(slot(kBig16), byteorder_swap16().address);
  m.set_u32(slot(kBig32), byteorder_swap32().address);
  m.set_i32(kBigEndianHost, 0);
}

}  // namespace engine
