#include "host/gl/gl_functions.h"

#include <algorithm>
#include <cstdio>

namespace gl {

const std::string_view kFullViewportVertexStage =
    "#version 330 core\n"
    "uniform int u_turn;\n"
    "out vec2 v_at;\n"
    "void main() {\n"
    "  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "  v_at = corner;\n"
    "  if (u_turn != 0) corner.y = 1.0 - corner.y;\n"
    "  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

const std::string_view kPictureFragmentStage =
    "#version 330 core\n"
    "uniform sampler2D u_picture;\n"
    "uniform int u_key;\n"
    "in vec2 v_at;\n"
    "out vec4 o_color;\n"
    "void main() {\n"
    "  vec4 texel = texture(u_picture, v_at);\n"
    "  if (u_key != 0 && texel.r > 0.99 && texel.g < 0.01 && texel.b > 0.99) discard;\n"
    "  o_color = texel;\n"
    "}\n";

const std::vector<const char*>& gl_function_names() {
  static const std::vector<const char*> names = {
#define RECOMP_GL_NAME(name, result, params) #name,
      RECOMP_GL_FUNCTIONS(RECOMP_GL_NAME)
#undef RECOMP_GL_NAME
  };
  return names;
}

std::optional<GlFunctions> load_gl_functions(const GetAddress& get_address) {
  GlFunctions gl;
  // One lookup per entry, in table order; the first missing one ends the load.
#define RECOMP_GL_LOAD(name, result, params)                                   \
  {                                                                            \
    void* address = get_address(#name);                                        \
    if (!address) {                                                            \
      std::fprintf(stderr, "this OpenGL has no %s\n", #name);                  \
      return std::nullopt;                                                     \
    }                                                                          \
    gl.name = reinterpret_cast<result(RECOMP_GLAPI*) params>(address);         \
  }
  RECOMP_GL_FUNCTIONS(RECOMP_GL_LOAD)
#undef RECOMP_GL_LOAD
  return gl;
}

std::string text_from_driver(std::string_view bytes) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    const unsigned char lead = at(i);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    // The longest valid start of the sequence becomes one replacement when
    // the sequence breaks off.
    std::size_t good = 1;
    while (good < length && i + good < n) {
      const unsigned char c = at(i + good);
      const bool ok = good == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
      if (!ok) break;
      ++good;
    }
    if (good == length) {
      out.append(bytes.substr(i, length));
    } else {
      out += kReplacement;
    }
    i += good;
  }
  return out;
}

std::string gl_string(const GlFunctions& gl, GLenum name) {
  const GLubyte* text = gl.glGetString(name);
  if (!text) return {};
  return text_from_driver(reinterpret_cast<const char*>(text));
}

namespace {

constexpr GLsizei kLogBytes = 2048;

template <class GetLog>
std::string read_log(GLuint object, GetLog get_log) {
  std::vector<GLchar> buffer(kLogBytes, 0);
  GLsizei length = 0;
  get_log(object, kLogBytes, &length, buffer.data());
  const std::size_t used = std::min<std::size_t>(std::max<GLsizei>(length, 0), kLogBytes);
  return text_from_driver(std::string_view(buffer.data(), used));
}

}  // namespace

OrError<GLuint> compile_shader(const GlFunctions& gl, GLenum stage, std::string_view source) {
  const GLuint shader = gl.glCreateShader(stage);
  const GLchar* text = source.data();
  const GLint length = static_cast<GLint>(source.size());
  gl.glShaderSource(shader, 1, &text, &length);
  gl.glCompileShader(shader);
  GLint status = 0;
  gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status != 0) return OrError<GLuint>::made(shader);
  return OrError<GLuint>::failed(read_log(shader, gl.glGetShaderInfoLog));
}

OrError<GLuint> link_program(const GlFunctions& gl, std::string_view vertex_source,
                             std::string_view fragment_source,
                             const std::vector<std::string>& attribute_names) {
  const GLuint program = gl.glCreateProgram();
  const auto vertex = compile_shader(gl, GL_VERTEX_SHADER, vertex_source);
  if (!vertex) return OrError<GLuint>::failed(vertex.error());
  gl.glAttachShader(program, *vertex);
  const auto fragment = compile_shader(gl, GL_FRAGMENT_SHADER, fragment_source);
  if (!fragment) return OrError<GLuint>::failed(fragment.error());
  gl.glAttachShader(program, *fragment);
  for (std::size_t i = 0; i < attribute_names.size(); ++i)
    gl.glBindAttribLocation(program, static_cast<GLuint>(i), attribute_names[i].c_str());
  gl.glLinkProgram(program);
  GLint status = 0;
  gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
  if (status != 0) return OrError<GLuint>::made(program);
  return OrError<GLuint>::failed(read_log(program, gl.glGetProgramInfoLog));
}

GLuint create_texture(const GlFunctions& gl, GLenum filter) {
  GLuint texture = 0;
  gl.glGenTextures(1, &texture);
  gl.glBindTexture(GL_TEXTURE_2D, texture);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  return texture;
}

OrError<PictureProgram> build_picture_program(const GlFunctions& gl) {
  const auto program = link_program(gl, kFullViewportVertexStage, kPictureFragmentStage, {});
  if (!program) return OrError<PictureProgram>::failed(program.error());
  PictureProgram picture;
  picture.program = *program;
  gl.glGenVertexArrays(1, &picture.vertex_array);
  picture.u_turn = gl.glGetUniformLocation(picture.program, "u_turn");
  picture.u_key = gl.glGetUniformLocation(picture.program, "u_key");
  return OrError<PictureProgram>::made(picture);
}

}  // namespace gl
