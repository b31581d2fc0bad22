// The OpenGL entry points of the renderer: one row per function, from which
// the library binding, the call-log switch, the logging wrappers and the
// named call pointers are all generated.
//
//   GUEST_TABLE_ENTRY(wrapper, name, name text, call pointer, driver entry,
//                     argument bytes, log format, line form)
//
// Rows are in the order the library binding resolves them: byte order of the
// names. `wrapper` is the guest entry of the function's logging wrapper,
// `name text` the guest address of the name GetProcAddress is given, `call
// pointer` the word every renderer routine calls through and `driver entry`
// the word that keeps the driver's own address while the log is on. The
// line form says what the wrapper's log line shows (gl_log_wrappers.cpp).
// The collector of translated entries reads the GUEST_TABLE_ENTRY rows.
#pragma once

#include "cpu/guest.h"
#include "engine/renderer/backend/gl_backend.h"

namespace engine::renderer {

using namespace guest;

// clang-format off
#define RENDER_GL_FUNCTIONS(GUEST_TABLE_ENTRY) \
  GUEST_TABLE_ENTRY(0x468fb0, glAccum, 0x4f55c8, 0xcdb9e4, 0x72e284, 8, 0x4f5694, TextOnly)                                                            \
  GUEST_TABLE_ENTRY(0x468fe0, glAlphaFunc, 0x4f55bc, 0xcdb890, 0x72d880, 8, 0x4f56a0, Printed<Int, Float>)                                             \
  GUEST_TABLE_ENTRY(0x469020, glAreTexturesResident, 0x4f55a4, 0xcdb86c, 0xcdbaf8, 12, 0x4f56bc, TextOnly)                                             \
  GUEST_TABLE_ENTRY(0x469050, glArrayElement, 0x4f5594, 0xcdb8f0, 0x72e338, 4, 0x4f56d4, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x469080, glBegin, 0x4f558c, 0xcdbc54, 0x72d778, 4, 0x4f56e4, ModeLine)                                                            \
  GUEST_TABLE_ENTRY(0x469300, glBindTexture, 0x4f557c, 0xcdb9a0, 0x72d878, 8, 0x4f5790, Printed<Int, Int>)                                             \
  GUEST_TABLE_ENTRY(0x469330, glBitmap, 0x4f5570, 0xcdbb0c, 0x72e274, 28, 0x4f57ac, TextOnly)                                                          \
  GUEST_TABLE_ENTRY(0x469370, glBlendFunc, 0x4f5564, 0xcdba70, 0x72d88c, 8, 0x4f57b8, BlendLine)                                                       \
  GUEST_TABLE_ENTRY(0x469660, glCallList, 0x4f5558, 0xcdbb48, 0x72e1d8, 4, 0x4f5840, Printed<Int>)                                                     \
  GUEST_TABLE_ENTRY(0x469690, glCallLists, 0x4f554c, 0xcdb9d8, 0x72d898, 12, 0x4f5854, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x4696c0, glClear, 0x4f5544, 0xcdba60, 0x72e300, 4, 0x4f58c8, ClearLines)                                                          \
  GUEST_TABLE_ENTRY(0x469770, glClearAccum, 0x4f5534, 0xcdb888, 0x72d6a4, 16, 0x4f58dc, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x4697a0, glClearColor, 0x4f5524, 0xcdbb94, 0x72d8b8, 16, 0x4f58ec, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x4697d0, glClearDepth, 0x4f5514, 0xcdb8cc, 0x72d73c, 8, 0x4f58fc, Printed<Double>)                                                \
  GUEST_TABLE_ENTRY(0x469800, glClearIndex, 0x4f5504, 0xcdb73c, 0x72e280, 4, 0x4f5910, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x469830, glClearStencil, 0x4f54f4, 0xcdb8ec, 0x72e2d0, 4, 0x4f5920, Printed<Int>)                                                 \
  GUEST_TABLE_ENTRY(0x469860, glClipPlane, 0x4f54e8, 0xcdbb3c, 0x72d67c, 8, 0x4f5938, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x469890, glColor3b, 0x4f54dc, 0xcdbb58, 0x72e198, 12, 0x4f5948, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x4698c0, glColor3bv, 0x4f54d0, 0xcdbc68, 0x72e37c, 4, 0x4f5954, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x4698f0, glColor3d, 0x4f54c4, 0xcdbb64, 0x72e1b4, 24, 0x4f5960, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x469930, glColor3dv, 0x4f54b8, 0xcdbcb4, 0x72e358, 4, 0x4f596c, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x469960, glColor3f, 0x4f54ac, 0xcdb7ec, 0x72e1b0, 12, 0x4f5978, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x469990, glColor3fv, 0x4f54a0, 0xcdbc9c, 0x72e364, 4, 0x4f5984, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x4699c0, glColor3i, 0x4f5494, 0xcdb804, 0x72e1e4, 12, 0x4f5990, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x4699f0, glColor3iv, 0x4f5488, 0xcdbc34, 0x72e2c8, 4, 0x4f599c, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x469a20, glColor3s, 0x4f547c, 0xcdb80c, 0x72e1dc, 12, 0x4f59a8, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x469a50, glColor3sv, 0x4f5470, 0xcdbb14, 0x72e308, 4, 0x4f59b4, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x469a80, glColor3ub, 0x4f5464, 0xcdbb20, 0x72e2fc, 12, 0x4f59c0, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x469ab0, glColor3ubv, 0x4f5458, 0xcdb744, 0x72d770, 4, 0x4f59cc, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x469ae0, glColor3ui, 0x4f544c, 0xcdbb1c, 0x72e304, 12, 0x4f59dc, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x469b10, glColor3uiv, 0x4f5440, 0xcdb720, 0x72d738, 4, 0x4f59e8, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x469b40, glColor3us, 0x4f5434, 0xcdbb30, 0x72e2f4, 12, 0x4f59f8, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x469b70, glColor3usv, 0x4f5428, 0xcdb85c, 0x72d724, 4, 0x4f5a04, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x469ba0, glColor4b, 0x4f541c, 0xcdb7e8, 0x72e1ac, 16, 0x4f5a14, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x469bd0, glColor4bv, 0x4f5410, 0xcdbc98, 0x72e360, 4, 0x4f5a20, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x469c00, glColor4d, 0x4f5404, 0xcdb7f8, 0x72e1f0, 32, 0x4f5a2c, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x469c50, glColor4dv, 0x4f53f8, 0xcdbc3c, 0x72e2c4, 4, 0x4f5a38, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x469c80, glColor4f, 0x4f53ec, 0xcdb800, 0x72e1ec, 16, 0x4f5a44, Printed<Float, Float, Float, Float>)                              \
  GUEST_TABLE_ENTRY(0x469ce0, glColor4fv, 0x4f53e0, 0xcdbc28, 0x72e2dc, 4, 0x4f5a60, PointedFloats<4>)                                                 \
  GUEST_TABLE_ENTRY(0x469d30, glColor4i, 0x4f53d4, 0xcdb808, 0x72e1f4, 16, 0x4f5a7c, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x469d60, glColor4iv, 0x4f53c8, 0xcdbc44, 0x72e2ac, 4, 0x4f5a88, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x469d90, glColor4s, 0x4f53bc, 0xcdb810, 0x72e180, 16, 0x4f5a94, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x469dc0, glColor4sv, 0x4f53b0, 0xcdbb24, 0x72e270, 4, 0x4f5aa0, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x469df0, glColor4ub, 0x4f53a4, 0xcdbb34, 0x72e2f0, 16, 0x4f5a14, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x469e20, glColor4ubv, 0x4f5398, 0xcdb850, 0x72d720, 4, 0x4f5aac, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x469e50, glColor4ui, 0x4f538c, 0xcdbb28, 0x72e2f8, 16, 0x4f5abc, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x469e80, glColor4uiv, 0x4f5380, 0xcdb840, 0x72d70c, 4, 0x4f5ac8, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x469eb0, glColor4us, 0x4f5374, 0xcdbb10, 0x72e278, 16, 0x4f5ad8, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x469ee0, glColor4usv, 0x4f5368, 0xcdb7bc, 0x72d6e8, 4, 0x4f5ae4, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x469f10, glColorMask, 0x4f535c, 0xcdba48, 0x72e220, 16, 0x4f5af4, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x469f40, glColorMaterial, 0x4f534c, 0xcdb878, 0x72d77c, 8, 0x4f5b04, TextOnly)                                                    \
  GUEST_TABLE_ENTRY(0x469f70, glColorPointer, 0x4f533c, 0xcdba18, 0x72d79c, 16, 0x4f5b18, ArrayLine<0x469ff8, 0x469f89>)                               \
  GUEST_TABLE_ENTRY(0x46a030, glCopyPixels, 0x4f532c, 0xcdba5c, 0x72d7f0, 20, 0x4f5bb8, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46a070, glCopyTexImage1D, 0x4f5318, 0xcdb7cc, 0x72e29c, 28, 0x4f5bc8, TextOnly)                                                  \
  GUEST_TABLE_ENTRY(0x46a0b0, glCopyTexImage2D, 0x4f5304, 0xcdb7d4, 0x72e290, 32, 0x4f5bdc, TextOnly)                                                  \
  GUEST_TABLE_ENTRY(0x46a100, glCopyTexSubImage1D, 0x4f52f0, 0xcdbac4, 0x72e238, 24, 0x4f5bf0, TextOnly)                                               \
  GUEST_TABLE_ENTRY(0x46a140, glCopyTexSubImage2D, 0x4f52dc, 0xcdbac0, 0x72e214, 32, 0x4f5c08, TextOnly)                                               \
  GUEST_TABLE_ENTRY(0x46a190, glCullFace, 0x4f52d0, 0xcdbb8c, 0x72e28c, 4, 0x4f5c20, FaceLine)                                                         \
  GUEST_TABLE_ENTRY(0x46a1d0, glDeleteLists, 0x4f52c0, 0xcdbc58, 0x72d860, 8, 0x4f5c40, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46a200, glDeleteTextures, 0x4f52ac, 0xcdbaf0, 0x72e288, 8, 0x4f5c50, TextOnly)                                                   \
  GUEST_TABLE_ENTRY(0x46a230, glDepthFunc, 0x4f52a0, 0xcdb7e4, 0x72d6a0, 4, 0x4f5c64, ComparisonLine)                                                  \
  GUEST_TABLE_ENTRY(0x46a2d0, glDepthMask, 0x4f5294, 0xcdbcbc, 0x72e2e0, 4, 0x4f5cd4, FlagLine)                                                        \
  GUEST_TABLE_ENTRY(0x46a310, glDepthRange, 0x4f5284, 0xcdb844, 0x72dd2c, 16, 0x4f5d18, Printed<Double, Double>)                                       \
  GUEST_TABLE_ENTRY(0x46a360, glDisable, 0x4f5278, 0xcdbc18, 0x72d764, 4, 0x4f5d30, CapabilityLine<0x46a444, 0x46a42c, 0x46a38b, 0x46a3ec>)            \
  GUEST_TABLE_ENTRY(0x46a4f0, glDisableClientState, 0x4f5260, 0xcdbaf4, 0x72e2ec, 4, 0x4f5de8, CapabilityLine<0x46a5d4, 0x46a5bc, 0x46a51b, 0x46a57c>) \
  GUEST_TABLE_ENTRY(0x46a680, glDrawArrays, 0x4f5250, 0xcdbb88, 0x72d7a0, 12, 0x4f5e04, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46a6b0, glDrawBuffer, 0x4f5240, 0xcdbb38, 0x72d7cc, 4, 0x4f5e14, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46a6e0, glDrawElements, 0x4f5230, 0xcdb7c0, 0x72e318, 16, 0x4f5e24, DrawElementsLine<0x46a774, 0x46a6f9>)                        \
  GUEST_TABLE_ENTRY(0x46a7a0, glDrawPixels, 0x4f5220, 0xcdb764, 0x72dd00, 20, 0x4f5e48, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46a7e0, glEdgeFlag, 0x4f5214, 0xcdba6c, 0x72d69c, 4, 0x4f5e58, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x46a810, glEdgeFlagPointer, 0x4f5200, 0xcdb99c, 0x72e35c, 8, 0x4f5e64, TextOnly)                                                  \
  GUEST_TABLE_ENTRY(0x46a840, glEdgeFlagv, 0x4f51f4, 0xcdb94c, 0x72d72c, 4, 0x4f5e78, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46a870, glEnable, 0x4f51e8, 0xcdb7c4, 0x72d768, 4, 0x4f5e88, CapabilityLine<0x46a954, 0x46a93c, 0x46a89b, 0x46a8fc>)             \
  GUEST_TABLE_ENTRY(0x46aa00, glEnableClientState, 0x4f51d4, 0xcdbbc4, 0x72d844, 4, 0x4f5e98, CapabilityLine<0x46aae4, 0x46aacc, 0x46aa2b, 0x46aa8c>)  \
  GUEST_TABLE_ENTRY(0x46ab90, glEnd, 0x4f51cc, 0xcdb820, 0x72d850, 0, 0x4f5eb4, Jump)                                                                  \
  GUEST_TABLE_ENTRY(0x46abb0, glEndList, 0x4f51c0, 0xcdb794, 0x72e234, 0, 0x4f5ebc, Jump)                                                              \
  GUEST_TABLE_ENTRY(0x46abd0, glEvalCoord1d, 0x4f51b0, 0xcdbb60, 0x72d6b4, 8, 0x4f5ec8, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46ac00, glEvalCoord1dv, 0x4f51a0, 0xcdb95c, 0x72d74c, 4, 0x4f5ed8, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46ac30, glEvalCoord1f, 0x4f5190, 0xcdbb54, 0x72d874, 4, 0x4f5ee8, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46ac60, glEvalCoord1fv, 0x4f5180, 0xcdb928, 0x72d734, 4, 0x4f5ef8, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46ac90, glEvalCoord2d, 0x4f5170, 0xcdbb50, 0x72d870, 16, 0x4f5f08, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46acc0, glEvalCoord2dv, 0x4f5160, 0xcdb908, 0x72d760, 4, 0x4f5f18, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46acf0, glEvalCoord2f, 0x4f5150, 0xcdbb40, 0x72d868, 8, 0x4f5f28, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46ad20, glEvalCoord2fv, 0x4f5140, 0xcdb944, 0x72d754, 4, 0x4f5f38, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46ad50, glEvalMesh1, 0x4f5134, 0xcdbc04, 0x72e2cc, 12, 0x4f5f48, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46ad80, glEvalMesh2, 0x4f5128, 0xcdbc00, 0x72e2d8, 20, 0x4f5f58, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46adc0, glEvalPoint1, 0x4f5118, 0xcdb814, 0x72d8a8, 4, 0x4f5f68, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46adf0, glEvalPoint2, 0x4f5108, 0xcdb818, 0x72d8a0, 8, 0x4f5f78, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46ae20, glFeedbackBuffer, 0x4f50f4, 0xcdb84c, 0x72d7ac, 12, 0x4f5f88, TextOnly)                                                  \
  GUEST_TABLE_ENTRY(0x46ae50, glFinish, 0x4f50e8, 0xcdbc1c, 0x72e34c, 0, 0x4f5f9c, Jump)                                                               \
  GUEST_TABLE_ENTRY(0x46ae70, glFlush, 0x4f50e0, 0xcdbad4, 0x72d68c, 0, 0x4f5fa8, Jump)                                                                \
  GUEST_TABLE_ENTRY(0x46ae90, glFogf, 0x4f50d8, 0xcdbb5c, 0x72e36c, 8, 0x4f5fb4, TextOnly)                                                             \
  GUEST_TABLE_ENTRY(0x46aec0, glFogfv, 0x4f50d0, 0xcdba9c, 0x72e2d4, 8, 0x4f5fbc, TextOnly)                                                            \
  GUEST_TABLE_ENTRY(0x46aef0, glFogi, 0x4f50c8, 0xcdbb44, 0x72e370, 8, 0x4f5fc8, TextOnly)                                                             \
  GUEST_TABLE_ENTRY(0x46af20, glFogiv, 0x4f50c0, 0xcdbaa4, 0x72e374, 8, 0x4f5fd0, TextOnly)                                                            \
  GUEST_TABLE_ENTRY(0x46af50, glFrontFace, 0x4f50b4, 0xcdbb70, 0x72d748, 4, 0x4f5fdc, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46af80, glFrustum, 0x4f50a8, 0xcdb748, 0x72dccc, 48, 0x4f5fec, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x46afe0, glGenLists, 0x4f509c, 0xcdb714, 0xcdb884, 4, 0x4f5ff8, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x46b010, glGenTextures, 0x4f508c, 0xcdba20, 0x72dd34, 8, 0x4f6004, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46b040, glGetBooleanv, 0x4f507c, 0xcdba68, 0x72d790, 8, 0x4f6014, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46b070, glGetClipPlane, 0x4f506c, 0xcdbbfc, 0x72dd3c, 8, 0x4f6024, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46b0a0, glGetDoublev, 0x4f505c, 0xcdba14, 0x72e204, 8, 0x4f6034, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46b0d0, glGetError, 0x4f5050, 0xcdb8f8, 0xcdbbdc, 0, 0x4f6044, Jump)                                                             \
  GUEST_TABLE_ENTRY(0x46b0f0, glGetFloatv, 0x4f5044, 0xcdb834, 0x72dcf8, 8, 0x4f6050, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46b120, glGetIntegerv, 0x4f5034, 0xcdb874, 0x72e320, 8, 0x4f6060, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46b150, glGetLightfv, 0x4f5024, 0xcdb990, 0x72e21c, 12, 0x4f6070, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46b180, glGetLightiv, 0x4f5014, 0xcdba04, 0x72e224, 12, 0x4f6080, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46b1b0, glGetMapdv, 0x4f5008, 0xcdb74c, 0x72d668, 12, 0x4f6090, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46b1e0, glGetMapfv, 0x4f4ffc, 0xcdb77c, 0x72d6a8, 12, 0x4f609c, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46b210, glGetMapiv, 0x4f4ff0, 0xcdb760, 0x72d6c0, 12, 0x4f60a8, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46b240, glGetMaterialfv, 0x4f4fe0, 0xcdb924, 0x72e2b4, 12, 0x4f60b4, TextOnly)                                                   \
  GUEST_TABLE_ENTRY(0x46b270, glGetMaterialiv, 0x4f4fd0, 0xcdb90c, 0x72e2e4, 12, 0x4f60c8, TextOnly)                                                   \
  GUEST_TABLE_ENTRY(0x46b2a0, glGetPixelMapfv, 0x4f4fc0, 0xcdbacc, 0x72e378, 8, 0x4f60dc, TextOnly)                                                    \
  GUEST_TABLE_ENTRY(0x46b2d0, glGetPixelMapuiv, 0x4f4fac, 0xcdbc4c, 0x72e1d0, 8, 0x4f60f0, TextOnly)                                                   \
  GUEST_TABLE_ENTRY(0x46b300, glGetPixelMapusv, 0x4f4f98, 0xcdbb2c, 0x72e190, 8, 0x4f6104, TextOnly)                                                   \
  GUEST_TABLE_ENTRY(0x46b330, glGetPointerv, 0x4f4f88, 0xcdba58, 0x72e2c0, 8, 0x4f6118, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46b360, glGetPolygonStipple, 0x4f4f74, 0xcdb734, 0x72e2b0, 4, 0x4f6128, TextOnly)                                                \
  GUEST_TABLE_ENTRY(0x46b390, glGetString, 0x4f4f68, 0xcdba94, 0xcdbc70, 4, 0x4f6140, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46b3c0, glGetTexEnvfv, 0x4f4f58, 0xcdba64, 0x72d784, 12, 0x4f6150, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46b3f0, glGetTexEnviv, 0x4f4f48, 0xcdba4c, 0x72d788, 12, 0x4f6160, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46b420, glGetTexGendv, 0x4f4f38, 0xcdb894, 0x72e24c, 12, 0x4f6170, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46b450, glGetTexGenfv, 0x4f4f28, 0xcdb88c, 0x72e228, 12, 0x4f6180, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46b480, glGetTexGeniv, 0x4f4f18, 0xcdb880, 0x72e22c, 12, 0x4f6190, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46b4b0, glGetTexImage, 0x4f4f08, 0xcdb848, 0x72dd30, 20, 0x4f61a0, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46b4f0, glGetTexLevelParameterfv, 0x4f4ef0, 0xcdbb78, 0x72d81c, 16, 0x4f61b0, TextOnly)                                          \
  GUEST_TABLE_ENTRY(0x46b520, glGetTexLevelParameteriv, 0x4f4ed8, 0xcdbb7c, 0x72d820, 16, 0x4f61cc, TextOnly)                                          \
  GUEST_TABLE_ENTRY(0x46b550, glGetTexParameterfv, 0x4f4ec4, 0xcdb980, 0x72d670, 12, 0x4f61e8, TextOnly)                                               \
  GUEST_TABLE_ENTRY(0x46b580, glGetTexParameteriv, 0x4f4eb0, 0xcdb970, 0x72d680, 12, 0x4f6200, TextOnly)                                               \
  GUEST_TABLE_ENTRY(0x46b5b0, glHint, 0x4f4ea8, 0xcdbc14, 0x72d6b0, 8, 0x4f6218, Printed<Int, Int>)                                                    \
  GUEST_TABLE_ENTRY(0x46b5e0, glIndexMask, 0x4f4e9c, 0xcdb830, 0x72e244, 4, 0x4f6230, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46b610, glIndexPointer, 0x4f4e8c, 0xcdb8fc, 0x72d7a8, 12, 0x4f6240, TextOnly)                                                    \
  GUEST_TABLE_ENTRY(0x46b640, glIndexd, 0x4f4e80, 0xcdbaa8, 0x72e20c, 8, 0x4f6250, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46b670, glIndexdv, 0x4f4e74, 0xcdb8e0, 0x72e2bc, 4, 0x4f625c, TextOnly)                                                          \
  GUEST_TABLE_ENTRY(0x46b6a0, glIndexf, 0x4f4e68, 0xcdbab0, 0x72e210, 4, 0x4f6268, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46b6d0, glIndexfv, 0x4f4e5c, 0xcdb948, 0x72d704, 4, 0x4f6274, TextOnly)                                                          \
  GUEST_TABLE_ENTRY(0x46b700, glIndexi, 0x4f4e50, 0xcdbaac, 0x72e1fc, 4, 0x4f6280, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46b730, glIndexiv, 0x4f4e44, 0xcdb950, 0x72d6f4, 4, 0x4f628c, TextOnly)                                                          \
  GUEST_TABLE_ENTRY(0x46b760, glIndexs, 0x4f4e38, 0xcdbab8, 0x72e248, 4, 0x4f6298, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46b790, glIndexsv, 0x4f4e2c, 0xcdb938, 0x72d6d8, 4, 0x4f62a4, TextOnly)                                                          \
  GUEST_TABLE_ENTRY(0x46b7c0, glIndexub, 0x4f4e20, 0xcdb914, 0x72d6d4, 4, 0x4f62b0, TextOnly)                                                          \
  GUEST_TABLE_ENTRY(0x46b7f0, glIndexubv, 0x4f4e14, 0xcdb9c0, 0x72e27c, 4, 0x4f62bc, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x46b820, glInitNames, 0x4f4e08, 0xcdbb80, 0x72e1c0, 0, 0x4f62c8, Jump)                                                            \
  GUEST_TABLE_ENTRY(0x46b840, glInterleavedArrays, 0x4f4df4, 0xcdbb74, 0x72dd38, 12, 0x4f62d8, TextOnly)                                               \
  GUEST_TABLE_ENTRY(0x46b870, glIsEnabled, 0x4f4de8, 0xcdbbbc, 0xcdb864, 4, 0x4f62f0, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46b8a0, glIsList, 0x4f4ddc, 0xcdb87c, 0xcdba2c, 4, 0x4f6300, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46b8d0, glIsTexture, 0x4f4dd0, 0xcdbb6c, 0xcdba88, 4, 0x4f630c, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46b900, glLightModelf, 0x4f4dc0, 0xcdb708, 0x72e340, 8, 0x4f631c, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46b930, glLightModelfv, 0x4f4db0, 0xcdbaa0, 0x72e2e8, 8, 0x4f632c, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46b960, glLightModeli, 0x4f4da0, 0xcdb70c, 0x72e348, 8, 0x4f633c, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46b990, glLightModeliv, 0x4f4d90, 0xcdba74, 0x72e2a8, 8, 0x4f634c, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46b9c0, glLightf, 0x4f4d84, 0xcdba28, 0x72e268, 12, 0x4f635c, TextOnly)                                                          \
  GUEST_TABLE_ENTRY(0x46b9f0, glLightfv, 0x4f4d78, 0xcdbb90, 0x72d8bc, 12, 0x4f6368, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x46ba20, glLighti, 0x4f4d6c, 0xcdba24, 0x72e258, 12, 0x4f6374, TextOnly)                                                          \
  GUEST_TABLE_ENTRY(0x46ba50, glLightiv, 0x4f4d60, 0xcdbb9c, 0x72d8c8, 12, 0x4f6380, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x46ba80, glLineStipple, 0x4f4d50, 0xcdbc64, 0x72dd24, 8, 0x4f638c, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46bab0, glLineWidth, 0x4f4d44, 0xcdb8a4, 0x72d75c, 4, 0x4f639c, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46bae0, glListBase, 0x4f4d38, 0xcdb704, 0x72d740, 4, 0x4f63ac, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x46bb10, glLoadIdentity, 0x4f4d28, 0xcdb780, 0x72e1b8, 0, 0x4f63b8, Jump)                                                         \
  GUEST_TABLE_ENTRY(0x46bb30, glLoadMatrixd, 0x4f4d18, 0xcdb858, 0x72d8b0, 4, 0x4f63c8, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46bb60, glLoadMatrixf, 0x4f4d08, 0xcdb854, 0x72d8a4, 4, 0x4f63d8, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46bb90, glLoadName, 0x4f4cfc, 0xcdb8dc, 0x72d718, 4, 0x4f63e8, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x46bbc0, glLogicOp, 0x4f4cf0, 0xcdbb68, 0x72e158, 4, 0x4f63f4, TextOnly)                                                          \
  GUEST_TABLE_ENTRY(0x46bbf0, glMap1d, 0x4f4ce8, 0xcdb96c, 0x72e294, 32, 0x4f6400, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46bc40, glMap1f, 0x4f4ce0, 0xcdb910, 0x72e298, 24, 0x4f640c, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46bc80, glMap2d, 0x4f4cd8, 0xcdb920, 0x72e2a0, 56, 0x4f6418, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46bcf0, glMap2f, 0x4f4cd0, 0xcdb92c, 0x72e2a4, 40, 0x4f6424, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46bd40, glMapGrid1d, 0x4f4cc4, 0xcdba44, 0x72d8b4, 20, 0x4f6430, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46bd80, glMapGrid1f, 0x4f4cb8, 0xcdba3c, 0x72d8ac, 12, 0x4f6440, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46bdb0, glMapGrid2d, 0x4f4cac, 0xcdba38, 0x72d89c, 40, 0x4f6450, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46be00, glMapGrid2f, 0x4f4ca0, 0xcdba34, 0x72d894, 24, 0x4f6460, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46be40, glMaterialf, 0x4f4c94, 0xcdbbf0, 0x72d888, 12, 0x4f6470, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46be70, glMaterialfv, 0x4f4c84, 0xcdb8ac, 0x72d774, 12, 0x4f6480, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46bea0, glMateriali, 0x4f4c78, 0xcdbbe8, 0x72d884, 12, 0x4f6490, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46bed0, glMaterialiv, 0x4f4c68, 0xcdb898, 0x72d76c, 12, 0x4f64a0, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46bf00, glMatrixMode, 0x4f4c58, 0xcdb8b4, 0x72dcfc, 4, 0x4f64b0, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46bf30, glMultMatrixd, 0x4f4c48, 0xcdba40, 0x72e19c, 4, 0x4f64c0, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46bf60, glMultMatrixf, 0x4f4c38, 0xcdba10, 0x72e1a8, 4, 0x4f64d0, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46bf90, glNewList, 0x4f4c2c, 0xcdb89c, 0x72d744, 8, 0x4f64e0, TextOnly)                                                          \
  GUEST_TABLE_ENTRY(0x46bfc0, glNormal3b, 0x4f4c20, 0xcdbbb4, 0x72e16c, 12, 0x4f64ec, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46bff0, glNormal3bv, 0x4f4c14, 0xcdb838, 0x72dd10, 4, 0x4f64f8, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46c020, glNormal3d, 0x4f4c08, 0xcdbbac, 0x72e160, 24, 0x4f6508, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46c060, glNormal3dv, 0x4f4bfc, 0xcdb824, 0x72dd18, 4, 0x4f6514, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46c090, glNormal3f, 0x4f4bf0, 0xcdbbc0, 0x72e168, 12, 0x4f6524, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46c0c0, glNormal3fv, 0x4f4be4, 0xcdb82c, 0x72dd0c, 4, 0x4f6530, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46c0f0, glNormal3i, 0x4f4bd8, 0xcdbc8c, 0x72e178, 12, 0x4f6540, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46c120, glNormal3iv, 0x4f4bcc, 0xcdb81c, 0x72dd04, 4, 0x4f654c, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46c150, glNormal3s, 0x4f4bc0, 0xcdbca8, 0x72e150, 12, 0x4f655c, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46c180, glNormal3sv, 0x4f4bb4, 0xcdb7b4, 0x72dcec, 4, 0x4f6568, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46c1b0, glNormalPointer, 0x4f4ba4, 0xcdb9b4, 0x72d8c0, 12, 0x4f6578, TextOnly)                                                   \
  GUEST_TABLE_ENTRY(0x46c1e0, glOrtho, 0x4f4b9c, 0xcdb918, 0x72e230, 48, 0x4f658c, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46c240, glPassThrough, 0x4f4b8c, 0xcdbc40, 0x72d6dc, 4, 0x4f6598, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46c270, glPixelMapfv, 0x4f4b7c, 0xcdb724, 0x72d794, 12, 0x4f65a8, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46c2a0, glPixelMapuiv, 0x4f4b6c, 0xcdb7a4, 0x72e380, 12, 0x4f65b8, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c2d0, glPixelMapusv, 0x4f4b5c, 0xcdb738, 0x72e314, 12, 0x4f65c8, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c300, glPixelStoref, 0x4f4b4c, 0xcdbc2c, 0x72e14c, 8, 0x4f65d8, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46c330, glPixelStorei, 0x4f4b3c, 0xcdbc24, 0x72e154, 8, 0x4f65e8, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46c360, glPixelTransferf, 0x4f4b28, 0xcdbc30, 0x72dcdc, 8, 0x4f65f8, TextOnly)                                                   \
  GUEST_TABLE_ENTRY(0x46c390, glPixelTransferi, 0x4f4b14, 0xcdbc38, 0x72dcd4, 8, 0x4f660c, TextOnly)                                                   \
  GUEST_TABLE_ENTRY(0x46c3c0, glPixelZoom, 0x4f4b08, 0xcdbae4, 0x72e2b8, 8, 0x4f6620, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46c3f0, glPointSize, 0x4f4afc, 0xcdba80, 0x72d78c, 4, 0x4f6630, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46c420, glPolygonMode, 0x4f4aec, 0xcdb91c, 0x72d830, 8, 0x4f6640, Printed<Int, Int>)                                             \
  GUEST_TABLE_ENTRY(0x46c450, glPolygonOffset, 0x4f4adc, 0xcdb8c4, 0x72e144, 8, 0x4f6660, TextOnly)                                                    \
  GUEST_TABLE_ENTRY(0x46c480, glPolygonStipple, 0x4f4ac8, 0xcdbc0c, 0x72d71c, 4, 0x4f6674, TextOnly)                                                   \
  GUEST_TABLE_ENTRY(0x46c4b0, glPopAttrib, 0x4f4abc, 0xcdbae0, 0x72d840, 0, 0x4f6688, Jump)                                                            \
  GUEST_TABLE_ENTRY(0x46c4d0, glPopClientAttrib, 0x4f4aa8, 0xcdb83c, 0x72d6b8, 0, 0x4f6698, Jump)                                                      \
  GUEST_TABLE_ENTRY(0x46c4f0, glPopMatrix, 0x4f4a9c, 0xcdbadc, 0x72d82c, 0, 0x4f66ac, Jump)                                                            \
  GUEST_TABLE_ENTRY(0x46c510, glPopName, 0x4f4a90, 0xcdb7d8, 0x72e164, 0, 0x4f66bc, Jump)                                                              \
  GUEST_TABLE_ENTRY(0x46c530, glPrioritizeTextures, 0x4f4a78, 0xcdbc60, 0x72dd08, 12, 0x4f66c8, TextOnly)                                              \
  GUEST_TABLE_ENTRY(0x46c560, glPushAttrib, 0x4f4a68, 0xcdba54, 0x72d780, 4, 0x4f66e0, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46c590, glPushClientAttrib, 0x4f4a54, 0xcdb778, 0x72d8c4, 4, 0x4f66f0, TextOnly)                                                 \
  GUEST_TABLE_ENTRY(0x46c5c0, glPushMatrix, 0x4f4a44, 0xcdb8b0, 0x72d728, 0, 0x4f6704, Jump)                                                           \
  GUEST_TABLE_ENTRY(0x46c5e0, glPushName, 0x4f4a38, 0xcdb93c, 0x72d80c, 4, 0x4f6714, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x46c610, glRasterPos2d, 0x4f4a28, 0xcdb958, 0x72dcd0, 16, 0x4f6720, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c640, glRasterPos2dv, 0x4f4a18, 0xcdb78c, 0x72d7d4, 4, 0x4f6730, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c670, glRasterPos2f, 0x4f4a08, 0xcdb954, 0x72dce4, 8, 0x4f6740, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46c6a0, glRasterPos2fv, 0x4f49f8, 0xcdb798, 0x72d7f4, 4, 0x4f6730, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c6d0, glRasterPos2i, 0x4f49e8, 0xcdb964, 0x72dcf4, 8, 0x4f6750, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46c700, glRasterPos2iv, 0x4f49d8, 0xcdb7a0, 0x72d800, 4, 0x4f6760, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c730, glRasterPos2s, 0x4f49c8, 0xcdb8c0, 0x72e1d4, 8, 0x4f6770, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46c760, glRasterPos2sv, 0x4f49b8, 0xcdb728, 0x72d848, 4, 0x4f6780, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c790, glRasterPos3d, 0x4f49a8, 0xcdb968, 0x72dce0, 24, 0x4f6790, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c7d0, glRasterPos3dv, 0x4f4998, 0xcdb79c, 0x72d804, 4, 0x4f67a0, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c800, glRasterPos3f, 0x4f4988, 0xcdb960, 0x72dcf0, 12, 0x4f67b0, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c830, glRasterPos3fv, 0x4f4978, 0xcdb7a8, 0x72d818, 4, 0x4f67c0, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c860, glRasterPos3i, 0x4f4968, 0xcdb978, 0x72e1cc, 12, 0x4f67d0, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c890, glRasterPos3iv, 0x4f4958, 0xcdb754, 0x72d824, 4, 0x4f67e0, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c8c0, glRasterPos3s, 0x4f4948, 0xcdb8c8, 0x72e1e8, 12, 0x4f67f0, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c8f0, glRasterPos3sv, 0x4f4938, 0xcdb740, 0x72d84c, 4, 0x4f6800, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c920, glRasterPos4d, 0x4f4928, 0xcdb97c, 0x72dce8, 32, 0x4f6810, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c970, glRasterPos4dv, 0x4f4918, 0xcdb750, 0x72d828, 4, 0x4f6820, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c9a0, glRasterPos4f, 0x4f4908, 0xcdb974, 0x72e1c4, 16, 0x4f6830, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46c9d0, glRasterPos4fv, 0x4f48f8, 0xcdb75c, 0x72d838, 4, 0x4f6840, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46ca00, glRasterPos4i, 0x4f48e8, 0xcdb984, 0x72e1e0, 16, 0x4f6850, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46ca30, glRasterPos4iv, 0x4f48d8, 0xcdb774, 0x72d83c, 4, 0x4f6860, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46ca60, glRasterPos4s, 0x4f48c8, 0xcdb8d4, 0x72e1f8, 16, 0x4f6870, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46ca90, glRasterPos4sv, 0x4f48b8, 0xcdb700, 0x72d86c, 4, 0x4f6880, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46cac0, glReadBuffer, 0x4f48a8, 0xcdb7ac, 0x72dd14, 4, 0x4f6890, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46caf0, glReadPixels, 0x4f4898, 0xcdb758, 0x72e18c, 28, 0x4f68a0, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46cb30, glRectd, 0x4f4890, 0xcdb7b0, 0x72d87c, 32, 0x4f68b0, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46cb80, glRectdv, 0x4f4884, 0xcdb710, 0x72d6c8, 8, 0x4f68bc, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46cbb0, glRectf, 0x4f487c, 0xcdb7b8, 0x72d85c, 16, 0x4f68c8, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46cbe0, glRectfv, 0x4f4870, 0xcdb718, 0x72d714, 8, 0x4f68d4, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46cc10, glRecti, 0x4f4868, 0xcdb7dc, 0x72d864, 16, 0x4f68e0, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46cc40, glRectiv, 0x4f485c, 0xcdb790, 0x72d700, 8, 0x4f68ec, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46cc70, glRects, 0x4f4854, 0xcdb7d0, 0x72d890, 16, 0x4f68f8, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46cca0, glRectsv, 0x4f4848, 0xcdb76c, 0x72d810, 8, 0x4f6904, TextOnly)                                                           \
  GUEST_TABLE_ENTRY(0x46ccd0, glRenderMode, 0x4f4838, 0xcdba50, 0xcdb7f0, 4, 0x4f6910, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46cd00, glRotated, 0x4f482c, 0xcdb730, 0x72e26c, 32, 0x4f6920, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x46cd50, glRotatef, 0x4f4820, 0xcdb72c, 0x72e264, 16, 0x4f692c, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x46cd80, glScaled, 0x4f4814, 0xcdb868, 0x72d7b0, 24, 0x4f6938, TextOnly)                                                          \
  GUEST_TABLE_ENTRY(0x46cdc0, glScalef, 0x4f4808, 0xcdb870, 0x72d7a4, 12, 0x4f6944, TextOnly)                                                          \
  GUEST_TABLE_ENTRY(0x46cdf0, glScissor, 0x4f47fc, 0xcdbb98, 0x72dcd8, 16, 0x4f6950, Printed<Int, Int, Int, Int>)                                      \
  GUEST_TABLE_ENTRY(0x46ce30, glSelectBuffer, 0x4f47ec, 0xcdb828, 0x72e15c, 8, 0x4f6970, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46ce60, glShadeModel, 0x4f47dc, 0xcdbbb0, 0x72d808, 4, 0x4f6980, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46ce90, glStencilFunc, 0x4f47cc, 0xcdb8d0, 0x72dd28, 12, 0x4f6990, TextOnly)                                                     \
  GUEST_TABLE_ENTRY(0x46cec0, glStencilMask, 0x4f47bc, 0xcdb8a0, 0x72d814, 4, 0x4f69a0, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46cef0, glStencilOp, 0x4f47b0, 0xcdb8f4, 0x72d664, 12, 0x4f69b0, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46cf20, glTexCoord1d, 0x4f47a0, 0xcdbcac, 0x72d7fc, 8, 0x4f69c0, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46cf50, glTexCoord1dv, 0x4f4790, 0xcdba1c, 0x72d698, 4, 0x4f69d0, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46cf80, glTexCoord1f, 0x4f4780, 0xcdbcb8, 0x72d7f8, 4, 0x4f69e0, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46cfb0, glTexCoord1fv, 0x4f4770, 0xcdb9ec, 0x72d6ac, 4, 0x4f69f0, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46cfe0, glTexCoord1i, 0x4f4760, 0xcdbc88, 0x72d7e8, 4, 0x4f6a00, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46d010, glTexCoord1iv, 0x4f4750, 0xcdba08, 0x72d6c4, 4, 0x4f6a10, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d040, glTexCoord1s, 0x4f4740, 0xcdbc6c, 0x72d7c0, 4, 0x4f6a20, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46d070, glTexCoord1sv, 0x4f4730, 0xcdb994, 0x72d6fc, 4, 0x4f6a30, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d0a0, glTexCoord2d, 0x4f4720, 0xcdbcb0, 0x72d7ec, 16, 0x4f6a40, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d0d0, glTexCoord2dv, 0x4f4710, 0xcdba00, 0x72d6bc, 4, 0x4f6a50, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d100, glTexCoord2f, 0x4f4700, 0xcdbc90, 0x72d7e4, 8, 0x4f6a60, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46d130, glTexCoord2fv, 0x4f46f0, 0xcdb9c4, 0x72d660, 4, 0x4f6a70, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d160, glTexCoord2i, 0x4f46e0, 0xcdbca0, 0x72d7dc, 8, 0x4f6a80, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46d190, glTexCoord2iv, 0x4f46d0, 0xcdb9d4, 0x72d674, 4, 0x4f6a90, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d1c0, glTexCoord2s, 0x4f46c0, 0xcdbc7c, 0x72d7b8, 8, 0x4f6aa0, TextOnly)                                                       \
  GUEST_TABLE_ENTRY(0x46d1f0, glTexCoord2sv, 0x4f46b0, 0xcdbb08, 0x72d710, 4, 0x4f6ab0, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d220, glTexCoord3d, 0x4f46a0, 0xcdbc84, 0x72d7e0, 24, 0x4f6ac0, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d260, glTexCoord3dv, 0x4f4690, 0xcdb9cc, 0x72d66c, 4, 0x4f6ad0, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d290, glTexCoord3f, 0x4f4680, 0xcdbca4, 0x72d7d8, 12, 0x4f6ae0, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d2c0, glTexCoord3fv, 0x4f4670, 0xcdb9a8, 0x72d678, 4, 0x4f6af0, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d2f0, glTexCoord3i, 0x4f4660, 0xcdbc74, 0x72d7c8, 12, 0x4f6b00, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d320, glTexCoord3iv, 0x4f4650, 0xcdb9bc, 0x72d688, 4, 0x4f6b10, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d350, glTexCoord3s, 0x4f4640, 0xcdbc50, 0x72d7b4, 12, 0x4f6b20, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d380, glTexCoord3sv, 0x4f4630, 0xcdbad8, 0x72d6d0, 4, 0x4f6b30, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d3b0, glTexCoord4d, 0x4f4620, 0xcdbc94, 0x72d7d0, 32, 0x4f6b40, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d400, glTexCoord4dv, 0x4f4610, 0xcdb9ac, 0x72d684, 4, 0x4f6b50, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d430, glTexCoord4f, 0x4f4600, 0xcdbc78, 0x72d7c4, 16, 0x4f6b60, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d460, glTexCoord4fv, 0x4f45f0, 0xcdb98c, 0x72d6f0, 4, 0x4f6b70, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d490, glTexCoord4i, 0x4f45e0, 0xcdbc80, 0x72d7bc, 16, 0x4f6b80, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d4c0, glTexCoord4iv, 0x4f45d0, 0xcdb9a4, 0x72d708, 4, 0x4f6b90, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d4f0, glTexCoord4s, 0x4f45c0, 0xcdbc5c, 0x72d798, 16, 0x4f6ba0, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d520, glTexCoord4sv, 0x4f45b0, 0xcdbabc, 0x72d6e4, 4, 0x4f6bb0, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d550, glTexCoordPointer, 0x4f459c, 0xcdb930, 0x72d730, 16, 0x4f6bc0, ArrayLine<0x46d5d8, 0x46d569>)                            \
  GUEST_TABLE_ENTRY(0x46d610, glTexEnvf, 0x4f4590, 0xcdb768, 0x72e218, 12, 0x4f6be8, Printed<Int, Int, Float>)                                         \
  GUEST_TABLE_ENTRY(0x46d650, glTexEnvfv, 0x4f4584, 0xcdbbec, 0x72e354, 12, 0x4f6c08, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46d680, glTexEnvi, 0x4f4578, 0xcdb770, 0x72e368, 12, 0x4f6c14, Printed<Int, Int, Int>)                                           \
  GUEST_TABLE_ENTRY(0x46d6c0, glTexEnviv, 0x4f456c, 0xcdbba8, 0x72e30c, 12, 0x4f6c34, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46d6f0, glTexGend, 0x4f4560, 0xcdb71c, 0x72e240, 16, 0x4f6c40, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x46d720, glTexGendv, 0x4f4554, 0xcdbae8, 0x72d750, 12, 0x4f6c4c, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46d750, glTexGenf, 0x4f4548, 0xcdb788, 0x72e23c, 12, 0x4f6c58, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x46d780, glTexGenfv, 0x4f453c, 0xcdbab4, 0x72d6e0, 12, 0x4f6c64, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46d7b0, glTexGeni, 0x4f4530, 0xcdb784, 0x72e208, 12, 0x4f6c70, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x46d7e0, glTexGeniv, 0x4f4524, 0xcdbac8, 0x72d6cc, 12, 0x4f6c7c, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46d810, glTexImage1D, 0x4f4514, 0xcdb900, 0x72e200, 32, 0x4f6c88, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d860, glTexImage2D, 0x4f4504, 0xcdb904, 0x72e254, 36, 0x4f6c98, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46d8b0, glTexParameterf, 0x4f44f4, 0xcdb9f8, 0x72d6ec, 12, 0x4f6ca8, Printed<Int, Int, Float>)                                   \
  GUEST_TABLE_ENTRY(0x46d8f0, glTexParameterfv, 0x4f44e0, 0xcdb7c8, 0x72dd20, 12, 0x4f6ccc, TextOnly)                                                  \
  GUEST_TABLE_ENTRY(0x46d920, glTexParameteri, 0x4f44d0, 0xcdb9fc, 0x72d6f8, 12, 0x4f6ce0, Printed<Int, Int, Int>)                                     \
  GUEST_TABLE_ENTRY(0x46d960, glTexParameteriv, 0x4f44bc, 0xcdb7e0, 0x72dd1c, 12, 0x4f6d08, TextOnly)                                                  \
  GUEST_TABLE_ENTRY(0x46d990, glTexSubImage1D, 0x4f44ac, 0xcdba90, 0x72e25c, 28, 0x4f6d1c, TextOnly)                                                   \
  GUEST_TABLE_ENTRY(0x46d9d0, glTexSubImage2D, 0x4f449c, 0xcdba98, 0x72e260, 36, 0x4f6d30, TextOnly)                                                   \
  GUEST_TABLE_ENTRY(0x46da20, glTranslated, 0x4f448c, 0xcdb9e0, 0x72d858, 24, 0x4f6d44, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46da60, glTranslatef, 0x4f447c, 0xcdb9e8, 0x72d854, 12, 0x4f6d54, TextOnly)                                                      \
  GUEST_TABLE_ENTRY(0x46da90, glVertex2d, 0x4f4470, 0xcdbc08, 0x72d694, 16, 0x4f6d64, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46dac0, glVertex2dv, 0x4f4464, 0xcdba0c, 0x72e1c8, 4, 0x4f6d70, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46daf0, glVertex2f, 0x4f4458, 0xcdbc10, 0x72d690, 8, 0x4f6d80, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x46db20, glVertex2fv, 0x4f444c, 0xcdb9f4, 0x72e1bc, 4, 0x4f6d8c, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46db50, glVertex2i, 0x4f4440, 0xcdbbd8, 0x72e334, 8, 0x4f6d9c, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x46db80, glVertex2iv, 0x4f4434, 0xcdb9d0, 0x72e1a4, 4, 0x4f6da8, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46dbb0, glVertex2s, 0x4f4428, 0xcdbbe4, 0x72e33c, 8, 0x4f6db8, TextOnly)                                                         \
  GUEST_TABLE_ENTRY(0x46dbe0, glVertex2sv, 0x4f441c, 0xcdb988, 0x72e174, 4, 0x4f6dc4, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46dc10, glVertex3d, 0x4f4410, 0xcdbbd4, 0x72e330, 24, 0x4f6dd4, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46dc50, glVertex3dv, 0x4f4404, 0xcdb9f0, 0x72e1a0, 4, 0x4f6de0, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46dc80, glVertex3f, 0x4f43f8, 0xcdbbe0, 0x72e32c, 12, 0x4f6df0, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46dcb0, glVertex3fv, 0x4f43ec, 0xcdb9dc, 0x72e194, 4, 0x4f6dfc, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46dce0, glVertex3i, 0x4f43e0, 0xcdbbcc, 0x72e324, 12, 0x4f6e0c, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46dd10, glVertex3iv, 0x4f43d4, 0xcdb9b0, 0x72e17c, 4, 0x4f6e18, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46dd40, glVertex3s, 0x4f43c8, 0xcdbba4, 0x72e31c, 12, 0x4f6e28, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46dd70, glVertex3sv, 0x4f43bc, 0xcdbafc, 0x72e148, 4, 0x4f6e34, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46dda0, glVertex4d, 0x4f43b0, 0xcdbbc8, 0x72e328, 32, 0x4f6e44, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46ddf0, glVertex4dv, 0x4f43a4, 0xcdb9c8, 0x72e188, 4, 0x4f6e50, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46de20, glVertex4f, 0x4f4398, 0xcdbbd0, 0x72e350, 16, 0x4f6e60, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46de50, glVertex4fv, 0x4f438c, 0xcdb9b8, 0x72e184, 4, 0x4f6e6c, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46de80, glVertex4i, 0x4f4380, 0xcdbbf8, 0x72e344, 16, 0x4f6e7c, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46deb0, glVertex4iv, 0x4f4374, 0xcdb998, 0x72e170, 4, 0x4f6e88, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46dee0, glVertex4s, 0x4f4368, 0xcdbba0, 0x72e310, 16, 0x4f6e98, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46df10, glVertex4sv, 0x4f435c, 0xcdbad0, 0x72e140, 4, 0x4f6ea4, TextOnly)                                                        \
  GUEST_TABLE_ENTRY(0x46df40, glVertexPointer, 0x4f434c, 0xcdb7f4, 0x72d834, 16, 0x4f6eb4, ArrayLine<0x46dfc8, 0x46df59>)                              \
  GUEST_TABLE_ENTRY(0x46e000, glViewport, 0x4f4340, 0xcdba8c, 0x72d758, 16, 0x4f6ed8, Printed<Int, Int, Int, Int>)                                    

// The wgl functions: resolved after the OpenGL ones, never logged.
//   WGL(name text, name, call pointer)
#define RENDER_WGL_FUNCTIONS(WGL) \
  WGL(0x4f4330, wglCopyContext, 0xcdbaec)            \
  WGL(0x4f431c, wglCreateContext, 0xcdb8a8)          \
  WGL(0x4f4304, wglCreateLayerContext, 0xcdb8b8)     \
  WGL(0x4f42f0, wglDeleteContext, 0xcdbbb8)          \
  WGL(0x4f42d8, wglDescribeLayerPlane, 0xcdb934)     \
  WGL(0x4f42c0, wglGetCurrentContext, 0xcdb860)      \
  WGL(0x4f42b0, wglGetCurrentDC, 0xcdbb00)           \
  WGL(0x4f4294, wglGetLayerPaletteEntries, 0xcdb8bc) \
  WGL(0x4f4280, wglGetProcAddress, 0xcdba78)         \
  WGL(0x4f4270, wglMakeCurrent, 0xcdbc48)            \
  WGL(0x4f4258, wglRealizeLayerPalette, 0xcdb8d8)    \
  WGL(0x4f423c, wglSetLayerPaletteEntries, 0xcdbc20) \
  WGL(0x4f422c, wglShareLists, 0xcdbbf4)             \
  WGL(0x4f4218, wglSwapLayerBuffers, 0xcdbb04)       \
  WGL(0x4f4204, wglUseFontBitmaps, 0xcdbb18)         \
  WGL(0x4f41f0, wglUseFontOutlines, 0xcdba7c)        \
  WGL(0x4f41d8, wglChoosePixelFormat, 0xcdb8e8)      \
  WGL(0x4f41c0, wglDescribePixelFormat, 0xcdba30)    \
  WGL(0x4f41ac, wglGetPixelFormat, 0xcdb940)         \
  WGL(0x4f4198, wglSetPixelFormat, 0xcdb8e4)         \
  WGL(0x4f4188, wglSwapBuffers, 0xcdbb84)           
// clang-format on

inline constexpr u32 kGlFunctionCount = 336;
inline constexpr u32 kWglFunctionCount = 21;

inline constexpr Address kGlLibraryHandle = 0xcdad4c;
inline constexpr Address kGlLogEnabled = 0x72e250;
inline constexpr Address kGlLogFile = 0xcdad68;

// Extension entry points the window start-up fetches later; cleared at every load.
inline constexpr Address kGlExtensionPointers[] = {
    backend::kSwapIntervalEntry,      backend::kActiveTextureEntry,   backend::kClientActiveTextureEntry,
    backend::kMultitextureCoordEntry, backend::kVertexArrayLockEntry, backend::kVertexArrayUnlockEntry,
    backend::kGammaRampGetEntry,      backend::kGammaRampSetEntry};

struct GlFunction {
  const char* name;
  Address wrapper, name_text, call_pointer, driver_entry;
  u32 argument_bytes;
  Address format;
};

#define RENDER_GL_FUNCTION_ROW_(wrapper, name, text, call, driver, bytes, format, ...) \
  GlFunction{#name, wrapper, text, call, driver, bytes, format},
inline constexpr GlFunction kGlFunctions[kGlFunctionCount] = {RENDER_GL_FUNCTIONS(RENDER_GL_FUNCTION_ROW_)};
#undef RENDER_GL_FUNCTION_ROW_

struct WglFunction {
  const char* name;
  Address name_text, call_pointer;
};

#define RENDER_WGL_FUNCTION_ROW_(text, name, call) WglFunction{#name, text, call},
inline constexpr WglFunction kWglFunctions[kWglFunctionCount] = {RENDER_WGL_FUNCTIONS(RENDER_WGL_FUNCTION_ROW_)};
#undef RENDER_WGL_FUNCTION_ROW_

// The call pointer of each function by its name: gl_call::glEnable.
namespace gl_call {
#define RENDER_GL_CALL_ROW_(wrapper, name, text, call, ...) inline constexpr Address name = call;
RENDER_GL_FUNCTIONS(RENDER_GL_CALL_ROW_)
#undef RENDER_GL_CALL_ROW_
#define RENDER_WGL_CALL_ROW_(text, name, call) inline constexpr Address name = call;
RENDER_WGL_FUNCTIONS(RENDER_WGL_CALL_ROW_)
#undef RENDER_WGL_CALL_ROW_
}  // namespace gl_call

// A call of an OpenGL or wgl function through its call pointer (stdcall:
// the callee removes the arguments), on behalf of the routine at `caller`.
template <class R = u32, class... Args>
R call_gl(Machine& m, Address caller, Address call_pointer, const Args&... args) {
  return perform_call<Stdcall, R>(m, caller, [&] { cpu::dispatch(m, m.u32(call_pointer)); }, args...);
}

}  // namespace engine::renderer
