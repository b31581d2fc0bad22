// The logging wrappers of the OpenGL call log: one per OpenGL 1.1 function,
// generated from the function table. Each writes its line to the log file
// and then hands the caller's arguments, unchanged, to the driver entry.
#include <array>

#include "engine/common/engine_routines.h"
#include "engine/renderer/gl_binding.h"
#include "engine/renderer/gl_functions.h"

namespace engine {

using namespace renderer;

namespace {

constexpr Address kFprintf = 0x4c2b00;
constexpr Address kSprintf = 0x4c20ee;
constexpr Address kNumberFormat = 0x4f56f4;
constexpr Address kModeBuffer = 0x72dd40;
constexpr Address kCapabilityBuffer = 0x72d8cc;
constexpr Address kUnknownText = 0x4f5b3c;

// One line of the log; nothing when the log file could not be opened.
template <class... Values>
void log_line(Machine& m, Address self, Address format, const Values&... values) {
  const Ptr stream = m.u32(kGlLogFile);
  if (stream == 0) return;
  routines::call_routine<i32>(m, self, kFprintf, stream, format, values...);
}

void format_number(Machine& m, Address self, Ptr buffer, u32 value) {
  routines::call_routine<i32>(m, self, kSprintf, buffer, kNumberFormat, value);
}

void copy_text(Machine& m, Ptr to, Address text, u32 bytes) {
  for (u32 i = 0; i < bytes; ++i) m.set_u8(to + i, m.u8(text + i));
}

struct TextChoice {
  u32 value;
  Address text;
  u32 bytes;  // with the terminator
};

// A block of a jump table in the engine's image: the blocks lie `kBlockStride`
// bytes apart from the first, each choosing one text.
constexpr u32 kBlockStride = 7;

template <std::size_t N>
Address text_of_block(Address block, Address first_block, const std::array<Address, N>& texts) {
  const u32 offset = block - first_block;
  if (offset % kBlockStride == 0 && offset / kBlockStride < N) return texts[offset / kBlockStride];
  sys::fatal_error("A call-log text table of the engine's image names a block the log does not know.");
}

constexpr std::array<Address, 9> kArrayTypeTexts = {0x4f5bb0, 0x4f5b9c, 0x4f5b90, 0x4f5b7c, 0x4f5b74,
                                                    0x4f5b64, 0x4f5b58, 0x4f5b4c, kUnknownText};

template <Address JumpTable, Address FirstBlock>
Address array_type_text(const Machine& m, u32 type) {
  const u32 index = type - 0x1400;
  if (index > 10) return kUnknownText;
  return text_of_block(m.u32(JumpTable + 4 * index), FirstBlock, kArrayTypeTexts);
}

// ---------------------------------------------------------------------------
// Line forms. `print` writes the line of a call whose arguments start at `args`.

struct Int {};
struct Float {};
struct Double {};

template <class T>
constexpr u32 width_of = std::is_same_v<T, Double> ? 8 : 4;

template <class T>
auto shown(const Machine& m, Ptr at) {
  if constexpr (std::is_same_v<T, Int>) {
    return m.u32(at);
  } else if constexpr (std::is_same_v<T, Float>) {
    return double(m.f32(at));  // widened for the print only
  } else {
    return m.f64(at);
  }
}

// The line shows the format text alone.
struct TextOnly {
  static void print(Machine& m, Address self, Address format, Ptr) { log_line(m, self, format); }
};

// No arguments: the wrapper jumps to the driver, which returns to the caller.
struct Jump : TextOnly {
  static constexpr u32 bytes = 0;
};

// The arguments themselves, floats widened to doubles.
template <class... Ts>
struct Printed {
  static constexpr u32 bytes = (width_of<Ts> + ... + 0u);
  static void print(Machine& m, Address self, Address format, Ptr args) {
    constexpr std::array<u32, sizeof...(Ts)> offsets = [] {
      std::array<u32, sizeof...(Ts)> at{};
      const u32 widths[] = {width_of<Ts>...};
      u32 sum = 0;
      for (std::size_t i = 0; i < sizeof...(Ts); ++i) at[i] = sum, sum += widths[i];
      return at;
    }();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      log_line(m, self, format, shown<Ts>(m, args + offsets[I])...);
    }(std::index_sequence_for<Ts...>{});
  }
};

// The N floats the one pointer argument points at.
template <u32 N>
struct PointedFloats {
  static constexpr u32 bytes = 4;
  static void print(Machine& m, Address self, Address format, Ptr args) {
    const Ptr v = m.u32(args);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      log_line(m, self, format, double(m.f32(v + 4 * I))...);
    }(std::make_index_sequence<N>{});
  }
};

struct ModeLine {
  static constexpr u32 bytes = 4;
  static void print(Machine& m, Address self, Address format, Ptr args) {
    log_line(m, self, format, routines::call_direct(m, self, gl_log_mode_text, m.u32(args)));
  }
};

constexpr TextChoice kBlendFactorTexts[] = {{0, 0x4f5820, 8},      {1, 0x4f5828, 7},      {0x302, 0x4f5830, 13},
                                            {0x303, 0x4f5808, 23}, {0x304, 0x4f57d0, 13}, {0x306, 0x4f57e0, 13},
                                            {0x307, 0x4f57f0, 23}};

struct BlendLine {
  static constexpr u32 bytes = 8;
  static constexpr u32 kBufferBytes = 128;
  static void factor_text(Machine& m, Address self, Ptr buffer, u32 factor) {
    for (const TextChoice& c : kBlendFactorTexts) {
      if (c.value == factor) return copy_text(m, buffer, c.text, c.bytes);
    }
    format_number(m, self, buffer, factor);
  }
  static void print(Machine& m, Address self, Address format, Ptr args) {
    const StackBuffer buffers(m, 2 * kBufferBytes);
    factor_text(m, self, buffers.address(), m.u32(args));
    factor_text(m, self, buffers.address() + kBufferBytes, m.u32(args + 4));
    log_line(m, self, format, buffers.address(), buffers.address() + kBufferBytes);
  }
};

struct ClearLines {
  static constexpr u32 bytes = 4;
  static void print(Machine& m, Address self, Address format, Ptr args) {
    const u32 mask = m.u32(args);
    log_line(m, self, format, mask);
    constexpr std::pair<u32, Address> kBits[] = {{0x4000, 0x4f58b0}, {0x100, 0x4f5898}, {0x400, 0x4f5880}, {0x200, 0x4f5868}};
    for (const auto& [bit, text] : kBits)
      if (mask & bit) log_line(m, self, text);
    log_line(m, self, 0x4f5864);
  }
};

template <Address JumpTable, Address FirstBlock>
struct ArrayLine {
  static constexpr u32 bytes = 16;
  static void print(Machine& m, Address self, Address format, Ptr args) {
    log_line(m, self, format, m.u32(args), array_type_text<JumpTable, FirstBlock>(m, m.u32(args + 4)), m.u32(args + 8));
  }
};

template <Address JumpTable, Address FirstBlock>
struct DrawElementsLine {
  static constexpr u32 bytes = 16;
  static void print(Machine& m, Address self, Address format, Ptr args) {
    const Ptr mode = routines::call_direct(m, self, gl_log_mode_text, m.u32(args));
    log_line(m, self, format, mode, m.u32(args + 4), array_type_text<JumpTable, FirstBlock>(m, m.u32(args + 8)));
  }
};

struct FaceLine {
  static constexpr u32 bytes = 4;
  static void print(Machine& m, Address self, Address format, Ptr args) {
    log_line(m, self, format, m.u32(args) == 0x404 ? Address(0x4f5c34) : Address(0x4f38f0));
  }
};

struct ComparisonLine {
  static constexpr u32 bytes = 4;
  static constexpr Address kJumpTable = 0x46a2a4;
  static constexpr Address kFirstBlock = 0x46a247;
  static constexpr std::array<Address, 9> kTexts = {0x4f5cc8, 0x4f5cbc, 0x4f5cb0, 0x4f5ca8, 0x4f5c9c,
                                                    0x4f5c90, 0x4f5c84, 0x4f5c78, kUnknownText};
  static void print(Machine& m, Address self, Address format, Ptr args) {
    const u32 index = m.u32(args) - 0x200;
    const Address text = index > 7 ? kUnknownText : text_of_block(m.u32(kJumpTable + 4 * index), kFirstBlock, kTexts);
    log_line(m, self, format, text);
  }
};

struct FlagLine {
  static constexpr u32 bytes = 4;
  static void print(Machine& m, Address self, Address format, Ptr args) {
    const u8 flag = m.u8(args);
    log_line(m, self, format, flag == 0 ? Address(0x4f5d0c) : flag == 1 ? Address(0x4f5d04) : Address(0x4f5ce8));
  }
};

template <Address IndexTable, Address CaseTable, Address FirstBlock, Address DefaultBlock>
struct CapabilityLine {
  static constexpr u32 bytes = 4;
  static constexpr TextChoice kNamed[] = {
      {0xde1, 0x4f5d8c, 0}, {0x3000, 0x4f5d6c, 0}, {0x8074, 0x4f5d7c, 0}, {0x8076, 0x4f5d5c, 0}, {0x8078, 0x4f5d44, 0}};
  static constexpr std::array<Address, 5> kRangeTexts = {0x4f5ddc, 0x4f5dcc, 0x4f5dbc, 0x4f5dac, 0x4f5d9c};
  static Address text(Machine& m, Address self, u32 v) {
    for (const TextChoice& c : kNamed)
      if (c.value == v) return c.text;
    if (v >= 0xb44 && v <= 0xbe2) {
      const Address block = m.u32(CaseTable + 4 * m.u8(IndexTable + (v - 0xb44)));
      if (block != DefaultBlock) return text_of_block(block, FirstBlock, kRangeTexts);
    }
    format_number(m, self, kCapabilityBuffer, v);
    return kCapabilityBuffer;
  }
  static void print(Machine& m, Address self, Address format, Ptr args) {
    log_line(m, self, format, text(m, self, m.u32(args)));
  }
};

// ---------------------------------------------------------------------------

template <class Form, Address Self, Address Format, Address DriverEntry, u32 Bytes>
void log_wrapper(Machine& m) {
  if constexpr (requires { Form::bytes; }) static_assert(Form::bytes == Bytes, "the line form reads other arguments");
  if (m.trace_functions) [[unlikely]]
    cpu::trace_hook(m, Self);
  const Ptr args = m.esp + 4;
  Form::print(m, Self, Format, args);
  if constexpr (std::is_same_v<Form, Jump>) {
    cpu::dispatch(m, m.u32(DriverEntry));  // returns to our caller
  } else {
    // The caller's arguments again, byte for byte, to the stdcall driver.
    m.esp -= Bytes;
    for (u32 i = 0; i < Bytes; i += 4) m.set_u32(m.esp + i, m.u32(args + i));
    m.push32(Self);
    cpu::dispatch(m, m.u32(DriverEntry));
    m.esp += 4 + Bytes;
  }
}

}  // namespace

#define RENDER_GL_WRAPPER_(wrapper, name, text, call, driver, bytes, format, ...) \
  void guest_##wrapper(Machine& m) { log_wrapper<__VA_ARGS__, wrapper, format, driver, bytes>(m); }
RENDER_GL_FUNCTIONS(RENDER_GL_WRAPPER_)
#undef RENDER_GL_WRAPPER_

// The text of a primitive mode, in the mode buffer.
GUEST_CDECL(0x4690b0, gl_log_mode_text, Ptr, (u32 mode)) {
  constexpr TextChoice kModes[] = {{0, 0x4f5728, 10}, {1, 0x4f571c, 9},  {2, 0x4f56fc, 13}, {3, 0x4f570c, 14},
                                   {4, 0x4f5780, 13}, {5, 0x4f576c, 18}, {6, 0x4f575c, 16}, {7, 0x4f5750, 9},
                                   {8, 0x4f5740, 14}, {9, 0x4f5734, 11}};
  if (mode <= 9) {
    copy_text(m, kModeBuffer, kModes[mode].text, kModes[mode].bytes);
  } else {
    format_number(m, self, kModeBuffer, mode);
  }
  return kModeBuffer;
}

}  // namespace engine
