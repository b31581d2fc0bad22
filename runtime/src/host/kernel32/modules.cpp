#include "host/kernel32/modules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cpu/dispatch.h"
#include "host/mod/guest_strings.h"
#include "sys/guest_memory.h"

namespace host {

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using u32 = std::uint32_t;

constexpr u32 kProcessDetach = 0, kProcessAttach = 1;

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The file part of a guest library name, lower-cased.
std::string file_part(std::string_view name) {
  const std::size_t slash = name.find_last_of("\\/");
  return lower_ascii(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

GuestModule* module_at_base(HostState& host, u32 base) {
  for (GuestModule& module : host.modules)
    if (module.base == base) return &module;
  return nullptr;
}

// DllMain(base, reason, 0) on the guest stack. A stdcall entry removes its
// own arguments; the stack is put back regardless, so an entry that gets it
// wrong can't make the import return to a wrong address.
void call_entry_point(MachineState& m, u32 base, u32 entry_point, u32 reason) {
  const u32 esp = m.esp;
  m.push32(0);
  m.push32(reason);
  m.push32(base);
  m.push32(0);  // return address
  cpu::dispatch(m, entry_point);
  m.esp = esp;
}

u32 LoadLibraryA(MachineState& m, GuestAddress name_address) {
  HostState& host = host_of(m);
  const std::string name = read_guest_cstr(m, name_address);
  const std::optional<std::size_t> index = find_module_by_name(host, name);
  if (!index) {
    if (is_opengl32_name(name)) return kOpenGLModuleHandle;
    if (is_mss32_name(name)) return kMilesModuleHandle;
    print_line("LoadLibrary: no " + name);
    return 0;
  }

  GuestModule& module = host.modules[*index];
  if (module.reload_pending) {
    module.reload_pending = false;
    if (module.pristine_image) {
      // Back to the image as it was bound at start, data and all. The
      // image fits below 4 GiB: the loader placed it there.
      const std::vector<std::uint8_t>& image = *module.pristine_image;
      const std::size_t room = static_cast<std::size_t>(sys::kGuestSpaceSize - module.base);
      std::memcpy(m.ptr(module.base), image.data(), std::min(image.size(), room));
      module.attached = false;
    }
  }
  if (!module.attached) {
    module.attached = true;
    // Set first: an entry point that loads its own library again attaches nothing.
    if (module.entry_point != 0) call_entry_point(m, module.base, module.entry_point, kProcessAttach);
  }
  return host.modules[*index].base;
}

u32 FreeLibrary(MachineState& m, u32 handle) {
  HostState& host = host_of(m);
  GuestModule* module = nullptr;
  for (GuestModule& candidate : host.modules) {
    if (candidate.base == handle && candidate.pristine_image) {
      module = &candidate;
      break;
    }
  }
  if (module == nullptr) return 1;
  if (module->reload_pending) return 0;
  const bool was_attached = module->attached;
  module->attached = false;
  module->reload_pending = true;
  if (was_attached && module->entry_point != 0)
    call_entry_point(m, module->base, module->entry_point, kProcessDetach);
  return 1;
}

u32 GetModuleHandleA(MachineState& m, GuestAddress name_address) {
  HostState& host = host_of(m);
  if (name_address == 0) return host.modules.empty() ? 0 : host.modules.front().base;
  const std::optional<std::size_t> index = find_module_by_name(host, read_guest_cstr(m, name_address));
  return index ? host.modules[*index].base : 0;
}

u32 GetModuleFileNameA(MachineState& m, u32 handle, GuestAddress buffer, u32 size) {
  const GuestModule* module = module_at_base(host_of(m), handle);
  // One byte per character, as guest text is.
  std::string text = "C:\\GAME\\";
  for (char32_t c : decode_utf8(module ? module->name : std::string("gorvenhale.exe")))
    text += static_cast<char>(c & 0xFF);
  const auto length = static_cast<u32>(text.size());
  if (size > length) write_guest_bytes(m, buffer, text);
  return length;
}

u32 GetProcAddress(MachineState& m, u32 handle, GuestAddress procedure) {
  if (handle == kMilesModuleHandle) return resolve_miles_procedure(m, read_guest_cstr(m, procedure));
  if (handle == kOpenGLModuleHandle) return resolve_opengl_name(m, read_guest_cstr(m, procedure));

  const GuestModule* module = module_at_base(host_of(m), handle);
  if (module == nullptr) return 0;
  if (procedure <= 0xFFFF) {
    for (const ModuleExport& e : module->exports)
      if (e.ordinal == procedure) return e.address;
    return 0;
  }
  const std::string name = read_guest_cstr(m, procedure);
  for (const ModuleExport& e : module->exports)
    if (e.name && *e.name == name) return e.address;
  return 0;
}

constexpr ImportFunction kModules[] = {
    {"LoadLibraryA", stdcall_import<LoadLibraryA>},
    {"FreeLibrary", stdcall_import<FreeLibrary>},
    {"GetModuleHandleA", stdcall_import<GetModuleHandleA>},
    {"GetModuleFileNameA", stdcall_import<GetModuleFileNameA>},
    {"GetProcAddress", stdcall_import<GetProcAddress>},
};

}  // namespace

ImportLibrary kernel32_modules_library() { return {"kernel32.dll", {kModules}}; }

std::optional<std::size_t> find_module_by_name(const ::HostState& host, std::string_view name) {
  std::string wanted = file_part(name);
  if (wanted.find('.') == std::string::npos) wanted += ".dll";
  for (std::size_t i = 0; i < host.modules.size(); ++i)
    if (host.modules[i].name == wanted) return i;
  return std::nullopt;
}

bool is_opengl32_name(std::string_view name) {
  const std::string file = file_part(name);
  return file == "opengl32.dll" || file == "opengl32";
}

bool is_mss32_name(std::string_view name) {
  const std::string file = file_part(name);
  return file == "mss32.dll" || file == "mss32";
}

std::uint32_t resolve_opengl_name(cpu::MachineState& m, std::string_view name) {
  const ProcedureMatcher matcher = host_of(m).opengl_procedures;
  const ImportImplementation implementation = matcher ? matcher(name) : nullptr;
  // An unknown wgl name is an absent function to the game (3Dfx's own
  // extensions quietly so); any other unknown name is bound and stops the
  // run only when called.
  if (implementation == nullptr && name.starts_with("wgl")) {
    if (name.size() == 3 || !name.ends_with("3DFX")) print_line("opengl32: no " + std::string(name));
    return 0;
  }
  return add_thunk(m, "opengl32.dll!" + std::string(name), implementation);
}

std::uint32_t resolve_miles_procedure(cpu::MachineState& m, std::string_view name) {
  const ProcedureMatcher matcher = host_of(m).miles_procedures;
  const ImportImplementation implementation = matcher ? matcher(name) : nullptr;
  if (implementation == nullptr) print_line("mss32: no " + std::string(name));
  return add_thunk(m, "mss32.dll!" + std::string(name), implementation);
}

}  // namespace host
