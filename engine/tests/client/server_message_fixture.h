// A fixture for the server-message, snapshot, time and packet code: the
// client's neighbours as recording stand-ins, small field tables for the
// delta decoders, console variables, and messages built bit by bit the way
// the wire layout gives them.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client_fixture.h"
#include "engine/messages/message_buffer.h"
#include "engine/network/network.h"

namespace engine::testing {

// A message written least significant bit first; texts and byte runs start
// on a byte boundary, as the readers take them.
class BitWriter {
 public:
  BitWriter& bits(u32 value, int count) {
    for (int i = 0; i < count; ++i) {
      if (bit_ == 0) bytes.push_back(0);
      if (i < 32 && ((value >> i) & 1)) bytes.back() = u8(bytes.back() | (1u << bit_));
      bit_ = (bit_ + 1) & 7;
    }
    return *this;
  }
  BitWriter& u8v(u32 v) { return bits(v, 8); }
  BitWriter& i16v(i32 v) { return bits(u32(v), 16); }
  BitWriter& i32v(i32 v) { return bits(u32(v), 32); }
  // A text or byte run after a partly used byte starts one byte later: the
  // byte after the partial one is skipped by writer and reader alike.
  BitWriter& text(const std::string& s) {
    align();
    for (char c : s) bytes.push_back(u8(c));
    bytes.push_back(0);
    return *this;
  }
  BitWriter& raw(std::initializer_list<u8> run) {
    align();
    bytes.insert(bytes.end(), run);
    return *this;
  }
  // A player state with no field and no array changed.
  BitWriter& unchanged_player() { return bits(0, 49 + 6); }

  std::vector<u8> bytes;

 private:
  void align() {
    if (bit_ != 0) bytes.push_back(0);
    bit_ = 0;
  }
  int bit_ = 0;
};

// One call that reached a stand-in: its name and its arguments as text.
struct Call {
  std::string what;
  std::vector<std::string> arguments;
  bool operator==(const Call&) const = default;
};

class ServerMessageFixture : public ClientFixture {
 protected:
  ServerMessageFixture();
  ~ServerMessageFixture() override;

 public:
  std::vector<Call> calls;
  // What the stand-in of the client's game-state clear does besides being
  // recorded (the real one zeroes the per-game record).
  bool clear_game_state = true;
  // The demo reader's stand-in: run for each message asked of it.
  std::function<void()> next_demo_message;
  // Packets handed to the channel.
  std::vector<std::vector<u8>> sent;
  void split_words(const std::vector<std::string>& words);
  Ptr variable_record() { return scratch(0x40); }
  std::string text_of(Ptr at) const { return text_at(at); }

 protected:
  // A message buffer over these bytes, ready to be read.
  Ptr message(const std::vector<u8>& bytes);

  // Calls with this name, in order.
  std::vector<Call> calls_to(const std::string& what) const;
  std::vector<std::string> call_names() const;

  // Texts of configuration string i.
  std::string config_string(u32 i) const {
    return text_at(kClientGameStateStrings + m.u32(kClientGameState + 4 * i));
  }

  Ptr show_messages = make_cvar(client_cvar::show_messages, 0);
};

}  // namespace engine::testing
