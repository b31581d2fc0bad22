// The toolkit every translated function is written with.
//
//   GUEST_CDECL(0x43c630, vec3_length, double, (Ptr v)) {
//     const double x = m.f32(v), y = m.f32(v + 4), z = m.f32(v + 8);
//     return std::sqrt((x * x + y * y) + z * z);   // left unrounded on ST(0)
//   }
//
// The declaration ties the guest entry address, the name, the calling shape
// and the argument types together. It generates the entry function
// `guest_<address>` (argument reading, the trace-hook test, the result and
// the return with the right pop count) and a typed descriptor `name` through
// which other translated code calls the function directly. Entries are put
// into the module's dispatch table by a build step that collects every
// declaration, so nothing relies on static initialisers.
//
// Calling shapes: GUEST_CDECL (caller pops), GUEST_STDCALL (callee pops its
// arguments), GUEST_THISCALL (first parameter is the object, in ecx; callee
// pops the rest), GUEST_FASTCALL (first two in ecx, edx). Results: void;
// 32-bit integers and pointers in eax; 64-bit integers in edx:eax; double or
// float on ST(0), never rounded by the toolkit; `Tail` for a body that ends
// in a tail jump. Special parameters: `Sret` (hidden result pointer, also
// returned in eax), `VarArgs` (the variadic tail), `ByValue<N>` (a record of
// N bytes passed on the stack).
//
// Inside a body, `m` is the MachineState and the toolkit's calls are in
// scope unqualified: call(m, fn, args...), call_address<Shape>(m, target,
// args...), call_slot, call_virtual, call_import, tail_jump(m, target).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "cpu/dispatch.h"
#include "cpu/machine_state.h"

namespace guest {

using Machine = cpu::MachineState;
using Address = cpu::GuestAddress;
using Ptr = cpu::GuestAddress;
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

// ---------------------------------------------------------------------------
// Calling shapes

struct Cdecl {
  static constexpr bool callee_pops = false;
  static constexpr int register_args = 0;
};
struct Stdcall {
  static constexpr bool callee_pops = true;
  static constexpr int register_args = 0;
};
struct Thiscall {
  static constexpr bool callee_pops = true;
  static constexpr int register_args = 1;  // ecx
};
struct Fastcall {
  static constexpr bool callee_pops = true;
  static constexpr int register_args = 2;  // ecx, edx
};

// A result that a body does not produce itself: the body ended in a tail
// jump, and the target already returned to our caller.
struct Tail {};

// Hidden result pointer: the caller passes where the result goes; the callee
// fills it and returns the pointer in eax.
struct Sret {
  Ptr address = 0;
  operator Ptr() const { return address; }
};

// A record passed by value on the guest stack; `address` points at the copy.
template <u32 Size>
struct ByValue {
  static constexpr u32 size = Size;
  Ptr address = 0;
  operator Ptr() const { return address; }
};

// The variadic tail of a cdecl function, read in order.
class VarArgs {
 public:
  VarArgs() = default;
  explicit VarArgs(Ptr first) : next_(first) {}
  Ptr address() const { return next_; }
  template <class T>
  T next(const Machine& m) {
    T v = m.load<T>(next_);
    next_ += (sizeof(T) + 3) & ~3u;
    return v;
  }

 private:
  Ptr next_ = 0;
};

class StackBuffer;

namespace detail {

// Arguments that stand for a guest address (a stack buffer) travel as that address.
template <class T>
decltype(auto) as_argument(const T& value) {
  if constexpr (std::is_same_v<T, StackBuffer>) {
    return Ptr(value);
  } else {
    return (value);
  }
}

template <class T>
struct StackSize {
  static constexpr u32 value = (sizeof(T) + 3) & ~3u;
};
template <u32 N>
struct StackSize<ByValue<N>> {
  static constexpr u32 value = (N + 3) & ~3u;
};
template <>
struct StackSize<VarArgs> {
  static constexpr u32 value = 0;
};

template <class T>
inline constexpr bool is_varargs = std::is_same_v<T, VarArgs>;

template <class T>
struct IsByValue : std::false_type {};
template <u32 N>
struct IsByValue<ByValue<N>> : std::true_type {};
template <class T>
inline constexpr bool is_by_value = IsByValue<T>::value;

// A value narrower than a dword out of the dword that carries it: only its
// own low bytes count (a guest bool in al may sit over garbage in the rest
// of eax).
template <class T>
T from_low_bytes(u32 bits) {
  if constexpr (sizeof(T) == 1) {
    return static_cast<T>(static_cast<u8>(bits));
  } else {
    return static_cast<T>(static_cast<u16>(bits));
  }
}

template <class T>
T read_stack(const Machine& m, Ptr at) {
  if constexpr (std::is_same_v<T, Sret>) {
    return Sret{m.u32(at)};
  } else if constexpr (is_by_value<T>) {
    return T{at};
  } else if constexpr (std::is_same_v<T, VarArgs>) {
    return VarArgs(at);
  } else if constexpr (sizeof(T) < 4) {
    return from_low_bytes<T>(m.u32(at));
  } else {
    return m.load<T>(at);
  }
}

// Fastcall passes floats, 64-bit values and records on the stack even among
// its first two parameters; declare those that go in ecx and edx first.
template <class T>
inline constexpr bool fits_register =
    sizeof(T) <= 4 && !std::is_floating_point_v<T> && !is_by_value<T> && !is_varargs<T>;

template <class T>
T read_register(u32 value) {
  static_assert(fits_register<T>, "only 32-bit integers and pointers travel in ecx and edx");
  if constexpr (std::is_same_v<T, Sret>) {
    return Sret{value};
  } else {
    T v;
    if constexpr (sizeof(T) == 4) {
      std::memcpy(&v, &value, 4);
    } else {
      v = from_low_bytes<T>(value);
    }
    return v;
  }
}

// Bytes of stack arguments (registers excluded) of a parameter list.
template <int Registers, class... Params>
struct StackBytes;
template <int Registers>
struct StackBytes<Registers> {
  static constexpr u32 value = 0;
};
template <int Registers, class First, class... Rest>
struct StackBytes<Registers, First, Rest...> {
  static constexpr u32 value =
      (Registers > 0 ? 0 : StackSize<First>::value) + StackBytes<(Registers > 0 ? Registers - 1 : 0), Rest...>::value;
};

template <class Shape, class... Params>
inline constexpr u32 stack_bytes = StackBytes<Shape::register_args, Params...>::value;

// Reads parameter I of a body: registers first, then the stack.
template <class Shape, std::size_t I, class... Params>
auto read_param(const Machine& m) {
  using T = std::tuple_element_t<I, std::tuple<Params...>>;
  if constexpr (static_cast<int>(I) < Shape::register_args) {
    return read_register<T>(I == 0 ? m.ecx : m.edx);
  } else {
    // Offset of parameter I: return address, then the stack parameters before it.
    constexpr u32 skip = []<std::size_t... K>(std::index_sequence<K...>) {
      u32 total = 0;
      ((total += (static_cast<int>(K) < Shape::register_args)
                     ? 0
                     : StackSize<std::tuple_element_t<K, std::tuple<Params...>>>::value),
       ...);
      return total;
    }(std::make_index_sequence<I>{});
    return read_stack<T>(m, m.esp + 4 + skip);
  }
}

template <class T>
void set_result(Machine& m, T value) {
  if constexpr (std::is_floating_point_v<T>) {
    m.fpush(static_cast<double>(value));
  } else if constexpr (sizeof(T) == 8) {
    u64 bits;
    std::memcpy(&bits, &value, 8);
    m.eax = static_cast<u32>(bits);
    m.edx = static_cast<u32>(bits >> 32);
  } else if constexpr (std::is_same_v<T, Sret>) {
    m.eax = value.address;
  } else if constexpr (std::is_same_v<T, bool>) {
    static_assert(!std::is_same_v<T, bool>, "return a 32-bit integer, as the guest does");
  } else {
    u32 bits = 0;
    if constexpr (sizeof(T) == 4) {
      std::memcpy(&bits, &value, 4);
    } else {
      bits = static_cast<u32>(static_cast<std::make_unsigned_t<T>>(value));
    }
    m.eax = bits;
  }
}

template <class T>
T take_result(Machine& m) {
  if constexpr (std::is_void_v<T>) {
    return;
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(m.fpop());
  } else if constexpr (sizeof(T) == 8) {
    return std::bit_cast<T>((u64(m.edx) << 32) | m.eax);
  } else if constexpr (sizeof(T) == 4) {
    return std::bit_cast<T>(u32(m.eax));
  } else {
    return from_low_bytes<T>(m.eax);
  }
}

template <class T>
void push_value(Machine& m, const T& value) {
  static_assert(!is_varargs<T>, "a variadic tail can't be passed on: pass its address() as a va_list");
  if constexpr (is_by_value<T>) {
    // A copy of the record goes onto the stack.
    m.esp -= StackSize<T>::value;
    for (u32 i = 0; i < T::size; ++i) m.set_u8(m.esp + i, m.u8(value.address + i));
  } else if constexpr (std::is_same_v<T, Sret>) {
    m.push32(value.address);
  } else if constexpr (sizeof(T) == 8) {
    m.esp -= 8;
    m.store(m.esp, value);
  } else if constexpr (sizeof(T) == 4) {
    m.esp -= 4;
    m.store(m.esp, value);
  } else {
    static_assert(std::is_integral_v<T>, "push a 32-bit, 64-bit or narrower integer value");
    m.push32(static_cast<u32>(static_cast<i32>(value)));
  }
}

template <class Shape>
void set_register_arg(Machine& m, int index, u32 value) {
  (index == 0 ? m.ecx : m.edx) = value;
}

template <class T>
u32 register_bits(const T& value) {
  static_assert(fits_register<T>, "only 32-bit integers and pointers travel in ecx and edx");
  if constexpr (std::is_same_v<T, Sret>) {
    return value.address;
  } else if constexpr (sizeof(T) == 4) {
    u32 v;
    std::memcpy(&v, &value, 4);
    return v;
  } else {
    return static_cast<u32>(static_cast<i32>(value));
  }
}

// Pushes the stack arguments right to left and loads the register ones.
template <class Shape, class... Args, std::size_t... I>
u32 place_args(Machine& m, std::index_sequence<I...>, const Args&... args) {
  constexpr std::size_t n = sizeof...(Args);
  u32 pushed = 0;
  const auto tuple = std::forward_as_tuple(args...);
  // Right to left.
  [&]<std::size_t... R>(std::index_sequence<R...>) {
    (
        [&] {
          constexpr std::size_t k = n - 1 - R;
          if constexpr (static_cast<int>(k) >= Shape::register_args) {
            const auto a = as_argument(std::get<k>(tuple));
            push_value(m, a);
            pushed += StackSize<std::decay_t<decltype(a)>>::value;
          }
        }(),
        ...);
  }(std::make_index_sequence<n>{});
  [&] {
    if constexpr (Shape::register_args > 0 && n > 0)
      set_register_arg<Shape>(m, 0, register_bits(as_argument(std::get<0>(tuple))));
    if constexpr (Shape::register_args > 1 && n > 1)
      set_register_arg<Shape>(m, 1, register_bits(as_argument(std::get<1>(tuple))));
  }();
  return pushed;
}

}  // namespace detail

namespace detail {
// Argument I of a direct call as the callee declared it, so that a literal
// 90.0 for a float or 1 for a double still travels in the declared width.
// The variadic tail travels as given.
template <class Params, std::size_t I, class A>
auto as_declared(const A& arg) {
  if constexpr (I < std::tuple_size_v<Params>) {
    using P = std::tuple_element_t<I, Params>;
    if constexpr (!is_varargs<P>) {
      return P(as_argument(arg));
    } else {
      return as_argument(arg);
    }
  } else {
    return as_argument(arg);
  }
}

template <class Params>
inline constexpr bool ends_in_varargs = [] {
  if constexpr (std::tuple_size_v<Params> == 0) {
    return false;
  } else {
    return is_varargs<std::tuple_element_t<std::tuple_size_v<Params> - 1, Params>>;
  }
}();
}  // namespace detail

// ---------------------------------------------------------------------------
// Descriptors of translated functions, for direct calls.

template <Address A, cpu::TranslatedFunction Entry, class Shape, class Signature>
struct Descriptor;
template <Address A, cpu::TranslatedFunction Entry, class ShapeT, class R, class... Ps>
struct Descriptor<A, Entry, ShapeT, R(Ps...)> {
  static constexpr Address address = A;
  static constexpr cpu::TranslatedFunction entry = Entry;
  using Shape = ShapeT;
  using Result = R;
  using Params = std::tuple<Ps...>;
};

template <class F>
struct SignatureOf;
template <class R, class... Params>
struct SignatureOf<R(Machine&, Params...)> {
  using type = R(Params...);
};

// ---------------------------------------------------------------------------
// Outgoing calls. `Caller` is the calling function's entry address, pushed
// as the return address (the guest's real return address is not known here;
// traces then name the calling function).

template <class Shape, class R, class Target, class... Args>
R perform_call(Machine& m, Address caller, Target&& enter, const Args&... args) {
  const u32 pushed = detail::place_args<Shape>(m, std::index_sequence_for<Args...>{}, args...);
  m.push32(caller);
  enter();
  if constexpr (!Shape::callee_pops) m.esp += pushed;
  return detail::take_result<R>(m);
}

template <Address Caller>
struct Calls {
  static constexpr Address self = Caller;

  // Direct call of a translated function by its descriptor.
  template <class D, class... Args>
  static typename D::Result call(Machine& m, D (*)(), const Args&... args) {
    using Params = typename D::Params;
    constexpr std::size_t declared = std::tuple_size_v<Params>;
    static_assert(detail::ends_in_varargs<Params> ? sizeof...(Args) >= declared - 1 : sizeof...(Args) == declared,
                  "the call's arguments don't match the callee's declaration");
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return perform_call<typename D::Shape, typename D::Result>(m, Caller, [&] { D::entry(m); },
                                                                 detail::as_declared<Params, I>(args)...);
    }(std::index_sequence_for<Args...>{});
  }

  // Call of a guest address through the dispatcher (hooked entries, function
  // pointers, import thunks).
  template <class Shape, class R = u32, class... Args>
  static R call_address(Machine& m, Address target, const Args&... args) {
    return perform_call<Shape, R>(m, Caller, [&] { cpu::dispatch(m, target); }, args...);
  }

  // Call through a pointer read from a guest slot.
  template <class Shape, class R = u32, class... Args>
  static R call_slot(Machine& m, Address slot, const Args&... args) {
    return call_address<Shape, R>(m, m.u32(slot), args...);
  }

  // Virtual call: slot `index` of the vtable whose address is the object's
  // first word; the object travels in ecx (thiscall) or first on the stack.
  template <class Shape, class R = u32, class... Args>
  static R call_virtual(Machine& m, Ptr object, u32 index, const Args&... args) {
    const Address target = m.u32(m.u32(object) + 4 * index);
    return call_address<Shape, R>(m, target, object, args...);
  }

  // Call of an import implementation by its import-table name.
  template <class Shape, class R = u32, class... Args>
  static R call_import(Machine& m, const char* name, const Args&... args);

  // Jump to `target` with the stack as it is: the target returns to our
  // caller in our place.
  static Tail tail_jump(Machine& m, Address target) {
    cpu::dispatch(m, target);
    return {};
  }
  template <class D>
  static Tail tail_jump(Machine& m, D (*)()) {
    D::entry(m);
    return {};
  }
};

// Finds an import-table entry by name; fatal when there is none.
Address import_thunk(const Machine& m, const char* name);

template <Address Caller>
template <class Shape, class R, class... Args>
R Calls<Caller>::call_import(Machine& m, const char* name, const Args&... args) {
  return call_address<Shape, R>(m, import_thunk(m, name), args...);
}

// ---------------------------------------------------------------------------
// Entry of a translated function.

template <class Body, class Shape, class R, class... Params>
inline void run_entry(Machine& m, R (*body)(Machine&, Params...)) {
  if (m.trace_functions) [[unlikely]]
    cpu::trace_hook(m, Body::self);
  constexpr u32 pops = Shape::callee_pops ? detail::stack_bytes<Shape, Params...> : 0;
  static_assert(!(Shape::callee_pops && (detail::is_varargs<Params> || ...)),
                "variadic functions are cdecl");
  static_assert(!(std::is_same_v<Params, Sret> || ...) || std::is_same_v<R, Sret> || std::is_same_v<R, Tail>,
                "a function with a hidden result pointer returns that pointer");
  auto call_body = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return body(m, detail::read_param<Shape, I, Params...>(m)...);
  };
  if constexpr (std::is_same_v<R, Tail>) {
    call_body(std::index_sequence_for<Params...>{});
  } else if constexpr (std::is_void_v<R>) {
    call_body(std::index_sequence_for<Params...>{});
    m.esp += 4 + pops;
  } else {
    const R result = call_body(std::index_sequence_for<Params...>{});
    detail::set_result(m, result);
    m.esp += 4 + pops;
  }
}

// ---------------------------------------------------------------------------
// x87 comparisons, named by what an unordered (NaN) comparison gives.

inline bool less_or_unordered(double a, double b) { return !(a >= b); }
inline bool equal_or_unordered(double a, double b) { return !(a < b) && !(a > b); }
inline bool less_ordered(double a, double b) { return a < b; }
inline bool greater_ordered(double a, double b) { return a > b; }
inline bool greater_equal_ordered(double a, double b) { return a >= b; }
inline bool less_equal_ordered(double a, double b) { return a <= b; }
inline bool greater_or_unordered(double a, double b) { return !(a <= b); }

// Rounds a double to the nearest 32-bit float, as an x87 store to m32 does.
inline float to_f32(double v) { return static_cast<float>(v); }

// The C runtime's float-to-integer conversion: truncation toward zero to 64
// bits; NaN and values out of the 64-bit range give the integer indefinite.
inline i64 ftol64(double v) {
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<i64>(v);
}
// What callers take of it: the low word (so NaN gives 0, and 2^32 + 5 gives 5).
inline i32 ftol(double v) { return static_cast<i32>(static_cast<u32>(static_cast<u64>(ftol64(v)))); }

inline u32 f32_bits(float f) { return std::bit_cast<u32>(f); }
inline float bits_f32(u32 b) { return std::bit_cast<float>(b); }

// ---------------------------------------------------------------------------
// Guest records: named fields at byte offsets, checked against the size.

template <u32 Size>
struct Record {
  static constexpr u32 size = Size;
  template <class T, u32 Offset, u32 Count = 1>
  struct Field {
    static_assert(Offset + sizeof(T) * Count <= Size, "field runs past the end of its record");
    using type = T;
    static constexpr u32 offset = Offset;
    static constexpr u32 count = Count;
    // Address of element i of this field in the record at `base`.
    static constexpr Ptr at(Ptr base, u32 i = 0) { return base + Offset + u32(sizeof(T)) * i; }
  };
};

template <class F>
typename F::type get(const Machine& m, Ptr base, F, u32 i = 0) {
  return m.load<typename F::type>(F::at(base, i));
}
template <class F>
void set(Machine& m, Ptr base, F, typename F::type v, u32 i = 0) {
  m.store(F::at(base, i), v);
}

// A global or an image constant at a fixed guest address, read at run time.
template <class T>
struct Global {
  Address address;
  T operator()(const Machine& m) const { return m.load<T>(address); }
  void set(Machine& m, T v) const { m.store(address, v); }
};
using ImageF32 = Global<float>;
using ImageF64 = Global<double>;
using GlobalU32 = Global<u32>;
using GlobalI32 = Global<i32>;

// ---------------------------------------------------------------------------
// Texts the runtime chooses that guest code must see, in a pool of guest
// memory written once when the run starts.

class Literal {
 public:
  explicit Literal(const char* text);
  Address address() const { return address_; }
  const char* text() const { return text_; }

 private:
  const char* text_;
  Address address_;
};

inline constexpr Address kLiteralPoolBase = 0x7FE00000u;
inline constexpr Address kLiteralPoolEnd = 0x7FF00000u;
// Writes every literal of the program into guest memory.
void write_literals(Machine& m);

// ---------------------------------------------------------------------------
// Guest stack buffers: space below esp for the life of a scope.

class StackBuffer {
 public:
  StackBuffer(Machine& m, u32 bytes) : m_(m), saved_esp_(m.esp) {
    m.esp = (m.esp - bytes) & ~3u;
    address_ = m.esp;
  }
  ~StackBuffer() { m_.esp = saved_esp_; }
  StackBuffer(const StackBuffer&) = delete;
  StackBuffer& operator=(const StackBuffer&) = delete;
  Ptr address() const { return address_; }
  operator Ptr() const { return address_; }

 private:
  Machine& m_;
  Address saved_esp_;
  Address address_ = 0;
};

// ---------------------------------------------------------------------------
// Error escapes: a guest long jump to a known jump record travels as this
// exception to the scope that set the record. Nothing else catches it.

struct LongJump {
  Address record;
  i32 value;
};

[[noreturn]] inline void long_jump(Address record, i32 value) { throw LongJump{record, value}; }

// Runs `body` with `record` set as an escape: returns 0 when the body ends
// normally, or the jump's value (1 for 0) when a long jump to `record`
// arrives, with esp and the callee-saved registers as at the start.
namespace detail {
// Records of the escapes set on this thread, innermost last. (Defined out of
// line: mingw cannot merge inline thread_local variables across objects.)
std::vector<Address>& active_escapes();
struct EscapeScope {
  explicit EscapeScope(Address record) { active_escapes().push_back(record); }
  ~EscapeScope() { active_escapes().pop_back(); }
  EscapeScope(const EscapeScope&) = delete;
  EscapeScope& operator=(const EscapeScope&) = delete;
};
}  // namespace detail

// Whether a scope of this thread has `record` set as its escape now.
inline bool escape_active(Address record) {
  for (Address r : detail::active_escapes())
    if (r == record) return true;
  return false;
}

template <class Body>
i32 with_escape(Machine& m, Address record, Body&& body) {
  const u32 esp = m.esp, ebx = m.ebx, esi = m.esi, edi = m.edi, ebp = m.ebp;
  try {
    const detail::EscapeScope scope(record);
    body();
    return 0;
  } catch (const LongJump& jump) {
    if (jump.record != record) throw;
    m.esp = esp;
    m.ebx = ebx;
    m.esi = esi;
    m.edi = edi;
    m.ebp = ebp;
    return jump.value == 0 ? 1 : jump.value;
  }
}

}  // namespace guest

// ---------------------------------------------------------------------------
// Declaration macros.

#define GUEST_UNPAREN(...) __VA_ARGS__
// The body's parameters: the machine, then the declared ones (if any).
#define GUEST_BODY_PARAMS_(...) ::guest::Machine& m __VA_OPT__(, ) __VA_ARGS__

// A descriptor declaration, usable in headers for calls from other files. The
// descriptor `name` is a function whose type carries the entry; the defining
// file gives it its (empty) body, and a mismatch with this declaration does
// not compile.
#define GUEST_DECLARE(addr, name, Shape, Ret, params)                                  \
  void guest_##addr(::guest::Machine&);                                                \
  ::guest::Descriptor<addr, &guest_##addr, ::guest::Shape, Ret params> name()

#define GUEST_DEFINE_(addr, name, Shape, Ret, params)                                  \
  struct name##_body : ::guest::Calls<addr> {                                          \
    static Ret body(GUEST_BODY_PARAMS_ params);                       \
  };                                                                                   \
  ::guest::Descriptor<addr, &guest_##addr, ::guest::Shape,                             \
                     ::guest::SignatureOf<decltype(name##_body::body)>::type>          \
  name() {                                                                             \
    return {};                                                                         \
  }                                                                                    \
  void guest_##addr(::guest::Machine& m) {                                             \
    ::guest::run_entry<name##_body, ::guest::Shape>(m, &name##_body::body);            \
  }                                                                                    \
  Ret name##_body::body(GUEST_BODY_PARAMS_ params)

#define GUEST_CDECL(addr, name, Ret, params) \
  void guest_##addr(::guest::Machine&);      \
  GUEST_DEFINE_(addr, name, Cdecl, Ret, params)
#define GUEST_STDCALL(addr, name, Ret, params) \
  void guest_##addr(::guest::Machine&);        \
  GUEST_DEFINE_(addr, name, Stdcall, Ret, params)
#define GUEST_THISCALL(addr, name, Ret, params) \
  void guest_##addr(::guest::Machine&);         \
  GUEST_DEFINE_(addr, name, Thiscall, Ret, params)
#define GUEST_FASTCALL(addr, name, Ret, params) \
  void guest_##addr(::guest::Machine&);         \
  GUEST_DEFINE_(addr, name, Fastcall, Ret, params)
