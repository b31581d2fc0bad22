#include "host/opengl/gl_forwarding.h"

#include <array>
#include <type_traits>
#include <utility>

#include "host/opengl/gl_entry_cache.h"
#include "host/opengl/gl_strings.h"

namespace host::opengl {

namespace {

using u32 = std::uint32_t;

template <class T>
constexpr char layout_letter() {
  if constexpr (std::is_pointer_v<T>) {
    return 'p';
  } else if constexpr (std::is_same_v<T, double>) {
    return 'd';
  } else if constexpr (std::is_same_v<T, float>) {
    return 'f';
  } else {
    static_assert(std::is_integral_v<T> && sizeof(T) <= 4, "an OpenGL integer parameter is one word");
    return 'i';
  }
}

template <class T>
constexpr u32 words_of() {
  return std::is_same_v<T, double> ? 2 : 1;
}

// One parameter out of the guest's stack words at `at`.
template <class T>
T guest_argument(const cpu::MachineState& m, u32 at) {
  if constexpr (std::is_pointer_v<T>) {
    const u32 address = m.u32(at);
    return address == 0 ? nullptr : reinterpret_cast<T>(m.mem_base + address);
  } else if constexpr (std::is_floating_point_v<T>) {
    // The bits as pushed; a double's low word is the one at the lower address.
    return m.load<T>(at);
  } else {
    // A narrow parameter keeps the low bits of its word.
    return static_cast<T>(m.u32(at));
  }
}

template <class R>
constexpr GlResult result_kind() {
  if constexpr (std::is_void_v<R>) {
    return GlResult::None;
  } else if constexpr (std::is_pointer_v<R>) {
    return GlResult::String;
  } else if constexpr (std::is_same_v<R, gl::GLboolean>) {
    return GlResult::Boolean;
  } else {
    return GlResult::Integer;
  }
}

// glGetPointerv: the driver answers with a host address, which the guest's
// one word cannot hold. The guest gets the guest address it handed to the
// array call (0 for anything outside guest memory), and only that word is
// written.
void get_pointer(cpu::MachineState& m, void(RECOMP_GLAPI* driver)(gl::GLenum, void**)) {
  const gl::GLenum name = m.u32(m.esp + 4);
  const u32 variable = m.u32(m.esp + 8);
  void* answer = nullptr;
  driver(name, &answer);
  const auto* host = static_cast<const std::uint8_t*>(answer);
  u32 guest = 0;
  if (host != nullptr && host >= m.mem_base && static_cast<std::uint64_t>(host - m.mem_base) < (1ull << 32))
    guest = static_cast<u32>(host - m.mem_base);
  if (variable != 0) m.set_u32(variable, guest);
}

template <std::size_t Slot, class Function = typename GlEntry<Slot>::Function>
struct Forwarder;

template <std::size_t Slot, class R, class... P>
struct Forwarder<Slot, R(RECOMP_GLAPI*)(P...)> {
  static constexpr u32 argument_words = (words_of<P>() + ... + 0);
  static constexpr std::array<char, sizeof...(P) + 1> layout{layout_letter<P>()..., '\0'};
  static constexpr GlResult result = result_kind<R>();

  // Byte offset of each parameter past the return address.
  static constexpr std::array<u32, sizeof...(P)> offsets = [] {
    std::array<u32, sizeof...(P)> at{};
    const u32 words[] = {words_of<P>()..., 0};
    u32 offset = 0;
    for (std::size_t i = 0; i < sizeof...(P); ++i) {
      at[i] = offset;
      offset += 4 * words[i];
    }
    return at;
  }();

  static void run(cpu::MachineState& m) {
    // First, so that a stop leaves the guest as the call found it.
    const auto driver = reinterpret_cast<R(RECOMP_GLAPI*)(P...)>(gl_driver_entry(Slot, GlEntry<Slot>::name));
    const u32 arguments = m.esp + 4;
    if constexpr (Slot == gl_slot::glGetPointerv) {
      get_pointer(m, driver);
      m.eax = 0;
    } else {
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        if constexpr (result == GlResult::None) {
          driver(guest_argument<P>(m, arguments + offsets[I])...);
          m.eax = 0;
        } else if constexpr (result == GlResult::Boolean) {
          m.eax = driver(guest_argument<P>(m, arguments + offsets[I])...);
        } else if constexpr (result == GlResult::String) {
          const R text = driver(guest_argument<P>(m, arguments + offsets[I])...);
          m.eax = copy_gl_string_to_guest(m, text);
        } else {
          m.eax = static_cast<u32>(driver(guest_argument<P>(m, arguments + offsets[I])...));
        }
      }(std::index_sequence_for<P...>{});
    }
    m.esp += 4 + 4 * argument_words;
  }
};

#define RECOMP_GL_FORWARDED_ROW(slot, fn, returns, params)                                          \
  ForwardedFunction{#fn, slot, std::string_view(Forwarder<slot>::layout.data()), Forwarder<slot>::result, \
                    Forwarder<slot>::argument_words, &Forwarder<slot>::run},
#define RECOMP_GL_WRAPPED_ROW(slot, fn, returns, params)

constexpr ForwardedFunction kForwarded[] = {RECOMP_GL_ENTRIES(RECOMP_GL_FORWARDED_ROW, RECOMP_GL_WRAPPED_ROW)};

#undef RECOMP_GL_FORWARDED_ROW
#undef RECOMP_GL_WRAPPED_ROW

static_assert(std::size(kForwarded) == 331);

}  // namespace

std::span<const ForwardedFunction> forwarded_functions() { return kForwarded; }

cpu::ImportImplementation resolve_opengl(std::string_view name) {
  for (const ForwardedFunction& function : kForwarded)
    if (function.name == name) return function.implementation;
  return nullptr;
}

}  // namespace host::opengl
