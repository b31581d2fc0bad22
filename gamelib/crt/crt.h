// The game library's own C runtime: its entries, for calls from other
// translated code of the library.
#pragma once

#include "cpu/guest.h"
#include "shared/crt/crt.h"

namespace gamelib {

using namespace guest;

inline constexpr crt::Profile kCrt{crt::ModuleId::gamelib};

GUEST_DECLARE(0x1113988e, crt_atexit, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x111398cf, crt_operator_delete, Cdecl, void, (Ptr));
GUEST_DECLARE(0x11139cae, crt_sprintf, Cdecl, i32, (Ptr, Ptr, VarArgs));
GUEST_DECLARE(0x11139d50, crt_operator_new, Cdecl, Ptr, (u32));
GUEST_DECLARE(0x11139d6b, crt_rand, Cdecl, i32, ());
GUEST_DECLARE(0x11139d8d, crt_sscanf, Cdecl, i32, (Ptr, Ptr, VarArgs));
GUEST_DECLARE(0x11139dc4, crt_ftol, Cdecl, i64, ());
GUEST_DECLARE(0x11139deb, crt_vector_destructor, Stdcall, void, (Ptr, u32, u32, Ptr));
GUEST_DECLARE(0x11139ec9, crt_vector_constructor, Stdcall, void, (Ptr, u32, u32, Ptr, Ptr));
GUEST_DECLARE(0x11139f50, crt_strncmp, Cdecl, i32, (Ptr, Ptr, u32));
GUEST_DECLARE(0x11139f88, crt_atol, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x1113a013, crt_atoi, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x1113a01e, crt_atof, Cdecl, double, (Ptr));
GUEST_DECLARE(0x1113a080, crt_chkstk, Cdecl, void, ());
GUEST_DECLARE(0x1113a0af, crt_vsprintf, Cdecl, i32, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x1113a100, crt_floor, Cdecl, double, (double));
GUEST_DECLARE(0x1113a1d0, crt_strstr, Cdecl, Ptr, (Ptr, Ptr));
GUEST_DECLARE(0x1113a250, crt_fprintf, Cdecl, i32, (Ptr, Ptr, VarArgs));
GUEST_DECLARE(0x1113a28c, crt_fclose, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x1113a33a, crt_fopen, Cdecl, Ptr, (Ptr, Ptr));
GUEST_DECLARE(0x1113a34d, crt_malloc, Cdecl, Ptr, (u32));
GUEST_DECLARE(0x1113a35f, crt_nh_malloc, Cdecl, Ptr, (u32, u32));
GUEST_DECLARE(0x1113a3d9, crt_free, Cdecl, void, (Ptr));
GUEST_DECLARE(0x1113a430, crt_strncpy, Cdecl, Ptr, (Ptr, Ptr, u32));
GUEST_DECLARE(0x1113a540, crt_strchr, Cdecl, Ptr, (Ptr, i32));
GUEST_DECLARE(0x1113a5fc, crt_strtok, Cdecl, Ptr, (Ptr, Ptr));
GUEST_DECLARE(0x1113a71f, crt_isupper, Cdecl, i32, (i32));
GUEST_DECLARE(0x1113a797, crt_tolower, Cdecl, i32, (i32));
GUEST_DECLARE(0x1113a8d1, crt_qsort, Cdecl, void, (Ptr, u32, u32, Ptr));
GUEST_DECLARE(0x1113ad90, crt_asin, Cdecl, double, ());
GUEST_DECLARE(0x1113bcd1, crt_thread_data, Cdecl, Ptr, ());
GUEST_DECLARE(0x11144cc0, crt_stricmp, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x11144d90, crt_strnicmp, Cdecl, i32, (Ptr, Ptr, u32));

}  // namespace gamelib
