#include "crt_machine.h"

#include <algorithm>
#include <cstring>

#include "support/fuzz_support.h"

namespace fuzz {

using namespace crt;

CrtMachine::CrtMachine() {
  // Blocks past this are more than a fuzz input can ask for sensibly.
  services.largest_block = 0x01000000u;
  m.mem_base = guest_memory();
  m.crt_runtime = &runtime;
}

CrtMachine::~CrtMachine() { m.crt_runtime = nullptr; }

void CrtMachine::plant(Ptr at, std::string_view bytes) {
  std::memcpy(m.ptr(at), bytes.data(), bytes.size());
  m.set_u8(at + static_cast<u32>(bytes.size()), 0);
}

}  // namespace fuzz
