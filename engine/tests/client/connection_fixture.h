// A fixture for the client's connection code: the subsystems around it are
// recording stand-ins at their guest addresses (user interface, screen,
// sound, input, the message parser, the file system, the console's
// variables and command buffer), datagrams to the network are captured, and
// the engine's texts these routines read are planted.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client_fixture.h"
#include "engine/common/image_data.h"
#include "engine/network/network.h"

namespace engine::testing {

struct NeighbourCall {
  Address routine;
  std::vector<u32> words;  // the first stack arguments
  u32 word(std::size_t i) const { return i < words.size() ? words[i] : 0xdeadbeefu; }
};

struct ClientDatagram {
  std::string bytes;
  u32 type;
  std::string ip;  // "a.b.c.d"
  u16 port;        // host order
};

struct ConnectionWorld {
  std::vector<NeighbourCall> calls;
  std::map<Address, u32> answers;  // eax of a stand-in
  std::map<std::string, std::string> files;
  std::map<i32, std::pair<std::string, std::size_t>> open_files;  // handle -> (name, read position)
  i32 next_handle = 7;
  bool refuse_create = false;
  std::vector<std::string> parsed;  // every message the parser was given, from its read count
  std::vector<std::pair<std::string, std::string>> stored_variables;  // (name, text) by name
  std::vector<std::string> submitted, appended;
  std::vector<ClientDatagram> sent;
  std::string userinfo = "\\name\\player";
  std::map<std::string, float> variable_values;  // what cvar_float_of answers by name
  std::map<std::string, std::string> variable_texts;  // what cvar_text_of answers by name
  std::function<void(Machine&, Ptr)> on_parse;
};

class ConnectionFixture : public ClientFixture {
 public:
  // For the stand-ins.
  Ptr guest_literal(const std::string& s) { return text(s); }
  void set_words(std::vector<std::string> words);
  std::string joined_arguments() const;

 protected:
  ConnectionFixture();
  ~ConnectionFixture() override;

  ConnectionWorld world;

  // Runs a console command handler with these arguments after its name.
  void command(Address handler, std::vector<std::string> arguments);
  // The calls that reached one stand-in.
  std::vector<NeighbourCall> calls_to(Address routine) const;
  std::size_t count_calls(Address routine) const { return calls_to(routine).size(); }
  // The stand-ins reached, in order, among `routines`.
  std::vector<Address> order_of(std::initializer_list<Address> routines) const;

  // A NetAddress in scratch memory.
  Ptr address(u32 type, std::initializer_list<u8> ip = {0, 0, 0, 0}, u16 port = 0);
  // A message buffer over these bytes.
  Ptr message(const std::string& bytes);

  void set_state(i32 state) { m.set_i32(kClientConnectionState, state); }
  i32 state() const { return m.i32(kClientConnectionState); }

  // The client-running variable with this integer.
  void client_running(i32 value);
};

// Engine texts the fixture plants, by address.
inline constexpr Address kLocalServerText = kTextLocalHost;

}  // namespace engine::testing
