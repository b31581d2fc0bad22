// The fixed set of OpenGL 3.3 entry points the runtime's own drawing needs
// (presentation, gamma and the Glide back end), loaded once after the
// window's context is made, and the small operations built on them:
// strings, shaders, programs, plain textures and the picture program.
//
// The game's own OpenGL 1.x calls do not come through here; they are looked
// up per name by the OpenGL layer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/gl/gl_api.h"

namespace gl {

// Every entry in the order it is looked up and stored: X(name, result, parameters).
#define RECOMP_GL_FUNCTIONS(X)                                                                   \
  X(glViewport, void, (GLint, GLint, GLsizei, GLsizei))                                          \
  X(glScissor, void, (GLint, GLint, GLsizei, GLsizei))                                           \
  X(glEnable, void, (GLenum))                                                                    \
  X(glDisable, void, (GLenum))                                                                   \
  X(glClearColor, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                    \
  X(glClearDepth, void, (GLdouble))                                                              \
  X(glClear, void, (GLbitfield))                                                                 \
  X(glColorMask, void, (GLboolean, GLboolean, GLboolean, GLboolean))                             \
  X(glDepthMask, void, (GLboolean))                                                              \
  X(glDepthFunc, void, (GLenum))                                                                 \
  X(glBlendFunc, void, (GLenum, GLenum))                                                         \
  X(glGenTextures, void, (GLsizei, GLuint*))                                                     \
  X(glDeleteTextures, void, (GLsizei, const GLuint*))                                            \
  X(glBindTexture, void, (GLenum, GLuint))                                                       \
  X(glActiveTexture, void, (GLenum))                                                             \
  X(glTexImage2D, void,                                                                          \
    (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))                \
  X(glTexSubImage2D, void,                                                                       \
    (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*))                \
  X(glTexParameteri, void, (GLenum, GLenum, GLint))                                              \
  X(glTexParameterf, void, (GLenum, GLenum, GLfloat))                                            \
  X(glPixelStorei, void, (GLenum, GLint))                                                        \
  X(glReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                 \
  X(glGenFramebuffers, void, (GLsizei, GLuint*))                                                 \
  X(glBindFramebuffer, void, (GLenum, GLuint))                                                   \
  X(glFramebufferTexture2D, void, (GLenum, GLenum, GLenum, GLuint, GLint))                       \
  X(glCheckFramebufferStatus, GLenum, (GLenum))                                                  \
  X(glBlitFramebuffer, void,                                                                     \
    (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum))                \
  X(glCreateShader, GLuint, (GLenum))                                                            \
  X(glShaderSource, void, (GLuint, GLsizei, const GLchar* const*, const GLint*))                 \
  X(glCompileShader, void, (GLuint))                                                             \
  X(glGetShaderiv, void, (GLuint, GLenum, GLint*))                                               \
  X(glGetShaderInfoLog, void, (GLuint, GLsizei, GLsizei*, GLchar*))                              \
  X(glCreateProgram, GLuint, ())                                                                 \
  X(glAttachShader, void, (GLuint, GLuint))                                                      \
  X(glBindAttribLocation, void, (GLuint, GLuint, const GLchar*))                                 \
  X(glLinkProgram, void, (GLuint))                                                               \
  X(glGetProgramiv, void, (GLuint, GLenum, GLint*))                                              \
  X(glGetProgramInfoLog, void, (GLuint, GLsizei, GLsizei*, GLchar*))                             \
  X(glUseProgram, void, (GLuint))                                                                \
  X(glGetUniformLocation, GLint, (GLuint, const GLchar*))                                        \
  X(glUniform1i, void, (GLint, GLint))                                                           \
  X(glUniform1f, void, (GLint, GLfloat))                                                         \
  X(glUniform2f, void, (GLint, GLfloat, GLfloat))                                                \
  X(glUniform3f, void, (GLint, GLfloat, GLfloat, GLfloat))                                       \
  X(glUniform4f, void, (GLint, GLfloat, GLfloat, GLfloat, GLfloat))                              \
  X(glUniform4i, void, (GLint, GLint, GLint, GLint, GLint))                                      \
  X(glUniform1fv, void, (GLint, GLsizei, const GLfloat*))                                        \
  X(glGenVertexArrays, void, (GLsizei, GLuint*))                                                 \
  X(glBindVertexArray, void, (GLuint))                                                           \
  X(glGenBuffers, void, (GLsizei, GLuint*))                                                      \
  X(glBindBuffer, void, (GLenum, GLuint))                                                        \
  X(glBufferData, void, (GLenum, GLsizeiptr, const void*, GLenum))                               \
  X(glEnableVertexAttribArray, void, (GLuint))                                                   \
  X(glVertexAttribPointer, void, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))       \
  X(glDrawArrays, void, (GLenum, GLint, GLsizei))                                                \
  X(glGetString, const GLubyte*, (GLenum))                                                       \
  X(glGetIntegerv, void, (GLenum, GLint*))                                                       \
  X(glGenRenderbuffers, void, (GLsizei, GLuint*))                                                \
  X(glBindRenderbuffer, void, (GLenum, GLuint))                                                  \
  X(glRenderbufferStorage, void, (GLenum, GLenum, GLsizei, GLsizei))                             \
  X(glFramebufferRenderbuffer, void, (GLenum, GLenum, GLenum, GLuint))                           \
  X(glDeleteFramebuffers, void, (GLsizei, const GLuint*))                                        \
  X(glDeleteRenderbuffers, void, (GLsizei, const GLuint*))                                       \
  X(glPushAttrib, void, (GLbitfield))                                                            \
  X(glPopAttrib, void, ())                                                                       \
  X(glGetError, GLenum, ())                                                                      \
  X(glGetFloatv, void, (GLenum, GLfloat*))

struct GlFunctions {
#define RECOMP_GL_FIELD(name, result, params) result(RECOMP_GLAPI* name) params = nullptr;
  RECOMP_GL_FUNCTIONS(RECOMP_GL_FIELD)
#undef RECOMP_GL_FIELD
};

// The names in lookup order (66 of them).
const std::vector<const char*>& gl_function_names();

// A built GL object or the driver's error text.
template <class T>
class OrError {
 public:
  static OrError made(T value) { return OrError(std::move(value), {}); }
  static OrError failed(std::string error) { return OrError(std::nullopt, std::move(error)); }
  explicit operator bool() const { return value_.has_value(); }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return &*value_; }
  const std::string& error() const { return error_; }

 private:
  OrError(std::optional<T> value, std::string error) : value_(std::move(value)), error_(std::move(error)) {}
  std::optional<T> value_;
  std::string error_;
};

// The picture program: draws a texture over the whole viewport, optionally
// upside down (u_turn) and with pure magenta cut out (u_key).
struct PictureProgram {
  GLuint program = 0;
  GLint u_turn = -1;
  GLint u_key = -1;
  GLuint vertex_array = 0;
};

using GetAddress = std::function<void*(const char* name)>;

// Looks every entry up in order; the first one missing is named on standard
// error ("this OpenGL has no <name>") and nothing is returned.
std::optional<GlFunctions> load_gl_functions(const GetAddress& get_address);

// Driver text as UTF-8, with bytes that are not valid UTF-8 replaced by U+FFFD.
std::string text_from_driver(std::string_view bytes);

// glGetString as owned text; null gives the empty text.
std::string gl_string(const GlFunctions& gl, GLenum name);

OrError<GLuint> compile_shader(const GlFunctions& gl, GLenum stage, std::string_view source);
OrError<GLuint> link_program(const GlFunctions& gl, std::string_view vertex_source,
                             std::string_view fragment_source,
                             const std::vector<std::string>& attribute_names);

// A 2D texture with the given filter, clamped to the edge, one level, left
// bound and without storage.
GLuint create_texture(const GlFunctions& gl, GLenum filter);

OrError<PictureProgram> build_picture_program(const GlFunctions& gl);

// The vertex stage shared by every full-viewport draw: one triangle from
// gl_VertexID, v_at running 0..1 across the viewport, turned when u_turn.
extern const std::string_view kFullViewportVertexStage;
extern const std::string_view kPictureFragmentStage;

}  // namespace gl
