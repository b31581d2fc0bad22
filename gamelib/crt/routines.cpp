// The game library's C runtime routines at their entries.
#include <cmath>

#include "gamelib/crt/crt.h"
#include "shared/crt/callbacks.h"
#include "shared/crt/format.h"
#include "shared/crt/heap.h"
#include "shared/crt/math.h"
#include "shared/crt/scan.h"
#include "shared/crt/stdio.h"
#include "shared/crt/strings.h"
#include "shared/crt/thread_data.h"

namespace gamelib {

// Memory

GUEST_CDECL(0x1113a35f, crt_nh_malloc, Ptr, (u32 size, u32 /*handler_flag*/)) { return crt::heap_allocate(m, size); }
// The library's new-handler mode is not known; no handler can be installed,
// so the flag changes nothing.
GUEST_CDECL(0x1113a34d, crt_malloc, Ptr, (u32 size)) { return call(m, crt_nh_malloc, size, 0u); }
GUEST_CDECL(0x11139d50, crt_operator_new, Ptr, (u32 size)) { return call(m, crt_nh_malloc, size, 1u); }
GUEST_CDECL(0x1113a3d9, crt_free, void, (Ptr block)) { crt::heap_free(m, block); }
GUEST_CDECL(0x111398cf, crt_operator_delete, void, (Ptr block)) { call(m, crt_free, block); }
GUEST_STDCALL(0x11139ec9, crt_vector_constructor, void, (Ptr first, u32 size, u32 count, Ptr constructor, Ptr)) {
  crt::construct_array(m, self, first, size, count, constructor);
}
GUEST_STDCALL(0x11139deb, crt_vector_destructor, void, (Ptr first, u32 size, u32 count, Ptr destructor)) {
  crt::destroy_array(m, self, first, size, count, destructor);
}
GUEST_CDECL(0x1113a080, crt_chkstk, void, ()) { crt::stack_probe(m); }

// Texts

GUEST_CDECL(0x1113a540, crt_strchr, Ptr, (Ptr text, i32 c)) { return crt::strchr(m, text, c); }
GUEST_CDECL(0x1113a1d0, crt_strstr, Ptr, (Ptr text, Ptr part)) { return crt::strstr(m, text, part); }
GUEST_CDECL(0x1113a430, crt_strncpy, Ptr, (Ptr destination, Ptr source, u32 count)) {
  return crt::strncpy(m, destination, source, count);
}
GUEST_CDECL(0x11139f50, crt_strncmp, i32, (Ptr a, Ptr b, u32 count)) { return crt::strncmp(m, a, b, count); }
GUEST_CDECL(0x11144cc0, crt_stricmp, i32, (Ptr a, Ptr b)) { return crt::stricmp(m, a, b); }
GUEST_CDECL(0x11144d90, crt_strnicmp, i32, (Ptr a, Ptr b, u32 count)) { return crt::strnicmp(m, a, b, count); }
GUEST_CDECL(0x1113a5fc, crt_strtok, Ptr, (Ptr text, Ptr delimiters)) { return crt::strtok(m, kCrt, text, delimiters); }
GUEST_CDECL(0x1113a71f, crt_isupper, i32, (i32 c)) { return crt::is_upper(c); }
GUEST_CDECL(0x1113a797, crt_tolower, i32, (i32 c)) { return crt::lower_case(c); }

// Numbers from texts

GUEST_CDECL(0x11139f88, crt_atol, i32, (Ptr text)) { return crt::text_to_long(crt::read_text(m, text)); }
GUEST_CDECL(0x1113a013, crt_atoi, i32, (Ptr text)) { return call(m, crt_atol, text); }
GUEST_CDECL(0x1113a01e, crt_atof, double, (Ptr text)) { return crt::text_to_double(crt::read_text(m, text)); }
GUEST_CDECL(0x11139d8d, crt_sscanf, i32, (Ptr text, Ptr format, VarArgs addresses)) {
  return crt::scan_text(m, text, format, addresses);
}

// Formatted output and streams

GUEST_CDECL(0x11139cae, crt_sprintf, i32, (Ptr buffer, Ptr format, VarArgs args)) {
  return crt::format_into(m, buffer, format, args);
}
GUEST_CDECL(0x1113a0af, crt_vsprintf, i32, (Ptr buffer, Ptr format, Ptr args)) {
  return crt::format_into(m, buffer, format, VarArgs(args));
}
GUEST_CDECL(0x1113a250, crt_fprintf, i32, (Ptr stream, Ptr format, VarArgs args)) {
  return crt::fprintf(m, kCrt, stream, format, args);
}
GUEST_CDECL(0x1113a33a, crt_fopen, Ptr, (Ptr name, Ptr mode)) { return crt::fopen(m, kCrt, name, mode); }
GUEST_CDECL(0x1113a28c, crt_fclose, i32, (Ptr stream)) { return crt::fclose(m, kCrt, stream); }

// Mathematics

GUEST_CDECL(0x11139dc4, crt_ftol, i64, ()) { return ftol64(m.fpop()); }
GUEST_CDECL(0x1113a100, crt_floor, double, (double x)) { return std::floor(x); }
GUEST_CDECL(0x1113ad90, crt_asin, double, ()) { return crt::arc_sine(m.fpop()); }
GUEST_CDECL(0x1113bcd1, crt_thread_data, Ptr, ()) { return crt::thread_data(m, kCrt); }
GUEST_CDECL(0x11139d6b, crt_rand, i32, ()) { return crt::rand_next(m, kCrt); }
GUEST_CDECL(0x1113a8d1, crt_qsort, void, (Ptr base, u32 count, u32 size, Ptr compare)) {
  crt::qsort(m, self, base, count, size, compare);
}

// Exit list

GUEST_CDECL(0x1113988e, crt_atexit, i32, (Ptr function)) { return crt::atexit(m, kCrt, function); }

}  // namespace gamelib
