// glGetString's answer as the guest sees it.
#include <gtest/gtest.h>

#include <string>

#include "gl_driver_fixture.h"
#include "host/mod/guest_strings.h"
#include "host/opengl/gl_strings.h"

namespace host::opengl {
namespace {

using testing::OpenGLTest;

TEST(GuestGlText, OneBytePerCharacterCutBetweenCharacters) {
  struct Case {
    std::string driver, guest;
  };
  const std::string a254(254, 'a');
  const Case cases[] = {
      {"Mesa llvmpipe", "Mesa llvmpipe"},
      {std::string(300, 'x'), std::string(255, 'x')},
      {"R\xC3\xA9nderer \xE2\x84\xA2", "R\xE9nderer \x22"},  // é stays é, ™ (U+2122) keeps its low byte
      {"bad \xFF byte", "bad \xFD byte"},                     // U+FFFD
      // A two-byte character over the 255th byte goes whole.
      {a254 + "\xC3\xA9" + "zz", a254},
      {a254 + "b" + "\xC3\xA9", a254 + "b"},
      // Three bytes from 253: cut before them.
      {std::string(253, 'a') + "\xE2\x84\xA2", std::string(253, 'a')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guest_gl_text(c.driver), c.guest) << c.driver.size();
    EXPECT_LE(guest_gl_text(c.driver).size(), 255u);
  }
}

const unsigned char* renderer_text = nullptr;
const unsigned char* RECOMP_GLAPI get_string(gl::GLenum) { return renderer_text; }

TEST_F(OpenGLTest, GetStringGivesNewGuestCopies) {
  offer("glGetString", get_string);
  install_loader();
  const cpu::GuestAddress target = thunk("glGetString");

  // The offered extensions, whatever the driver says.
  renderer_text = reinterpret_cast<const unsigned char*>("GL_EXT_something_else");
  const std::uint32_t extensions = call_words(target, {0x1F03}, 8);
  EXPECT_EQ(read_guest_cstr(m, extensions), std::string(kOfferedGlExtensions));
  EXPECT_EQ(kOfferedGlExtensions.size(), 125u);
  renderer_text = nullptr;
  EXPECT_EQ(read_guest_cstr(m, call_words(target, {0x1F03}, 8)), std::string(kOfferedGlExtensions));

  // No text: 0.
  EXPECT_EQ(call_words(target, {0x1F01}, 8), 0u);

  const std::string long_text(300, 'R');
  renderer_text = reinterpret_cast<const unsigned char*>(long_text.c_str());
  const std::uint32_t first = call_words(target, {0x1F01}, 8);
  const std::uint32_t second = call_words(target, {0x1F01}, 8);
  EXPECT_NE(first, second);
  EXPECT_EQ(read_guest_cstr(m, first), std::string(255, 'R'));
  EXPECT_EQ(read_guest_cstr(m, second), std::string(255, 'R'));
}

}  // namespace
}  // namespace host::opengl
