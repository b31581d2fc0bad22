#include "loader/trace_config.h"

namespace loader {

namespace {

bool starts_with(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace

TraceSettings trace_settings(const std::optional<std::string>& recomp_trace) {
  TraceSettings settings;
  if (!recomp_trace) return settings;
  settings.trace_imports = true;
  if (*recomp_trace != "1" && is_valid_utf8(*recomp_trace)) settings.import_filter = *recomp_trace;
  return settings;
}

void apply_trace_settings(cpu::MachineState& m, const TraceSettings& settings) {
  m.trace_imports = settings.trace_imports;
  m.import_filter = settings.import_filter;
}

std::optional<std::uint32_t> parse_watch_address(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = (value << 4) | static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;  // more than 8 significant digits
  }
  return static_cast<std::uint32_t>(value);
}

void consume_script_head(cpu::MachineState& m, std::deque<std::string>& steps,
                         std::span<const pe::LoadedModule> modules) {
  constexpr std::string_view kErrors = "errors:", kWatch = "watch:";
  if (!steps.empty() && starts_with(steps.front(), kErrors)) {
    const std::optional<std::uint32_t> address =
        parse_watch_address(std::string_view(steps.front()).substr(kErrors.size()));
    steps.pop_front();
    m.watch_mode = address ? 1 : 0;
    if (address) m.watch_address = *address;
    m.trace_functions = true;
  }
  if (!steps.empty() && starts_with(steps.front(), kWatch)) {
    const std::string name = ascii_lower(std::string_view(steps.front()).substr(kWatch.size()));
    steps.pop_front();
    for (const pe::LoadedModule& module : modules) {
      if (module.name != name) continue;
      for (const pe::ImageExport& e : module.image.exports)
        m.watch_names.insert_or_assign(e.address, e.name.value_or(std::string()));
    }
  }
}

}  // namespace loader
