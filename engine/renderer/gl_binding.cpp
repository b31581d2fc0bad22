// Loading the OpenGL library and binding its entry points by name into the
// call pointers every renderer routine calls through.
#include "engine/renderer/gl_binding.h"

#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;

namespace {

// Texts of the engine's data.
constexpr Address kLoadingText = 0x4f5658;
constexpr Address kExtraLibraryMarker = kDriverNameB;
constexpr Address kExtraLibraryName = 0x4f5648;
constexpr Address kExtraLibraryFailedText = 0x4f5604;
constexpr Address kSystemPathFormat = 0x4f1140;
constexpr Address kLoadingPathFormat = 0x4f55dc;
constexpr Address kLoadFailedText = kTextFailed;
constexpr Address kBindingText = 0x4f55d0;
constexpr Address kShutdownText = 0x4f4170;
constexpr Address kFreeingText = 0x4f4154;

constexpr u32 kPathBytes = 1024;

}  // namespace

GUEST_CDECL(0x465080, gl_load_library, u32, (Ptr name)) {
  // Two text buffers: the path below, the system folder above it.
  const StackBuffer buffers(m, 2 * kPathBytes);
  const Ptr path = buffers.address();
  const Ptr system_folder = path + kPathBytes;

  call_slot<Stdcall>(m, kImportGetSystemDirectoryA, system_folder, kPathBytes);
  renderer_print(m, self, 0, kLoadingText);

  if (call(m, crt_strstr, name, kExtraLibraryMarker) != 0) {
    // Loaded for its side effects only; the handle is not kept.
    if (call_slot<Stdcall>(m, kImportLoadLibraryA, kExtraLibraryName) == 0) {
      renderer_print(m, self, 0, kExtraLibraryFailedText);
      return 0;
    }
  }

  // The path serves only the message; the library is loaded by the bare name.
  if (m.u8(name) == '!') {
    routines::call_routine<u32>(m, self, kStringCopyBounded, path, name, kPathBytes);
  } else {
    routines::call_routine<u32>(m, self, routines::kStringFormatBounded, path, kPathBytes, kSystemPathFormat,
                                system_folder, name);
  }
  renderer_print(m, self, 0, kLoadingPathFormat, path);

  m.set_u32(kGlLibraryHandle, call_slot<Stdcall>(m, kImportLoadLibraryA, name));
  if (m.u32(kGlLibraryHandle) == 0) {
    renderer_print(m, self, 0, kLoadFailedText);
    return 0;
  }
  renderer_print(m, self, 0, kBindingText);

  // A name the library lacks leaves 0 behind, untested.
  for (const GlFunction& f : kGlFunctions) {
    const u32 entry = call_slot<Stdcall>(m, kImportGetProcAddress, m.u32(kGlLibraryHandle), f.name_text);
    m.set_u32(f.driver_entry, entry);
    m.set_u32(f.call_pointer, entry);
  }
  for (const WglFunction& f : kWglFunctions)
    m.set_u32(f.call_pointer, call_slot<Stdcall>(m, kImportGetProcAddress, m.u32(kGlLibraryHandle), f.name_text));

  for (const Address pointer : kGlExtensionPointers) m.set_u32(pointer, 0);

  call(m, gl_set_logging, m.i32(m.u32(kLogCountVariable) + kCvarInteger));
  return 1;
}

GUEST_CDECL(0x4647e0, gl_unload_library, void, ()) {
  renderer_print(m, self, 0, kShutdownText);
  if (m.u32(kGlLibraryHandle) != 0) {
    renderer_print(m, self, 0, kFreeingText);
    call_slot<Stdcall>(m, kImportFreeLibrary, m.u32(kGlLibraryHandle));
  }
  // The driver entries stay: only a new load replaces them.
  m.set_u32(kGlLibraryHandle, 0);
  for (const GlFunction& f : kGlFunctions) m.set_u32(f.call_pointer, 0);
  for (const WglFunction& f : kWglFunctions) m.set_u32(f.call_pointer, 0);
}

}  // namespace engine
