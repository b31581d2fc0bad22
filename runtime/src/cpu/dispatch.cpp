#include "cpu/dispatch.h"

#include <cstdio>
#include <string>

#include "sys/fatal.h"
#include "sys/platform.h"

namespace cpu {

namespace {

std::string hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return buf;
}

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

void dispatch_import(MachineState& m, GuestAddress target) {
  const std::size_t index = target - kImportThunkBase;
  if (index >= m.imports.size())
    sys::fatal_error("import thunk 0x" + hex(target) + " is past the end of the import table (" +
                     std::to_string(m.imports.size()) + " entries)");
  const ImportEntry& entry = m.imports[index];
  if (m.trace_imports &&
      (!m.import_filter || m.import_filter->empty() ||
       entry.name.find(*m.import_filter) != std::string::npos)) {
    print_line(entry.name + " [" + hex(m.u32(m.esp + 4)) + ", " + hex(m.u32(m.esp + 8)) + ", " +
               hex(m.u32(m.esp + 12)) + "] from 0x" + hex(m.u32(m.esp)));
  }
  if (!entry.implementation) sys::fatal_error("the runtime doesn't have " + entry.name + " yet");
  if (!m.trace_functions) return entry.implementation(m);
  const std::uint64_t start = sys::monotonic_ns();
  entry.implementation(m);  // may bind more imports: `entry` is not used after it
  ImportCallTime& time = m.import_call_times[static_cast<std::uint32_t>(index)];
  ++time.calls;
  time.ns += sys::monotonic_ns() - start;
}

// Returns true when the call was made as a reported watched call.
bool dispatch_watched(MachineState& m, GuestAddress target, TranslatedFunction function) {
  const std::string* name = m.watch_names.find(target);
  if (name == nullptr) return false;
  if (++m.watch_prints[target] >= 4) return false;

  std::string args, floats;
  for (int i = 0; i < 7; ++i) {
    const std::uint32_t v = m.u32(m.esp + 4 + 4 * i);
    float f;
    std::memcpy(&f, &v, sizeof f);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(f));
    if (i) {
      args += ", ";
      floats += ", ";
    }
    args += hex(v);
    floats += buf;
  }
  print_line(*name + "(" + args + ") floats (" + floats + ")");

  std::vector<std::uint32_t> pointers;
  for (int i = 0; i < 5; ++i) {
    const std::uint32_t v = m.u32(m.esp + 4 + 4 * i);
    if (v >= 0x400000u && v <= 0x6FFFFFFFu) pointers.push_back(v);
  }
  function(m);

  char result[128];
  std::snprintf(result, sizeof result, "  = eax %x st0 %.4f top %u", m.eax, m.st(0), m.x87_top);
  print_line(result);
  for (std::uint32_t p : pointers) {
    std::string line = "    [" + hex(p) + "]:";
    for (int k = 0; k < 9; ++k) line += " " + hex(m.u32(p + 4 * k));
    print_line(line);
  }
  return true;
}

}  // namespace

DispatchMap build_dispatch_map(const DispatchTable& table) {
  std::vector<std::pair<std::uint32_t, TranslatedFunction>> entries;
  entries.reserve(table.count);
  for (std::size_t i = 0; i < table.count; ++i)
    entries.emplace_back(static_cast<std::uint32_t>(table.entries[i].guest_address), table.entries[i].function);
  DispatchMap map;
  map.assign(std::move(entries));
  return map;
}

void fail_no_translated_code(MachineState& m, GuestAddress target) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08x", target);
  sys::fatal_error(std::string("no recompiled code at ") + text + ", called from 0x" + hex(m.u32(m.esp)) +
                   ": discovery missed it");
}

void dispatch_slow(MachineState& m, GuestAddress target) {
  if (target >= kImportThunkBase) return dispatch_import(m, target);
  const TranslatedFunction function = m.dispatch_map.find(target);
  if (function == nullptr) fail_no_translated_code(m, target);
  if (!m.watch_names.empty() && dispatch_watched(m, target, function)) return;
  function(m);
}

}  // namespace cpu
