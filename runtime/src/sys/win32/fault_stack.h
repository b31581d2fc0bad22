// The fault report of a thread that overflowed its stack runs in what the
// system keeps back below the overflow; this keeps enough back for it.
#pragma once

namespace sys::win32 {

// For the calling thread. Fails quietly on a stack too small to spare it.
void keep_stack_for_fault_report();

}  // namespace sys::win32
