// The program command line as a chain of start-up lines, each begun by a
// '+' or a line feed: split once, its set lines applied whenever start-up
// asks, and every line queued for the first frame.
#include "engine/common/core.h"
#include "engine/common/text_helpers.h"
#include "engine/text/strings.h"

namespace engine {

namespace {

namespace t = core_text;

constexpr Address kSkipKeywordFirst = 0x4e4350;
constexpr Address kSkipKeywordSecond = 0x4e4340;
const Literal kLineEnd{"\n"};

i32 line_count(const Machine& m) { return m.i32(kStartupLineCount); }
Ptr line(const Machine& m, i32 i) { return m.u32(kStartupLines + 4 * u32(i)); }

}  // namespace

GUEST_CDECL(0x42d510, engine_split_command_line, void, (Ptr text)) {
  m.set_u32(kStartupLines, text);
  m.set_i32(kStartupLineCount, 1);
  for (Ptr p = text; m.u8(p) != 0; ++p) {
    if (m.u8(p) != '+' && m.u8(p) != '\n') continue;
    if (line_count(m) == kMaxStartupLines) return;
    m.set_u32(kStartupLines + 4 * u32(line_count(m)), p + 1);
    m.set_i32(kStartupLineCount, line_count(m) + 1);
    m.set_u8(p, 0);
  }
}

GUEST_CDECL(0x42d560, engine_startup_skips_config, i32, ()) {
  for (i32 i = 0; i < line_count(m); ++i) {
    call(m, command_split_line, line(m, i));
    const Ptr word = call(m, command_argument, 0u);
    if (call(m, string_icompare, word, Ptr{kSkipKeywordFirst}) == 0 ||
        call(m, string_icompare, word, Ptr{kSkipKeywordSecond}) == 0) {
      m.set_u8(line(m, i), 0);
      return 1;
    }
  }
  return 0;
}

GUEST_CDECL(0x42d5e0, engine_apply_startup_sets, void, (Ptr name)) {
  for (i32 i = 0; i < line_count(m); ++i) {
    call(m, command_split_line, line(m, i));
    if (!t::equal(m, call(m, command_argument, 0u), kSetWord)) continue;
    const Ptr variable = call(m, command_argument, 1u);
    if (name != 0 && !t::equal(m, variable, name)) continue;
    call(m, cvar_store_text, variable, call(m, command_argument, 2u));
    const Ptr record = call(m, cvar_declare, variable, Ptr{kTextEmpty}, 0u);
    set(m, record, CvarRecord::flags, get(m, record, CvarRecord::flags) | kCvarConsoleMade);
  }
}

GUEST_CDECL(0x42d6d0, engine_queue_startup_commands, i32, ()) {
  i32 other_than_set = 0;
  for (i32 i = 0; i < line_count(m); ++i) {
    const Ptr text = line(m, i);
    if (text == 0 || m.u8(text) == 0) continue;
    call(m, cmdqueue_append, text);
    call(m, cmdqueue_append, kLineEnd.address());
    if (call(m, string_icompare_n, text, Ptr{kSetWord}, 3) != 0) other_than_set = 1;
  }
  return other_than_set;
}

}  // namespace engine
