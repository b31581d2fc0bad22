#include "host/opengl/gl_strings.h"

#include <cstring>

#include "host/gl/gl_functions.h"
#include "host/mod/guest_heap.h"
#include "host/mod/guest_strings.h"

namespace host::opengl {

namespace {
// Bytes of a UTF-8 character's continuation: 10xxxxxx.
bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }
}  // namespace

std::string guest_gl_text(std::string_view driver_text) {
  std::string text = gl::text_from_driver(driver_text);
  if (text.size() > kLongestGuestGlText) {
    // Back to the start of the character that would be split.
    std::size_t cut = kLongestGuestGlText;
    while (cut > 0 && continues_character(text[cut])) --cut;
    text.resize(cut);
  }
  std::string guest;
  for (const char32_t c : decode_utf8(text)) guest += static_cast<char>(c & 0xFF);
  return guest;
}

cpu::GuestAddress copy_gl_string_to_guest(cpu::MachineState& m, const unsigned char* driver_text) {
  std::string text;
  if (m.u32(m.esp + 4) == gl::GL_EXTENSIONS) {
    text = kOfferedGlExtensions;
  } else if (driver_text == nullptr) {
    return 0;
  } else {
    const char* bytes = reinterpret_cast<const char*>(driver_text);
    text = guest_gl_text(std::string_view(bytes, std::strlen(bytes)));
  }
  const auto length = static_cast<std::uint32_t>(text.size());
  const cpu::GuestAddress block = guest_heap_alloc(m, length + 1);
  write_guest_bytes(m, block, text);
  return block;
}

}  // namespace host::opengl
