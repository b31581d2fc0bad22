// The client-game library's own C runtime: its entries, for calls from
// other translated code of the library.
#pragma once

#include "cpu/guest.h"
#include "shared/crt/crt.h"

namespace cgamelib {

using namespace guest;

// The exit list's words lie in the library's data.
inline constexpr crt::Profile kCrt{crt::ModuleId::cgamelib, 0x12351b30, 0x12351b2c};

// The start-up's two tables of initialisers.
inline constexpr Address kFirstInitialisers = 0x12044208;
inline constexpr Address kFirstInitialisersEnd = 0x1204421c;
inline constexpr Address kInitialisers = 0x12044000;
inline constexpr Address kInitialisersEnd = 0x12044204;

GUEST_DECLARE(0x120340b0, crt_ftol, Cdecl, i64, ());
GUEST_DECLARE(0x120344ae, crt_operator_delete, Cdecl, void, (Ptr));
GUEST_DECLARE(0x120344b9, crt_vector_constructor, Stdcall, void, (Ptr, u32, u32, Ptr, Ptr));
GUEST_DECLARE(0x120345b9, crt_atexit, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x120345fa, crt_vector_destructor, Stdcall, void, (Ptr, u32, u32, Ptr));
GUEST_DECLARE(0x120346ee, crt_operator_new, Cdecl, Ptr, (u32));
GUEST_DECLARE(0x120346fc, crt_rand, Cdecl, i32, ());
GUEST_DECLARE(0x1203471e, crt_sprintf, Cdecl, i32, (Ptr, Ptr, VarArgs));
GUEST_DECLARE(0x12034770, crt_sscanf, Cdecl, i32, (Ptr, Ptr, VarArgs));
GUEST_DECLARE(0x120347a4, crt_atof, Cdecl, double, (Ptr));
GUEST_DECLARE(0x12034800, crt_strstr, Cdecl, Ptr, (Ptr, Ptr));
GUEST_DECLARE(0x12034880, crt_chkstk, Cdecl, void, ());
GUEST_DECLARE(0x12034930, crt_strncpy, Cdecl, Ptr, (Ptr, Ptr, u32));
GUEST_DECLARE(0x12034a40, crt_strchr, Cdecl, Ptr, (Ptr, i32));
GUEST_DECLARE(0x12034afc, crt_atol, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x12034b87, crt_atoi, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x12034b92, crt_vsprintf, Cdecl, i32, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x12034be3, crt_fprintf, Cdecl, i32, (Ptr, Ptr, VarArgs));
GUEST_DECLARE(0x12034c1f, crt_fclose, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x12034ccd, crt_fopen, Cdecl, Ptr, (Ptr, Ptr));
GUEST_DECLARE(0x12034ce0, crt_isupper, Cdecl, i32, (i32));
GUEST_DECLARE(0x12034d58, crt_tolower, Cdecl, i32, (i32));
GUEST_DECLARE(0x12034e92, crt_qsort, Cdecl, void, (Ptr, u32, u32, Ptr));
GUEST_DECLARE(0x12035060, crt_strtok, Cdecl, Ptr, (Ptr, Ptr));
GUEST_DECLARE(0x12035110, crt_acos, Cdecl, double, ());
GUEST_DECLARE(0x12035400, crt_asin, Cdecl, double, ());
GUEST_DECLARE(0x12035618, crt_nh_malloc, Cdecl, Ptr, (u32, u32));
GUEST_DECLARE(0x12035692, crt_free, Cdecl, void, (Ptr));
GUEST_DECLARE(0x120368a0, crt_initialise, Cdecl, void, ());
GUEST_DECLARE(0x120368ed, crt_run_exit_list, Cdecl, void, ());
GUEST_DECLARE(0x120369a4, crt_initterm, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x1203ece0, crt_stricmp, Cdecl, i32, (Ptr, Ptr));

}  // namespace cgamelib
