#include "host/script/script_state.h"

#include <string_view>

#include "host/mod/guest_strings.h"
#include "sys/platform.h"

namespace host {

namespace {

// The length of the Unicode white-space character at the start of `text`
// (valid UTF-8), or 0.
std::size_t white_space_length(std::string_view text) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && text.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (text.size() < 3) return 0;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(1) == 0x80 &&
      (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

}  // namespace

ScriptState parse_script_text(const std::optional<std::string>& script,
                              const std::optional<std::string>& output_folder) {
  ScriptState state;
  if (output_folder && is_valid_utf8(*output_folder)) state.output_folder = *output_folder;
  if (!script || !is_valid_utf8(*script)) return state;
  std::string_view rest = *script;
  std::string token;
  while (!rest.empty()) {
    if (const std::size_t blank = white_space_length(rest)) {
      if (!token.empty()) state.tokens.push_back(std::move(token));
      token.clear();
      rest.remove_prefix(blank);
      continue;
    }
    token += rest.front();
    rest.remove_prefix(1);
  }
  if (!token.empty()) state.tokens.push_back(std::move(token));
  state.active = !state.tokens.empty();
  return state;
}

ScriptState parse_script() {
  return parse_script_text(sys::environment("RECOMP_SCRIPT"), sys::environment("RECOMP_OUT"));
}

void start_script_area(::HostState& host) {
  // Read now, at the run time the host state starts from.
  ScriptState& script = host.script.emplace(parse_script());
  script.resume_ns = script.fps_ns = run_time_ns(host);
}

ScriptState& script_of(::HostState& host) {
  if (!host.script) start_script_area(host);
  return *host.script;
}

bool script_steps_left(const ::HostState& host) { return host.script && !host.script->tokens.empty(); }

}  // namespace host
