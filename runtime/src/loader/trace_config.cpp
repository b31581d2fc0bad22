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

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    std::uint32_t code, minimum;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return false;
      code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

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
