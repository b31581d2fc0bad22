#include "platform_fixture.h"

#include <array>
#include <cstring>
#include <utility>

#include "shared/crt/format.h"
#include "shared/crt/strings.h"

namespace engine::testing {

using namespace engine::platform;

PlatformTest* PlatformTest::platform = nullptr;

namespace {

using win32::kAll;
constexpr std::size_t kImportCount = std::size(kAll);

template <std::size_t I>
void fake_import(Machine& m) {
  const win32::Import& f = *kAll[I];
  std::vector<u32> args;
  for (u32 i = 0; i < f.arguments; ++i) args.push_back(m.u32(m.esp + 4 + 4 * i));
  ImportFakes& t = *ImportFakes::active;
  t.import_calls.push_back({f.name, args});
  u32 result = 0;
  if (const auto it = t.behaviours.find(f.name); it != t.behaviours.end()) result = it->second(m, args);
  m.eax = result;
  m.esp += 4 + 4 * f.arguments;
}

template <std::size_t... I>
constexpr std::array<cpu::ImportImplementation, kImportCount> make_fakes(std::index_sequence<I...>) {
  return {&fake_import<I>...};
}
constexpr auto kFakes = make_fakes(std::make_index_sequence<kImportCount>{});

std::string text(const Machine& m, Ptr at) { return at == 0 ? std::string() : crt::read_text(m, at); }

void set_record_text(Machine& m, Ptr record, const std::string& value) {
  const Ptr buffer = record + 64;
  crt::write_text(m, buffer, value.substr(0, 190), true);
  m.set_u32(record + kCvarString, buffer);
  m.set_i32(record + kCvarInteger, std::atoi(value.c_str()));
  m.set_f32(record + kCvarFloat, float(std::atof(value.c_str())));
  m.set_u32(record + kCvarModified, 1);
}

}  // namespace

}  // namespace engine::testing

namespace platform_test_doubles {

using namespace guest;
using engine::testing::PlatformTest;
PlatformTest& t() { return *PlatformTest::platform; }
using engine::testing::text;

GUEST_CDECL(0x42ee00, cvar_declare, Ptr, (Ptr name, Ptr default_text, u32 flags)) {
  const std::string n = text(m, name);
  if (const auto it = t().named_variables.find(n); it != t().named_variables.end()) return it->second;
  const Ptr record = t().variable(n, text(m, default_text));
  t().variables.push_back({n, text(m, default_text), flags, record});
  return record;
}
GUEST_CDECL(0x42f2a0, cvar_store_text, void, (Ptr name, Ptr value)) {
  t().stored.emplace_back(text(m, name), text(m, value));
  t().variable(text(m, name), text(m, value));
}
GUEST_CDECL(0x42f2c0, cvar_store_number, void, (Ptr name, float value)) {
  char buffer[64];
  if (value == float(i32(value))) {
    std::snprintf(buffer, sizeof buffer, "%d", i32(value));
  } else {
    std::snprintf(buffer, sizeof buffer, "%f", double(value));
  }
  t().stored.emplace_back(text(m, name), buffer);
  t().variable(text(m, name), buffer);
}
GUEST_CDECL(0x42ed80, cvar_text_of, Ptr, (Ptr name)) {
  const auto it = t().named_variables.find(text(m, name));
  return it == t().named_variables.end() ? engine::kTextEmpty : m.u32(it->second + 4);
}
GUEST_CDECL(0x42ed60, cvar_float_of, double, (Ptr name)) {
  const auto it = t().named_variables.find(text(m, name));
  return it == t().named_variables.end() ? double(m.f32(engine::kZeroF))
                                         : double(m.f32(it->second + 28));
}
GUEST_CDECL(0x42cd30, command_register, void, (Ptr name, Ptr)) { t().registered_commands.push_back(text(m, name)); }
GUEST_CDECL(0x42cdd0, command_unregister, void, (Ptr name)) { t().unregistered_commands.push_back(text(m, name)); }
GUEST_CDECL(0x42c460, cmdqueue_append, void, (Ptr value)) { t().submitted.push_back(text(m, value)); }
GUEST_CDECL(0x42c540, cmdqueue_submit, void, (i32 mode, Ptr value)) {
  t().submitted.push_back(std::to_string(mode) + ":" + text(m, value));
}
GUEST_CDECL(0x42d740, engine_duplicate_string, Ptr, (Ptr value)) {
  const u32 length = crt::text_length(m, value) + 1;
  const Ptr block = engine::routines::call_routine<Ptr>(m, self, 0x4392e0, i32(length));
  std::memcpy(m.ptr(block), m.ptr(value), length);
  return block;
}
GUEST_CDECL(0x43de00, string_icompare, i32, (Ptr a, Ptr b)) { return crt::stricmp(m, a, b); }
GUEST_CDECL(0x42d4e0, engine_quit, void, ()) { throw engine::testing::QuitCalled{}; }
GUEST_CDECL(0x41fef0, keys_release_all, void, ()) { t().routine_calls.push_back("keys_release_all"); }
GUEST_CDECL(0x43e670, audio_startup, void, (i32)) { t().routine_calls.push_back("audio_startup"); }
GUEST_CDECL(0x45a610, net_init, void, ()) { t().routine_calls.push_back("net_init"); }
GUEST_CDECL(0x45a3d0, net_config, void, (i32 enabled)) {
  t().routine_calls.push_back("net_config " + std::to_string(enabled));
}
GUEST_CDECL(0x4597c0, net_receive_packet, u32, (Ptr, Ptr)) { return 0; }
GUEST_CDECL(0x431080, vfs_game_dir_name, Ptr, ()) { return 0x659708; }

}  // namespace platform_test_doubles

namespace engine::testing {
using namespace engine::platform;

ImportFakes* ImportFakes::active = nullptr;

ImportFakes::ImportFakes(Machine& m) {
  active = this;
  for (std::size_t i = 0; i < kImportCount; ++i) {
    const Address thunk = cpu::kImportThunkBase + Address(m.imports.size());
    m.imports.push_back(cpu::ImportEntry{std::string("test.dll!") + kAll[i]->name, kFakes[i]});
    if (kAll[i]->slot != 0) m.set_u32(kAll[i]->slot, thunk);
  }
}

ImportFakes::~ImportFakes() { active = nullptr; }

std::vector<ImportCall> ImportFakes::calls_of(const std::string& name) const {
  std::vector<ImportCall> out;
  for (const ImportCall& c : import_calls)
    if (c.name == name) out.push_back(c);
  return out;
}

std::vector<std::string> ImportFakes::call_names() const {
  std::vector<std::string> out;
  for (const ImportCall& c : import_calls) out.push_back(c.name);
  return out;
}

PlatformTest::PlatformTest() : ImportFakes(m) {
  platform = this;
  on("timeGetTime", [this](Machine&, const std::vector<u32>&) { return time_now; });
  namespace d = platform_test_doubles;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x42ee00, d::guest_0x42ee00}, {0x42f2a0, d::guest_0x42f2a0}, {0x42f2c0, d::guest_0x42f2c0},
      {0x42ed80, d::guest_0x42ed80}, {0x42ed60, d::guest_0x42ed60}, {0x42cd30, d::guest_0x42cd30},
      {0x42cdd0, d::guest_0x42cdd0}, {0x42c460, d::guest_0x42c460}, {0x42c540, d::guest_0x42c540},
      {0x42d740, d::guest_0x42d740}, {0x43de00, d::guest_0x43de00}, {0x42d4e0, d::guest_0x42d4e0},
      {0x41fef0, d::guest_0x41fef0}, {0x43e670, d::guest_0x43e670}, {0x45a610, d::guest_0x45a610},
      {0x45a3d0, d::guest_0x45a3d0}, {0x4597c0, d::guest_0x4597c0}, {0x431080, d::guest_0x431080},
  };
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  plant_text(kTextEmpty, "");
  plant_text(kTextLineEnd, "\n");
  plant_text(platform::kQuitCommand, "quit");
}

PlatformTest::~PlatformTest() { platform = nullptr; }

Ptr PlatformTest::variable(const std::string& name, const std::string& value, Address global) {
  Ptr record;
  if (const auto it = named_variables.find(name); it != named_variables.end()) {
    record = it->second;
  } else {
    record = next_variable_;
    next_variable_ += 256;
    std::memset(m.ptr(record), 0, 256);
    named_variables[name] = record;
  }
  set_record_text(m, record, value);
  if (global != 0) m.set_u32(global, record);
  return record;
}

std::string PlatformTest::variable_text(const std::string& name) {
  const auto it = named_variables.find(name);
  return it == named_variables.end() ? std::string("<none>") : crt::read_text(m, m.u32(it->second + kCvarString));
}

std::vector<PlatformTest::Event> PlatformTest::queued_events() const {
  std::vector<Event> out;
  for (u32 i = m.u32(platform::kEventTail); i32(m.u32(platform::kEventHead) - i) > 0; ++i) {
    const Ptr e = platform::kEventRing + 24 * (i & 255);
    out.push_back({m.u32(e), m.u32(e + 4), m.i32(e + 8), m.i32(e + 12), m.u32(e + 16), m.u32(e + 20)});
  }
  return out;
}

}  // namespace engine::testing
