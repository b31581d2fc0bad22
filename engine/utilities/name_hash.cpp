// The name hash of the file and shader tables, the growable array's
// release, and the routine that does nothing.
#include "engine/crt/crt.h"
#include "engine/utilities/digest.h"

namespace engine {

GUEST_CDECL(0x47a650, file_name_hash, u32, (Ptr name)) {
  u32 hash = 0;
  for (u32 i = 0;; ++i) {
    const i8 byte = m.i8(name + i);
    if (byte == 0) break;
    i32 c = call(m, crt_tolower, i32(byte));
    if (c == '.') break;  // the extension is not hashed
    if (c == '\\') c = '/';  // both separators hash alike
    hash += u32(c) * (i + 119);
  }
  return hash & (kNameHashBuckets - 1);
}

GUEST_THISCALL(0x49a160, array_free, void, (Ptr array)) {
  if (const Ptr data = get(m, array, GrowableArray::data); data != 0) call(m, crt_operator_delete, data);
  set(m, array, GrowableArray::data, 0u);
  set(m, array, GrowableArray::count, 0);
  set(m, array, GrowableArray::capacity, 0);
}

GUEST_CDECL(0x4392c0, engine_empty_routine, void, ()) {}

}  // namespace engine
