// The C runtime routines that the translated code of the three guest modules
// calls, one row per routine: its entry in each module (0 where that module's
// code is not known to call it), the calling shape, and what the callers rely
// on. The module folders declare an entry for every non-zero address.
#pragma once

#include "cpu/guest.h"

namespace crt {

struct Routine {
  const char* name;
  guest::Address engine;    // zyra2.exe, image at 0x400000
  guest::Address gamelib;   // ziruz86.dll, image at 0x11000000
  guest::Address cgamelib;  // cziruz86.dll, image at 0x12000000
  const char* shape;
  const char* relied_on;
};

inline constexpr Routine kRoutines[] = {
    // Memory
    {"operator new", 0x4c2090, 0x11139d50, 0x120346ee, "cdecl (size) -> eax",
     "_nh_malloc(size, 1): a block of the module's heap, 0 when none"},
    {"malloc", 0x4c3a16, 0x1113a34d, 0, "cdecl (size) -> eax",
     "_nh_malloc(size, new-handler mode word; engine's at 0x9b3d3c)"},
    {"_nh_malloc", 0x4c3a28, 0x1113a35f, 0x12035618, "cdecl (size, handler flag) -> eax",
     "a heap block or 0; some callers pass only the size (no handler can be installed)"},
    {"calloc", 0x4c4dc4, 0, 0, "cdecl (count, size) -> eax", "a zeroed block or 0"},
    {"operator delete", 0x4c2085, 0x111398cf, 0x120344ae, "cdecl (block)", "free(block); 0 allowed"},
    {"free", 0x4c377e, 0x1113a3d9, 0x12035692, "cdecl (block)", "returns a block to the heap; 0 allowed"},
    {"memmove", 0x4c2c00, 0, 0, "cdecl (dst, src, count) -> eax dst", "overlapping areas copied correctly"},
    {"eh vector constructor iterator", 0x4c2140, 0x11139ec9, 0x120344b9,
     "stdcall (first, size, count, ctor, dtor), removes 20",
     "ctor (thiscall, no arguments) on each element, first to last"},
    {"eh vector destructor iterator", 0x4c21c2, 0x11139deb, 0x120345fa,
     "stdcall (first, size, count, dtor), removes 16", "dtor (thiscall) on each element, last to first"},
    {"_chkstk", 0x4c2920, 0x1113a080, 0x12034880, "eax = frame size; esp lowered by it",
     "the frame of a large function reserved below the return address, page by page"},

    // Texts
    {"strchr", 0x4c2530, 0x1113a540, 0x12034a40, "cdecl (text, char) -> eax", "first occurrence or 0"},
    {"strrchr", 0x4c4870, 0, 0, "cdecl (text, char) -> eax", "last occurrence or 0"},
    {"strstr", 0x4c2950, 0x1113a1d0, 0x12034800, "cdecl (text, part) -> eax",
     "first occurrence, the text itself for an empty part, 0 when none"},
    {"strncpy", 0x4c2670, 0x1113a430, 0x12034930, "cdecl (dst, src, count) -> eax dst",
     "at most count characters, the rest padded with zeros; no terminator when the source is longer"},
    {"strncmp", 0x4c28b0, 0x11139f50, 0, "cdecl (a, b, count) -> eax", "0 when equal over count characters"},
    {"_stricmp", 0x4c3c10, 0x11144cc0, 0x1203ece0, "cdecl (a, b) -> eax",
     "A to Z folded to lower case; 0 when equal, else the sign of the first difference"},
    {"_strnicmp", 0, 0x11144d90, 0, "cdecl (a, b, count) -> eax", "as _stricmp over at most count characters"},
    {"strtok", 0x4c23ae, 0x1113a5fc, 0x12035060, "cdecl (text or 0, delimiters) -> eax",
     "the next token; its position kept in the per-thread data"},
    {"tolower", 0x4c276e, 0x1113a797, 0x12034d58, "cdecl (char) -> eax", "A to Z to a to z, C locale"},
    {"isupper", 0, 0x1113a71f, 0x12034ce0, "cdecl (char) -> eax", "non-zero for A to Z, C locale"},

    // Numbers from texts
    {"atol", 0x4c2486, 0x11139f88, 0x12034afc, "cdecl (text) -> eax",
     "white space skipped, optional sign, decimal digits; 0 when none"},
    {"atoi", 0x4c2511, 0x1113a013, 0x12034b87, "cdecl (text) -> eax", "atol"},
    {"atof", 0x4c25ec, 0x1113a01e, 0x120347a4, "cdecl (text) -> st0",
     "white space skipped, sign, digits, fraction, exponent; 0 when the text is no number"},
    {"sscanf", 0x4c2452, 0x11139d8d, 0x12034770, "cdecl (text, format, addresses...) -> eax",
     "the C library's formatted scan (three floats, words and texts)"},

    // Formatted output
    {"sprintf", 0x4c20ee, 0x11139cae, 0x1203471e, "cdecl (buffer, format, ...) -> eax",
     "text and terminator written, count returned; the buffer size is not checked"},
    {"vsprintf", 0x4c2a6e, 0x1113a0af, 0x12034b92, "cdecl (buffer, format, argument list) -> eax",
     "as sprintf over an argument list"},
    {"printf", 0x4c2abf, 0, 0, "cdecl (format, ...) -> eax", "to standard output"},
    {"fprintf", 0x4c2b00, 0x1113a250, 0x12034be3, "cdecl (stream, format, ...) -> eax",
     "doubles as 8-byte values, words as 4"},

    // Streams
    {"fopen", 0x4c2bea, 0x1113a33a, 0x12034ccd, "cdecl (name, mode) -> eax", "a FILE or 0; shared access"},
    {"fclose", 0x4c2b3c, 0x1113a28c, 0x12034c1f, "cdecl (stream) -> eax",
     "flushes, closes and frees the stream for reuse"},

    // Mathematics
    {"_ftol", 0x4c22b8, 0x11139dc4, 0x120340b0, "st0 popped -> edx:eax",
     "truncation toward zero to 64 bits; NaN and out of range give 0x8000000000000000 (low word 0)"},
    {"floor", 0x4c22df, 0x1113a100, 0, "cdecl (double) -> st0", "largest integral value not above"},
    {"ceil", 0x4c4e51, 0, 0, "cdecl (double) -> st0", "smallest integral value not below"},
    {"acos", 0x4c44b0, 0, 0x12035110, "st0 -> st0", "atan2(sqrt((1 - x)(1 + x)), x)"},
    {"asin", 0, 0x1113ad90, 0x12035400, "st0 -> st0", "atan2(x, sqrt((1 - x)(1 + x)))"},
    {"rand", 0x4c28f5, 0x11139d6b, 0x120346fc, "cdecl () -> eax",
     "seed (+0x14 of the per-thread data) = seed x 214013 + 2531011; (seed >> 16) & 0x7fff"},
    {"srand", 0x4c28e8, 0, 0, "cdecl (seed)", "sets the per-thread seed"},
    {"_getptd", 0x4c5953, 0x1113bcd1, 0, "cdecl () -> eax",
     "the per-thread data block, made on first use; seed 1 at first"},
    {"qsort", 0x4c3f6e, 0x1113a8d1, 0x12034e92, "cdecl (base, count, size, compare)",
     "unstable quicksort, middle pivot, ranges of 8 or fewer by a selection pass; compare through the "
     "dispatcher"},

    // Time, environment, exit
    {"time", 0x4c3187, 0, 0, "cdecl (address or 0) -> eax", "seconds since 1970 UTC"},
    {"localtime", 0x4c3027, 0, 0, "cdecl (address of time) -> eax", "a per-thread struct tm or 0"},
    {"asctime", 0x4c2f35, 0, 0, "cdecl (struct tm) -> eax", "\"Www Mmm dd hh:mm:ss yyyy\\n\""},
    {"getenv", 0x4c29d0, 0, 0, "cdecl (name) -> eax", "the value text or 0"},
    {"_putenv", 0x4cf446, 0, 0, "cdecl (\"name=value\") -> eax", "0, or -1"},
    {"atexit", 0x4c1bee, 0x1113988e, 0x120345b9, "cdecl (function) -> eax",
     "0 when registered, -1 when the list can't grow; run last first at exit"},
    {"_initterm", 0, 0, 0x120369a4, "cdecl (first, end)", "every non-null entry called in ascending order"},
    {"_cinit", 0, 0, 0x120368a0, "cdecl ()", "initialisers 0x12044208..0x1204421c, then 0x12044000..0x12044204"},
    {"exit routine", 0, 0, 0x120368ed, "cdecl ()", "the exit list from the last entry to the first"},

    // Error escapes
    {"_setjmp", 0x4c3418, 0, 0, "cdecl (64-byte record) -> eax", "records the registers; 0"},
    {"longjmp", 0x4c3264, 0, 0, "cdecl (record, value)",
     "back to the setjmp of the record, which gives the value (1 for 0)"},
};

// Exit-list words of the client-game library: first entry and end.
inline constexpr guest::Address kCgameExitListBegin = 0x12351b30;
inline constexpr guest::Address kCgameExitListEnd = 0x12351b2c;

}  // namespace crt
