// The renderer fixture with every OpenGL call pointer bound to the recording
// driver, the renderer's console variables declared, and the services the
// front end uses planted in the service copy.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/renderer_services.h"
#include "renderer_fixture.h"

namespace engine::testing {

class RenderFrontFixture : public RendererFixture {
 protected:
  RenderFrontFixture();

 public:
  // Names of the driver functions called since the last clear, in order.
  std::vector<std::string> gl_names() const;
  // Argument words of the n-th call of `name`.
  std::vector<u32> gl_words(const std::string& name, u32 n = 0) const;
  std::vector<std::string> saved_names;
  std::vector<std::string> saved_files;
  std::vector<std::string> submitted;
  std::vector<std::string> arguments;  // the console command's words
  std::map<std::string, u32> file_lengths;

  // Declares every renderer console variable with its row's default text.
  void declare_variables();
  void set_variable_text(Address word, const std::string& value);

  static RenderFrontFixture* front;
};

}  // namespace engine::testing
