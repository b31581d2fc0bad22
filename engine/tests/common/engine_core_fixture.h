// A fixture for the engine's common core over its real routines: the
// engine image's texts it reads are planted, and the subsystems around it
// that are not the subject (file system, platform layer, client, server)
// are fakes at their guest addresses that record what reaches them.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/common/core.h"
#include "engine/dispatch_table.h"
#include "shared/testing/crt_fixture.h"

namespace engine::core_testing {

using namespace guest;

// What the platform's fatal-error fake throws: the program would end.
struct ProgramEnded {
  std::string message;
};

struct QueuedEvent {
  i32 type = 0, value = 0, value2 = 0;
  std::string data;  // the data block, when not empty
  i32 time = 0;
};

struct OpenFile {
  std::string name;
  u32 position = 0;
};

struct CoreWorld {
  // Platform
  i32 now_ms = 1000;
  i32 clock_step = 0;  // milliseconds the clock moves on at every empty event
  std::deque<QueuedEvent> events;
  std::string console;     // the system console window
  std::string ui_console;  // the client's console
  std::string debugger;
  std::map<std::string, std::string> registry;
  std::vector<std::pair<i32, i32>> console_visible;
  // File system
  bool files_up = true;
  bool refuse_create = false;
  // The C runtime's files: the file system here names them as the runtime
  // sees them, so a rename through the runtime moves them.
  std::map<std::string, std::string>& files;
  std::map<i32, OpenFile> open;
  i32 next_handle = 1;
  std::vector<std::string> checksums_set;
  std::vector<i32> unbuffered;
  // Client and server: every call, in order ("server_run_frame 16", ...)
  std::vector<std::string> calls;
  std::function<void()> on_server_frame;
  std::function<void()> on_client_frame;
  std::function<void()> on_vfs_init;
  i32 cgame_answer = 0, game_answer = 0;
  std::vector<std::string> forwarded;  // argument 0 of lines nobody took
  std::vector<std::string> server_packets, client_packets;
};

class CoreFixture : public crt::testing::CrtFixture {
 protected:
  CoreFixture();
  ~CoreFixture() override;

  CoreWorld world{.files = services.files};

  // The state engine start-up leaves before any variable: command buffer,
  // tagged memory, built-in and variable commands.
  void start_core();

  // Runs a console line through the command buffer (queued, then run).
  void run(const std::string& line);
  void run_queue(i32 elapsed = 0);
  // Runs a line at once from inside a running guest call (no contract
  // check of its own, which would disturb the outer call's).
  void run_nested(const std::string& line);
  // Raises Com_Error from inside a running guest call.
  void raise_nested(i32 code, const std::string& message);

  Ptr variable(const std::string& name);  // the record, or 0
  std::string variable_text(const std::string& name);
  Ptr declare(const std::string& name, const std::string& default_text, u32 flags);

  std::vector<std::string> arguments() const;  // the current argument table
  std::string queued_text() const;             // the command buffer's bytes

  // Runs `body`, which must end the program through the fatal path;
  // returns the message.
  template <class Body>
  std::string expect_program_end(Body&& body) {
    const u32 esp = m.esp, top = m.x87_top;
    std::string message = "(the program did not end)";
    try {
      body();
      ADD_FAILURE() << "the program did not end";
    } catch (const ProgramEnded& e) {
      message = e.message;
    }
    m.esp = esp;
    m.x87_top = top;
    return message;
  }

  // The engine image's texts that these routines read.
  static const std::map<Address, std::string>& engine_texts();
};

}  // namespace engine::core_testing
