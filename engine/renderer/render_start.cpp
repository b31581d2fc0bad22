// The interface exchange with the client, the renderer's start-up and
// shutdown, and the small export routines that belong with them.
#include "engine/renderer/render_start.h"

#include <cmath>

#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/renderer/front/front.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;

namespace {

// Routines of other renderer subsystems and of the engine, by guest address.
constexpr Address kByteorderInit = 0x43d540;
constexpr Address kFillFloatTable = 0x46fb50;
constexpr Address kNoiseSetUp = 0x47c0d0;
constexpr Address kSceneStateClear = 0x47bda0;
constexpr Address kConsoleVariablesSetUp = 0x460bd0;
constexpr Address kSwapFrameData = 0x47b320;
constexpr Address kOpenGlWindow = 0x471f20;
constexpr Address kRenderThreadStart = 0x47a9a0;
constexpr Address kBuildGlInfoText = 0x460790;
constexpr Address kSetDefaultGlState = 0x4605d0;
constexpr Address kImagesInit = 0x470190;
constexpr Address kShaderSystemStart = 0x479dd0;
constexpr Address kSkinSetUp = 0x4707a0;
constexpr Address kModelTableStart = 0x475220;
constexpr Address kRenderThreadHandOver = 0x47aa00;
constexpr Address kImagesShutdown = 0x4701c0;
constexpr Address kShaderShutdown = 0x47a310;
constexpr Address kModelShutdown = 0x474170;
constexpr Address kCloseGlWindow = 0x473a30;
constexpr Address kEffectTextureStep = 0x480050;
constexpr Address kWindowSetUp = 0x473d40;
constexpr Address kDisplayStyleSwitch = 0x473ee0;

constexpr Address kWrongVersionFormat = 0x4f3fa4;
constexpr Address kStartingText = 0x4f3f7c;
constexpr Address kStartedText = 0x4f3f1c;
constexpr Address kGlErrorFormat = 0x4f3f3c;
constexpr Address kGlInfoVariableName = kTextGlInfoName;
constexpr Address kShutdownFormat = 0x4f3f90;

constexpr Address kExports[kExportCount] = {
    0x461c60, 0x475100, 0x4742b0, 0x470400, 0x479a00, 0x479a50, 0x479aa0, 0x4751a0, 0x4830b0, 0x483cf0, 0x47b390,
    0x47b6b0, 0x47b760, 0x47b460, 0x47b840, 0x47b8d0, 0x47b660, 0x47a6f0, 0x481ac0, 0x482340, 0x481b20, 0x481c60,
    0x481dd0, 0x481f70, 0x461fb0, 0x482220, 0x482190, 0x47abf0, 0x482440, 0x4822b0, 0x47b1e0, 0x4828b0, 0x475300,
    0x475510, 0x475640, 0x475780, 0x4757c0, 0x481690, 0x481a10, 0x481a40, 0x481190, 0x480eb0, 0x480f50, 0x4392c0,
    0x461d40, 0x47c140, 0x460b70, 0x460ba0, 0x480e50, 0x480e80, 0x460780};

// The seven console commands, in the order the shutdown removes them.
constexpr Address kCommandNames[] = {0x4f372c, 0x4e2f84, 0x4f3750, 0x4f3744, 0x4f3738, 0x4f3718, 0x4f3720};

// The GL information text is printed as it is, never as a format.
const Literal kPlainText("%s");

void call_routine(Machine& m, Address caller, Address routine) { routines::call_routine<u32>(m, caller, routine); }

void build_wave_tables(Machine& m) {
  const ImageF32 sine_step{0x4d5eec}, one{kOneF}, low{kMinusOneF}, ramp_step{0x4d5ee8}, triangle_step{0x4d5798};
  const ImageF64 sine_scale_a{kRingDegrees}, sine_scale_b{kRingRadians}, ramp_top{kOneD};
  const Address sine = kWaveTables[0], square = kWaveTables[1], triangle = kWaveTables[2], ramp = kWaveTables[3],
                inverse_ramp = kWaveTables[4];
  for (u32 i = 0; i < kWaveSize; ++i) {
    const double x = double(i);
    m.set_f32(sine + 4 * i, to_f32(std::sin(((x * sine_step(m)) * sine_scale_a(m)) * sine_scale_b(m))));
    m.set_f32(square + 4 * i, i < 512 ? one(m) : low(m));
    const double p = x * ramp_step(m);
    m.set_f32(ramp + 4 * i, to_f32(p));
    m.set_f32(inverse_ramp + 4 * i, to_f32(ramp_top(m) - p));
    double t;
    if (i < 256) {
      t = x * triangle_step(m);
    } else if (i < 512) {
      t = double(one(m)) - m.f32(triangle + 4 * (i - 256));
    } else {
      t = -double(m.f32(triangle + 4 * (i - 512)));
    }
    m.set_f32(triangle + 4 * i, to_f32(t));
  }
}

}  // namespace

GUEST_CDECL(0x461d60, render_exchange_interfaces, u32, (i32 version, Ptr services)) {
  for (u32 k = 0; k < kServiceCount; ++k) m.set_u32(kServiceTable + 4 * k, m.u32(services + 4 * k));
  for (u32 k = 0; k < kExportCount; ++k) m.set_u32(kExportTable + 4 * k, 0);
  if (version != kInterfaceVersion) {
    renderer_print(m, self, 0, kWrongVersionFormat, kInterfaceVersion, version);
    return 0;
  }
  call(m, render_start_up);
  for (u32 k = 0; k < kExportCount; ++k) m.set_u32(kExportTable + 4 * k, kExports[k]);
  return kExportTable;
}

GUEST_CDECL(0x461960, render_start_up, void, ()) {
  renderer_print(m, self, 0, kStartingText);
  for (u32 i = 0; i < 0x18463; ++i) m.set_u32(0xcdbd60 + 4 * i, 0);
  for (u32 i = 0; i < 0x258; ++i) m.set_u32(0xcdada0 + 4 * i, 0);
  for (u32 i = 0; i < 0x6984; ++i) m.set_u32(0xcc06e0 + 4 * i, 0);
  call_routine(m, self, kByteorderInit);

  m.set_u8(0xcdc279, 0);
  for (u32 i = 0; i < 1000; ++i) m.set_u32(0xcd8d80 + 4 * i, 0xFFFFFFFFu);
  m.set_u8(0xcdc278, 0xFF);
  m.set_u8(0xcdc27a, 0xFF);
  m.set_u8(0xcdc27b, 0xFF);
  build_wave_tables(m);

  const u32 now = call_service(m, self, kTimeMs);
  m.set_u32(kStartTime, now == 0 ? 0xFFFFFFFFu : now);  // 0 means "not started"

  call_routine(m, self, kFillFloatTable);
  call_routine(m, self, kNoiseSetUp);
  call_routine(m, self, kSceneStateClear);
  call_routine(m, self, kConsoleVariablesSetUp);

  m.set_u32(kFrameData, call_service(m, self, kAllocTag3, kFrameDataBytes));
  m.set_u32(kSecondFrameData,
            cvar_int(m, front::kRenderThreadVariable) != 0 ? call_service(m, self, kAllocTag3, kFrameDataBytes) : 0);
  call_routine(m, self, kSwapFrameData);

  if (m.u32(kWindowWidth) == 0) {
    call_routine(m, self, kOpenGlWindow);
    const StackBuffer size(m, 4);
    call_gl(m, self, gl_call::glGetIntegerv, 0x0D33u, size.address());  // GL_MAX_TEXTURE_SIZE
    const i32 largest = m.i32(size.address());
    m.set_i32(kMaxTextureSize, largest > 0 ? largest : 0);
  }
  call_routine(m, self, kRenderThreadStart);

  routines::call_routine<u32>(m, self, kBuildGlInfoText, kGlInfoText);
  renderer_print(m, self, 0, kPlainText.address(), kGlInfoText);
  call_service(m, self, kCvarStoreText, kGlInfoVariableName, kGlInfoText);
  call_routine(m, self, kSetDefaultGlState);

  if (m.u32(backend::kCombineCapability) != 0) {
    m.set_u32(0xd3e4fc, 0);
    m.set_u32(0xd3e500, 0);
    constexpr std::pair<u32, float> kCombine[] = {{0x8571, 34165.0f}, {0x8572, 8448.0f}, {0x8580, 34167.0f},
                                                  {0x8590, 768.0f},   {0x8581, 5890.0f}, {0x8591, 768.0f},
                                                  {0x8582, 34167.0f}, {0x8592, 770.0f}};
    for (const auto& [name, value] : kCombine) call_gl(m, self, gl_call::glTexEnvf, 0x2300u, name, value);
  }

  call_routine(m, self, kImagesInit);
  call_routine(m, self, kShaderSystemStart);
  call_routine(m, self, kSkinSetUp);
  call_routine(m, self, kModelTableStart);

  const u32 error = call_gl(m, self, gl_call::glGetError);
  if (error != 0) renderer_print(m, self, 0, kGlErrorFormat, error);
  renderer_print(m, self, 0, kStartedText);
}

GUEST_CDECL(0x461c60, render_teardown, void, (i32 destroy_window)) {
  renderer_print(m, self, 0, kShutdownFormat, destroy_window);
  for (const Address name : kCommandNames) call_service(m, self, kCommandUnregister, name);
  if (m.u32(kRegistrationFlag) != 0) {
    call_routine(m, self, kSubmitCommands);
    call_routine(m, self, kRenderThreadHandOver);
    call_routine(m, self, kImagesShutdown);
  }
  m.set_u32(kRegistrationFlag, 0);
  call_routine(m, self, kShaderShutdown);
  for (const Address block : {kFrameData, kSecondFrameData}) {
    if (m.u32(block) != 0) {
      call_service(m, self, kFree, m.u32(block));
      m.set_u32(block, 0);
    }
  }
  call_routine(m, self, kModelShutdown);
  if (destroy_window != 0) call_routine(m, self, kCloseGlWindow);
  call_service(m, self, kFreeTag11);
}

// Sets the effect time and goes on in the effect-texture step, which returns
// to our caller.
GUEST_CDECL(0x461d40, render_step_effect_textures, Tail, (i32 milliseconds)) {
  m.set_f32(0xcdae18, to_f32(double(milliseconds) * ImageF32{kMsToSecondsF}(m)));
  return tail_jump(m, kEffectTextureStep);
}

namespace {
void copy_display_config(Machine& m, Ptr buffer) {
  for (u32 i = 0; i < kGlDisplayConfigBytes; i += 4) m.set_u32(buffer + i, m.u32(backend::kGlConfig + i));
}
}  // namespace

GUEST_CDECL(0x460b70, render_set_window_rect, void, (i32 mode, Ptr buffer)) {
  routines::call_routine<u32>(m, self, kWindowSetUp, mode);
  copy_display_config(m, buffer);
}

GUEST_CDECL(0x460ba0, render_set_fullscreen_style, void, (i32 flag, Ptr buffer)) {
  routines::call_routine<u32>(m, self, kDisplayStyleSwitch, flag);
  copy_display_config(m, buffer);
}

GUEST_CDECL(0x460780, render_get_gl_info_text, u32, ()) { return kGlInfoText; }

}  // namespace engine
