// Platform tests: every Win32 function the layer imports is a recording
// stand-in in the machine's import table (bound to its import slot where the
// slot is known), and the common core's routines the layer calls are
// stand-ins at their guest addresses.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/platform/platform.h"
#include "engine/platform/win32.h"
#include "../doubles/neighbours.h"

namespace engine::testing {

struct ImportCall {
  std::string name;
  std::vector<u32> args;
  u32 arg(std::size_t i) const { return i < args.size() ? args[i] : 0xdeadbeefu; }
};

// Thrown by the stand-ins of routines that never return.
struct QuitCalled {};
struct ProcessExited {
  u32 code;
};

// Every Win32 function the platform layer imports, as recording stand-ins
// in the machine's import table; one set is active at a time.
class ImportFakes {
 public:
  explicit ImportFakes(Machine& m);
  ~ImportFakes();
  ImportFakes(const ImportFakes&) = delete;
  ImportFakes& operator=(const ImportFakes&) = delete;

  using Behaviour = std::function<u32(Machine&, const std::vector<u32>&)>;

  // What an import answers (default: 0).
  void on(const std::string& name, Behaviour b) { behaviours[name] = std::move(b); }
  void returns(const std::string& name, u32 value) {
    behaviours[name] = [value](Machine&, const std::vector<u32>&) { return value; };
  }
  std::vector<ImportCall> calls_of(const std::string& name) const;
  std::vector<std::string> call_names() const;

  std::vector<ImportCall> import_calls;
  std::map<std::string, Behaviour> behaviours;

  static ImportFakes* active;
};

class PlatformTest : public EngineNeighbours, public ImportFakes {
 protected:
  PlatformTest();
  ~PlatformTest() override;

 public:

  // A console variable record the fixture knows by name; its global (when
  // not 0) keeps its address.
  Ptr variable(const std::string& name, const std::string& value, Address global = 0);
  std::string variable_text(const std::string& name);

  // The event ring's contents, oldest first.
  struct Event {
    u32 time, type;
    i32 value, value2;
    u32 length, data;
  };
  std::vector<Event> queued_events() const;

  std::map<std::string, Ptr> named_variables;
  std::vector<std::string> submitted;   // command buffer texts, in order (mode 2 and appends)
  std::vector<std::pair<std::string, std::string>> stored;  // cvar_store_text/number (name, text)
  std::vector<std::string> registered_commands, unregistered_commands;
  std::vector<std::string> routine_calls;  // neighbour routines with no other record, by name
  u32 time_now = 1000;                     // timeGetTime

  static PlatformTest* platform;

 private:
  Ptr next_variable_ = 0x5f800000u;
};

}  // namespace engine::testing
