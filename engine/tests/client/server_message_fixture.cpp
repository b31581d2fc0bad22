#include "server_message_fixture.h"

#include "delta_tables.h"

namespace engine::testing {

namespace {

ServerMessageFixture* current = nullptr;

void record(std::string what, std::vector<std::string> arguments = {}) {
  current->calls.push_back({std::move(what), std::move(arguments)});
}
std::string text(Ptr at) { return current->text_of(at); }
std::string number(double v) {
  std::string s = std::to_string(v);
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

namespace message_doubles {

GUEST_CDECL(0x40ac50, hide_main_widget, void, ()) { (void)m, record("hide"); }
GUEST_CDECL(0x4207d0, release_game, void, ()) { (void)m, record("release"); }
GUEST_CDECL(0x4208e0, clear_game_state, void, ()) {
  record("clear");
  if (current->clear_game_state) std::memset(m.ptr(kClientGameStateRecord), 0, kClientGameStateRecordSize);
}
GUEST_CDECL(0x422130, ui_startup, void, ()) { record("ui_startup", {std::to_string(m.i32(kClientConnectionState))}); }
GUEST_CDECL(0x42f2a0, cvar_store_text, void, (Ptr name, Ptr value)) {
  (void)m, record("store", {text(name), text(value)});
}
GUEST_CDECL(0x42f350, cvar_reset_flagged, void, ()) { (void)m, record("reset_flagged"); }
GUEST_CDECL(0x432500, store_number_list, void, (Ptr list)) { (void)m, record("numbers", {text(list)}); }
GUEST_CDECL(0x40d540, show_text, void, (Ptr t, float scale)) { (void)m, record("show_text", {text(t), number(scale)}); }
GUEST_CDECL(0x40d560, show_placed_text, void, (i32 a, i32 b, Ptr t, float scale)) {
  (void)m, record("show_placed_text", {std::to_string(a), std::to_string(b), text(t), number(scale)});
}
GUEST_CDECL(0x42cc30, command_split_line, void, (Ptr line)) {
  (void)m;
  record("split", {text(line)});
  std::vector<std::string> words;
  std::string word;
  for (char c : text(line) + " ") {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  current->split_words(words);
}
GUEST_CDECL(0x45e910, set_fade, void, (float duration)) { (void)m, record("fade", {number(duration)}); }
GUEST_CDECL(0x40a9c0, window_stack_pass, void, ()) { (void)m, record("window_stack"); }
GUEST_CDECL(0x42c460, cmdqueue_append, void, (Ptr t)) { (void)m, record("append", {text(t)}); }
GUEST_CDECL(0x40d4f0, reset_pause_state, void, ()) { (void)m, record("reset_pause"); }
GUEST_CDECL(0x40ad60, show_view_widget, void, ()) { (void)m, record("show_view"); }
GUEST_CDECL(0x423450, reset_for_new_server, void, ()) { (void)m, record("new_server"); }
GUEST_CDECL(0x4204e0, demo_next_message, void, ()) {
  (void)m, record("demo_next");
  if (current->next_demo_message) current->next_demo_message();
}
GUEST_CDECL(0x45a670, sys_time_ms, i32, ()) { return (void)m, record("time"), 777; }
GUEST_CDECL(0x459ac0, is_local_network, u32, (ByValue<20> address)) {
  record("local_network");
  return m.u32(address.address) == kAddressIp && m.u8(address.address + 4) == 192 ? 1 : 0;
}
GUEST_CDECL(0x41f9c0, key_event, void, (i32 key, i32 down, i32 time)) {
  (void)m, record("key", {std::to_string(key), std::to_string(down), std::to_string(time)});
}
GUEST_CDECL(0x42ee00, cvar_declare, Ptr, (Ptr name, Ptr default_text, u32 flags)) {
  (void)m, record("declare", {text(name), text(default_text), std::to_string(flags)});
  return current->variable_record();
}
GUEST_CDECL(0x43ae20, channel_send, void, (Ptr channel, i32 size, Ptr data)) {
  current->sent.emplace_back(m.ptr(data), m.ptr(data) + size);
  record("send", {std::to_string(channel), std::to_string(size)});
  m.set_i32(channel + 36, m.i32(channel + 36) + 1);
}

}  // namespace message_doubles

ServerMessageFixture::ServerMessageFixture() {
  current = this;
  namespace d = message_doubles;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x40ac50, d::guest_0x40ac50}, {0x4207d0, d::guest_0x4207d0}, {0x4208e0, d::guest_0x4208e0},
      {0x422130, d::guest_0x422130}, {0x42f2a0, d::guest_0x42f2a0}, {0x42f350, d::guest_0x42f350},
      {0x432500, d::guest_0x432500}, {0x40d540, d::guest_0x40d540}, {0x40d560, d::guest_0x40d560},
      {0x42cc30, d::guest_0x42cc30}, {0x45e910, d::guest_0x45e910}, {0x40a9c0, d::guest_0x40a9c0},
      {0x42c460, d::guest_0x42c460}, {0x40d4f0, d::guest_0x40d4f0}, {0x40ad60, d::guest_0x40ad60},
      {0x423450, d::guest_0x423450}, {0x4204e0, d::guest_0x4204e0}, {0x45a670, d::guest_0x45a670},
      {0x459ac0, d::guest_0x459ac0}, {0x41f9c0, d::guest_0x41f9c0}, {0x43ae20, d::guest_0x43ae20},
      {0x42ee00, d::guest_0x42ee00},
  };
  for (const auto& [at, function] : doubles) m.dispatch_map.insert(at, function);

  // Entity field 0 in 8 bits, the rest whole words.
  plant_delta_tables(m, 8);

  for (Address global : {kCvarDeveloper, kCvarPaused, kCvarServerRunning,
                         client_cvar::time_nudge, client_cvar::show_time_delta, client_cvar::demo_freeze,
                         client_cvar::demo_timing, client_cvar::show_net, client_cvar::no_delta_moves,
                         client_cvar::free_look})
    make_cvar(global, 0);
  make_cvar(client_cvar::max_packets, 30);
  make_cvar(client_cvar::packet_dup, 1);
  m.set_u32(m.u32(client_cvar::max_packets) + kCvarString, text("30"));
  const Ptr activation = make_cvar(client_cvar::activation_command, 0);
  m.set_u32(activation + kCvarString, text(""));
}

ServerMessageFixture::~ServerMessageFixture() { current = nullptr; }

void ServerMessageFixture::split_words(const std::vector<std::string>& words) {
  command_line = words.empty() ? std::vector<std::string>{""} : words;
}

Ptr ServerMessageFixture::message(const std::vector<u8>& bytes) {
  const u32 capacity = u32(bytes.size()) + 64;
  const Ptr data = scratch(capacity);
  for (u32 i = 0; i < bytes.size(); ++i) m.set_u8(data + i, bytes[i]);
  const Ptr msg = scratch(MessageBuffer::size);
  for (u32 i = 0; i < MessageBuffer::size; ++i) m.set_u8(msg + i, 0);
  set(m, msg, MessageBuffer::data, data);
  set(m, msg, MessageBuffer::capacity, i32(capacity));
  set(m, msg, MessageBuffer::size_written, i32(bytes.size()));
  return msg;
}

std::vector<Call> ServerMessageFixture::calls_to(const std::string& what) const {
  std::vector<Call> out;
  for (const Call& c : calls)
    if (c.what == what) out.push_back(c);
  return out;
}

std::vector<std::string> ServerMessageFixture::call_names() const {
  std::vector<std::string> out;
  for (const Call& c : calls) out.push_back(c.what);
  return out;
}

}  // namespace engine::testing
