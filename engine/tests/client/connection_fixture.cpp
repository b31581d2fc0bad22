#include "connection_fixture.h"

#include <sstream>

#include "client_texts.h"
#include "engine/common/core.h"
#include "engine/memory/tagged_memory.h"
#include "engine/messages/message_buffer.h"
#include "engine/utilities/byte_order.h"
#include "shared/crt/strings.h"

namespace engine::testing {

namespace {

ConnectionFixture* fixture = nullptr;
ConnectionWorld* world_now = nullptr;

template <Address A, u32 Pops = 0>
void record_call(Machine& m) {
  NeighbourCall call{A, {}};
  if (Pops > 0) call.words.push_back(m.ecx);
  for (u32 i = 0; i < 8; ++i) call.words.push_back(m.u32(m.esp + 4 + 4 * i));
  world_now->calls.push_back(call);
  const auto answer = world_now->answers.find(A);
  m.eax = answer == world_now->answers.end() ? 0 : answer->second;
  m.esp += 4 + Pops;
}

constexpr Address kCdeclStandIns[] = {
    // user interface
    0x422130, 0x40e750, 0x40d4f0, 0x40d280, 0x40ac50, 0x40d520, 0x40c100, 0x40d690, 0x40b7c0, 0x40ab40, 0x40cf10,
    // screen
    0x424170, 0x424150, 0x423ff0, 0x423e90,
    // input, time, class commands
    0x41eb50, 0x41eb00, 0x41e890, 0x41d590, 0x41d8d0,
    // sound
    0x43e670, 0x43e840, 0x43ea60, 0x43edd0, 0x43eea0, 0x4414c0, 0x45e910, 0x45aee0,
    // models
    0x44a3d0, 0x44d7d0, 0x451f30, 0x44d740, 0x44d4d0, 0x431210, 0x431580,
    // class system, memory, the client-game library
    0x437d20, 0x437b60, 0x437dd0, 0x425610, 0x458810, 0x458840,
    // console
    0x42ee00, 0x42cdd0, 0x42c540, 0x42c590, 0x42c460,
    // server, renderer, clock
    0x4467c0, 0x447650, 0x461d60, 0x45a670,
    // message building for the recorded game state
    0x439bc0, 0x43a220};

template <std::size_t... I>
void plant_recorders(Machine& m, std::index_sequence<I...>) {
  (m.dispatch_map.insert(kCdeclStandIns[I], &record_call<kCdeclStandIns[I]>), ...);
}

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string guest_text(const Machine& m, Ptr at) { return crt::read_text(m, at); }
Ptr guest_literal(const std::string& s) { return fixture->guest_literal(s); }

}  // namespace

namespace connection_doubles {

GUEST_CDECL(0x42cc30, command_split_line, void, (Ptr line)) {
  fixture->set_words(split_words(guest_text(m, line)));
}
GUEST_CDECL(0x42cb80, command_arguments_joined, Ptr, ()) {
  (void)m;
  return guest_literal(fixture->joined_arguments());
}
GUEST_CDECL(0x42f2a0, cvar_store_text, Ptr, (Ptr name, Ptr value)) {
  world_now->stored_variables.emplace_back(guest_text(m, name), guest_text(m, value));
  return 0;
}
GUEST_CDECL(0x42ed60, cvar_float_of, float, (Ptr name)) {
  const auto it = world_now->variable_values.find(guest_text(m, name));
  return it == world_now->variable_values.end() ? 0.0f : it->second;
}
GUEST_CDECL(0x42ed80, cvar_text_of, Ptr, (Ptr name)) {
  const auto it = world_now->variable_texts.find(guest_text(m, name));
  return guest_literal(it == world_now->variable_texts.end() ? "" : it->second);
}
GUEST_CDECL(0x42fad0, cvar_collect_info_string, Ptr, (u32)) {
  (void)m;
  return guest_literal(world_now->userinfo);
}

GUEST_CDECL(0x459780, resolve_address, u32, (Ptr text, Ptr address)) {
  unsigned a, b, c, d;
  if (std::sscanf(guest_text(m, text).c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return 0;
  std::memset(m.ptr(address), 0, NetAddress::size);
  set(m, address, NetAddress::type, kAddressIp);
  const u8 bytes[4] = {u8(a), u8(b), u8(c), u8(d)};
  for (u32 i = 0; i < 4; ++i) set(m, address, NetAddress::ip, bytes[i], i);
  return 1;
}
GUEST_CDECL(0x459980, send_packet, void, (i32 length, Ptr data, NetAddressValue to)) {
  ClientDatagram d{std::string(reinterpret_cast<const char*>(m.ptr(data)), std::size_t(length)),
                 get(m, to, NetAddress::type), "", 0};
  d.ip = std::to_string(get(m, to, NetAddress::ip, 0)) + "." + std::to_string(get(m, to, NetAddress::ip, 1)) + "." +
         std::to_string(get(m, to, NetAddress::ip, 2)) + "." + std::to_string(get(m, to, NetAddress::ip, 3));
  const u16 raw = get(m, to, NetAddress::port);
  d.port = u16(raw >> 8 | raw << 8);
  world_now->sent.push_back(d);
}

// The file system, in memory.
GUEST_CDECL(0x430020, create_file, i32, (Ptr name)) {
  if (world_now->refuse_create) return 0;
  const std::string n = guest_text(m, name);
  world_now->files[n].clear();
  const i32 h = world_now->next_handle++;
  world_now->open_files[h] = {n, 0};
  return h;
}
GUEST_CDECL(0x430b00, write_bytes, i32, (Ptr data, i32 length, i32 handle)) {
  auto& file = world_now->files[world_now->open_files.at(handle).first];
  file.append(reinterpret_cast<const char*>(m.ptr(data)), std::size_t(length));
  return length;
}
GUEST_CDECL(0x42ffa0, close_handle, void, (i32 handle)) {
  (void)m;
  world_now->open_files.erase(handle);
}
GUEST_CDECL(0x4302c0, open_file, i32, (Ptr name, Ptr handle_word, i32, i32)) {
  const std::string n = guest_text(m, name);
  const auto it = world_now->files.find(n);
  if (it == world_now->files.end()) {
    m.set_i32(handle_word, 0);
    return -1;
  }
  const i32 h = world_now->next_handle++;
  world_now->open_files[h] = {n, 0};
  m.set_i32(handle_word, h);
  return i32(it->second.size());
}
GUEST_CDECL(0x430a00, read_bytes, i32, (Ptr data, i32 length, i32 handle)) {
  auto& [name, position] = world_now->open_files.at(handle);
  const std::string& file = world_now->files[name];
  const std::size_t count = std::min<std::size_t>(std::size_t(std::max(length, 0)), file.size() - position);
  std::memcpy(m.ptr(data), file.data() + position, count);
  position += count;
  return i32(count);
}
GUEST_CDECL(0x431060, load_file_default, i32, (Ptr name, Ptr)) {
  const auto it = world_now->files.find(guest_text(m, name));
  return it == world_now->files.end() ? -1 : i32(it->second.size());
}

GUEST_CDECL(0x423d60, parse_server_message, void, (Ptr msg)) {
  const Ptr data = get(m, msg, MessageBuffer::data);
  const i32 from = get(m, msg, MessageBuffer::read_pos), to = get(m, msg, MessageBuffer::size_written);
  world_now->parsed.emplace_back(reinterpret_cast<const char*>(m.ptr(data + u32(from))), std::size_t(to - from));
  if (world_now->on_parse) world_now->on_parse(m, msg);
}

}  // namespace connection_doubles

ConnectionFixture::ConnectionFixture() {
  fixture = this;
  world_now = &world;
  invoke(byteorder_init);
  invoke(tagmem_init);
  plant_recorders(m, std::make_index_sequence<std::size(kCdeclStandIns)>{});
  m.dispatch_map.insert(0x49e7a0, &record_call<0x49e7a0, 4>);
  m.dispatch_map.insert(0x498c10, &record_call<0x498c10, 4>);
  using namespace connection_doubles;
  for (const auto& [at, entry] : std::initializer_list<std::pair<Address, cpu::TranslatedFunction>>{
           {0x42cc30, guest_0x42cc30}, {0x42cb80, guest_0x42cb80}, {0x42f2a0, guest_0x42f2a0},
           {0x42ed60, guest_0x42ed60}, {0x42ed80, guest_0x42ed80}, {0x42fad0, guest_0x42fad0},
           {0x459780, guest_0x459780}, {0x459980, guest_0x459980}, {0x430020, guest_0x430020},
           {0x430b00, guest_0x430b00}, {0x42ffa0, guest_0x42ffa0}, {0x4302c0, guest_0x4302c0},
           {0x430a00, guest_0x430a00}, {0x431060, guest_0x431060}, {0x423d60, guest_0x423d60}})
    m.dispatch_map.insert(at, entry);

  for (const auto& [at, s] : std::initializer_list<std::pair<Address, const char*>>{
           {0x4df958, "0"},
           {0x4e11f4, "disconnect"},
           {0x4e0864, "\n"},
           {0x4df728, " "},
           {0x4e2950, "userinfo \"%s\""},
           {0x4e24c4, "connect %s\n"},
           {0x4e2368, "%s %s"},
           {0x4e20b8, "error_followup"},
           {0x4e22f8, "playing"},
           {0x4e24d0, "lastserver"},
           {0x4e2334, "spawned"},
           {0x4e2178, "demo%i%i%i%i"},
           {0x4e2168, "demoXXXX"},
           {0x4e27ec, "infoResponse"},
           {0x4e27e4, "disconnect"},
           {0x4e27d4, "echo"},
           {0x4e27cc, "updateResponse"},
           {0x4e27c4, "print"},
           {0x4e27b0, "getserversResponse"},
       })
    plant_text(at, s);
  for (const auto& [at, s] : kClientConnectionTexts) plant_text(at, s);
}

ConnectionFixture::~ConnectionFixture() {
  fixture = nullptr;
  world_now = nullptr;
}

void ConnectionFixture::set_words(std::vector<std::string> words) {
  command_line = std::move(words);
  core.argument_count = i32(command_line.size());
}

std::string ConnectionFixture::joined_arguments() const {
  std::string joined;
  for (std::size_t i = 1; i < command_line.size(); ++i) joined += (i > 1 ? " " : "") + command_line[i];
  return joined;
}

void ConnectionFixture::command(Address handler, std::vector<std::string> arguments) {
  std::vector<std::string> words{"cmd"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  set_words(words);
  invoke_at<Cdecl, void>(handler);
}

std::vector<NeighbourCall> ConnectionFixture::calls_to(Address routine) const {
  std::vector<NeighbourCall> out;
  for (const NeighbourCall& c : world.calls)
    if (c.routine == routine) out.push_back(c);
  return out;
}

std::vector<Address> ConnectionFixture::order_of(std::initializer_list<Address> routines) const {
  std::vector<Address> out;
  for (const NeighbourCall& c : world.calls)
    if (std::find(routines.begin(), routines.end(), c.routine) != routines.end()) out.push_back(c.routine);
  return out;
}

Ptr ConnectionFixture::address(u32 type, std::initializer_list<u8> ip, u16 port) {
  const Ptr a = scratch(NetAddress::size);
  set(m, a, NetAddress::type, type);
  u32 i = 0;
  for (u8 b : ip) set(m, a, NetAddress::ip, b, i++);
  set(m, a, NetAddress::port, u16(port >> 8 | port << 8));
  return a;
}

Ptr ConnectionFixture::message(const std::string& bytes) {
  const u32 capacity = std::max<u32>(u32(bytes.size()), 16);
  const Ptr data = scratch(capacity);
  std::memcpy(m.ptr(data), bytes.data(), bytes.size());
  const Ptr msg = scratch(MessageBuffer::size);
  set(m, msg, MessageBuffer::data, data);
  set(m, msg, MessageBuffer::capacity, i32(capacity));
  set(m, msg, MessageBuffer::size_written, i32(bytes.size()));
  return msg;
}

void ConnectionFixture::client_running(i32 value) { make_cvar(kCvarClientRunning, float(value)); }

}  // namespace engine::testing
