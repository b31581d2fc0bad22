#include "sys/sdl_library.h"

#include "sys/platform.h"

namespace sys {

void* sdl_library() {
#ifdef _WIN32
  return open_library("SDL3.dll");
#else
  if (void* lib = open_library("libSDL3.so.0")) return lib;
  return open_library("libSDL3.so");
#endif
}

void* sdl_symbol(void* library, const char* name) {
  if (!library) return nullptr;
  return library_symbol(library, name);
}

}  // namespace sys
