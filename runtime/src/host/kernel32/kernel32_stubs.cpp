#include "host/kernel32/kernel32_stubs.h"

namespace host {

namespace kernel32_stubs {

void returns_its_argument(cpu::MachineState& m) {
  m.eax = m.u32(m.esp + 4);
  m.esp += 8;
}

}  // namespace kernel32_stubs

namespace {

constexpr ImportFunction kStubs[] = {
    {"FlushFileBuffers", kernel32_stubs::kReturns1OneArgument},
    {"SetCurrentDirectoryA", kernel32_stubs::kReturns1OneArgument},
};

}  // namespace

ImportLibrary kernel32_stubs_library() { return {"kernel32.dll", {kStubs}}; }

}  // namespace host
