// Runtime routines that call back into guest code: the exit list and the
// start-up table walker, the array construction and destruction iterators,
// and qsort. `caller` is the calling routine's own entry, pushed as the
// return address of each call it makes.
#pragma once

#include "shared/crt/crt.h"

namespace crt {

// Appends a function to the module's exit list: the function, or 0 when the
// list could not grow.
Ptr onexit(Machine& m, const Profile& p, Ptr function);
// atexit: 0 when registered, -1 when not.
inline i32 atexit(Machine& m, const Profile& p, Ptr function) { return onexit(m, p, function) ? 0 : -1; }
// Runs the exit list from the last entry to the first (functions that
// register more on the way run too), then releases it.
void run_exit_list(Machine& m, const Profile& p, Address caller);

// Calls every non-null entry of the table [first, end) in ascending order.
void initterm(Machine& m, Address caller, Ptr first, Ptr end);

// The constructor (thiscall, no arguments) on each element, first to last.
void construct_array(Machine& m, Address caller, Ptr first, u32 size, u32 count, Ptr constructor);
// The destructor (thiscall) on each element, last to first.
void destroy_array(Machine& m, Address caller, Ptr first, u32 size, u32 count, Ptr destructor);

// The runtime's quicksort: middle element as pivot, ranges of at most eight
// elements finished by a selection pass, the larger side of a partition
// kept on a stack. Not stable. `compare` (cdecl, two element
// addresses) is called through the dispatcher.
void qsort(Machine& m, Address caller, Ptr base, u32 count, u32 size, Ptr compare);

}  // namespace crt
