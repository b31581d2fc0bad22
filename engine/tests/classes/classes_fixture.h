// A fixture for the class system: the engine's common-core stand-ins, the
// neighbouring routines it calls (string helpers of the utilities, console
// variables, the millisecond clock, the client's configuration strings)
// as recording stand-ins, and the image data it reads planted at the
// addresses of the module's description. Everything goes through the
// description, so another module's copy can run the same cases.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../common/core_fixture.h"
#include "engine/classes/class_system.h"

namespace engine::testing {

using classes::Profile;

class ClassesFixture : public CoreFixture {
 protected:
  ClassesFixture();
  ~ClassesFixture() override;

  const Profile& P = kClassSystem;

  // Calls an entry of the description.
  template <class R = u32, class... Args>
  R cdecl(Address entry, const Args&... args) {
    return invoke_at<Cdecl, R>(entry, args...);
  }
  template <class R = u32, class... Args>
  R thiscall(Address entry, const Args&... args) {
    return invoke_at<Thiscall, R>(entry, args...);
  }

  // Shared strings in scratch handles.
  Ptr string(const std::string& text);
  std::string text_of(Ptr string) const;
  i32 refs(Ptr string) const { return m.i32(m.u32(string) + 4); }
  i32 capacity(Ptr string) const { return m.i32(m.u32(string) + 8); }
  i32 length(Ptr string) const { return m.i32(m.u32(string) + 12); }

  // The texts printed through engine_print, as they read then.
  std::vector<std::string> printed() const;
  std::string formatted(const Printed& p) const;

  // Console variables by name: their records.
  Ptr cvar(const std::string& name);
  void set_cvar(Address global, i32 value) { m.set_i32(m.u32(global) + 32, value); }

  // A class of the synthetic tree: its record, a virtual table whose slot 0
  // answers the record and slot 1 destroys a receiver, and a response table.
  struct TestClass {
    Ptr record = 0, vtable = 0, table = 0;
  };
  TestClass make_class(const std::string& name, const std::string& super,
                       std::vector<std::pair<Ptr, Address>> responses);
  Ptr make_receiver(const TestClass& c);

  // A handler at a fresh guest address that records (receiver, event
  // number) and runs `also`.
  Address handler(std::function<void(Ptr receiver, Ptr event)> also = nullptr);
  struct Handled {
    Address handler;
    Ptr receiver;
    i32 number;
  };
  std::vector<Handled> handled;

  // A static definition at fresh storage, built through the entry.
  Ptr define(const std::string& name, i32 flags = -1, const char* format = nullptr, const char* names = nullptr,
             const char* documentation = "doc");

  void set_client_time(i32 ms) { m.set_i32(0xb06208, ms); }
  std::vector<std::string> list_of_names(Address list_global);
  std::vector<Ptr> event_list(Address sentinel_word);

  // What the stand-ins keep (they reach the fixture from outside).
 public:
  std::map<std::string, Ptr> cvars;
  std::vector<Printed> debugger_prints;
  // Every print as it read when it was made, by where it went.
  std::vector<std::string> print_texts, developer_texts, debugger_texts;
  CoreRecord& core_record() { return core; }
  u32 clock_ms = 1000, clock_step = 0;
  std::map<i32, Ptr> configuration;  // client configuration strings by index

 private:
  Address next_handler_ = 0x7f000000u;
  std::map<Address, std::function<void(Ptr, Ptr)>> handlers_;
  friend struct FixtureAccess;
};

}  // namespace engine::testing
