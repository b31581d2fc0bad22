// The pixel format of the game window: the request, the ranking of every
// format the device context offers, and the OpenGL context made current.
#include "engine/common/image_data.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/renderer_services.h"
#include "sys/fatal.h"

namespace engine {

using namespace renderer;
using namespace renderer::backend;

namespace {

constexpr Address kVerboseVariable = 0xd3e430;
constexpr Address kImportDescribePixelFormat = 0x4d5028;
constexpr Address kImportSetPixelFormat = 0x4d502c;

// PIXELFORMATDESCRIPTOR offsets and flags.
constexpr u32 kDescriptorBytes = 40;
constexpr u32 kFlags = 4, kPixelType = 8, kColour = 9, kDepth = 23, kStencil = 24;
constexpr u32 kDoubleBuffer = 0x1, kStereo = 0x2, kDrawToWindow = 0x4, kSupportOpenGl = 0x20, kGeneric = 0x40,
              kGenericAccelerated = 0x1000;
constexpr u32 kTableEntries = 257;

u32 describe(Machine& m, Address caller, u32 format, Ptr descriptor) {
  const u32 dc = m.u32(kDeviceContext);
  if (m.i32(kDriverKind) > 0)
    return call_gl(m, caller, gl_call::wglDescribePixelFormat, dc, format, kDescriptorBytes, descriptor);
  return call_import_slot(m, caller, kImportDescribePixelFormat, dc, format, kDescriptorBytes, descriptor);
}

void copy_descriptor(Machine& m, Ptr to, Ptr from) {
  for (u32 i = 0; i < kDescriptorBytes; i += 4) m.set_u32(to + i, m.u32(from + i));
}

// Whether `candidate` displaces `best` by the ranking rules; false when no
// rule decides.
bool ranks_above(const Machine& m, Ptr candidate, Ptr best, Ptr request) {
  const u32 candidate_flags = m.u32(candidate + kFlags), best_flags = m.u32(best + kFlags);
  if (!(candidate_flags & kStereo) && (best_flags & kStereo) && !(m.u32(request + kFlags) & kStereo)) return true;
  const struct {
    u32 offset;
    bool larger_needs_request;
  } counts[] = {{kColour, false}, {kDepth, false}, {kStencil, true}};
  for (const auto& c : counts) {
    const u8 wanted = m.u8(request + c.offset), have = m.u8(best + c.offset), offered = m.u8(candidate + c.offset);
    if (have == wanted) continue;
    if (offered == wanted) return true;
    if (offered > have && (!c.larger_needs_request || wanted != 0)) return true;
  }
  return false;
}

}  // namespace

GUEST_CDECL(0x473510, render_fill_pixel_format, void, (Ptr descriptor, u32 colour, u32 depth, u32 stencil, i32 stereo)) {
  const StackBuffer built(m, kDescriptorBytes);
  for (u32 i = 0; i < kDescriptorBytes; i += 4) m.set_u32(built + i, 0);
  m.set_u16(built, kDescriptorBytes);
  m.set_u16(built + 2, 1);
  u32 flags = kDrawToWindow | kSupportOpenGl | kDoubleBuffer;
  m.set_u8(built + kColour, u8(colour));
  m.set_u8(built + kDepth, u8(depth));
  m.set_u8(built + kStencil, u8(stencil));
  if (stereo != 0) {
    renderer_print(m, self, 0, Address{0x4f82e0});
    flags |= kStereo;
    m.set_u32(kStereoEnabled, 1);
  } else {
    m.set_u32(kStereoEnabled, 0);
  }
  m.set_u32(built + kFlags, flags);
  copy_descriptor(m, descriptor, built);
}

GUEST_CDECL(0x4735e0, render_setup_gl_context, i32, (Ptr request)) {
  if (m.u32(kPixelFormatSet) != 1) {
    const StackBuffer table(m, kTableEntries * kDescriptorBytes);
    const auto entry = [&](u32 i) { return table.address() + kDescriptorBytes * i; };
    renderer_print(m, self, 0, Address{0x4f84e8}, u32(m.u8(request + kColour)), u32(m.u8(request + kDepth)),
                   u32(m.u8(request + kStencil)));
    i32 count = i32(describe(m, self, 1, entry(0)));
    if (count > 256) {
      renderer_print(m, self, 3, Address{0x4f84c4}, count, 256);
      count = 256;
    }
    renderer_print(m, self, 0, Address{0x4f84b0}, count - 1);
    for (i32 i = 1; i <= count; ++i) describe(m, self, u32(i), entry(u32(i)));

    const bool software_allowed = cvar_int(m, kAllowSoftwareGl) != 0;
    const bool verbose = cvar_int(m, kVerboseVariable) != 0;
    const u32 wanted_flags = m.u32(request + kFlags);
    u32 best = 0;
    for (i32 i = 1; i <= count; ++i) {
      const Ptr format = entry(u32(i));
      const u32 flags = m.u32(format + kFlags);
      if ((flags & kGeneric) && !software_allowed) {
        if (verbose) renderer_print(m, self, 0, Address{0x4f8484}, i);
        continue;
      }
      if (m.u8(format + kPixelType) != 0) {
        if (verbose) renderer_print(m, self, 0, Address{0x4f8464}, i);
        continue;
      }
      if ((flags & wanted_flags) != wanted_flags) {
        if (verbose) renderer_print(m, self, 0, Address{0x4f842c}, i, flags, wanted_flags);
        continue;
      }
      if (m.u8(format + kDepth) < 15) continue;
      if (m.u8(format + kStencil) < 4 && m.u8(request + kStencil) != 0) continue;
      if (best == 0 || ranks_above(m, format, entry(best), request)) best = u32(i);
    }
    if (best == 0) {
      renderer_print(m, self, 0, Address{0x4f83ec});
      return 1;
    }
    const u32 best_flags = m.u32(entry(best) + kFlags);
    renderer_print(m, self, 0,
                   (best_flags & kGeneric) ? Address{0x4f83cc}
                   : (best_flags & kGenericAccelerated) ? Address{0x4f83b0}
                                                        : Address{0x4f8390});
    copy_descriptor(m, request, entry(best));
    renderer_print(m, self, 0, Address{0x4f8374}, best);
    describe(m, self, best, request);

    const u32 dc = m.u32(kDeviceContext);
    if (m.i32(kDriverKind) > 0) {
      if (call_gl(m, self, gl_call::wglSetPixelFormat, dc, best, request) == 0) {
        renderer_print(m, self, 0, Address{0x4f8354});
        return 1;
      }
    } else if (call_import_slot(m, self, kImportSetPixelFormat, dc, best, request) == 0) {
      renderer_print(m, self, 0, Address{0x4f8338}, dc);
      return 1;
    }
    m.set_u32(kPixelFormatSet, 1);
  }

  if (m.u32(kGlContext) != 0) return 0;
  renderer_print(m, self, 0, Address{0x4f831c});
  m.set_u32(kGlContext, call_gl(m, self, gl_call::wglCreateContext, m.u32(kDeviceContext)));
  if (m.u32(kGlContext) == 0) {
    renderer_print(m, self, 0, kTextFailed);
    return 2;
  }
  renderer_print(m, self, 0, Address{0x4f55d0});
  renderer_print(m, self, 0, Address{0x4f8300});
  if (call_gl(m, self, gl_call::wglMakeCurrent, m.u32(kDeviceContext), m.u32(kGlContext)) == 0) {
    call_gl(m, self, gl_call::wglDeleteContext, m.u32(kGlContext));
    m.set_u32(kGlContext, 0);
    renderer_print(m, self, 0, kTextFailed);
    return 2;
  }
  renderer_print(m, self, 0, Address{0x4f55d0});
  return 0;
}

// An entry inside the context set-up, after the set-pixel-format call, that
// depends on its frame.
GUEST_CDECL(0x473938, render_setup_gl_context_after_set_format, void, ()) {
  sys::fatal_error("The game entered the OpenGL context set-up in the middle, which this runtime does not support.");
}

}  // namespace engine
