// The emulated x86 machine every translated function and import
// implementation works on: eight 32-bit registers, one byte per flag with
// lazy parity, the x87 stack held as doubles, and the flat guest memory.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cpu/dispatch_map.h"

struct HostState;

namespace crt {
class Runtime;
}

namespace cpu {

using GuestAddress = std::uint32_t;

struct MachineState;
using TranslatedFunction = void (*)(MachineState&);
using ImportImplementation = void (*)(MachineState&);

// First guest address that is an import thunk rather than memory:
// 0xF0000000 + i names entry i of the import table.
inline constexpr GuestAddress kImportThunkBase = 0xF0000000u;

struct ImportEntry {
  std::string name;                      // as the binding stored it, e.g. "kernel32.dll!GetTickCount"
  ImportImplementation implementation;   // nullptr: the runtime doesn't have it yet
};

// Watched functions and their display names. The map only grows, so a flag
// set on every insertion is exactly "not empty", and that flag is all the
// dispatcher reads on an indirect call.
class WatchNames {
 public:
  using Map = std::unordered_map<GuestAddress, std::string>;

  bool empty() const { return !any_; }
  std::size_t size() const { return names_.size(); }
  const std::string* find(GuestAddress address) const {
    const auto it = names_.find(address);
    return it == names_.end() ? nullptr : &it->second;
  }
  std::string& operator[](GuestAddress address) {
    any_ = true;
    return names_[address];
  }
  void insert_or_assign(GuestAddress address, std::string name) {
    any_ = true;
    names_.insert_or_assign(address, std::move(name));
  }
  friend bool operator==(const WatchNames& a, const Map& b) { return a.names_ == b; }

 private:
  bool any_ = false;
  Map names_;
};

// Calls of one import's host implementation and the time they took.
struct ImportCallTime {
  std::uint64_t calls = 0, ns = 0;
};

inline constexpr GuestAddress kInitialEsp = 0x6FFFFF00u;
inline constexpr GuestAddress kThreadBlockAddress = 0x7FFD0000u;
inline constexpr std::uint16_t kInitialX87Control = 0x027F;

struct MachineState {
  // General registers in x86 register-number order.
  std::uint32_t eax = 0, ecx = 0, edx = 0, ebx = 0, esp = kInitialEsp, ebp = 0, esi = 0, edi = 0;
  std::uint32_t fs_base = kThreadBlockAddress;

  std::uint8_t cf = 0, zf = 0, sf = 0, of = 0, df = 0;
  std::uint8_t parity_byte = 1;  // PF reads 0

  double x87_regs[8] = {};
  std::uint32_t x87_top = 0;
  std::uint8_t x87_c0 = 0, x87_c1 = 0, x87_c2 = 0, x87_c3 = 0;
  std::uint16_t x87_control = kInitialX87Control;

  std::uint8_t* mem_base = nullptr;
  std::vector<ImportEntry> imports;
  HostState* host = nullptr;
  crt::Runtime* crt_runtime = nullptr;  // host side of the guest modules' C runtimes
  DispatchMap dispatch_map;

  bool trace_imports = false;
  std::optional<std::string> import_filter;
  bool trace_functions = false;
  std::uint32_t watch_mode = 0, watch_address = 0;
  WatchNames watch_names;
  std::unordered_map<GuestAddress, std::uint32_t> watch_prints;
  std::unordered_map<GuestAddress, std::uint64_t> call_counts;
  std::unordered_map<std::uint32_t, ImportCallTime> import_call_times;  // by import index, timed while trace_functions

  // --- sub-register views --------------------------------------------------
  static std::uint32_t with_low16(std::uint32_t r, std::uint16_t v) { return (r & 0xFFFF0000u) | v; }
  static std::uint32_t with_low8(std::uint32_t r, std::uint8_t v) { return (r & 0xFFFFFF00u) | v; }
  static std::uint32_t with_high8(std::uint32_t r, std::uint8_t v) {
    return (r & 0xFFFF00FFu) | (std::uint32_t(v) << 8);
  }
#define CPU_SUBREGS(R, X, L, H)                                            \
  std::uint16_t X() const { return static_cast<std::uint16_t>(R); }        \
  std::uint8_t L() const { return static_cast<std::uint8_t>(R); }          \
  std::uint8_t H() const { return static_cast<std::uint8_t>(R >> 8); }     \
  void set_##X(std::uint16_t v) { R = with_low16(R, v); }                  \
  void set_##L(std::uint8_t v) { R = with_low8(R, v); }                    \
  void set_##H(std::uint8_t v) { R = with_high8(R, v); }
  CPU_SUBREGS(eax, ax, al, ah)
  CPU_SUBREGS(ecx, cx, cl, ch)
  CPU_SUBREGS(edx, dx, dl, dh)
  CPU_SUBREGS(ebx, bx, bl, bh)
#undef CPU_SUBREGS
  std::uint16_t sp() const { return static_cast<std::uint16_t>(esp); }
  std::uint16_t bp() const { return static_cast<std::uint16_t>(ebp); }
  std::uint16_t si() const { return static_cast<std::uint16_t>(esi); }
  std::uint16_t di() const { return static_cast<std::uint16_t>(edi); }
  void set_sp(std::uint16_t v) { esp = with_low16(esp, v); }
  void set_bp(std::uint16_t v) { ebp = with_low16(ebp, v); }
  void set_si(std::uint16_t v) { esi = with_low16(esi, v); }
  void set_di(std::uint16_t v) { edi = with_low16(edi, v); }

  // --- flags ----------------------------------------------------------------
  std::uint8_t pf() const { return (std::popcount(parity_byte) & 1) == 0; }
  void set_pf(bool on) { parity_byte = on ? 0 : 1; }

  // --- x87 stack --------------------------------------------------------------
  double& st(unsigned i) { return x87_regs[(x87_top + i) & 7]; }
  double st(unsigned i) const { return x87_regs[(x87_top + i) & 7]; }
  void fpush(double v) {
    x87_top = (x87_top - 1) & 7;
    x87_regs[x87_top] = v;
  }
  double fpop() {
    double v = x87_regs[x87_top];
    x87_top = (x87_top + 1) & 7;
    return v;
  }
  std::uint16_t x87_status_word() const {
    return static_cast<std::uint16_t>((x87_c0 << 8) | (x87_c1 << 9) | (x87_c2 << 10) |
                                      ((x87_top & 7) << 11) | (x87_c3 << 14));
  }
  // FCOM family: condition bytes from the double comparison of ST(0) with `operand`.
  void fcom(double operand) {
    const double a = st(0);
    const bool unordered = a != a || operand != operand;
    x87_c3 = unordered || a == operand;
    x87_c2 = unordered;
    x87_c0 = unordered || a < operand;
    x87_c1 = 0;
  }

  // --- guest memory: little-endian, any alignment ----------------------------
  std::uint8_t* ptr(GuestAddress a) const { return mem_base + a; }
  template <class T>
  T load(GuestAddress a) const {
    T v;
    std::memcpy(&v, mem_base + a, sizeof v);
    return v;
  }
  template <class T>
  void store(GuestAddress a, T v) {
    std::memcpy(mem_base + a, &v, sizeof v);
  }
  std::uint8_t u8(GuestAddress a) const { return mem_base[a]; }
  std::uint16_t u16(GuestAddress a) const { return load<std::uint16_t>(a); }
  std::uint32_t u32(GuestAddress a) const { return load<std::uint32_t>(a); }
  std::uint64_t u64(GuestAddress a) const { return load<std::uint64_t>(a); }
  std::int8_t i8(GuestAddress a) const { return load<std::int8_t>(a); }
  std::int16_t i16(GuestAddress a) const { return load<std::int16_t>(a); }
  std::int32_t i32(GuestAddress a) const { return load<std::int32_t>(a); }
  float f32(GuestAddress a) const { return load<float>(a); }
  double f64(GuestAddress a) const { return load<double>(a); }
  void set_u8(GuestAddress a, std::uint8_t v) { mem_base[a] = v; }
  void set_u16(GuestAddress a, std::uint16_t v) { store(a, v); }
  void set_u32(GuestAddress a, std::uint32_t v) { store(a, v); }
  void set_u64(GuestAddress a, std::uint64_t v) { store(a, v); }
  void set_i32(GuestAddress a, std::int32_t v) { store(a, v); }
  void set_f32(GuestAddress a, float v) { store(a, v); }
  void set_f64(GuestAddress a, double v) { store(a, v); }

  // --- guest stack ------------------------------------------------------------
  void push32(std::uint32_t v) {
    esp -= 4;
    set_u32(esp, v);
  }
  std::uint32_t pop32() {
    std::uint32_t v = u32(esp);
    esp += 4;
    return v;
  }
};

// Composed EFLAGS image (PUSHFD, LAHF).
std::uint32_t build_eflags(const MachineState& m);

}  // namespace cpu
