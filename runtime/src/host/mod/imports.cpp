#include "host/mod/imports.h"

#include <cstdio>
#include <fstream>

#include "sys/fatal.h"
#include "sys/platform.h"

namespace host {

ImportResolver::ImportResolver(std::span<const ImportLibrary> libraries) {
  for (const ImportLibrary& library : libraries) {
    std::vector<Stage>& stages = libraries_[library.dll];
    for (const ImportSource& source : library.sources) {
      if (source.matcher != nullptr) {
        stages.emplace_back(source.matcher);
        continue;
      }
      // Consecutive tables share one map; the first line of a name wins.
      if (stages.empty() || !std::holds_alternative<std::unordered_map<std::string_view, ImportImplementation>>(
                                stages.back()))
        stages.emplace_back(std::unordered_map<std::string_view, ImportImplementation>{});
      auto& map = std::get<0>(stages.back());
      for (const ImportFunction& function : source.table) map.emplace(function.name, function.implementation);
    }
  }
}

ImportImplementation ImportResolver::resolve(std::string_view dll, std::string_view function) const {
  const auto library = libraries_.find(dll);
  if (library == libraries_.end()) return nullptr;
  for (const Stage& stage : library->second) {
    ImportImplementation found = nullptr;
    if (const auto* map = std::get_if<0>(&stage)) {
      const auto it = map->find(function);
      if (it != map->end()) found = it->second;
    } else {
      found = std::get<1>(stage)(function);
    }
    if (found != nullptr) return found;
  }
  return nullptr;
}

cpu::GuestAddress add_thunk(cpu::MachineState& m, std::string name, ImportImplementation implementation) {
  const std::size_t index = m.imports.size();
  if (index >= std::size_t{0x100000000ull - cpu::kImportThunkBase})
    sys::fatal_error("the import table is full");
  m.imports.push_back(cpu::ImportEntry{std::move(name), implementation});
  return cpu::kImportThunkBase + static_cast<cpu::GuestAddress>(index);
}

std::string import_name_text(const ModuleImport& import) {
  if (import.name) return import.dll + "!" + *import.name;
  return import.dll + "!#" + std::to_string(import.ordinal);
}

namespace {

const ModuleExport* find_guest_export(std::span<const BindModule> modules, const ModuleImport& import) {
  const BindModule* target = nullptr;
  for (const BindModule& module : modules) {
    if (module.name == import.dll) {
      target = &module;
      break;
    }
  }
  if (target == nullptr) return nullptr;
  for (const ModuleExport& exported : target->exports) {
    if (import.name) {
      if (exported.name && *exported.name == *import.name) return &exported;
    } else if (exported.ordinal == import.ordinal) {
      return &exported;
    }
  }
  return nullptr;
}

}  // namespace

void bind_imports(cpu::MachineState& m, std::span<const BindModule> modules, const ImportResolver& resolver) {
  std::unordered_map<std::string, cpu::GuestAddress> bound;
  for (const BindModule& module : modules) {
    for (const ModuleImport& import : module.imports) {
      if (const ModuleExport* exported = find_guest_export(modules, import)) {
        m.set_u32(import.slot, exported->address);
        continue;
      }
      std::string name = import_name_text(import);
      if (const auto it = bound.find(name); it != bound.end()) {
        m.set_u32(import.slot, it->second);
        continue;
      }
      const std::string function = import.name ? *import.name : "#" + std::to_string(import.ordinal);
      const cpu::GuestAddress thunk = add_thunk(m, name, resolver.resolve(import.dll, function));
      bound.emplace(std::move(name), thunk);
      m.set_u32(import.slot, thunk);
    }
  }
}

std::string binding_summary(std::size_t modules, std::size_t functions, std::size_t imports) {
  return std::to_string(modules) + " modules loaded, " + std::to_string(functions) + " functions, " +
         std::to_string(imports) + " imports for the runtime";
}

std::string unbound_import_names(const cpu::MachineState& m) {
  std::string text;
  bool first = true;
  for (const cpu::ImportEntry& entry : m.imports) {
    if (entry.implementation != nullptr) continue;
    if (!first) text += '\n';
    text += entry.name;
    first = false;
  }
  return text;
}

void report_binding(const cpu::MachineState& m, std::size_t modules, std::size_t functions) {
  const std::string line = binding_summary(modules, functions, m.imports.size()) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);

  const std::optional<std::string> path = sys::environment("RECOMP_IMPORTS");
  if (!path) return;
  const std::u8string utf8(path->begin(), path->end());
  std::ofstream file(std::filesystem::path(utf8), std::ios::binary | std::ios::trunc);
  if (!file) return;
  const std::string names = unbound_import_names(m);
  file.write(names.data(), static_cast<std::streamsize>(names.size()));
}

}  // namespace host
