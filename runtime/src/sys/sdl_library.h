// SDL3 is opened by name at run time, never linked. A missing library or
// function is reported as nullptr; each caller decides what that means.
#pragma once

namespace sys {

// Opens SDL3 again on every call (the loader's reference count returns the
// same handle); never closed.
void* sdl_library();
void* sdl_symbol(void* library, const char* name);

}  // namespace sys
