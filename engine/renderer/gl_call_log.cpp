// The OpenGL call log: switches the call pointers between the driver entries
// and the logging wrappers, and opens and closes the log file. A console
// variable counts the frames the log stays on.
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/renderer/gl_binding.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;

namespace {

constexpr Address kLogCountName = 0x4f3964;
constexpr Address kNumberFormat = kTextIntegerFormat;
constexpr Address kFolderVariableName = kTextBasePathName;
constexpr Address kEmptyDefault = kTextEmpty;
constexpr Address kLogFileFormat = 0x4f5688;
constexpr Address kFirstLineFormat = kTextClassLine;
constexpr Address kLastLineText = 0x4f5670;

constexpr u32 kFileNameBytes = 1024;

}  // namespace

GUEST_CDECL(0x467270, gl_set_logging, void, (i32 enable)) {
  if (m.u32(kGlLogEnabled) == 0 && enable == 0) return;

  if (m.u32(kGlLogEnabled) != 0 && enable != 0) {
    // Counting down: the log stays on until the variable reaches 0.
    const i32 count = m.i32(m.u32(kLogCountVariable) + kCvarInteger);
    const Ptr text = routines::call_routine<Ptr>(m, self, routines::kStringFormatRotating, kNumberFormat, count - 1);
    call_service(m, self, kCvarStoreText, kLogCountName, text);
    if (m.i32(m.u32(kLogCountVariable) + kCvarInteger) != 0) return;
    enable = 0;
  }

  m.set_u32(kGlLogEnabled, u32(enable));

  if (enable != 0) {
    if (m.u32(kGlLogFile) == 0) {
      const StackBuffer locals(m, kFileNameBytes + 4);
      const Ptr file_name = locals.address();
      const Ptr clock = file_name + kFileNameBytes;
      call(m, crt_time, clock);
      const Ptr local_time = call(m, crt_localtime, clock);
      const Ptr folder = call_service<Ptr>(m, self, renderer::kCvarDeclare, kFolderVariableName, kEmptyDefault, 0);
      routines::call_routine<u32>(m, self, routines::kStringFormatBounded, file_name, kFileNameBytes, kLogFileFormat,
                                  m.u32(folder + kCvarString));
      m.set_u32(kGlLogFile, call(m, crt_fopen, file_name, kTextSecondWriteMode));
      // A log that could not be opened stays on but writes nothing.
      if (m.u32(kGlLogFile) != 0)
        call(m, crt_fprintf, m.u32(kGlLogFile), kFirstLineFormat, call(m, crt_asctime, local_time));
    }
    for (const GlFunction& f : kGlFunctions) m.set_u32(f.call_pointer, f.wrapper);
    return;
  }

  if (m.u32(kGlLogFile) != 0) {
    call(m, crt_fprintf, m.u32(kGlLogFile), kLastLineText);
    call(m, crt_fclose, m.u32(kGlLogFile));
    m.set_u32(kGlLogFile, 0);
  }
  for (const GlFunction& f : kGlFunctions) m.set_u32(f.call_pointer, m.u32(f.driver_entry));
}

}  // namespace engine
