// The program entry, the engine's platform start-up and the main loop.
#include <algorithm>

#include "engine/crt/crt.h"
#include "engine/common/image_data.h"
#include "engine/platform/net/net.h"
#include "engine/platform/platform.h"
#include "engine/platform/switch_tables.h"
#include "engine/platform/win32.h"
#include "engine/sound/sound_system.h"

namespace engine {

using namespace platform;

namespace {

constexpr Address kRefusedModuleA = 0x4f15e4, kRefusedModuleB = 0x4f15c8;
constexpr Address kRefusedText = 0x4f152c, kRefusedCaption = 0x4f15c0;
constexpr Address kWorkingDirectoryFormat = 0x4f1514;
constexpr Address kInputRestartName = 0x4f1508, kNetRestartName = 0x4f14fc;
constexpr Address kNoVersionText = 0x4f14e4, kOldVersionText = 0x4f14b4, kWin32sText = 0x4f1494;
constexpr Address kMajorName = 0x4f1480, kMinorName = 0x4f146c, kVersionFormat = kTextIntegerFormat;
constexpr Address kInstanceName = 0x4f1414, kWindowProcName = 0x4f1408, kHandleFormat = kTextDecimalFormat;
constexpr Address kProcessorName = kTextProcessorName, kProcessorDefault = 0x4f1400;
constexpr Address kDetectingText = 0x4f13d4, kBadClassText = 0x4f1340, kForcedText = 0x4f1328;
constexpr Address kUnknownProcessorText = 0x4f12e0, kProcessorShownText = kTextClassLine;
constexpr Address kClassName = 0x4f12d4, kUserNameName = 0x4f12c8;
constexpr Address kClassIndex = 0x458ff8;  // one byte per class 0 to 48
constexpr Address kClassCases = 0x458fd8;  // eight case addresses, the last the default
constexpr Address kClassTexts[] = {0x4f13cc, 0x4f13b8, 0x4f13a0, 0x4f1388, 0x4f1374, 0x4f1364, 0x4f1358};

struct ForcedClass {
  Address keyword;
  u32 class_code;
};
constexpr ForcedClass kForcedClasses[] = {{0x4f13cc, 0}, {0x4f1324, 33}, {0x4f1320, 34},
                                          {0x4f1318, 48}, {0x4f130c, 35}, {0x4f1308, 16}};

constexpr u32 kPlatformWin32s = 0, kPlatformWindows = 1, kPlatformNt = 2;

// The C runtime's _getcwd, as the engine's runtime gets it from the system.
template <Address Caller>
void working_directory(Machine& m, Ptr buffer, u32 size) {
  const u32 length = win32::call(m, Caller, win32::GetCurrentDirectoryA, size, buffer);
  if (length == 0 || length >= size) m.set_u8(buffer, 0);
}

template <Address Caller>
Ptr format_rotating(Machine& m, Address format, u32 value) {
  return call_routine<Ptr>(m, Caller, routines::kStringFormatRotating, format, value);
}

}  // namespace

GUEST_CDECL(0x458bf0, sys_input_restart_command, void, ()) {
  call(m, input_shutdown);
  call(m, input_init);
}

GUEST_CDECL(0x458c00, sys_net_restart_command, void, ()) {
  call_routine<void>(m, self, kNetConfig, m.u32(net::kNetworkingEnabled));
}

GUEST_CDECL(0x458c10, sys_startup, void, ()) {
  win32::call(m, self, win32::timeBeginPeriod, 1u);
  call_routine<void>(m, self, kCommandRegister, kInputRestartName, sys_input_restart_command().address);
  call_routine<void>(m, self, kCommandRegister, kNetRestartName, sys_net_restart_command().address);

  m.set_u32(kSysOsVersion, 148);
  if (win32::call(m, self, win32::GetVersionExA, kSysOsVersion) == 0) call(m, sys_fatal_error, kNoVersionText);
  if (m.u32(kOsMajor) < 4) call(m, sys_fatal_error, kOldVersionText);
  const u32 platform_id = m.u32(kOsPlatform);
  if (platform_id == kPlatformWin32s) call(m, sys_fatal_error, kWin32sText);

  call_routine<void>(m, self, core::kCvarStoreText, kMajorName, format_rotating<self>(m, kVersionFormat, m.u32(kOsMajor)));
  call_routine<void>(m, self, core::kCvarStoreText, kMinorName, format_rotating<self>(m, kVersionFormat, m.u32(kOsMinor)));
  Address platform_text = 0x4f142c;
  if (platform_id == kPlatformNt) {
    platform_text = kNtPlatformText;
  } else if (platform_id == kPlatformWindows) {
    const u32 build = m.u32(kOsBuild) & 0xffff;
    platform_text = build >= 1998 ? 0x4f145c : build >= 1111 ? 0x4f144c : 0x4f1444;
  }
  call_routine<void>(m, self, core::kCvarStoreText, kPlatformVariableName, platform_text);

  call_routine<Ptr>(m, self, kCvarDeclare, kInstanceName,
                    format_rotating<self>(m, kHandleFormat, m.u32(kSysInstance)), 0x40u);
  call_routine<Ptr>(m, self, kCvarDeclare, kWindowProcName,
                    format_rotating<self>(m, kHandleFormat, sys_main_window_proc().address), 0x40u);
  const Ptr selection = call_routine<Ptr>(m, self, kCvarDeclare, kProcessorName, kProcessorDefault, 0u);

  u32 class_code = 0;
  if (call_routine<i32>(m, self, routines::kStringIcompare, m.u32(selection + kCvarString), kProcessorDefault) == 0) {
    engine_print(m, self, kDetectingText);
    class_code = call(m, sys_processor_id);
    if (class_code > 48) com_error(m, self, kErrorFatal, kBadClassText, class_code);
    // The engine's switch: the class's byte picks a case; the last case is
    // the default, the others give the texts in the order of their code.
    const u32 index = m.u8(kClassIndex + class_code);
    const u32 default_case = m.u32(kClassCases + 4 * 7);
    const u32 entry = index < 8 ? m.u32(kClassCases + 4 * index) : default_case;
    if (entry == default_case) com_error(m, self, kErrorFatal, kBadClassText, class_code);
    u32 rank = 0;
    for (u32 i = 0; i < 7; ++i) {
      const u32 other = m.u32(kClassCases + 4 * i);
      if (other != default_case && other < entry) {
        bool counted_before = false;
        for (u32 j = 0; j < i; ++j) counted_before |= m.u32(kClassCases + 4 * j) == other;
        if (!counted_before) ++rank;
      }
    }
    call_routine<void>(m, self, core::kCvarStoreText, kProcessorName, kClassTexts[std::min<u32>(rank, 6)]);
  } else {
    engine_print(m, self, kForcedText);
    const Ptr text = m.u32(selection + kCvarString);
    bool known = false;
    for (const ForcedClass& f : kForcedClasses) {
      if (call_routine<i32>(m, self, routines::kStringIcompare, text, f.keyword) == 0) {
        class_code = f.class_code;
        known = true;
        break;
      }
    }
    if (!known) engine_print(m, self, kUnknownProcessorText, text);
  }
  call_routine<void>(m, self, core::kCvarStoreNumber, kClassName, float(class_code));
  engine_print(m, self, kProcessorShownText, m.u32(selection + kCvarString));
  call_routine<void>(m, self, core::kCvarStoreText, kUserNameName, call(m, sys_user_name));
  call(m, input_init);
}

GUEST_STDCALL(0x459030, program_main, u32, (u32 instance, u32 previous, Ptr command_line, u32)) {
  if (previous != 0) return 0;
  {
    StackBuffer module(m, 300);
    m.set_u8(module, 0);
    win32::call(m, self, win32::GetModuleFileNameA, 0u, Ptr(module), 300u);
    m.set_u8(module + 299, 0);
    if (call(m, crt_stricmp, Ptr(module), kRefusedModuleA) == 0 ||
        call(m, crt_stricmp, Ptr(module), kRefusedModuleB) == 0) {
      win32::call(m, self, win32::MessageBoxA, 0u, kRefusedText, kRefusedCaption, 0u);
      win32::call(m, self, win32::ExitProcess, 1u);
      return 0;
    }
  }
  m.set_u32(kSysInstance, instance);
  call_routine<void>(m, self, kStringCopyBounded, kSysCommandLine, command_line, i32(kSysCommandLineSize));
  call(m, sys_console_create);
  win32::call(m, self, win32::SetErrorMode, 1u);
  call(m, sys_time_ms);
  call_routine<void>(m, self, kEngineInit, kSysCommandLine);
  call_routine<void>(m, self, kNetInit);
  routines::call_dispatched(m, self, audio_startup, 1);
  {
    StackBuffer folder(m, 128);
    working_directory<self>(m, folder, 128);
    engine_print(m, self, kWorkingDirectoryFormat, Ptr(folder));
  }
  if (cvar_int(m, kCvarServerOnly) == 0 && cvar_int(m, kCvarConsoleWindow) == 0)
    call(m, sys_console_set_visible, 0, 0u);

  for (;;) {
    const Ptr mode_switch = m.u32(kCvarServerOnly);
    if (m.u32(kSysMinimized) != 0 || (mode_switch != 0 && m.i32(mode_switch + kCvarInteger) != 0))
      win32::call(m, self, win32::Sleep, 5u);
    // _controlfp(~0, 0x8001F): every floating-point exception masked.
    m.x87_control |= 0x3D;
    const i32 start = call(m, sys_time_ms);
    call(m, input_frame);
    call_routine<void>(m, self, kEngineFrame);
    m.set_u32(kSysFrameMsecTotal, m.u32(kSysFrameMsecTotal) + u32(call(m, sys_time_ms) - start));
    m.set_u32(kSysFrameCount, m.u32(kSysFrameCount) + 1);
  }
}

}  // namespace engine
