#include "host/registry/registry.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "host/mod/guest_strings.h"

namespace host {

namespace {

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A decimal from 0 to 4294967295, optionally after "+", nothing else.
std::optional<std::uint32_t> parse_type(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string trim_backslashes(std::string text) {
  const std::size_t first = text.find_first_not_of('\\');
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of('\\');
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string lower_registry_name(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  for (char32_t c : decode_utf8(text)) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
    append_utf8(lower, c);
  }
  return lower;
}

std::optional<std::vector<std::uint8_t>> decode_hex_pairs(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = hex_digit(text[i]);
    const int low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

void read_registry_text(std::string_view text, Registry& registry) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
      text = {};
    } else {
      text.remove_prefix(end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    // A line that isn't UTF-8 is skipped alone: the rest of the file stays.
    if (!is_valid_utf8(line)) continue;
    // The type and data never hold "=", so a name may.
    const std::size_t equals = line.rfind('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, equals);
    const std::string_view rest = line.substr(equals + 1);
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) continue;
    const std::optional<std::uint32_t> type = parse_type(rest.substr(0, colon));
    if (!type) continue;
    std::optional<std::vector<std::uint8_t>> data = decode_hex_pairs(rest.substr(colon + 1));
    if (!data) continue;
    registry.values[lower_registry_name(name)] = RegistryValue{*type, std::move(*data)};
  }
}

Registry load_registry(const std::filesystem::path& game_folder, std::span<const RegistrySeed> seeds) {
  Registry registry;
  registry.file_path = game_folder / kRegistryFileName;
  for (const RegistrySeed& seed : seeds) {
    RegistryValue value{1, std::vector<std::uint8_t>(seed.value.begin(), seed.value.end())};
    value.data.push_back(0);
    registry.values[lower_registry_name(seed.path)] = std::move(value);
  }
  // Missing or unreadable: the seeds alone.
  std::error_code error;
  if (!std::filesystem::is_regular_file(registry.file_path, error)) return registry;
  const std::uintmax_t size = std::filesystem::file_size(registry.file_path, error);
  if (error) return registry;
  std::ifstream file(registry.file_path, std::ios::binary);
  if (!file) return registry;
  std::string text(static_cast<std::size_t>(size), '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (file.bad()) return registry;
  text.resize(static_cast<std::size_t>(file.gcount()));
  read_registry_text(text, registry);
  return registry;
}

std::string registry_file_text(const Registry& registry, std::vector<std::string>* left_out) {
  std::string text;
  for (const auto& [name, value] : registry.values) {
    if (name.find('\n') != std::string::npos) {
      if (left_out) left_out->push_back(name);
      continue;
    }
    text += name;
    text += '=';
    text += std::to_string(value.type);
    text += ':';
    append_hex(value.data, text);
    text += '\n';
  }
  return text;
}

std::optional<std::string> save_registry(const Registry& registry) {
  std::vector<std::string> left_out;
  const std::string text = registry_file_text(registry, &left_out);

  std::filesystem::path temporary = registry.file_path;
  temporary += ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return "couldn't create " + path_text(temporary);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (file.fail()) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return "couldn't write " + path_text(temporary);
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, registry.file_path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return "couldn't replace " + path_text(registry.file_path) + ": " + error.message();
  }
  if (!left_out.empty()) return "a value name with a line break can't be saved: " + left_out.front();
  return std::nullopt;
}

bool registry_key_exists(const Registry& registry, std::string_view key_path) {
  if (std::find(registry.created_keys.begin(), registry.created_keys.end(), key_path) != registry.created_keys.end())
    return true;
  std::string prefix(key_path);
  prefix += '\\';
  // Names below the key sort right after the prefix.
  const auto it = registry.values.lower_bound(prefix);
  return it != registry.values.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

std::string registry_key_path(const cpu::MachineState& m, const Registry& registry, std::uint32_t key,
                              cpu::GuestAddress subkey) {
  const std::string sub = lower_registry_name(trim_backslashes(read_guest_cstr(m, subkey)));
  const auto handle = registry.open_handles.find(key);
  if (handle == registry.open_handles.end()) return sub;
  if (sub.empty()) return handle->second;
  return handle->second + "\\" + sub;
}

std::string registry_value_name(const cpu::MachineState& m, const Registry& registry, std::uint32_t key,
                                cpu::GuestAddress value_name) {
  const auto handle = registry.open_handles.find(key);
  std::string name = handle == registry.open_handles.end() ? std::string() : handle->second;
  name += '\\';
  name += lower_registry_name(read_guest_cstr(m, value_name));
  return name;
}

Registry& registry_of(::HostState& host) {
  if (!host.registry) host.registry.emplace(load_registry(host.game_folder, {}));
  return *host.registry;
}

}  // namespace host
