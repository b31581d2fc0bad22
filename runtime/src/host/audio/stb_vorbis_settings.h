// The one way the sound area includes stb_vorbis (Debian's libstb-dev):
// only the push interface, which takes bytes from any source, so files
// are read through the platform layer. Define STB_VORBIS_HEADER_ONLY
// first for the declarations alone.
#pragma once

#define STB_VORBIS_NO_PULLDATA_API
#define STB_VORBIS_NO_STDIO

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-value"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wconversion"
#include <stb_vorbis.h>
#pragma GCC diagnostic pop
