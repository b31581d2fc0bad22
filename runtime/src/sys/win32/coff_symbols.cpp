#include "sys/win32/coff_symbols.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace sys::win32 {

namespace {

struct Function {
  std::uint32_t rva;
  std::uint32_t section_end;  // rva one past the end of its section
  std::string name;
};

using Table = std::vector<Function>;  // sorted by rva

std::uint16_t u16(const std::vector<char>& b, std::size_t at) {
  std::uint16_t v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

std::uint32_t u32(const std::vector<char>& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

bool read_at(std::ifstream& in, std::uint64_t offset, std::size_t size, std::vector<char>& out) {
  out.resize(size);
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(out.data(), static_cast<std::streamsize>(size));
  return in.gcount() == static_cast<std::streamsize>(size);
}

std::wstring module_path(HMODULE module) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

// Reads the function symbols of a module file. Every size and offset comes
// from the file and is checked before use.
Table load_table(const std::wstring& path) {
  Table table;
  if (path.empty()) return table;
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) return table;
  in.seekg(0, std::ios::end);
  const auto file_size = static_cast<std::uint64_t>(in.tellg());

  std::vector<char> dos;
  if (!read_at(in, 0, 0x40, dos) || dos[0] != 'M' || dos[1] != 'Z') return table;
  const std::uint32_t pe = u32(dos, 0x3C);
  std::vector<char> header;
  if (!read_at(in, pe, 24, header) || std::memcmp(header.data(), "PE\0\0", 4) != 0) return table;
  const std::uint16_t machine = u16(header, 4);
  const std::uint16_t section_count = u16(header, 6);
  const std::uint32_t symbol_offset = u32(header, 12);
  const std::uint32_t symbol_count = u32(header, 16);
  const std::uint16_t optional_size = u16(header, 20);
  if (symbol_offset == 0 || symbol_count == 0) return table;  // stripped

  struct Section {
    std::uint32_t address;
    std::uint32_t size;
  };
  std::vector<Section> sections;
  std::vector<char> section_bytes;
  if (!read_at(in, std::uint64_t{pe} + 24 + optional_size, std::size_t{section_count} * 40,
               section_bytes)) {
    return table;
  }
  for (std::size_t i = 0; i < section_count; ++i) {
    sections.push_back({u32(section_bytes, i * 40 + 12), u32(section_bytes, i * 40 + 8)});
  }

  const std::uint64_t symbols_size = std::uint64_t{symbol_count} * 18;
  const std::uint64_t strings_offset = std::uint64_t{symbol_offset} + symbols_size;
  if (strings_offset + 4 > file_size) return table;
  std::vector<char> symbols;
  std::vector<char> strings;
  if (!read_at(in, symbol_offset, static_cast<std::size_t>(symbols_size), symbols)) return table;
  if (!read_at(in, strings_offset, 4, strings)) return table;
  const std::uint32_t strings_size = u32(strings, 0);
  if (strings_size < 4 || strings_offset + strings_size > file_size) return table;
  if (!read_at(in, strings_offset, strings_size, strings)) return table;

  constexpr std::uint16_t kFunctionType = 0x20;
  constexpr std::uint8_t kExternal = 2;
  constexpr std::uint8_t kStatic = 3;
  for (std::uint32_t i = 0; i < symbol_count; ++i) {
    const std::size_t at = std::size_t{i} * 18;
    const std::uint32_t value = u32(symbols, at + 8);
    const auto section = static_cast<std::int16_t>(u16(symbols, at + 12));
    const std::uint16_t type = u16(symbols, at + 14);
    const auto storage = static_cast<std::uint8_t>(symbols[at + 16]);
    const auto aux = static_cast<std::uint8_t>(symbols[at + 17]);
    i += aux;
    if (type != kFunctionType || (storage != kExternal && storage != kStatic)) continue;
    if (section < 1 || section > static_cast<int>(sections.size())) continue;
    std::string name;
    if (u32(symbols, at) == 0) {
      const std::uint32_t offset = u32(symbols, at + 4);
      if (offset < 4 || offset >= strings_size) continue;
      const char* text = strings.data() + offset;
      name.assign(text, strnlen(text, strings_size - offset));
    } else {
      name.assign(symbols.data() + at, strnlen(symbols.data() + at, 8));
    }
    // 32-bit x86 names carry a leading underscore.
    if (machine == IMAGE_FILE_MACHINE_I386 && !name.empty() && name[0] == '_') name.erase(0, 1);
    if (name.empty()) continue;
    const Section& s = sections[static_cast<std::size_t>(section - 1)];
    table.push_back({s.address + value, s.address + s.size, std::move(name)});
  }
  std::sort(table.begin(), table.end(),
            [](const Function& a, const Function& b) { return a.rva < b.rva; });
  return table;
}

struct LoadedTable {
  std::wstring path;  // a module unloaded and another loaded at its base differs here
  std::shared_ptr<const Table> table;
};

std::mutex tables_lock;
std::map<std::uintptr_t, LoadedTable> tables;  // by module base

}  // namespace

std::string demangled_name(const char* name) {
  if (std::strncmp(name, "_Z", 2) != 0) return name;
  int status = 0;
  char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = (status == 0 && text) ? text : name;
  std::free(text);
  return out;
}

std::string coff_function_name(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module)) {
    return {};
  }
  const auto base = reinterpret_cast<std::uintptr_t>(module);
  const std::wstring path = module_path(module);
  std::shared_ptr<const Table> table;
  {
    std::lock_guard<std::mutex> guard(tables_lock);
    LoadedTable& slot = tables[base];
    if (!slot.table || slot.path != path) {
      slot.path = path;
      slot.table = std::make_shared<const Table>(load_table(path));
    }
    table = slot.table;
  }
  const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(address) - base;
  auto after = std::upper_bound(table->begin(), table->end(), offset,
                                [](std::uintptr_t rva, const Function& f) { return rva < f.rva; });
  if (after == table->begin()) return {};
  const Function& function = *(after - 1);
  if (offset >= function.section_end) return {};
  return demangled_name(function.name.c_str());
}

}  // namespace sys::win32
