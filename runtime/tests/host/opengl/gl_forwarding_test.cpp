// The forwarding functions and the driver-entry cache: the member table
// against the published layouts and slot order, the hand-over of each kind
// of argument and result, and the two stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gl_driver_fixture.h"
#include "host/opengl/gl_strings.h"

namespace host::opengl {
namespace {

using testing::OpenGLTest;
using namespace ::gl;

std::vector<std::string> split_names(const std::string& list) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    names.push_back(list.substr(at, end - at));
    at = end + 2;
  }
  return names;
}

const ForwardedFunction* member(std::string_view name) {
  for (const ForwardedFunction& f : forwarded_functions())
    if (f.name == name) return &f;
  return nullptr;
}

// The published table of members by argument layout.
struct LayoutRow {
  const char* layout;
  std::uint32_t bytes_removed;
  const char* names;
};
const LayoutRow kLayouts[] = {
    {"", 4,
     "glEnd, glEndList, glFinish, glFlush, glGetError, glInitNames, glLoadIdentity, glPopAttrib, "
     "glPopClientAttrib, glPopMatrix, glPopName, glPushMatrix"},
    {"f", 8,
     "glClearIndex, glEvalCoord1f, glIndexf, glLineWidth, glPassThrough, glPointSize, "
     "glTexCoord1f"},
    {"i", 8,
     "glActiveTextureARB, glArrayElement, glBegin, glCallList, glClear, glClearStencil, "
     "glClientActiveTextureARB, glCullFace, glDepthFunc, glDepthMask, glDisable, "
     "glDisableClientState, glEdgeFlag, glEnable, glEnableClientState, glEvalPoint1, "
     "glFrontFace, glGenLists, glGetString, glIndexMask, glIndexi, glIndexs, glIndexub, "
     "glIsEnabled, glIsList, glIsTexture, glListBase, glLoadName, glLogicOp, glMatrixMode, "
     "glPushAttrib, glPushClientAttrib, glPushName, glRenderMode, glShadeModel, glStencilMask, "
     "glTexCoord1i, glTexCoord1s"},
    {"p", 8,
     "glColor3bv, glColor3dv, glColor3fv, glColor3iv, glColor3sv, glColor3ubv, glColor3uiv, "
     "glColor3usv, glColor4bv, glColor4dv, glColor4fv, glColor4iv, glColor4sv, glColor4ubv, "
     "glColor4uiv, glColor4usv, glEdgeFlagv, glEvalCoord1dv, glEvalCoord1fv, glEvalCoord2dv, "
     "glEvalCoord2fv, glGetPolygonStipple, glIndexdv, glIndexfv, glIndexiv, glIndexsv, "
     "glIndexubv, glLoadMatrixd, glLoadMatrixf, glMultMatrixd, glMultMatrixf, glNormal3bv, "
     "glNormal3dv, glNormal3fv, glNormal3iv, glNormal3sv, glPolygonStipple, glRasterPos2dv, "
     "glRasterPos2fv, glRasterPos2iv, glRasterPos2sv, glRasterPos3dv, glRasterPos3fv, "
     "glRasterPos3iv, glRasterPos3sv, glRasterPos4dv, glRasterPos4fv, glRasterPos4iv, "
     "glRasterPos4sv, glTexCoord1dv, glTexCoord1fv, glTexCoord1iv, glTexCoord1sv, glTexCoord2dv, "
     "glTexCoord2fv, glTexCoord2iv, glTexCoord2sv, glTexCoord3dv, glTexCoord3fv, glTexCoord3iv, "
     "glTexCoord3sv, glTexCoord4dv, glTexCoord4fv, glTexCoord4iv, glTexCoord4sv, glVertex2dv, "
     "glVertex2fv, glVertex2iv, glVertex2sv, glVertex3dv, glVertex3fv, glVertex3iv, glVertex3sv, "
     "glVertex4dv, glVertex4fv, glVertex4iv, glVertex4sv"},
    {"d", 12,
     "glClearDepth, glEvalCoord1d, glIndexd, glTexCoord1d"},
    {"ff", 12,
     "glEvalCoord2f, glPixelZoom, glPolygonOffset, glRasterPos2f, glTexCoord2f, glVertex2f"},
    {"if", 12,
     "glAccum, glAlphaFunc, glFogf, glLightModelf, glPixelStoref, glPixelTransferf"},
    {"ii", 12,
     "glBindTexture, glBlendFunc, glColorMaterial, glDeleteLists, glEvalPoint2, glFogi, glHint, "
     "glLightModeli, glLineStipple, glNewList, glPixelStorei, glPixelTransferi, glPolygonMode, "
     "glRasterPos2i, glRasterPos2s, glTexCoord2i, glTexCoord2s, glVertex2i, glVertex2s"},
    {"ip", 12,
     "glClipPlane, glDeleteTextures, glEdgeFlagPointer, glFogfv, glFogiv, glGenTextures, "
     "glGetBooleanv, glGetClipPlane, glGetDoublev, glGetFloatv, glGetIntegerv, glGetPixelMapfv, "
     "glGetPixelMapuiv, glGetPixelMapusv, glGetPointerv, glLightModelfv, glLightModeliv, "
     "glSelectBuffer"},
    {"pp", 12,
     "glRectdv, glRectfv, glRectiv, glRectsv"},
    {"fff", 16,
     "glColor3f, glNormal3f, glRasterPos3f, glScalef, glTexCoord3f, glTranslatef, glVertex3f"},
    {"iff", 16,
     "glMapGrid1f, glMultiTexCoord2fARB"},
    {"iif", 16,
     "glLightf, glMaterialf, glTexEnvf, glTexGenf"},
    {"iii", 16,
     "glColor3b, glColor3i, glColor3s, glColor3ub, glColor3ui, glColor3us, glDrawArrays, "
     "glEvalMesh1, glLighti, glMateriali, glNormal3b, glNormal3i, glNormal3s, glRasterPos3i, "
     "glRasterPos3s, glStencilFunc, glStencilOp, glTexCoord3i, glTexCoord3s, glTexEnvi, "
     "glTexGeni, glVertex3i, glVertex3s"},
    {"iip", 16,
     "glCallLists, glFeedbackBuffer, glGetLightfv, glGetLightiv, glGetMapdv, glGetMapfv, "
     "glGetMapiv, glGetMaterialfv, glGetMaterialiv, glGetTexEnvfv, glGetTexEnviv, glGetTexGendv, "
     "glGetTexGenfv, glGetTexGeniv, glGetTexParameterfv, glGetTexParameteriv, glIndexPointer, "
     "glInterleavedArrays, glLightfv, glLightiv, glMaterialfv, glMaterialiv, glNormalPointer, "
     "glPixelMapfv, glPixelMapuiv, glPixelMapusv, glTexEnvfv, glTexEnviv, glTexGendv, "
     "glTexGenfv, glTexGeniv, glTexParameterfv, glTexParameteriv"},
    {"ipp", 16,
     "glAreTexturesResident, glPrioritizeTextures"},
    {"dd", 20,
     "glDepthRange, glEvalCoord2d, glRasterPos2d, glTexCoord2d, glVertex2d"},
    {"ffff", 20,
     "glClearAccum, glClearColor, glColor4f, glRasterPos4f, glRectf, glRotatef, glTexCoord4f, "
     "glVertex4f"},
    {"iid", 20,
     "glTexGend"},
    {"iiii", 20,
     "glColor4b, glColor4i, glColor4s, glColor4ub, glColor4ui, glColor4us, glColorMask, "
     "glRasterPos4i, glRasterPos4s, glRecti, glRects, glTexCoord4i, glTexCoord4s, glVertex4i, "
     "glVertex4s"},
    {"iiip", 20,
     "glColorPointer, glDrawElements, glTexCoordPointer, glVertexPointer"},
    {"idd", 24,
     "glMapGrid1d"},
    {"iiiii", 24,
     "glCopyPixels, glEvalMesh2"},
    {"iiiip", 24,
     "glDrawPixels, glGetTexImage"},
    {"ddd", 28,
     "glColor3d, glNormal3d, glRasterPos3d, glScaled, glTexCoord3d, glTranslated, glVertex3d"},
    {"iffiff", 28,
     "glMapGrid2f"},
    {"iffiip", 28,
     "glMap1f"},
    {"iiiiii", 28,
     "glCopyTexSubImage1D"},
    {"iiffffp", 32,
     "glBitmap"},
    {"iiiiiii", 32,
     "glCopyTexImage1D"},
    {"iiiiiip", 32,
     "glReadPixels, glTexSubImage1D"},
    {"dddd", 36,
     "glColor4d, glRasterPos4d, glRectd, glRotated, glTexCoord4d, glVertex4d"},
    {"iddiip", 36,
     "glMap1d"},
    {"iiiiiiii", 36,
     "glCopyTexImage2D, glCopyTexSubImage2D"},
    {"iiiiiiip", 36,
     "glTexImage1D"},
    {"iiiiiiiip", 40,
     "glTexImage2D, glTexSubImage2D"},
    {"iddidd", 44,
     "glMapGrid2d"},
    {"iffiiffiip", 44,
     "glMap2f"},
    {"dddddd", 52,
     "glFrustum, glOrtho"},
    {"iddiiddiip", 60,
     "glMap2d"},
};

TEST(GlForwarding, MembersHaveThePublishedLayoutsAndPopCounts) {
  std::set<std::string> listed;
  for (const LayoutRow& row : kLayouts) {
    for (const std::string& name : split_names(row.names)) {
      listed.insert(name);
      const ForwardedFunction* f = member(name);
      ASSERT_NE(f, nullptr) << name;
      EXPECT_EQ(f->layout, row.layout) << name;
      EXPECT_EQ(4 + 4 * f->argument_words, row.bytes_removed) << name;
      EXPECT_EQ(f->implementation, resolve_opengl(name)) << name;
    }
  }
  EXPECT_EQ(listed.size(), 331u);
  EXPECT_EQ(forwarded_functions().size(), 331u);
}

TEST(GlForwarding, ResultKinds) {
  const std::pair<const char*, GlResult> with_result[] = {
      {"glGetError", GlResult::Integer},     {"glRenderMode", GlResult::Integer},
      {"glGenLists", GlResult::Integer},     {"glIsEnabled", GlResult::Boolean},
      {"glIsList", GlResult::Boolean},       {"glIsTexture", GlResult::Boolean},
      {"glAreTexturesResident", GlResult::Boolean}, {"glGetString", GlResult::String},
  };
  std::size_t others = 0;
  for (const ForwardedFunction& f : forwarded_functions()) {
    const auto it = std::find_if(std::begin(with_result), std::end(with_result),
                                 [&](const auto& r) { return f.name == r.first; });
    if (it == std::end(with_result)) {
      EXPECT_EQ(f.result, GlResult::None) << f.name;
      ++others;
    } else {
      EXPECT_EQ(f.result, it->second) << f.name;
    }
  }
  EXPECT_EQ(others, 331u - 8u);
}

// Slots 0 to 333: the core names (members without an ARB or EXT suffix and
// the six names the runtime wraps) in descending byte order, a longer name
// before its prefix; then the five extension names in their fixed order.
TEST(GlForwarding, SlotNumbersFollowTheOrderingRule) {
  std::vector<std::string> core = {"glViewport",   "glScissor",       "glReadBuffer",
                                   "glDrawBuffer", "glTexParameterf", "glTexParameteri"};
  for (const ForwardedFunction& f : forwarded_functions()) {
    const std::string name(f.name);
    if (!name.ends_with("ARB") && !name.ends_with("EXT")) core.push_back(name);
  }
  ASSERT_EQ(core.size(), 334u);
  std::sort(core.begin(), core.end(), [](const std::string& a, const std::string& b) {
    if (b.starts_with(a)) return false;  // a prefix comes after the longer name
    if (a.starts_with(b)) return true;
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  });
  std::vector<std::string> expected = core;
  for (const char* name : {"glUnlockArraysEXT", "glLockArraysEXT", "glClientActiveTextureARB",
                           "glActiveTextureARB", "glMultiTexCoord2fARB"})
    expected.push_back(name);

  ASSERT_EQ(std::size(kGlEntryNames), expected.size());
  for (std::size_t slot = 0; slot < expected.size(); ++slot)
    EXPECT_EQ(kGlEntryNames[slot], expected[slot]) << "slot " << slot;
  for (const ForwardedFunction& f : forwarded_functions())
    EXPECT_EQ(kGlEntryNames[f.slot], f.name) << f.name;

  // The published anchors, and the slots the wrapped functions use.
  const std::pair<const char*, std::size_t> anchors[] = {
      {"glViewport", 0},      {"glVertexPointer", 1},        {"glVertex4sv", 2},
      {"glVertex4s", 3},      {"glEnableClientState", 260},  {"glEnable", 261},
      {"glBegin", 329},       {"glArrayElement", 330},       {"glAreTexturesResident", 331},
      {"glAlphaFunc", 332},   {"glAccum", 333},              {"glScissor", 84},
      {"glReadBuffer", 99},   {"glDrawBuffer", 267},         {"glTexParameterf", 33},
      {"glTexParameteri", 31}, {"glGetIntegerv", 229},       {"glGetFloatv", 230},
      {"glGetError", 231},    {"glGetString", 216},          {"glMultiTexCoord2fARB", 338},
  };
  for (const auto& [name, slot] : anchors) EXPECT_EQ(kGlEntryNames[slot], std::string(name));
  EXPECT_EQ(gl_slot::glViewport, 0u);
  EXPECT_EQ(gl_slot::glGetIntegerv, 229u);
}

TEST(GlForwarding, NamesMatchExactly) {
  EXPECT_NE(resolve_opengl("glClear"), nullptr);
  EXPECT_NE(resolve_opengl("glMultiTexCoord2fARB"), nullptr);
  for (const std::string_view name :
       {std::string_view("glclear"), std::string_view("glClear "), std::string_view("glClear\0", 8),
        std::string_view("glGetTexLevelParameteriv"), std::string_view("glActiveTexture"),
        std::string_view("glViewport"), std::string_view("glLockArraysEXT"), std::string_view("")})
    EXPECT_EQ(resolve_opengl(name), nullptr) << name;
}

// Every member calls its own driver function and removes exactly its words.
std::size_t called_slot = SIZE_MAX;
template <std::size_t Slot, class F = typename GlEntry<Slot>::Function>
struct SlotStub;
template <std::size_t Slot, class R, class... P>
struct SlotStub<Slot, R(RECOMP_GLAPI*)(P...)> {
  static R RECOMP_GLAPI run(P...) {
    called_slot = Slot;
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

TEST_F(OpenGLTest, EveryMemberReachesItsOwnDriverFunction) {
#define OFFER_STUB(slot, name, result, params) offer(#name, &SlotStub<slot>::run);
#define SKIP_STUB(slot, name, result, params)
  RECOMP_GL_ENTRIES(OFFER_STUB, SKIP_STUB)
#undef OFFER_STUB
#undef SKIP_STUB
  install_loader();
  for (const ForwardedFunction& f : forwarded_functions()) {
    const cpu::GuestAddress target = thunk(std::string(f.name).c_str());
    called_slot = SIZE_MAX;
    m.edx = 0x5EED;
    call_words(target, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4 + 4 * f.argument_words);
    EXPECT_EQ(called_slot, f.slot) << f.name;
    EXPECT_EQ(m.eax, 0u) << f.name;
    EXPECT_EQ(m.edx, 0x5EEDu) << f.name;
  }
}

// What the stand-in driver received.
struct Received {
  std::vector<double> numbers;
  std::vector<std::uint32_t> integers;
  std::vector<const void*> pointers;
};
Received received;

void RECOMP_GLAPI vertex3d(GLdouble x, GLdouble y, GLdouble z) { received.numbers = {x, y, z}; }
void RECOMP_GLAPI color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { received.numbers = {r, g, b, a}; }
void RECOMP_GLAPI color4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) { received.integers = {r, g, b, a}; }
void RECOMP_GLAPI color_mask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) { received.integers = {r, g, b, a}; }
void RECOMP_GLAPI line_stipple(GLint factor, GLushort pattern) { received.integers = {std::uint32_t(factor), pattern}; }
void RECOMP_GLAPI tex_image_2d(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                               GLenum format, GLenum type, const void* pixels) {
  received.integers = {target, std::uint32_t(level), std::uint32_t(internal), std::uint32_t(w), std::uint32_t(h),
                       std::uint32_t(border), format, type};
  received.pointers = {pixels};
}
void RECOMP_GLAPI map2d(GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1,
                        GLdouble v2, GLint vstride, GLint vorder, const GLdouble* points) {
  received.numbers = {u1, u2, v1, v2};
  received.integers = {target, std::uint32_t(ustride), std::uint32_t(uorder), std::uint32_t(vstride),
                       std::uint32_t(vorder)};
  received.pointers = {points};
}
GLboolean RECOMP_GLAPI is_enabled(GLenum capability) { return capability == 0x0B71 ? GL_TRUE : GL_FALSE; }
GLenum RECOMP_GLAPI get_error() { return 0; }
GLint RECOMP_GLAPI render_mode(GLenum) { return -3; }

std::uint32_t low_of(double d) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(d)); }
std::uint32_t high_of(double d) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(d) >> 32); }

TEST_F(OpenGLTest, ArgumentsReachTheDriverAsTheirCTypes) {
  offer("glVertex3d", vertex3d);
  offer("glColor4f", color4f);
  offer("glColor4ub", color4ub);
  offer("glColorMask", color_mask);
  offer("glLineStipple", line_stipple);
  offer("glMap2d", map2d);
  install_loader();

  // Doubles: the lower word is the low half.
  call_words(thunk("glVertex3d"),
             {low_of(1.5), high_of(1.5), low_of(-2.25), high_of(-2.25), low_of(1e300), high_of(1e300)}, 28);
  EXPECT_EQ(received.numbers, (std::vector<double>{1.5, -2.25, 1e300}));

  // Floats: the bits as pushed.
  call_words(thunk("glColor4f"), {0x3F800000, 0, 0, 0x3F800000}, 20);
  EXPECT_EQ(received.numbers, (std::vector<double>{1.0, 0.0, 0.0, 1.0}));

  // Narrow integers keep the low bits of their words.
  call_words(thunk("glColor4ub"), {0xFFFFFF80, 0x1FF, 0x12345601, 0}, 20);
  EXPECT_EQ(received.integers, (std::vector<std::uint32_t>{0x80, 0xFF, 0x01, 0}));
  call_words(thunk("glColorMask"), {0x100, 1, 0xFFFFFF00, 0x201}, 20);
  EXPECT_EQ(received.integers, (std::vector<std::uint32_t>{0, 1, 0, 1}));
  call_words(thunk("glLineStipple"), {0xFFFFFFFF, 0xABCD1234}, 12);
  EXPECT_EQ(received.integers, (std::vector<std::uint32_t>{0xFFFFFFFF, 0x1234}));

  // Fourteen words, and a pointer into guest memory.
  call_words(thunk("glMap2d"),
             {7, low_of(0.5), high_of(0.5), low_of(1.0), high_of(1.0), 3, 4, low_of(2.0), high_of(2.0),
              low_of(3.0), high_of(3.0), 12, 2, 0x00500000},
             60);
  EXPECT_EQ(received.numbers, (std::vector<double>{0.5, 1.0, 2.0, 3.0}));
  EXPECT_EQ(received.integers, (std::vector<std::uint32_t>{7, 3, 4, 12, 2}));
  EXPECT_EQ(received.pointers, (std::vector<const void*>{m.mem_base + 0x00500000}));
}

TEST_F(OpenGLTest, PointerWordZeroIsNull) {
  offer("glTexImage2D", tex_image_2d);
  install_loader();
  const cpu::GuestAddress target = thunk("glTexImage2D");
  call_words(target, {0x0DE1, 0, 4, 64, 32, 0, 0x1908, 0x1401, 0}, 40);
  EXPECT_EQ(received.pointers, (std::vector<const void*>{nullptr}));
  EXPECT_EQ(received.integers, (std::vector<std::uint32_t>{0x0DE1, 0, 4, 64, 32, 0, 0x1908, 0x1401}));
  call_words(target, {0x0DE1, 0, 4, 64, 32, 0, 0x1908, 0x1401, 0x00412340}, 40);
  EXPECT_EQ(received.pointers, (std::vector<const void*>{m.mem_base + 0x00412340}));
}

TEST_F(OpenGLTest, ResultsAndTheRestOfTheMachine) {
  offer("glIsEnabled", is_enabled);
  offer("glGetError", get_error);
  offer("glRenderMode", render_mode);
  install_loader();

  m.eax = 0xFFFFFFFF;
  m.edx = 0x12345678;
  m.zf = 1;
  m.cf = 1;
  m.fpush(2.5);
  const std::uint32_t top = m.x87_top;
  EXPECT_EQ(call_words(thunk("glIsEnabled"), {0x0B71}, 8), 1u);
  m.eax = 0xFFFFFFFF;
  EXPECT_EQ(call_words(thunk("glIsEnabled"), {0x0BE2}, 8), 0u);
  m.eax = 0xFFFFFFFF;
  EXPECT_EQ(call_words(thunk("glGetError"), {}, 4), 0u);
  EXPECT_EQ(call_words(thunk("glRenderMode"), {0x1C00}, 8), 0xFFFFFFFDu);
  EXPECT_EQ(m.edx, 0x12345678u);
  EXPECT_EQ(m.zf, 1);
  EXPECT_EQ(m.cf, 1);
  EXPECT_EQ(m.x87_top, top);
  EXPECT_EQ(m.st(0), 2.5);
}

// A driver that keeps the client array and reads it at draw time.
const GLfloat* kept_array = nullptr;
std::vector<float> drawn;
void RECOMP_GLAPI vertex_pointer(GLint, GLenum, GLsizei, const void* pointer) {
  kept_array = static_cast<const GLfloat*>(pointer);
}
void RECOMP_GLAPI draw_arrays(GLenum, GLint first, GLsizei count) {
  drawn.assign(kept_array + first * 2, kept_array + (first + count) * 2);
}

TEST_F(OpenGLTest, KeptArraysAreReadAtDrawTime) {
  offer("glVertexPointer", vertex_pointer);
  offer("glDrawArrays", draw_arrays);
  install_loader();
  constexpr cpu::GuestAddress kArray = 0x00600000;
  call_words(thunk("glVertexPointer"), {2, 0x1406, 0, kArray}, 20);
  for (int i = 0; i < 6; ++i) m.set_f32(kArray + 4 * i, static_cast<float>(i));
  m.set_f32(kArray + 8, 42.0f);  // written after the pointer call
  call_words(thunk("glDrawArrays"), {4, 1, 2}, 16);
  EXPECT_EQ(drawn, (std::vector<float>{42.0f, 3.0f, 4.0f, 5.0f}));
}

// glGetPointerv hands the guest its own array address, in one word.
void* pointer_answer = nullptr;
void RECOMP_GLAPI get_pointerv(GLenum, void** value) { *value = pointer_answer; }

TEST_F(OpenGLTest, GetPointervWritesOneGuestWord) {
  offer("glGetPointerv", get_pointerv);
  install_loader();
  constexpr cpu::GuestAddress kVariable = 0x00700000;
  struct Case {
    void* answer;
    std::uint32_t guest;
  };
  int host_object = 0;
  const Case cases[] = {
      {m.mem_base + 0x00601234, 0x00601234},
      {nullptr, 0},
      {&host_object, 0},  // not guest memory: the guest can't use it
  };
  for (const Case& c : cases) {
    m.set_u32(kVariable, 0xAAAAAAAA);
    m.set_u32(kVariable + 4, 0xBBBBBBBB);
    pointer_answer = c.answer;
    call_words(thunk("glGetPointerv"), {0x808E, kVariable}, 12);
    EXPECT_EQ(m.u32(kVariable), c.guest);
    EXPECT_EQ(m.u32(kVariable + 4), 0xBBBBBBBBu) << "the word after the variable";
  }
}

TEST_F(OpenGLTest, EntriesAreLookedUpOnceAndShared) {
  offer("glGetError", get_error);
  offer("glIsEnabled", is_enabled);
  install_loader();
  const cpu::GuestAddress target = thunk("glGetError");
  call_words(target, {}, 4);
  call_words(target, {}, 4);
  call_words(thunk("glGetError"), {}, 4);
  EXPECT_EQ(lookups("glGetError"), 1);
  EXPECT_NE(gl_entry_cache[gl_slot::glGetError], nullptr);

  // The runtime's own use of a slot fills it for the forwarding function too.
  gl_driver<gl_slot::glIsEnabled>();
  call_words(thunk("glIsEnabled"), {0x0B71}, 8);
  EXPECT_EQ(lookups("glIsEnabled"), 1);

  // A later loader leaves filled slots as they are.
  const GlProc before = gl_entry_cache[gl_slot::glGetError];
  gl_proc_loader = [](const char*) -> GlProc { return nullptr; };
  call_words(target, {}, 4);
  EXPECT_EQ(gl_entry_cache[gl_slot::glGetError], before);
}

TEST_F(OpenGLTest, StopsLeaveTheGuestAsItWas) {
  const cpu::GuestAddress clear = thunk("glClear");
  const cpu::GuestAddress active = thunk("glActiveTextureARB");
  struct Case {
    bool loader;
    cpu::GuestAddress target;
    std::string message;
  };
  const Case cases[] = {
      {false, clear, "\"glClear\" called before wglCreateContext"},
      {true, active, "this OpenGL has no \"glActiveTextureARB\""},
  };
  for (const Case& c : cases) {
    gl_proc_loader = c.loader ? testing::stand_in_loader : nullptr;
    m.push32(0x4000);
    m.push32(kReturnSentinel);
    const std::uint32_t esp = m.esp;
    m.eax = 0x11111111;
    EXPECT_EQ(host::testing::fatal_message([&] { cpu::dispatch(m, c.target); }), c.message);
    EXPECT_EQ(m.esp, esp);
    EXPECT_EQ(m.eax, 0x11111111u);
    EXPECT_EQ(m.u32(esp), kReturnSentinel);
    m.esp += 8;
  }
  EXPECT_EQ(gl_entry_cache[gl_slot::glActiveTextureARB], nullptr);
}

// A driver writes a whole image through a pointer near the top of the guest
// space: it must land in the reservation's guard, not in host memory.
void RECOMP_GLAPI read_pixels(GLint, GLint, GLsizei width, GLsizei height, GLenum, GLenum, void* pixels) {
  std::memset(pixels, 0x5A, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
}

TEST_F(OpenGLTest, ImagesNearTheTopStayInTheReservation) {
  offer("glReadPixels", read_pixels);
  install_loader();
  constexpr cpu::GuestAddress kNearTop = 0xFFFFFF00u;
  constexpr std::uint64_t kBytes = 2048ull * 2048 * 4;
  call_words(thunk("glReadPixels"), {0, 0, 2048, 2048, 0x1908, 0x1401, kNearTop}, 32);
  EXPECT_EQ(m.u8(kNearTop), 0x5A);
  EXPECT_EQ(m.mem_base[kNearTop + kBytes - 1], 0x5A);
  EXPECT_LE(kNearTop + kBytes, sys::kGuestSpaceSize + sys::kGuestGuardSize);
}

}  // namespace
}  // namespace host::opengl
