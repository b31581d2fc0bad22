// The engine executable's C runtime routines at their entries.
#include <cmath>

#include "engine/crt/crt.h"
#include "shared/crt/callbacks.h"
#include "shared/crt/environment.h"
#include "shared/crt/escape.h"
#include "shared/crt/format.h"
#include "shared/crt/heap.h"
#include "shared/crt/math.h"
#include "shared/crt/scan.h"
#include "shared/crt/stdio.h"
#include "shared/crt/strings.h"
#include "shared/crt/thread_data.h"
#include "shared/crt/time.h"

namespace engine {

namespace {
// The new-handler mode that malloc passes on.
const GlobalU32 kNewHandlerMode{0x9b3d3c};
}  // namespace

// Memory

GUEST_CDECL(0x4c3a28, crt_nh_malloc, Ptr, (u32 size, u32 /*handler_flag*/)) { return crt::heap_allocate(m, size); }
GUEST_CDECL(0x4c3a16, crt_malloc, Ptr, (u32 size)) { return call(m, crt_nh_malloc, size, kNewHandlerMode(m)); }
GUEST_CDECL(0x4c2090, crt_operator_new, Ptr, (u32 size)) { return call(m, crt_nh_malloc, size, 1u); }
GUEST_CDECL(0x4c4dc4, crt_calloc, Ptr, (u32 count, u32 size)) { return crt::heap_allocate_zeroed(m, count, size); }
GUEST_CDECL(0x4c377e, crt_free, void, (Ptr block)) { crt::heap_free(m, block); }
GUEST_CDECL(0x4c2085, crt_operator_delete, void, (Ptr block)) { call(m, crt_free, block); }
GUEST_CDECL(0x4c2c00, crt_memmove, Ptr, (Ptr destination, Ptr source, u32 count)) {
  return crt::memmove(m, destination, source, count);
}
GUEST_STDCALL(0x4c2140, crt_vector_constructor, void, (Ptr first, u32 size, u32 count, Ptr constructor, Ptr)) {
  crt::construct_array(m, self, first, size, count, constructor);
}
GUEST_STDCALL(0x4c21c2, crt_vector_destructor, void, (Ptr first, u32 size, u32 count, Ptr destructor)) {
  crt::destroy_array(m, self, first, size, count, destructor);
}
GUEST_CDECL(0x4c2920, crt_chkstk, void, ()) { crt::stack_probe(m); }

// Texts

GUEST_CDECL(0x4c2530, crt_strchr, Ptr, (Ptr text, i32 c)) { return crt::strchr(m, text, c); }
GUEST_CDECL(0x4c4870, crt_strrchr, Ptr, (Ptr text, i32 c)) { return crt::strrchr(m, text, c); }
GUEST_CDECL(0x4c2950, crt_strstr, Ptr, (Ptr text, Ptr part)) { return crt::strstr(m, text, part); }
GUEST_CDECL(0x4c2670, crt_strncpy, Ptr, (Ptr destination, Ptr source, u32 count)) {
  return crt::strncpy(m, destination, source, count);
}
GUEST_CDECL(0x4c28b0, crt_strncmp, i32, (Ptr a, Ptr b, u32 count)) { return crt::strncmp(m, a, b, count); }
GUEST_CDECL(0x4c3c10, crt_stricmp, i32, (Ptr a, Ptr b)) { return crt::stricmp(m, a, b); }
GUEST_CDECL(0x4c23ae, crt_strtok, Ptr, (Ptr text, Ptr delimiters)) { return crt::strtok(m, kCrt, text, delimiters); }
GUEST_CDECL(0x4c276e, crt_tolower, i32, (i32 c)) { return crt::lower_case(c); }

// Numbers from texts

GUEST_CDECL(0x4c2486, crt_atol, i32, (Ptr text)) { return crt::text_to_long(crt::read_text(m, text)); }
GUEST_CDECL(0x4c2511, crt_atoi, i32, (Ptr text)) { return call(m, crt_atol, text); }
GUEST_CDECL(0x4c25ec, crt_atof, double, (Ptr text)) { return crt::text_to_double(crt::read_text(m, text)); }
GUEST_CDECL(0x4c2452, crt_sscanf, i32, (Ptr text, Ptr format, VarArgs addresses)) {
  return crt::scan_text(m, text, format, addresses);
}

// Formatted output and streams

GUEST_CDECL(0x4c20ee, crt_sprintf, i32, (Ptr buffer, Ptr format, VarArgs args)) {
  return crt::format_into(m, buffer, format, args);
}
GUEST_CDECL(0x4c2a6e, crt_vsprintf, i32, (Ptr buffer, Ptr format, Ptr args)) {
  return crt::format_into(m, buffer, format, VarArgs(args));
}
GUEST_CDECL(0x4c2abf, crt_printf, i32, (Ptr format, VarArgs args)) { return crt::print(m, kCrt, format, args); }
GUEST_CDECL(0x4c2b00, crt_fprintf, i32, (Ptr stream, Ptr format, VarArgs args)) {
  return crt::fprintf(m, kCrt, stream, format, args);
}
GUEST_CDECL(0x4c2bea, crt_fopen, Ptr, (Ptr name, Ptr mode)) { return crt::fopen(m, kCrt, name, mode); }
GUEST_CDECL(0x4c2b3c, crt_fclose, i32, (Ptr stream)) { return crt::fclose(m, kCrt, stream); }

// Mathematics

GUEST_CDECL(0x4c22b8, crt_ftol, i64, ()) { return ftol64(m.fpop()); }
GUEST_CDECL(0x4c22df, crt_floor, double, (double x)) { return std::floor(x); }
GUEST_CDECL(0x4c4e51, crt_ceil, double, (double x)) { return std::ceil(x); }
GUEST_CDECL(0x4c44b0, crt_acos, double, ()) { return crt::arc_cosine(m.fpop()); }
GUEST_CDECL(0x4c5953, crt_getptd, Ptr, ()) { return crt::thread_data(m, kCrt); }
GUEST_CDECL(0x4c28f5, crt_rand, i32, ()) { return crt::rand_next(m, kCrt); }
GUEST_CDECL(0x4c28e8, crt_srand, void, (u32 seed)) { crt::rand_seed(m, kCrt, seed); }
GUEST_CDECL(0x4c3f6e, crt_qsort, void, (Ptr base, u32 count, u32 size, Ptr compare)) {
  crt::qsort(m, self, base, count, size, compare);
}

// Time, environment, exit list

GUEST_CDECL(0x4c3187, crt_time, i32, (Ptr out)) { return crt::time(m, out); }
GUEST_CDECL(0x4c3027, crt_localtime, Ptr, (Ptr time)) { return crt::localtime(m, kCrt, time); }
GUEST_CDECL(0x4c2f35, crt_asctime, Ptr, (Ptr tm)) { return crt::asctime(m, kCrt, tm); }
GUEST_CDECL(0x4c29d0, crt_getenv, Ptr, (Ptr name)) { return crt::getenv(m, kCrt, name); }
GUEST_CDECL(0x4cf446, crt_putenv, i32, (Ptr text)) { return crt::putenv(m, kCrt, text); }
GUEST_CDECL(0x4c1bee, crt_atexit, i32, (Ptr function)) { return crt::atexit(m, kCrt, function); }

// Error escapes

GUEST_CDECL(0x4c3418, crt_setjmp, i32, (Ptr record)) {
  // The second return would resume at our return address with the caller's stack.
  crt::write_jump_record(m, record, m.esp + 4, m.u32(m.esp));
  return 0;
}
GUEST_CDECL(0x4c3264, crt_longjmp, void, (Ptr record, i32 value)) { crt::long_jump_to(m, record, value); }

}  // namespace engine
