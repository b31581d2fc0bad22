// The client-game library's C runtime routines at their entries.
#include "cgamelib/crt/crt.h"
#include "shared/crt/callbacks.h"
#include "shared/crt/format.h"
#include "shared/crt/heap.h"
#include "shared/crt/math.h"
#include "shared/crt/scan.h"
#include "shared/crt/stdio.h"
#include "shared/crt/strings.h"
#include "shared/crt/thread_data.h"

namespace cgamelib {

// Memory

GUEST_CDECL(0x12035618, crt_nh_malloc, Ptr, (u32 size, u32 /*handler_flag*/)) { return crt::heap_allocate(m, size); }
GUEST_CDECL(0x120346ee, crt_operator_new, Ptr, (u32 size)) { return call(m, crt_nh_malloc, size, 1u); }
GUEST_CDECL(0x12035692, crt_free, void, (Ptr block)) { crt::heap_free(m, block); }
GUEST_CDECL(0x120344ae, crt_operator_delete, void, (Ptr block)) { call(m, crt_free, block); }
GUEST_STDCALL(0x120344b9, crt_vector_constructor, void, (Ptr first, u32 size, u32 count, Ptr constructor, Ptr)) {
  crt::construct_array(m, self, first, size, count, constructor);
}
GUEST_STDCALL(0x120345fa, crt_vector_destructor, void, (Ptr first, u32 size, u32 count, Ptr destructor)) {
  crt::destroy_array(m, self, first, size, count, destructor);
}
GUEST_CDECL(0x12034880, crt_chkstk, void, ()) { crt::stack_probe(m); }

// Texts

GUEST_CDECL(0x12034a40, crt_strchr, Ptr, (Ptr text, i32 c)) { return crt::strchr(m, text, c); }
GUEST_CDECL(0x12034800, crt_strstr, Ptr, (Ptr text, Ptr part)) { return crt::strstr(m, text, part); }
GUEST_CDECL(0x12034930, crt_strncpy, Ptr, (Ptr destination, Ptr source, u32 count)) {
  return crt::strncpy(m, destination, source, count);
}
GUEST_CDECL(0x1203ece0, crt_stricmp, i32, (Ptr a, Ptr b)) { return crt::stricmp(m, a, b); }
GUEST_CDECL(0x12035060, crt_strtok, Ptr, (Ptr text, Ptr delimiters)) { return crt::strtok(m, kCrt, text, delimiters); }
GUEST_CDECL(0x12034ce0, crt_isupper, i32, (i32 c)) { return crt::is_upper(c); }
GUEST_CDECL(0x12034d58, crt_tolower, i32, (i32 c)) { return crt::lower_case(c); }

// Numbers from texts

GUEST_CDECL(0x12034afc, crt_atol, i32, (Ptr text)) { return crt::text_to_long(crt::read_text(m, text)); }
GUEST_CDECL(0x12034b87, crt_atoi, i32, (Ptr text)) { return call(m, crt_atol, text); }
GUEST_CDECL(0x120347a4, crt_atof, double, (Ptr text)) { return crt::text_to_double(crt::read_text(m, text)); }
GUEST_CDECL(0x12034770, crt_sscanf, i32, (Ptr text, Ptr format, VarArgs addresses)) {
  return crt::scan_text(m, text, format, addresses);
}

// Formatted output and streams

GUEST_CDECL(0x1203471e, crt_sprintf, i32, (Ptr buffer, Ptr format, VarArgs args)) {
  return crt::format_into(m, buffer, format, args);
}
GUEST_CDECL(0x12034b92, crt_vsprintf, i32, (Ptr buffer, Ptr format, Ptr args)) {
  return crt::format_into(m, buffer, format, VarArgs(args));
}
GUEST_CDECL(0x12034be3, crt_fprintf, i32, (Ptr stream, Ptr format, VarArgs args)) {
  return crt::fprintf(m, kCrt, stream, format, args);
}
GUEST_CDECL(0x12034ccd, crt_fopen, Ptr, (Ptr name, Ptr mode)) { return crt::fopen(m, kCrt, name, mode); }
GUEST_CDECL(0x12034c1f, crt_fclose, i32, (Ptr stream)) { return crt::fclose(m, kCrt, stream); }

// Mathematics

GUEST_CDECL(0x120340b0, crt_ftol, i64, ()) { return ftol64(m.fpop()); }
GUEST_CDECL(0x12035110, crt_acos, double, ()) { return crt::arc_cosine(m.fpop()); }
GUEST_CDECL(0x12035400, crt_asin, double, ()) { return crt::arc_sine(m.fpop()); }
GUEST_CDECL(0x120346fc, crt_rand, i32, ()) { return crt::rand_next(m, kCrt); }
GUEST_CDECL(0x12034e92, crt_qsort, void, (Ptr base, u32 count, u32 size, Ptr compare)) {
  crt::qsort(m, self, base, count, size, compare);
}

// Start-up and exit

GUEST_CDECL(0x120369a4, crt_initterm, void, (Ptr first, Ptr end)) { crt::initterm(m, self, first, end); }
GUEST_CDECL(0x120368a0, crt_initialise, void, ()) {
  call(m, crt_initterm, kFirstInitialisers, kFirstInitialisersEnd);
  call(m, crt_initterm, kInitialisers, kInitialisersEnd);
}
GUEST_CDECL(0x120345b9, crt_atexit, i32, (Ptr function)) { return crt::atexit(m, kCrt, function); }
GUEST_CDECL(0x120368ed, crt_run_exit_list, void, ()) { crt::run_exit_list(m, kCrt, self); }

}  // namespace cgamelib
