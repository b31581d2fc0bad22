// Every system library the runtime answers, in the order the resolver asks
// them (a DLL listed twice is asked in list order).
#include "host/kernel32/directories.h"
#include "host/kernel32/files.h"
#include "host/kernel32/kernel32_stubs.h"
#include "host/kernel32/memory.h"
#include "host/kernel32/modules.h"
#include "host/kernel32/process.h"
#include "host/kernel32/strings.h"
#include "host/kernel32/time.h"
#include "host/audio/directsound.h"
#include "host/audio/mixer_device.h"
#include "host/dinput/dinput.h"
#include "host/directdraw/directdraw.h"
#include "host/glide/glide_names.h"
#include "host/opengl/gl_discovery.h"
#include "host/registry/advapi32.h"
#include "host/user32/gdi32.h"
#include "host/user32/user32.h"
#include "host/user32/printf.h"
#include "host/winmm/small_libraries.h"
#include "host/winmm/winmm.h"
#include "host/wsock32/wsock32.h"
#include "loader/run/game_run.h"

namespace loader {

std::vector<host::ImportLibrary> runtime_import_libraries() {
  return {
      host::kernel32_files_library(),
      host::kernel32_directories_library(),
      host::kernel32_process_library(),
      host::kernel32_modules_library(),
      host::kernel32_memory_library(),
      host::kernel32_strings_library(),
      host::kernel32_time_library(),
      host::kernel32_stubs_library(),
      host::advapi32_library(),
      host::user32_library(),
      host::user32_printf_library(),
      // The pixel-format names are the OpenGL layer's.
      host::opengl::opengl_gdi32_library(),
      host::gdi32_library(),
      host::dinput_library(),
      host::ddraw_library(),
      host::winmm_library(),
      host::wsock32_library(),
      host::comctl32_library(),
      host::msvfw32_library(),
      host::dplayx_library(),
      host::dsound_library(),
      // audio.dll: the mixer device and the CD commands first, then the MCI error text.
      host::audio_mixer_library(),
      host::audio_mci_library(),
      host::glide_library(),
  };
}

}  // namespace loader
