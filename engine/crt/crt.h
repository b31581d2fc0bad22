// The engine executable's own C runtime: its entries, for calls from other
// translated engine code.
#pragma once

#include "cpu/guest.h"
#include "shared/crt/crt.h"

namespace engine {

using namespace guest;

inline constexpr crt::Profile kCrt{crt::ModuleId::engine};

GUEST_DECLARE(0x4c1bee, crt_atexit, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x4c2085, crt_operator_delete, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4c2090, crt_operator_new, Cdecl, Ptr, (u32));
GUEST_DECLARE(0x4c20ee, crt_sprintf, Cdecl, i32, (Ptr, Ptr, VarArgs));
GUEST_DECLARE(0x4c2140, crt_vector_constructor, Stdcall, void, (Ptr, u32, u32, Ptr, Ptr));
GUEST_DECLARE(0x4c21c2, crt_vector_destructor, Stdcall, void, (Ptr, u32, u32, Ptr));
GUEST_DECLARE(0x4c22b8, crt_ftol, Cdecl, i64, ());
GUEST_DECLARE(0x4c22df, crt_floor, Cdecl, double, (double));
GUEST_DECLARE(0x4c23ae, crt_strtok, Cdecl, Ptr, (Ptr, Ptr));
GUEST_DECLARE(0x4c2452, crt_sscanf, Cdecl, i32, (Ptr, Ptr, VarArgs));
GUEST_DECLARE(0x4c2486, crt_atol, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x4c2511, crt_atoi, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x4c2530, crt_strchr, Cdecl, Ptr, (Ptr, i32));
GUEST_DECLARE(0x4c25ec, crt_atof, Cdecl, double, (Ptr));
GUEST_DECLARE(0x4c2670, crt_strncpy, Cdecl, Ptr, (Ptr, Ptr, u32));
GUEST_DECLARE(0x4c276e, crt_tolower, Cdecl, i32, (i32));
GUEST_DECLARE(0x4c28b0, crt_strncmp, Cdecl, i32, (Ptr, Ptr, u32));
GUEST_DECLARE(0x4c28e8, crt_srand, Cdecl, void, (u32));
GUEST_DECLARE(0x4c28f5, crt_rand, Cdecl, i32, ());
GUEST_DECLARE(0x4c2920, crt_chkstk, Cdecl, void, ());
GUEST_DECLARE(0x4c2950, crt_strstr, Cdecl, Ptr, (Ptr, Ptr));
GUEST_DECLARE(0x4c29d0, crt_getenv, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x4c2a6e, crt_vsprintf, Cdecl, i32, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x4c2abf, crt_printf, Cdecl, i32, (Ptr, VarArgs));
GUEST_DECLARE(0x4c2b00, crt_fprintf, Cdecl, i32, (Ptr, Ptr, VarArgs));
GUEST_DECLARE(0x4c2b3c, crt_fclose, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x4c2bea, crt_fopen, Cdecl, Ptr, (Ptr, Ptr));
GUEST_DECLARE(0x4c2c00, crt_memmove, Cdecl, Ptr, (Ptr, Ptr, u32));
GUEST_DECLARE(0x4c2f35, crt_asctime, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x4c3027, crt_localtime, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x4c3187, crt_time, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x4c3264, crt_longjmp, Cdecl, void, (Ptr, i32));
GUEST_DECLARE(0x4c3418, crt_setjmp, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x4c377e, crt_free, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4c3a16, crt_malloc, Cdecl, Ptr, (u32));
GUEST_DECLARE(0x4c3a28, crt_nh_malloc, Cdecl, Ptr, (u32, u32));
GUEST_DECLARE(0x4c3c10, crt_stricmp, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x4c3f6e, crt_qsort, Cdecl, void, (Ptr, u32, u32, Ptr));
GUEST_DECLARE(0x4c44b0, crt_acos, Cdecl, double, ());
GUEST_DECLARE(0x4c4870, crt_strrchr, Cdecl, Ptr, (Ptr, i32));
GUEST_DECLARE(0x4c4dc4, crt_calloc, Cdecl, Ptr, (u32, u32));
GUEST_DECLARE(0x4c4e51, crt_ceil, Cdecl, double, (double));
GUEST_DECLARE(0x4c5953, crt_getptd, Cdecl, Ptr, ());
GUEST_DECLARE(0x4cf446, crt_putenv, Cdecl, i32, (Ptr));

}  // namespace engine
