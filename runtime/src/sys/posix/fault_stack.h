// The fault handler runs on a stack of its own, so that a thread that
// overflowed its stack can still report it.
#pragma once

namespace sys::posix {

// Gives the calling thread its handler stack, released when the thread
// ends. A second call on the same thread changes nothing.
void use_fault_stack_on_this_thread();

}  // namespace sys::posix
