// The common core's error routine and prints as the engine's test fixtures
// stand them in: one record of an error and of a print, and one set of
// stand-ins at their guest addresses that report to the fixture alive,
// which keeps the records as its suites read them.
#pragma once

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cpu/dispatch_map.h"
#include "cpu/guest.h"

namespace engine::testing {

using namespace guest;

// What the error stand-in throws: Com_Error does not return. The fatal
// error routine's stand-ins use code -1.
struct EngineError {
  i32 code;
  Address format = 0;
  u32 first_value = 0;  // the first stack word of its values
  std::string text;     // the message, formatted
};

// One print: its format, the first stack words of its values as they were
// at the call, and the text it formats to.
struct Printed {
  Address format;
  std::vector<u32> words;
  std::string text;
  bool developer = false;

  u32 word(std::size_t i) const { return i < words.size() ? words[i] : 0xdeadbeefu; }
  i32 value(std::size_t i) const { return i32(word(i)); }
  // A double that starts at word i.
  double f64(std::size_t i) const { return std::bit_cast<double>(u64(word(i)) | u64(word(i + 1)) << 32); }
};

// A guest format and its values as the engine's formatting makes them.
std::string formatted(const Machine& m, Ptr format, VarArgs values);
Printed printed(const Machine& m, Ptr format, VarArgs values, bool developer);
EngineError engine_error(const Machine& m, i32 code, Ptr format, VarArgs values);

// What the stand-ins report to.
class CoreLog {
 public:
  virtual void print(const Printed& p) = 0;
  // Before the error is thrown.
  virtual void error(const EngineError&) {}

 protected:
  ~CoreLog() = default;
};

// Plants the stand-ins for Com_Error and both prints in `map`; they report
// to `log` until `stop_reporting(log)`. One log at a time.
void plant_error_and_prints(cpu::DispatchMap& map, CoreLog& log);
void stop_reporting(const CoreLog& log);

// Runs `body`, which must raise the engine error `code` with `format`; the
// guest stack and the x87 stack are set back afterwards. Returns the error.
template <class Body>
EngineError expect_engine_error(Machine& m, i32 code, Address format, Body&& body) {
  const u32 esp = m.esp, top = m.x87_top;
  EngineError raised{-1, 0, 0, {}};
  try {
    body();
    ADD_FAILURE() << "no engine error was raised";
  } catch (const EngineError& e) {
    raised = e;
  }
  m.esp = esp;
  m.x87_top = top;
  EXPECT_EQ(raised.code, code);
  EXPECT_EQ(raised.format, format) << raised.text;
  return raised;
}

}  // namespace engine::testing
