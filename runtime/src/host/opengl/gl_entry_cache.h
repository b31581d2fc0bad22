// The driver's OpenGL 1.1 entry points for the game, one slot per name
// (gl_entries.h), each looked up at its first use through the loader of
// the window's context and kept for the rest of the run. The forwarding
// functions and the runtime's own wrapped functions share the slots, so a
// name is looked up at most once.
//
// Game thread only: the slots and the loader are plain process-wide values
// without a lock.
#pragma once

#include <cstddef>

#include "host/gl/gl_api.h"
#include "host/opengl/gl_entries.h"

namespace host::opengl {

using GlProc = void (*)();
// Gives the current context's function of that name, or null.
using GlProcLoader = GlProc (*)(const char* name);

inline constexpr std::size_t kGlEntrySlots = 339;

namespace gl_slot {
#define RECOMP_GL_SLOT_NAME(slot, name, result, params) inline constexpr std::size_t name = slot;
RECOMP_GL_ENTRIES(RECOMP_GL_SLOT_NAME, RECOMP_GL_SLOT_NAME)
#undef RECOMP_GL_SLOT_NAME
}  // namespace gl_slot

// The constant facts of one slot: its name and its C prototype. (The
// prototypes name the OpenGL types unqualified; the nested namespace keeps
// them from spreading.)
namespace entries {
using namespace ::gl;
template <std::size_t Slot>
struct GlEntry;
#define RECOMP_GL_ENTRY_FACTS(slot, fn, result, params, is_forwarded) \
  template <>                                                         \
  struct GlEntry<slot> {                                              \
    static constexpr const char* name = #fn;                          \
    static constexpr bool forwarded = is_forwarded;                   \
    using Function = result(RECOMP_GLAPI*) params;                    \
  };
#define RECOMP_GL_ENTRY_FORWARDED(slot, fn, result, params) RECOMP_GL_ENTRY_FACTS(slot, fn, result, params, true)
#define RECOMP_GL_ENTRY_WRAPPED(slot, fn, result, params) RECOMP_GL_ENTRY_FACTS(slot, fn, result, params, false)
RECOMP_GL_ENTRIES(RECOMP_GL_ENTRY_FORWARDED, RECOMP_GL_ENTRY_WRAPPED)
#undef RECOMP_GL_ENTRY_FORWARDED
#undef RECOMP_GL_ENTRY_WRAPPED
#undef RECOMP_GL_ENTRY_FACTS
}  // namespace entries
using entries::GlEntry;

// The name of every slot, in slot order.
inline constexpr const char* kGlEntryNames[kGlEntrySlots] = {
#define RECOMP_GL_SLOT_TEXT(slot, name, result, params) #name,
    RECOMP_GL_ENTRIES(RECOMP_GL_SLOT_TEXT, RECOMP_GL_SLOT_TEXT)
#undef RECOMP_GL_SLOT_TEXT
};

extern GlProc gl_entry_cache[kGlEntrySlots];
extern GlProcLoader gl_proc_loader;

// Fills an empty slot or stops the run: "<name>" called before
// wglCreateContext while there is no loader, this OpenGL has no "<name>"
// when the driver lacks it.
GlProc load_gl_driver_entry(std::size_t slot, const char* name);

// The driver's entry point of a slot; never null.
inline GlProc gl_driver_entry(std::size_t slot, const char* name) {
  const GlProc entry = gl_entry_cache[slot];
  if (entry != nullptr) [[likely]]
    return entry;
  return load_gl_driver_entry(slot, name);
}

// The same, typed by the slot's prototype.
template <std::size_t Slot>
typename GlEntry<Slot>::Function gl_driver() {
  return reinterpret_cast<typename GlEntry<Slot>::Function>(gl_driver_entry(Slot, GlEntry<Slot>::name));
}

// Every slot empty and no loader, as when the process started (tests).
void clear_gl_driver_entries();

}  // namespace host::opengl
