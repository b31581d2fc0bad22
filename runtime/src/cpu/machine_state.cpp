#include "cpu/machine_state.h"

namespace cpu {

std::uint32_t build_eflags(const MachineState& m) {
  return std::uint32_t(m.cf) | 0x2u | (std::uint32_t(m.pf()) << 2) | (std::uint32_t(m.zf) << 6) |
         (std::uint32_t(m.sf) << 7) | 0x200u | (std::uint32_t(m.df) << 10) | (std::uint32_t(m.of) << 11);
}

}  // namespace cpu
