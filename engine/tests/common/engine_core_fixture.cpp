#include "engine_core_fixture.h"

#include <cstring>

#include "engine/common/core_neighbours.h"
#include "engine/memory/tagged_memory.h"
#include "engine/messages/message_buffer.h"
#include "engine/tests/doubles/core_doubles.h"
#include "shared/crt/strings.h"

namespace engine::core_testing {

namespace {

CoreWorld* world = nullptr;

using engine::testing::formatted;

std::string text_of(const Machine& m, Ptr text) { return crt::read_text(m, text); }

void record_call(const std::string& what) { world->calls.push_back(what); }

}  // namespace

namespace fakes {

// Platform layer
GUEST_CDECL(0x45a670, sys_time_ms, i32, ()) { return world->now_ms; }
GUEST_CDECL(0x457f40, sys_fatal_error, void, (Ptr format, VarArgs values)) {
  throw ProgramEnded{formatted(m, format, values)};
}
GUEST_CDECL(0x457fe0, sys_quit, void, ()) { throw ProgramEnded{"quit"}; }
GUEST_CDECL(0x458010, sys_debug_output, void, (Ptr text)) { world->debugger += text_of(m, text); }
GUEST_CDECL(0x4580c0, sys_registry_write, i32, (i32 scope, Ptr name, Ptr data, i32 size)) {
  world->registry[std::to_string(scope) + ":" + text_of(m, name)] = crt::read_text(m, data, u32(size));
  return 1;
}
GUEST_CDECL(0x458130, sys_registry_read, i32, (i32 scope, Ptr name, Ptr buffer, Ptr size)) {
  const auto it = world->registry.find(std::to_string(scope) + ":" + text_of(m, name));
  if (it == world->registry.end()) return 0;
  crt::write_text(m, buffer, it->second.substr(0, u32(m.i32(size)) - 1), true);
  return 1;
}
GUEST_CDECL(0x458a30, sys_get_event, Sret, (Sret out)) {
  for (u32 i = 0; i < SystemEvent::size; i += 4) m.set_u32(out + i, 0);
  if (world->events.empty()) {
    world->now_ms += world->clock_step;
    set(m, out, SystemEvent::time, world->now_ms);
    return out;
  }
  const QueuedEvent e = world->events.front();
  world->events.pop_front();
  set(m, out, SystemEvent::time, e.time != 0 ? e.time : world->now_ms);
  set(m, out, SystemEvent::type, e.type);
  set(m, out, SystemEvent::value, e.value);
  set(m, out, SystemEvent::value2, e.value2);
  if (!e.data.empty()) {
    const Ptr data = call(m, tagmem_alloc_zeroed, i32(e.data.size()));
    std::memcpy(m.ptr(data), e.data.data(), e.data.size());
    set(m, out, SystemEvent::data_length, i32(e.data.size()));
    set(m, out, SystemEvent::data, data);
  }
  return out;
}
GUEST_CDECL(0x458c10, sys_startup, void, ()) { record_call("sys_startup"); }
GUEST_CDECL(0x45f1f0, sys_console_set_visible, void, (i32 mode, i32 flag)) {
  world->console_visible.emplace_back(mode, flag);
}
GUEST_CDECL(0x45f2c0, sys_console_add_text, void, (Ptr text)) { world->console += text_of(m, text); }

// File system
GUEST_CDECL(0x42fc00, vfs_is_initialized, i32, ()) { return world->files_up ? 1 : 0; }
GUEST_CDECL(0x42fc10, vfs_flush_stream, i32, (i32 handle)) {
  world->unbuffered.push_back(handle);
  return 0;
}
// A file's system path is its name.
GUEST_CDECL(0x42fcd0, vfs_build_system_path, Ptr, (Ptr, Ptr, Ptr name)) { return name; }
GUEST_CDECL(0x42ffa0, vfs_close_handle, void, (i32 handle)) { world->open.erase(handle); }
i32 create(const std::string& name) {
  if (world->refuse_create) return 0;
  world->files[name].clear();
  world->open[world->next_handle] = {name, 0};
  return world->next_handle++;
}
GUEST_CDECL(0x430020, vfs_create_file, i32, (Ptr name)) { return create(text_of(m, name)); }
GUEST_CDECL(0x430100, vfs_create_file_alt, i32, (Ptr name)) { return create(text_of(m, name)); }
GUEST_CDECL(0x4302c0, vfs_open_file, i32, (Ptr name, Ptr handle, i32, i32)) {
  const auto it = world->files.find(text_of(m, name));
  if (it == world->files.end()) {
    m.set_i32(handle, 0);
    return -1;
  }
  world->open[world->next_handle] = {it->first, 0};
  m.set_i32(handle, world->next_handle++);
  return i32(it->second.size());
}
GUEST_CDECL(0x430a00, vfs_read_bytes, i32, (Ptr buffer, i32 count, i32 handle)) {
  OpenFile& file = world->open.at(handle);
  const std::string& bytes = world->files[file.name];
  const u32 n = std::min<u32>(u32(count), u32(bytes.size()) - file.position);
  std::memcpy(m.ptr(buffer), bytes.data() + file.position, n);
  file.position += n;
  return i32(n);
}
GUEST_CDECL(0x430b00, vfs_write_bytes, i32, (Ptr buffer, i32 count, i32 handle)) {
  world->files[world->open.at(handle).name].append(reinterpret_cast<const char*>(m.ptr(buffer)), u32(count));
  return count;
}
GUEST_CDECL(0x430bc0, vfs_write_formatted, void, (i32 handle, Ptr format, VarArgs values)) {
  world->files[world->open.at(handle).name] += formatted(m, format, values);
}
GUEST_CDECL(0x431060, vfs_load_file_default, i32, (Ptr name, Ptr buffer)) {
  const auto it = world->files.find(text_of(m, name));
  if (it == world->files.end()) {
    m.set_u32(buffer, 0);
    return -1;
  }
  const Ptr block = call(m, tagmem_alloc, i32(it->second.size() + 1), kTagFile);
  crt::write_text(m, block, it->second, true);
  m.set_u32(buffer, block);
  return i32(it->second.size());
}
GUEST_CDECL(0x431090, vfs_release_loaded_file, void, (Ptr block)) { call(m, tagmem_free, block); }
GUEST_CDECL(0x432550, vfs_init, void, ()) {
  record_call("vfs_init");
  if (world->on_vfs_init) world->on_vfs_init();
}
GUEST_CDECL(0x432500, vfs_set_server_checksums, void, (Ptr text)) {
  world->checksums_set.push_back(text_of(m, text));
}
GUEST_CDECL(0x432d10, vfs_delete_file, i32, (Ptr name)) {
  record_call("delete " + text_of(m, name));
  return world->files.erase(text_of(m, name)) != 0 ? 0 : -1;
}

// Client
GUEST_CDECL(0x40a9d0, ui_console_add_text, void, (Ptr text)) { world->ui_console += text_of(m, text); }
GUEST_CDECL(0x41d400, client_cgame_console_command, i32, ()) { return world->cgame_answer; }
GUEST_CDECL(0x41e100, client_mouse_event, void, (i32 dx, i32 dy, i32)) {
  record_call("mouse " + std::to_string(dx) + " " + std::to_string(dy));
}
GUEST_CDECL(0x41e190, client_joystick_event, void, (i32 axis, i32 position, i32)) {
  record_call("joystick " + std::to_string(axis) + " " + std::to_string(position));
}
GUEST_CDECL(0x41f790, keys_write_bindings, void, (i32 handle)) {
  world->files[world->open.at(handle).name] += "bind x \"fire\"\n";
}
GUEST_CDECL(0x41f900, keys_register_commands, void, ()) { record_call("keys_register_commands"); }
GUEST_CDECL(0x41f9c0, client_key_event, void, (i32 key, i32 down, i32)) {
  record_call("key " + std::to_string(key) + " " + std::to_string(down));
}
GUEST_CDECL(0x41fec0, client_char_event, void, (i32 c)) { record_call("char " + std::to_string(c)); }
GUEST_CDECL(0x41ff40, client_run_fixed_command, void, ()) { record_call("client_run_fixed_command"); }
GUEST_CDECL(0x4207d0, client_release_game, void, ()) { record_call("client_release_game"); }
GUEST_CDECL(0x420910, client_leave_server, void, ()) { record_call("client_leave_server"); }
GUEST_CDECL(0x4209b0, client_leave_to_menu, void, ()) { record_call("client_leave_to_menu"); }
GUEST_CDECL(0x4209e0, client_forward_command, void, ()) {
  world->forwarded.push_back(text_of(m, call(m, command_argument, 0u)));
}
GUEST_CDECL(0x421d50, client_packet_event, void, (ByValue<20>, Ptr message)) {
  world->client_packets.push_back(std::string(reinterpret_cast<const char*>(m.ptr(get(m, message, MessageBuffer::data))),
                                              u32(get(m, message, MessageBuffer::size_written))));
}
GUEST_CDECL(0x421f30, client_run_frame, void, (i32 msec)) {
  record_call("client_run_frame " + std::to_string(msec));
  if (world->on_client_frame) world->on_client_frame();
}
GUEST_CDECL(0x422130, client_ui_startup, void, ()) { record_call("client_ui_startup"); }
GUEST_CDECL(0x422440, client_startup, void, ()) { record_call("client_startup"); }
GUEST_CDECL(0x422a00, client_teardown, void, ()) { record_call("client_teardown"); }

// Server
GUEST_CDECL(0x445880, server_game_console_command, i32, ()) { return world->game_answer; }
GUEST_CDECL(0x446460, server_init, void, ()) { record_call("server_init"); }
GUEST_CDECL(0x4467c0, server_stop, void, (Ptr message)) { record_call("server_stop " + text_of(m, message)); }
GUEST_CDECL(0x4472c0, server_packet_event, void, (ByValue<20>, Ptr message)) {
  world->server_packets.push_back(std::string(reinterpret_cast<const char*>(m.ptr(get(m, message, MessageBuffer::data))),
                                              u32(get(m, message, MessageBuffer::size_written))));
}
GUEST_CDECL(0x447650, server_run_frame, void, (i32 msec)) {
  record_call("server_run_frame " + std::to_string(msec));
  if (world->on_server_frame) world->on_server_frame();
}

}  // namespace fakes

const std::map<Address, std::string>& CoreFixture::engine_texts() {
  static const std::map<Address, std::string> texts = {
      {0x4df958, "0"}, {0x4dfaf8, "1"}, {0x4e40c8, ".cfg"}, {0x4e2348, "cheats"},
      // core variables
      {0x4e4680, "developer"}, {0x4e4648, "cfgname"}, {0x4e4650, "zyrander.cfg"}, {0x4e43e4, "journal"},
      {0x4e4594, "maxfps"}, {0x4e45a0, "85"}, {0x4e4588, "pauseblock"}, {0x4e25c4, "paused"},
      {0x4e4584, "showfps"}, {0x4e457c, "logfile"}, {0x4e4570, "timescale"}, {0x4e4564, "fixedtime"},
      {0x4e4554, "cmstats"}, {0x4e4548, "dropsim"}, {0x4e4540, "viewlog"}, {0x4e4534, "speeds"},
      {0x4e2cc8, "uncapped"}, {0x4e4528, "dedicated"}, {0x4e451c, "sv_running"}, {0x4e2a20, "cl_running"},
      {0x4e450c, "errorsfatal"}, {0x4e44fc, "spare"}, {0x4e2380, "version"}, {0x4e44f0, "%s %s %s"},
      {0x4e44d8, "build"}, {0x4e44e8, "build 7"},
      // start-up
      {0x4e46a8, "%s %s %s\n"}, {0x4e46b4, "Zyrander"}, {0x4e46cc, "1.02"}, {0x4e46d4, "x86"},
      {0x4e466c, "exec default.cfg\n"}, {0x4e465c, ""}, {0x4e4620, "exec %s\n"}, {0x4e45fc, "exec autoexec.cfg\n"},
      {0x4e45e8, ""}, {0x4e4350, "safe"}, {0x4e4340, "cvar_restart"}, {0x4e4358, "set"},
      {0x4e4294, "console.log"}, {0x4e427c, "log opened on %s"}, {0x4e43c4, "journal.dat"},
      {0x4e43b4, "journaldata.dat"},
      // command words
      {0x4e41ec, "cmdlist"}, {0x4e41e4, "exec"}, {0x4e41dc, "vstr"}, {0x4e27e4, "echo"}, {0x4e41d4, "wait"},
      {0x4e41cc, "alias"}, {0x4e4d4c, "toggle"}, {0x4e4d44, "sets"}, {0x4e4d3c, "setu"}, {0x4e4d34, "seta"},
      {0x4e4d2c, "reset"}, {0x4e4d20, "cvarlist"}, {0x4e4d1c, "add"}, {0x4e4d10, "subtract"},
      {0x4dee60, "multiply"}, {0x4e45e0, "error"}, {0x4e45d8, "crash"}, {0x4e45d0, "busywait"},
      {0x4e45c8, "quit"}, {0x4e45b8, "deltastats"}, {0x4e45ac, "writeconfig"}, {0x4e45a4, "pause"},
      {0x4e06e8, ".."}, {0x4e4e94, "::"},
      {0x4e6214, "meminfo"},
  };
  return texts;
}

CoreFixture::CoreFixture() : CrtFixture(engine::dispatch_table()) {
  ::engine::core_testing::world = &world;
  namespace f = fakes;
  const std::pair<Address, cpu::DispatchMap::Function> planted[] = {
      {0x45a670, f::guest_0x45a670}, {0x457f40, f::guest_0x457f40}, {0x457fe0, f::guest_0x457fe0},
      {0x458010, f::guest_0x458010}, {0x4580c0, f::guest_0x4580c0}, {0x458130, f::guest_0x458130},
      {0x458a30, f::guest_0x458a30}, {0x458c10, f::guest_0x458c10}, {0x45f1f0, f::guest_0x45f1f0},
      {0x45f2c0, f::guest_0x45f2c0}, {0x42fc00, f::guest_0x42fc00}, {0x42fc10, f::guest_0x42fc10},
      {0x42fcd0, f::guest_0x42fcd0}, {0x42ffa0, f::guest_0x42ffa0}, {0x430020, f::guest_0x430020}, {0x430100, f::guest_0x430100},
      {0x4302c0, f::guest_0x4302c0}, {0x430a00, f::guest_0x430a00}, {0x430b00, f::guest_0x430b00},
      {0x430bc0, f::guest_0x430bc0}, {0x431060, f::guest_0x431060}, {0x431090, f::guest_0x431090},
      {0x432550, f::guest_0x432550}, {0x432500, f::guest_0x432500}, {0x432d10, f::guest_0x432d10},
      {0x40a9d0, f::guest_0x40a9d0}, {0x41d400, f::guest_0x41d400}, {0x41e100, f::guest_0x41e100},
      {0x41e190, f::guest_0x41e190}, {0x41f790, f::guest_0x41f790}, {0x41f900, f::guest_0x41f900},
      {0x41f9c0, f::guest_0x41f9c0}, {0x41fec0, f::guest_0x41fec0}, {0x41ff40, f::guest_0x41ff40},
      {0x4207d0, f::guest_0x4207d0}, {0x420910, f::guest_0x420910}, {0x4209b0, f::guest_0x4209b0},
      {0x4209e0, f::guest_0x4209e0}, {0x421d50, f::guest_0x421d50}, {0x421f30, f::guest_0x421f30},
      {0x422130, f::guest_0x422130}, {0x422440, f::guest_0x422440}, {0x422a00, f::guest_0x422a00},
      {0x445880, f::guest_0x445880}, {0x446460, f::guest_0x446460}, {0x4467c0, f::guest_0x4467c0},
      {0x4472c0, f::guest_0x4472c0}, {0x447650, f::guest_0x447650},
  };
  for (const auto& [address, function] : planted) m.dispatch_map.insert(address, function);
  for (const auto& [address, text] : engine_texts()) plant_text(address, text);
  // Frame-rate constants: frames per second from milliseconds.
  plant_f32(0x4d5740, 0.001f);
  plant_f64(0x4d5738, 0.0);
  plant_f64(0x4d5730, 16.0);
  plant_f64(0x4d5680, 0.001);
}

CoreFixture::~CoreFixture() { ::engine::core_testing::world = nullptr; }

void CoreFixture::start_core() {
  invoke(cmdqueue_init);
  invoke(tagmem_init);
  invoke(command_register_builtins);
  invoke(cvar_register_commands);
}

void CoreFixture::run(const std::string& line) {
  invoke(cmdqueue_append, text(line + "\n"));
  run_queue();
}

void CoreFixture::run_queue(i32 elapsed) { invoke(cmdqueue_run, elapsed); }

void CoreFixture::run_nested(const std::string& line) {
  perform_call<Cdecl, void>(m, kReturnSentinel, [&] { cpu::dispatch(m, cmdqueue_submit().address); }, i32{0},
                            text(line));
}

void CoreFixture::raise_nested(i32 code, const std::string& message) {
  perform_call<Cdecl, void>(m, kReturnSentinel, [&] { cpu::dispatch(m, com_error_entry().address); }, code,
                            text("%s"), text(message));
}

Ptr CoreFixture::variable(const std::string& name) { return invoke(cvar_lookup, text(name)); }

std::string CoreFixture::variable_text(const std::string& name) {
  const Ptr record = variable(name);
  return record == 0 ? "(none)" : text_at(get(m, record, CvarRecord::text));
}

Ptr CoreFixture::declare(const std::string& name, const std::string& default_text, u32 flags) {
  return invoke(cvar_declare, text(name), text(default_text), flags);
}

std::vector<std::string> CoreFixture::arguments() const {
  std::vector<std::string> out;
  for (i32 i = 0; i < m.i32(kCommandArgc); ++i) out.push_back(text_at(m.u32(kCommandArgv + 4 * u32(i))));
  return out;
}

std::string CoreFixture::queued_text() const {
  return std::string(reinterpret_cast<const char*>(m.ptr(kCmdQueueData)),
                     u32(get(m, kCmdQueueBuffer, MessageBuffer::size_written)));
}

}  // namespace engine::core_testing
