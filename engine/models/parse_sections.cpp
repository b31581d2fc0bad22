// The section readers of the model-definition parser: setup values and
// surface statements, the initialisation command lists, and the
// animations with their options and frame commands. Every problem in a
// statement is reported and the parse goes on; only a skeletal model file
// that cannot be had ends it.
#include <string>

#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/models/definition_reader.h"
#include "engine/models/model_parse.h"
#include "engine/models/model_support.h"
#include "engine/text/strings.h"

namespace engine {

namespace {

using C = ModelParseContext;

// Keywords and texts of the engine image.
constexpr Address kOpenWord = kTextBlockOpen;
constexpr Address kCloseWord = kTextBlockClose;
constexpr Address kScaleWord = 0x4dee60;
constexpr Address kValue168Word = 0x4ee874;
constexpr Address kValue172Word = 0x4ee868;
constexpr Address kSkeletonWord = 0x4ee85c;
constexpr Address kOriginWord = 0x4ee814;
constexpr Address kVector176Word = 0x4ee808;
constexpr Address kRadiusWord = 0x4ee800;
constexpr Address kSurfaceWord = 0x4ee7f8;
constexpr Address kSurfaceFlagWord = 0x4ee7f0;
constexpr Address kSurfaceValueWord = 0x4ee7e8;
constexpr Address kShaderWord = 0x4de9d4;
constexpr Address kClientWord = 0x4eb0e4;
constexpr Address kServerWord = 0x4eb0dc;
constexpr Address kFlag1Word = 0x4ee57c;
constexpr Address kFlag8Word = 0x4ee56c;
constexpr Address kFlag10Word = 0x4ee560;
constexpr Address kValue180Word = 0x4ee554;
constexpr Address kFirstFrameWords[] = {0x4ee474, 0x4ee46c};
constexpr Address kLastFrameWords[] = {kTextEndWord, 0x4ee460};
constexpr Address kEveryFrameWord = 0x4ee458;
constexpr Address kFrameMinus2Word = 0x4ee450;
constexpr Address kFrameMinus3Words[] = {0x4ee448, 0x4ee440};
constexpr Address kCarryOnWord = 0x4ee43c;
constexpr Address kCarryOffWord = 0x4ee438;

constexpr Address kValue168Factor = 0x4d57d0;  // f64

// Messages.
constexpr Address kSecondSkeleton = 0x4ee81c;      // (keyword, definition)
constexpr Address kUnknownSetupWord = 0x4ee700;    // (word, definition, line)
constexpr Address kTooManyShaders = 0x4ee7a8;      // (surface, definition)
constexpr Address kUnknownSurfaceWord = 0x4ee74c;  // (word, definition, surface, line)
constexpr Address kUnknownSurfaceFlag = 0x4ee694;  // (word)
constexpr Address kUnknownInitWord = 0x4ee9ac;     // (word, definition, line)
constexpr Address kInitListFull = 0x4ee880;        // (definition)
constexpr Address kInitPoolFull = 0x4ee950;        // (definition, line)
constexpr Address kInitTooManyWords = 0x4ee8b8;    // (definition)
constexpr Address kInitWordPoolFull = 0x4ee8f8;    // (word, definition, line)
constexpr Address kTooManyAnimations = 0x4ee588;   // ()
constexpr Address kAnimationPoolFull = 0x4ee644;   // (name, definition)
constexpr Address kLongAnimationName = 0x4ee604;   // (name, definition)
constexpr Address kNamePoolFull = 0x4ee5b4;        // (name, definition)
constexpr Address kUnknownOption = 0x4ee530;       // (word, definition)
constexpr Address kUnknownBlockWord = 0x4ee4d8;    // (word, definition, line)
constexpr Address kFrameListFull = 0x4ee324;       // (definition)
constexpr Address kFramePoolFull = 0x4ee47c;       // (definition, line)
constexpr Address kBadFrame = 0x4ee35c;            // (frame, line, definition)
constexpr Address kFrameTooManyWords = 0x4ee3a0;   // (definition)
constexpr Address kFrameWordPoolFull = 0x4ee3e0;   // (word, definition, line)

constexpr std::pair<Address, u32> kSurfaceFlags[] = {{0x4ee6f8, 1},     {0x4ee6f0, 2},     {0x4ee6e8, 3},
                                                    {0x4ee6e0, 4},     {0x4ee6d4, 0x80},  {0x4ee6c8, 0x40},
                                                    {0x4ee6bc, 0x100}, {0x4ee6b0, 0x200}};

constexpr u32 kLongestPattern = 32;
constexpr u32 kShaderSlot = 64;
constexpr u32 kLongestFile = 128;
constexpr u32 kDirectoryBytes = 256;

// The reading side of one section: the context's reader and the
// definition's name for the messages.
struct Section {
  Machine& m;
  Address self;
  Ptr context;
  Ptr definition;

  Ptr reader() const { return ModelParseContext::reader.at(context); }
  bool available(i32 line_breaks) {
    return routines::call_direct(m, self, reader_token_available, reader(), line_breaks) != 0;
  }
  Ptr word(i32 line_breaks) { return routines::call_direct(m, self, reader_get_token, reader(), line_breaks); }
  std::string word_text(i32 line_breaks) { return crt::read_text(m, word(line_breaks)); }
  void unget() { routines::call_direct(m, self, reader_unget_token, reader()); }
  double real(i32 line_breaks) { return routines::call_direct(m, self, reader_get_float, reader(), line_breaks); }
  i32 integer(i32 line_breaks) { return routines::call_direct(m, self, reader_get_integer, reader(), line_breaks); }
  i32 line() { return routines::call_direct(m, self, reader_line_number, reader()); }
  bool is(Ptr text, Address keyword) {
    return routines::call_direct(m, self, string_icompare, text, Ptr(keyword)) == 0;
  }
  void skip_line() {
    while (available(0)) word(0);
  }
  template <class... Args>
  void print(Address format, const Args&... args) {
    model_print(m, self, format, args...);
  }
  std::string directory() const { return crt::read_text(m, C::directory.at(context), kDirectoryBytes); }

  // A copy of `text` in the pool (0 when there is no room).
  Ptr pool_text(Ptr text) {
    const std::string s = crt::read_text(m, text);
    const Ptr at = parse_pool_take(m, u32(s.size()) + 1);
    if (at != 0) crt::write_text(m, at, s, true);
    return at;
  }

  // The rest of the line as the words of a command; `words` holds at most
  // ten addresses.
  void command_words(Ptr arg_count, Ptr words, Address too_many, Address no_room) {
    while (available(0)) {
      const Ptr w = word(0);
      const i32 count = m.i32(arg_count);
      if (count == kMostParsedWords) {
        print(too_many, definition);
        continue;
      }
      const Ptr text = pool_text(w);
      if (text == 0) {
        print(no_room, w, definition, line());
        continue;
      }
      m.set_u32(words + 4 * u32(count), text);
      m.set_i32(arg_count, count + 1);
    }
  }

  // Skips a braced block whose opening word comes next.
  void skip_block() {
    i32 depth = 0;
    while (available(1)) {
      const Ptr w = word(1);
      if (is(w, kOpenWord)) {
        ++depth;
      } else if (is(w, kCloseWord)) {
        --depth;
      }
      if (depth == 0) return;
    }
  }
};

// The surface statement's pattern and options, up to the end of the line.
void surface_statement_line(Section& s) {
  Machine& m = s.m;
  const std::string pattern = s.word_text(0);
  const i32 count = get(m, s.context, C::surface_statement_count);
  i32 index = 0;
  const StackBuffer pattern_text(m, kLongestPattern);
  write_cut(m, pattern_text, pattern, kLongestPattern);
  while (index < count &&
         routines::call_direct(m, s.self, string_icompare, ModelSurfaceStatement::name.at(surface_statement(s.context, index)),
                               Ptr(pattern_text)) != 0)
    ++index;
  if (index == kMostSurfaceStatements) {
    // No room for another pattern: the statement is dropped.
    s.skip_line();
    return;
  }
  const Ptr entry = surface_statement(s.context, index);
  u32 flags = 0;
  if (index == count) {
    set(m, s.context, C::surface_statement_count, count + 1);
  } else {
    flags = get(m, entry, ModelSurfaceStatement::flags);
  }
  write_cut(m, ModelSurfaceStatement::name.at(entry), pattern, kLongestPattern);
  while (s.available(0)) {
    const Ptr w = s.word(0);
    if (s.is(w, kSurfaceFlagWord)) {
      flags |= routines::call_direct(m, s.self, model_parse_surface_flag, s.word(0));
    } else if (s.is(w, kSurfaceValueWord)) {
      set(m, entry, ModelSurfaceStatement::value, to_f32(s.real(0)));
    } else if (s.is(w, kShaderWord)) {
      const i32 shaders = get(m, entry, ModelSurfaceStatement::shader_count);
      if (shaders == kMostShaders) {
        s.print(kTooManyShaders, ModelSurfaceStatement::name.at(entry), s.definition);
        s.word(0);
        continue;
      }
      const Ptr shader = s.word(0);
      std::string name = crt::read_text(m, shader);
      if (routines::call_direct(m, s.self, crt_strstr, shader, Ptr(kTextCurrentFolder)) != 0)
        name = (s.directory() + name).substr(0, kDirectoryBytes - 1);
      write_cut(m, ModelSurfaceStatement::shaders.at(entry, kShaderSlot * u32(shaders)), name, kShaderSlot);
      set(m, entry, ModelSurfaceStatement::shader_count, shaders + 1);
    } else {
      s.print(kUnknownSurfaceWord, w, s.definition, ModelSurfaceStatement::name.at(entry), s.line());
    }
  }
  set(m, entry, ModelSurfaceStatement::flags, flags);
}

}  // namespace

GUEST_CDECL(0x44c070, model_parse_surface_flag, u32, (Ptr word)) {
  for (const auto& [keyword, value] : kSurfaceFlags)
    if (call(m, string_icompare, word, Ptr(keyword)) == 0) return value;
  model_print(m, self, kUnknownSurfaceFlag, word);
  return 0;
}

GUEST_CDECL(0x44c170, model_parse_setup, i32, (Ptr context, Ptr definition)) {
  Section s{m, self, context, definition};
  s.word(1);
  while (s.available(1)) {
    const Ptr w = s.word(1);
    if (s.is(w, kCloseWord)) return 1;
    if (s.is(w, kScaleWord)) {
      const float scale = to_f32(call(m, crt_atof, s.word(0)));
      set(m, context, C::scale, greater_ordered(scale, m.f32(kZeroF)) ? scale : 1.0f);
    } else if (s.is(w, kValue168Word)) {
      set(m, context, C::value_168, to_f32(call(m, crt_atof, s.word(0)) * m.f64(kValue168Factor)));
    } else if (s.is(w, kValue172Word)) {
      set(m, context, C::value_172, to_f32(call(m, crt_atof, s.word(0))));
    } else if (s.is(w, kSkeletonWord)) {
      if (get(m, context, C::skeleton_handle) != -1) {
        s.print(kSecondSkeleton, w, definition);
        continue;
      }
      write_cut(m, C::skeleton_file.at(context), s.directory() + s.word_text(0), kLongestFile);
      const i32 handle = call(m, skeleton_register, C::skeleton_file.at(context));
      set(m, context, C::skeleton_handle, handle);
      if (handle < 0) return 0;
    } else if (s.is(w, kTextPath)) {
      std::string directory = s.word_text(0);
      if (!directory.empty() && directory.back() != '/' && directory.back() != '\\')
        directory += crt::read_text(m, kTextPathSeparator, kDirectoryBytes);
      write_cut(m, C::directory.at(context), directory, kDirectoryBytes);
    } else if (s.is(w, kOriginWord) || s.is(w, kVector176Word)) {
      const Ptr vector = s.is(w, kOriginWord) ? C::origin_offset.at(context) : C::vector_176.at(context);
      for (u32 k = 0; k < 3; ++k) m.set_f32(vector + 4 * k, to_f32(s.real(0)));
    } else if (s.is(w, kRadiusWord)) {
      set(m, context, C::radius, to_f32(s.real(0)));
    } else if (s.is(w, kSurfaceWord)) {
      surface_statement_line(s);
    } else {
      s.print(kUnknownSetupWord, w, definition, s.line());
      s.skip_line();
    }
  }
  return 1;
}

GUEST_CDECL(0x44c7a0, model_parse_init_commands, void,
            (Ptr context, Ptr list, i32 capacity, Ptr count, Ptr definition)) {
  Section s{m, self, context, definition};
  s.word(1);
  while (s.available(1)) {
    const Ptr first = s.word(1);
    if (s.is(first, kCloseWord)) return;
    const i32 n = m.i32(count);
    if (n >= capacity) {
      s.print(kInitListFull, definition);
      s.skip_line();
      continue;
    }
    const Ptr record = parse_pool_take(m, ModelInitCommandRecord::size);
    if (record == 0) {
      s.print(kInitPoolFull, definition, s.line());
      continue;
    }
    m.set_u32(list + 4 * u32(n), record);
    set(m, record, ModelInitCommandRecord::arg_count, 0);
    m.set_i32(count, n + 1);
    s.unget();
    s.command_words(ModelInitCommandRecord::arg_count.at(record), ModelInitCommandRecord::args.at(record),
                    kInitTooManyWords, kInitWordPoolFull);
  }
}

GUEST_CDECL(0x44c970, model_parse_init_section, i32, (Ptr context, Ptr definition)) {
  Section s{m, self, context, definition};
  s.word(1);
  while (s.available(1)) {
    const Ptr w = s.word(1);
    if (s.is(w, kClientWord)) {
      call(m, model_parse_init_commands, context, C::client_init_commands.at(context), kMostInitCommands,
           C::client_init_count.at(context), definition);
    } else if (s.is(w, kServerWord)) {
      call(m, model_parse_init_commands, context, C::server_init_commands.at(context), kMostInitCommands,
           C::server_init_count.at(context), definition);
    } else if (s.is(w, kCloseWord)) {
      return 1;
    } else {
      s.print(kUnknownInitWord, w, definition, s.line());
      s.skip_line();
    }
  }
  return 1;
}

GUEST_CDECL(0x44b760, model_parse_frame_commands, void,
            (Ptr context, Ptr list, i32 capacity, Ptr count, i32 frame_count, Ptr definition)) {
  Section s{m, self, context, definition};
  i32 frame = 0;
  bool carry = false;
  s.word(1);
  while (s.available(1)) {
    const Ptr first = s.word(1);
    if (s.is(first, kCloseWord)) return;
    const i32 n = m.i32(count);
    if (n >= capacity) {
      s.print(kFrameListFull, definition);
      s.skip_line();
      continue;
    }
    const Ptr record = parse_pool_take(m, ModelFrameCommandRecord::size);
    if (record == 0) {
      s.print(kFramePoolFull, definition, s.line());
      continue;
    }
    m.set_u32(list + 4 * u32(n), record);
    set(m, record, ModelFrameCommandRecord::arg_count, 0);
    m.set_i32(count, n + 1);
    const auto any = [&](std::initializer_list<Address> words) {
      for (Address w : words)
        if (s.is(first, w)) return true;
      return false;
    };
    if (any({kFirstFrameWords[0], kFirstFrameWords[1]})) {
      frame = 0;
    } else if (any({kLastFrameWords[0], kLastFrameWords[1]})) {
      frame = frame_count - 1;
    } else if (s.is(first, kEveryFrameWord)) {
      frame = -1;
    } else if (s.is(first, kFrameMinus2Word)) {
      frame = -2;
    } else if (any({kFrameMinus3Words[0], kFrameMinus3Words[1]})) {
      frame = -3;
    } else if (s.is(first, kCarryOnWord)) {
      carry = true;
      s.unget();
    } else if (s.is(first, kCarryOffWord)) {
      carry = false;
      s.unget();
    } else if (carry) {
      s.unget();
    } else {
      frame = call(m, crt_atoi, first);
    }
    if (frame < -3 || frame > frame_count - 1) {
      s.print(kBadFrame, frame, s.line(), definition);
      s.skip_line();
      m.set_i32(count, n);
      continue;
    }
    set(m, record, ModelFrameCommandRecord::frame, frame);
    s.command_words(ModelFrameCommandRecord::arg_count.at(record), ModelFrameCommandRecord::args.at(record),
                    kFrameTooManyWords, kFrameWordPoolFull);
  }
}

GUEST_CDECL(0x44baf0, model_parse_animation_block, void, (Ptr context, Ptr record, Ptr definition)) {
  Section s{m, self, context, definition};
  const Ptr header = call(m, anim_cache_get_header, get(m, record, ModelAnimationRecord::anim_handle));
  i32 frame_count = 0;
  if (header != 0)
    frame_count = m.u32(header) == kSkanIdent ? get(m, header, SkeletalAnimationFile::frame_count)
                                              : get(m, header, AnimatedMeshFile::frame_count);
  while (s.available(1)) {
    const Ptr w = s.word(1);
    if (s.is(w, kCloseWord)) return;
    if (s.is(w, kClientWord)) {
      call(m, model_parse_frame_commands, context, ModelAnimationRecord::client_commands.at(record),
           kMostClientFrameCommands, ModelAnimationRecord::client_command_count.at(record), frame_count, definition);
    } else if (s.is(w, kServerWord)) {
      call(m, model_parse_frame_commands, context, ModelAnimationRecord::server_commands.at(record),
           kMostServerFrameCommands, ModelAnimationRecord::server_command_count.at(record), frame_count, definition);
    } else {
      s.print(kUnknownBlockWord, w, definition, s.line());
      s.skip_line();
    }
  }
}

GUEST_CDECL(0x44bc20, model_parse_animation_options, void, (Ptr context, Ptr record, Ptr definition)) {
  Section s{m, self, context, definition};
  set(m, record, ModelAnimationRecord::flags, 0u);
  set(m, record, ModelAnimationRecord::weight, 1.0f);
  set(m, record, ModelAnimationRecord::value_180, 200);
  const auto add_flag = [&](u32 flag) {
    set(m, record, ModelAnimationRecord::flags, get(m, record, ModelAnimationRecord::flags) | flag);
  };
  while (s.available(0)) {
    const Ptr w = s.word(0);
    if (s.is(w, kTextWeight)) {
      set(m, record, ModelAnimationRecord::weight, to_f32(s.real(0)));
    } else if (s.is(w, kFlag1Word)) {
      add_flag(0x1);
    } else if (s.is(w, kFlag8Word)) {
      add_flag(0x8);
    } else if (s.is(w, kFlag10Word)) {
      add_flag(0x10);
    } else if (s.is(w, kValue180Word)) {
      set(m, record, ModelAnimationRecord::value_180, s.integer(0));
    } else {
      s.print(kUnknownOption, w, definition);
    }
  }
}

GUEST_CDECL(0x44bd50, model_parse_animations, i32, (Ptr context, Ptr definition)) {
  Section s{m, self, context, definition};
  s.word(1);
  while (s.available(1)) {
    const Ptr name = s.word(1);
    if (s.is(name, kCloseWord)) return 1;
    const i32 n = get(m, context, C::animation_count);
    if (n >= kMostParsedAnimations) {
      s.print(kTooManyAnimations);
      continue;
    }
    const Ptr record = parse_pool_take(m, ModelAnimationRecord::size);
    if (record == 0) {
      s.print(kAnimationPoolFull, name, definition);
      continue;
    }
    set(m, context, C::animations, record, u32(n));
    if (crt::read_text(m, name).size() >= ModelAnimation::name.count) s.print(kLongAnimationName, name, definition);
    const Ptr name_text = s.pool_text(name);
    if (name_text == 0) {
      s.print(kNamePoolFull, name, definition);
      continue;
    }
    set(m, record, ModelAnimationRecord::name, name_text);
    write_cut(m, ModelAnimationRecord::file.at(record), s.directory() + s.word_text(0), kLongestFile);
    const i32 handle = call(m, anim_cache_register, ModelAnimationRecord::file.at(record));
    set(m, record, ModelAnimationRecord::anim_handle, handle);
    set(m, record, ModelAnimationRecord::client_command_count, 0);
    set(m, record, ModelAnimationRecord::server_command_count, 0);
    if (handle < 0) {
      // The animation is dropped, with its block of frame commands.
      s.skip_line();
      if (s.available(1)) {
        const bool block = s.is(s.word(1), kOpenWord);
        s.unget();
        if (block) s.skip_block();
      }
      continue;
    }
    call(m, model_parse_animation_options, context, record, definition);
    set(m, context, C::animation_count, n + 1);
    if (s.available(1)) {
      if (s.is(s.word(1), kOpenWord)) {
        call(m, model_parse_animation_block, context, record, definition);
      } else {
        s.unget();
      }
    }
  }
  return 1;
}

}  // namespace engine
