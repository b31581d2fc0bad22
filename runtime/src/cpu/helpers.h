// Instruction helpers: the guest instructions whose semantics are long, loop
// over guest memory or depend on the x87 control word. Translated code calls
// these instead of open-coding them. Kept free of heavy includes: every
// translated file includes this header.
#pragma once

#include <cstdint>

namespace cpu {

struct MachineState;
using GuestAddress = std::uint32_t;

// Ends the run: "<mnemonic> at 0x<8 hex digits> isn't translated yet".
[[noreturn]] void fail_untranslated_instruction(MachineState& m, GuestAddress address,
                                                const char* mnemonic);

// DIV r/m32 and IDIV r/m32 on edx:eax. A quotient too wide for 32 bits is
// not trapped; eax keeps its low bits. Flags are left alone.
void div_u32(MachineState& m, std::uint32_t divisor);
void idiv_i32(MachineState& m, std::int32_t divisor);

// PUSHFD / LAHF image (defined with the machine state).
std::uint32_t build_eflags(const MachineState& m);

void pushad(MachineState& m);

// String instructions. size: 1 bytes, 2 words, anything else dwords.
// mode: 0 once, 1 REPE, anything else REPNE.
void rep_movs(MachineState& m, int size, bool repeat);
void rep_stos(MachineState& m, int size, bool repeat);
void rep_scas(MachineState& m, int size, int mode);
void rep_cmps(MachineState& m, int size, int mode);

// FLD m80 / FSTP m80. The caller moves the x87 stack.
double load_f80(MachineState& m, GuestAddress address);
void store_f80(MachineState& m, GuestAddress address, double value);

// Conversions by the rounding field of x87_control.
double frndint(MachineState& m, double value);
std::int32_t fist_i32(MachineState& m, double value);
std::int64_t fist_i64(MachineState& m, double value);

// ST(0) *= 2^trunc(ST(1)).
void fscale(MachineState& m);

}  // namespace cpu
