#include "host/opengl/gl_entry_cache.h"

#include <algorithm>
#include <string>

#include "sys/fatal.h"

namespace host::opengl {

GlProc gl_entry_cache[kGlEntrySlots] = {};
GlProcLoader gl_proc_loader = nullptr;

GlProc load_gl_driver_entry(std::size_t slot, const char* name) {
  if (slot >= kGlEntrySlots) sys::fatal_error("OpenGL entry slot " + std::to_string(slot) + " is outside the table");
  if (gl_entry_cache[slot] != nullptr) return gl_entry_cache[slot];
  const std::string quoted = "\"" + std::string(name) + "\"";
  if (gl_proc_loader == nullptr) sys::fatal_error(quoted + " called before wglCreateContext");
  const GlProc entry = gl_proc_loader(name);
  if (entry == nullptr) sys::fatal_error("this OpenGL has no " + quoted);
  gl_entry_cache[slot] = entry;
  return entry;
}

void clear_gl_driver_entries() {
  std::fill(std::begin(gl_entry_cache), std::end(gl_entry_cache), nullptr);
  gl_proc_loader = nullptr;
}

}  // namespace host::opengl
