// Replacing a file of the writable game folder by one written beside it.
#pragma once

#include "cpu/guest.h"

namespace engine {

// Renames a file of the writable game folder over another, in one step, so a
// file written whole under a temporary name replaces the old one only once it
// is complete: 0, or -1 (the old file stays as it was). `caller` is the
// translated function asking.
guest::i32 vfs_replace_file(guest::Machine& m, guest::Address caller, guest::Ptr from, guest::Ptr to);

}  // namespace engine
