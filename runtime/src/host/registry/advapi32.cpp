#include "host/registry/advapi32.h"

#include <algorithm>
#include <cstring>

#include "host/mod/guest_strings.h"
#include "host/registry/registry.h"

namespace host {

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using u32 = std::uint32_t;

constexpr u32 kErrorSuccess = 0;
constexpr u32 kErrorFileNotFound = 2;
constexpr u32 kErrorInvalidParameter = 87;
constexpr u32 kErrorInsufficientBuffer = 122;
constexpr u32 kErrorMoreData = 234;
constexpr u32 kErrorNoAccess = 998;
constexpr u32 kCreatedNewKey = 1;
constexpr u32 kOpenedExistingKey = 2;

u32 open_handle(HostState& host, Registry& registry, std::string path) {
  const u32 handle = new_handle(host);
  registry.open_handles[handle] = std::move(path);
  return handle;
}

// Shared by RegCreateKeyA and RegCreateKeyExA: the disposition.
u32 create_key(MachineState& m, u32 key, GuestAddress subkey, GuestAddress result_handle,
               GuestAddress disposition) {
  if (result_handle == 0) return kErrorInvalidParameter;
  HostState& host = host_of(m);
  Registry& registry = registry_of(host);
  std::string path = registry_key_path(m, registry, key, subkey);
  const bool existed = registry_key_exists(registry, path);
  if (!existed) registry.created_keys.push_back(path);
  m.set_u32(result_handle, open_handle(host, registry, std::move(path)));
  if (disposition != 0) m.set_u32(disposition, existed ? kOpenedExistingKey : kCreatedNewKey);
  return kErrorSuccess;
}

u32 open_key(MachineState& m, u32 key, GuestAddress subkey, GuestAddress result_handle) {
  if (result_handle == 0) return kErrorInvalidParameter;
  HostState& host = host_of(m);
  Registry& registry = registry_of(host);
  std::string path = registry_key_path(m, registry, key, subkey);
  if (!registry_key_exists(registry, path)) return kErrorFileNotFound;
  m.set_u32(result_handle, open_handle(host, registry, std::move(path)));
  return kErrorSuccess;
}

u32 RegCreateKeyA(MachineState& m, u32 key, GuestAddress subkey, GuestAddress result_handle) {
  return create_key(m, key, subkey, result_handle, 0);
}

u32 RegCreateKeyExA(MachineState& m, u32 key, GuestAddress subkey, u32 /*reserved*/, GuestAddress /*class_name*/,
                    u32 /*options*/, u32 /*access*/, GuestAddress /*security*/, GuestAddress result_handle,
                    GuestAddress disposition) {
  return create_key(m, key, subkey, result_handle, disposition);
}

u32 RegOpenKeyA(MachineState& m, u32 key, GuestAddress subkey, GuestAddress result_handle) {
  return open_key(m, key, subkey, result_handle);
}

u32 RegOpenKeyExA(MachineState& m, u32 key, GuestAddress subkey, u32 /*options*/, u32 /*access*/,
                  GuestAddress result_handle) {
  return open_key(m, key, subkey, result_handle);
}

u32 RegCloseKey(MachineState& m, u32 key) {
  registry_of(host_of(m)).open_handles.erase(key);
  return kErrorSuccess;
}

u32 RegQueryValueExA(MachineState& m, u32 key, GuestAddress value_name, GuestAddress /*reserved*/,
                     GuestAddress type, GuestAddress data, GuestAddress data_size) {
  Registry& registry = registry_of(host_of(m));
  const auto found = registry.values.find(registry_value_name(m, registry, key, value_name));
  if (found == registry.values.end()) return kErrorFileNotFound;
  const RegistryValue& value = found->second;
  const auto length = static_cast<u32>(value.data.size());
  if (type != 0) m.set_u32(type, value.type);
  u32 room = 0;
  if (data_size != 0) {
    room = m.u32(data_size);
    m.set_u32(data_size, length);
  }
  if (data == 0) return kErrorSuccess;
  if (room < length) return kErrorMoreData;
  if (!fits_guest_space(data, length)) return kErrorNoAccess;
  if (length != 0) std::memcpy(m.ptr(data), value.data.data(), length);
  return kErrorSuccess;
}

u32 RegSetValueExA(MachineState& m, u32 key, GuestAddress value_name, u32 /*reserved*/, u32 type,
                   GuestAddress data, u32 data_size) {
  HostState& host = host_of(m);
  Registry& registry = registry_of(host);
  std::string name = registry_value_name(m, registry, key, value_name);
  // The file has one value per line: a line break in a name would split it.
  if (name.find('\n') != std::string::npos) {
    log_line(host, "registry: refused a value name with a line break: " + name);
    return kErrorInvalidParameter;
  }
  if (!fits_guest_space(data, data_size)) return kErrorNoAccess;
  const std::uint8_t* bytes = m.ptr(data);
  registry.values[std::move(name)] = RegistryValue{type, std::vector<std::uint8_t>(bytes, bytes + data_size)};
  // The value holds for this run either way; a failed save is only logged.
  if (const std::optional<std::string> failure = save_registry(registry))
    log_line(host, "registry: couldn't save the registry file: " + *failure);
  return kErrorSuccess;
}

u32 GetUserNameA(MachineState& m, GuestAddress buffer, GuestAddress buffer_size) {
  static constexpr char kName[] = "Player";  // 7 bytes with the zero
  constexpr u32 kLength = sizeof kName;
  // Never more than the caller says its buffer holds.
  if (m.u32(buffer_size) < kLength) {
    m.set_u32(buffer_size, kLength);
    host_of(m).last_error = kErrorInsufficientBuffer;
    return 0;
  }
  std::memcpy(m.ptr(buffer), kName, kLength);
  m.set_u32(buffer_size, kLength);
  return 1;
}

constexpr ImportFunction kAdvapi32[] = {
    {"RegCreateKeyA", stdcall_import<RegCreateKeyA>},
    {"RegCreateKeyExA", stdcall_import<RegCreateKeyExA>},
    {"RegOpenKeyA", stdcall_import<RegOpenKeyA>},
    {"RegOpenKeyExA", stdcall_import<RegOpenKeyExA>},
    {"RegCloseKey", stdcall_import<RegCloseKey>},
    {"RegQueryValueExA", stdcall_import<RegQueryValueExA>},
    {"RegSetValueExA", stdcall_import<RegSetValueExA>},
    {"GetUserNameA", stdcall_import<GetUserNameA>},
};

}  // namespace

std::span<const ImportFunction> advapi32_functions() { return kAdvapi32; }

ImportLibrary advapi32_library() { return {"advapi32.dll", {advapi32_functions()}}; }

}  // namespace host
