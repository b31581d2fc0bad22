#include "renderer_fixture.h"

#include <cstring>
#include <utility>

#include "engine/renderer/gl_binding.h"
#include "engine/renderer/renderer_services.h"
#include "../doubles/core_doubles.h"
#include "shared/crt/format.h"
#include "shared/crt/strings.h"

namespace engine::testing {

RendererFixture* RendererFixture::current = nullptr;

namespace {

RendererFixture& fixture() { return *RendererFixture::current; }

template <u32 Row>
void fake_driver(Machine& m) {
  const u32 bytes = renderer::kGlFunctions[Row].argument_bytes;
  const u32 return_address = m.u32(m.esp);
  std::string arguments(bytes, '\0');
  if (bytes != 0) std::memcpy(arguments.data(), m.ptr(m.esp + 4), bytes);
  fixture().driver_calls.push_back({Row, arguments, return_address});
  m.eax = 0x1000 + Row;
  m.esp += 4 + bytes;
}

template <std::size_t... I>
void plant_drivers(Machine& m, std::index_sequence<I...>) {
  (m.dispatch_map.insert(RendererFixture::kDriverBase + 16 * I, &fake_driver<I>), ...);
}

}  // namespace

}  // namespace engine::testing

namespace renderer_test_doubles {

using namespace guest;
using engine::testing::fixture;
using engine::testing::formatted;

GUEST_CDECL(0x422020, client_renderer_print, void, (i32 level, Ptr format, VarArgs args)) {
  fixture().prints.push_back({level, format, formatted(m, format, args)});
}
GUEST_CDECL(0x42ee00, cvar_declare, Ptr, (Ptr name, Ptr default_text, u32 flags)) {
  const std::string key = crt::read_text(m, name);
  const auto it = fixture().cvars.find(key);
  if (it != fixture().cvars.end()) return it->second;
  (void)flags;
  return fixture().set_cvar(0, key, crt::read_text(m, default_text));
}
GUEST_CDECL(0x42f2a0, cvar_store_text, void, (Ptr name, Ptr value)) {
  fixture().store_cvar_text(crt::read_text(m, name), crt::read_text(m, value));
}

GUEST_STDCALL(0x60000000, get_system_directory, u32, (Ptr buffer, u32 size)) {
  crt::write_text(m, buffer, fixture().system_folder.substr(0, size - 1), true);
  return u32(fixture().system_folder.size());
}
GUEST_STDCALL(0x60000010, load_library, u32, (Ptr name)) {
  const std::string text = crt::read_text(m, name);
  fixture().loaded.push_back(text);
  return fixture().unloadable.count(text) ? 0 : engine::testing::RendererFixture::kLibraryHandle + u32(fixture().loaded.size());
}
GUEST_STDCALL(0x60000020, get_proc_address, u32, (u32 module, Ptr name)) {
  (void)module;
  const std::string text = crt::read_text(m, name);
  if (fixture().missing.count(text)) return 0;
  const auto it = fixture().name_rows.find(text);
  if (it == fixture().name_rows.end()) return 0;
  const u32 row = it->second;
  return row < 336 ? engine::testing::RendererFixture::kDriverBase + 16 * row
                   : engine::testing::RendererFixture::kWglBase + 16 * (row - 336);
}
GUEST_STDCALL(0x60000030, free_library, u32, (u32 module)) {
  fixture().freed.push_back(module);
  return 1;
}

}  // namespace renderer_test_doubles

namespace engine::testing {

RendererFixture::RendererFixture() {
  current = this;
  namespace d = renderer_test_doubles;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x422020, d::guest_0x422020}, {0x42ee00, d::guest_0x42ee00}, {0x42f2a0, d::guest_0x42f2a0},
      {0x60000000, d::guest_0x60000000}, {0x60000010, d::guest_0x60000010}, {0x60000020, d::guest_0x60000020},
      {0x60000030, d::guest_0x60000030},
  };
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  plant_drivers(m, std::make_index_sequence<renderer::kGlFunctionCount>{});

  using namespace renderer;
  plant_u32(kServiceTable + 4 * kPrint, 0x422020);
  plant_u32(kServiceTable + 4 * kError, 0x42d340);
  plant_u32(kServiceTable + 4 * renderer::kCvarDeclare, 0x42ee00);
  plant_u32(kServiceTable + 4 * kCvarStoreText, 0x42f2a0);
  plant_u32(kImportGetSystemDirectoryA, 0x60000000);
  plant_u32(kImportLoadLibraryA, 0x60000010);
  plant_u32(kImportGetProcAddress, 0x60000020);
  plant_u32(kImportFreeLibrary, 0x60000030);
}

RendererFixture::~RendererFixture() { current = nullptr; }

Ptr RendererFixture::set_cvar(Address word, const std::string& name, const std::string& value) {
  auto it = cvars.find(name);
  if (it == cvars.end()) {
    const Ptr record = scratch(40);
    std::memset(m.ptr(record), 0, 40);
    m.set_u32(record, text(name));
    it = cvars.emplace(name, record).first;
  }
  if (word != 0) m.set_u32(word, it->second);
  store_cvar_text(name, value);
  stored_texts.pop_back();
  return it->second;
}

void RendererFixture::store_cvar_text(const std::string& name, const std::string& value) {
  stored_texts.emplace_back(name, value);
  const auto it = cvars.find(name);
  if (it == cvars.end()) return;
  const Ptr record = it->second;
  m.set_u32(record + 4, text(value));
  m.set_f32(record + 0x1c, float(std::atof(value.c_str())));
  m.set_i32(record + 0x20, std::atoi(value.c_str()));
}

u32 RendererFixture::row_of(const std::string& name) const {
  for (u32 i = 0; i < renderer::kGlFunctionCount; ++i)
    if (name == renderer::kGlFunctions[i].name) return i;
  ADD_FAILURE() << name << " is not in the function table";
  return 0;
}

std::string RendererFixture::planted_name(u32 row) const {
  if (row >= renderer::kGlFunctionCount) return renderer::kWglFunctions[row - renderer::kGlFunctionCount].name;
  return std::string(renderer::kGlFunctions[row].name).substr(0, 23);
}

void RendererFixture::plant_names() {
  for (u32 row = 0; row < renderer::kGlFunctionCount + renderer::kWglFunctionCount; ++row) {
    const Address at = row < renderer::kGlFunctionCount ? renderer::kGlFunctions[row].name_text
                                                        : renderer::kWglFunctions[row - renderer::kGlFunctionCount].name_text;
    plant_text(at, planted_name(row));
    name_rows[planted_name(row)] = row;
  }
}

}  // namespace engine::testing
