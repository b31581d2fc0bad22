// A level run through a synthetic game library: its export table's entries
// are test functions at test addresses that spawn a few entities, count
// frames and log what the server tells them; the platform's library
// loader, the event clock, the client's level start and the common core's
// command arguments and variable lookups answer from the test.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "server_fixture.h"

namespace engine::testing {

struct GameLibraryLog {
  std::vector<std::string> calls;      // entry names in order, with their arguments
  std::vector<i32> frame_times;        // times advance_frame saw
  std::map<i32, std::string> refuse;   // client number -> refusal text on connect
  std::string error_from;              // entry that leaves an error text
  std::vector<u32> import_table;       // the 105 words handed to the loader
  int loads = 0, unloads = 0;
  std::vector<std::string> arguments;  // the current command line
  i32 level_entities = 6;
  std::map<std::string, Ptr>* variables = nullptr;  // declared variables by name              // entities 0..3 clients, 4 and 5 spawned
};

class GameFixture : public ServerFixture {
 public:
  // Test memory outside the engine image.
  static constexpr Address kExports = 0x56200000;
  static constexpr Address kGameErrorText = 0x56201000;
  static constexpr Address kGameClients = 0x5a000000;
  static constexpr u32 kGameClientSize = 2112;
  static constexpr Address kFrameTime = 0xad6c88;  // the engine frame's time

 protected:
  GameFixture();
  ~GameFixture() override;

  GameLibraryLog game;

  // Declares a server variable by name (as the server's set-up does) with
  // a value, and keeps its record at `global` when given.
  Ptr variable(Address name_at, const std::string& name, i32 value, Address global = 0);
  // Starts the test map as the operator's map command would.
  void start_level(const std::string& map = "test", i32 restore = 0, i32 keep = 0);
  void copy_name_into(Address at, const std::string& name);
  void command_line(std::vector<std::string> words);
  std::vector<std::string> calls_named(const std::string& prefix) const;
  Ptr game_client(i32 n) const { return kGameClients + kGameClientSize * u32(n); }
};

}  // namespace engine::testing
