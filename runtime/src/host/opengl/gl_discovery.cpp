#include "host/opengl/gl_discovery.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/kernel32/modules.h"
#include "host/mod/guest_strings.h"
#include "host/opengl/gl_entry_cache.h"
#include "host/opengl/gl_forwarding.h"
#include "host/opengl/gl_frame_end.h"
#include "host/opengl/gl_gamma.h"
#include "host/opengl/gl_texture_parameters.h"
#include "host/opengl/gl_viewport.h"
#include "host/video/video_state.h"
#include "sys/fatal.h"

namespace host::opengl {

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using u32 = std::uint32_t;

// The window's video record when the game's OpenGL has a context to run in.
video::VideoState* opengl_video(MachineState& m) {
  video::VideoState* video = host_of(m).video.get();
  if (video == nullptr || video->mode == video::PresentMode::Processor) return nullptr;
  return video;
}

u32 wglGetProcAddress(MachineState& m, GuestAddress name) {
  return resolve_opengl_name(m, read_guest_cstr(m, name));
}

u32 wglCreateContext(MachineState& m, u32 /*hdc*/) {
  video::VideoState* video = opengl_video(m);
  if (video == nullptr || video->sdl.SDL_GL_GetProcAddress == nullptr) {
    std::fputs("opengl32: no window with OpenGL, so no context\n", stdout);
    return 0;
  }
  gl_proc_loader = reinterpret_cast<GlProcLoader>(video->sdl.SDL_GL_GetProcAddress);
  return kGlContextHandle;
}

u32 wglDescribePixelFormat(MachineState& m, u32 /*hdc*/, u32 format, u32 bytes, GuestAddress descriptor) {
  if (descriptor == 0 || format != 1 || bytes < kPixelFormatDescriptorSize) return 1;
  std::memset(m.ptr(descriptor + 2), 0, kPixelFormatDescriptorSize - 2);
  m.set_u16(descriptor, kPixelFormatDescriptorSize);  // nSize
  m.set_u16(descriptor + 2, 1);                       // nVersion
  m.set_u32(descriptor + 4, 0x25);  // PFD_DOUBLEBUFFER | PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL
  m.set_u8(descriptor + 8, 0);      // PFD_TYPE_RGBA
  m.set_u8(descriptor + 9, 32);     // colour bits
  const std::uint8_t channels[] = {8, 16, 8, 8, 8, 0, 8, 24};  // red, green, blue, alpha: bits, shift
  for (u32 i = 0; i < 8; ++i) m.set_u8(descriptor + 10 + i, channels[i]);
  m.set_u8(descriptor + 23, 24);  // depth bits
  m.set_u8(descriptor + 24, 8);   // stencil bits
  return 1;
}

u32 wglSwapIntervalEXT(MachineState& m, u32 interval) {
  if (video::VideoState* video = opengl_video(m); video && video->sdl.SDL_GL_SetSwapInterval) {
    const bool accepted = video->sdl.SDL_GL_SetSwapInterval(static_cast<int>(interval));
    video->vsync = interval != 0 && accepted;
  }
  return 1;
}

constexpr ImportFunction kWrapped[] = {
    {"glViewport", gl_viewport},
    {"glScissor", gl_scissor},
    {"glReadBuffer", gl_read_buffer},
    {"glDrawBuffer", gl_draw_buffer},
    {"glTexParameterf", gl_tex_parameterf},
    {"glTexParameteri", gl_tex_parameteri},
    {"glLockArraysEXT", fixed_stub<0, 2>},
    {"glUnlockArraysEXT", fixed_stub<0, 0>},
    {"wglSwapBuffers", stdcall_import<swap_buffers>},
    {"wglGetProcAddress", stdcall_import<wglGetProcAddress>},
    {"wglCreateContext", stdcall_import<wglCreateContext>},
    {"wglDeleteContext", fixed_stub<1, 1>},
    {"wglMakeCurrent", fixed_stub<1, 2>},
    {"wglShareLists", fixed_stub<1, 2>},
    {"wglGetCurrentContext", fixed_stub<kGlContextHandle, 0>},
    {"wglGetCurrentDC", fixed_stub<kGlContextHandle, 0>},
    {"wglChoosePixelFormat", fixed_stub<1, 2>},
    {"wglSetPixelFormat", fixed_stub<1, 3>},
    {"wglGetPixelFormat", fixed_stub<1, 1>},
    {"wglDescribePixelFormat", stdcall_import<wglDescribePixelFormat>},
    {"wglSwapIntervalEXT", stdcall_import<wglSwapIntervalEXT>},
};

constexpr ImportFunction kGdi32PixelFormats[] = {
    {"ChoosePixelFormat", fixed_stub<1, 2>},
    {"SetPixelFormat", fixed_stub<1, 3>},
    {"GetPixelFormat", fixed_stub<1, 1>},
    {"DescribePixelFormat", stdcall_import<wglDescribePixelFormat>},
    {"SwapBuffers", stdcall_import<swap_buffers>},
    {"GetDeviceGammaRamp", get_device_gamma_ramp},
    {"SetDeviceGammaRamp", set_device_gamma_ramp},
};

}  // namespace

cpu::ImportImplementation wrapped_opengl_function(std::string_view name) {
  for (const ImportFunction& function : kWrapped)
    if (function.name == name) return function.implementation;
  return nullptr;
}

cpu::ImportImplementation opengl_procedure(std::string_view name) {
  if (const cpu::ImportImplementation wrapped = wrapped_opengl_function(name)) return wrapped;
  return resolve_opengl(name);
}

ImportLibrary opengl_gdi32_library() { return {"gdi32.dll", {kGdi32PixelFormats}}; }

void install_opengl_names(::HostState& host) { host.opengl_procedures = opengl_procedure; }

}  // namespace host::opengl
