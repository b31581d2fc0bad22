// A fixture for engine code whose neighbours are not the subject of the
// test: the error routine, printing, console variables, tagged memory and
// the platform's sockets are stand-ins planted at their guest addresses,
// recording what they were asked. Files come from the C runtime's stand-in
// services.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/crt/crt.h"
#include "engine/dispatch_table.h"
#include "engine/tests/doubles/core_doubles.h"
#include "shared/testing/crt_fixture.h"

namespace engine::testing {

using namespace guest;

// A print, as the suites over these neighbours name it.
using PrintedText = Printed;

struct SentDatagram {
  std::string bytes;
  std::string address;  // the 20 address bytes
};

struct DeclaredVariable {
  std::string name, default_text;
  u32 flags;
  Ptr record;
};

class EngineNeighbours : public crt::testing::CrtFixture, private CoreLog {
 protected:
  EngineNeighbours();
  ~EngineNeighbours() override;

 public:  // what the stand-ins record

  std::vector<PrintedText> printed;
  std::vector<SentDatagram> sent;
  std::vector<DeclaredVariable> variables;
  std::map<Ptr, u32> live_blocks;  // tagged blocks not yet released, by size
  u32 allocations = 0;
  bool refuse_allocations = false;
  std::vector<std::string> bad_releases;
  std::map<std::string, std::string> hosts;  // resolver: text -> 20 address bytes

  // Texts printed so far (developer prints included), in order.
  std::vector<std::string> printed_texts() const;
  bool printed_format(Address format) const;

  Ptr bytes(const std::string& b);  // in scratch
  std::string bytes_at(Ptr at, u32 n) const { return std::string(reinterpret_cast<const char*>(m.ptr(at)), n); }

  // A 40-byte console variable record at `global`'s pointer, integer `value`.
  void set_variable(Address global, i32 value);

  // The stand-ins' state for the one fixture alive.
  static EngineNeighbours* current;
  Ptr next_block_ = 0x50000000u;

 private:
  void print(const Printed& p) override { printed.push_back(p); }
};

// Bytes 0 to n-1 in a recognisable pattern.
inline std::string pattern(u32 n, u32 seed = 7) {
  std::string s(n, '\0');
  u32 state = seed;
  for (char& c : s) {
    state = state * 1103515245u + 12345u;
    c = char(state >> 16);
  }
  return s;
}

}  // namespace engine::testing
