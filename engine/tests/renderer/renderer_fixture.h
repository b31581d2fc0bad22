// A fixture for the renderer: the engine's neighbours as stand-ins, a
// service table whose print and console-variable services record what they
// are asked, the four library imports, and a stand-in driver for every
// OpenGL 1.1 function that records its calls.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/renderer/gl_functions.h"
#include "engine/tests/doubles/neighbours.h"

namespace engine::testing {

struct RendererPrint {
  i32 level;
  Address format;
  std::string text;
};

struct DriverCall {
  u32 function;         // row of the function table
  std::string arguments;  // the argument bytes as the driver found them
  u32 return_address;
};

class RendererFixture : public EngineNeighbours {
 protected:
  RendererFixture();
  ~RendererFixture() override;

 public:
  // Service stand-ins.
  std::vector<RendererPrint> prints;
  std::map<std::string, Ptr> cvars;  // by name
  std::vector<std::pair<std::string, std::string>> stored_texts;
  // Declares `name` with `value`, keeping its record address in `word`.
  Ptr set_cvar(Address word, const std::string& name, const std::string& value);
  void store_cvar_text(const std::string& name, const std::string& value);

  // Import stand-ins.
  std::string system_folder = "C:\\SYS";
  std::vector<std::string> loaded;  // names LoadLibraryA was given
  std::set<std::string> unloadable;
  std::vector<u32> freed;
  std::set<std::string> missing;  // names GetProcAddress does not know
  std::map<std::string, u32> name_rows;
  static constexpr u32 kLibraryHandle = 0x10000000;

  // Driver stand-ins: function i at kDriverBase + 16 i, wgl function j at
  // kWglBase + 16 j. Each answers 0x1000 + i in eax.
  static constexpr Address kDriverBase = 0x61000000;
  static constexpr Address kWglBase = 0x61100000;
  std::vector<DriverCall> driver_calls;

  u32 row_of(const std::string& name) const;
  // Plants the name texts of every row at their addresses (the two rows in
  // 24-byte places get names of 23 characters).
  void plant_names();
  std::string planted_name(u32 row) const;

  static RendererFixture* current;
};

}  // namespace engine::testing
