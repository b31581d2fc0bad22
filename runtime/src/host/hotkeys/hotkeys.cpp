#include "host/hotkeys/hotkeys.h"

#include <mutex>
#include <optional>

#include "sys/fatal.h"
#include "sys/sdl3_api.h"
#include "sys/sdl_library.h"

namespace host {

namespace {

std::mutex bindings_lock;
std::optional<HotkeyValues> stored_bindings;  // none: the defaults

HotkeyValues defaults() {
  return {kHotkeyDefinitions[0].default_value, kHotkeyDefinitions[1].default_value,
          kHotkeyDefinitions[2].default_value};
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Digits after an optional '+', in the given base, as at most 32 bits.
std::optional<std::uint32_t> unsigned_number(std::string_view text, unsigned base) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    unsigned digit = 0;
    if (is_digit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f') {
      digit = static_cast<unsigned>(ascii_lower(c) - 'a' + 10);
    } else {
      return std::nullopt;
    }
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The binding a settings value names; none when it names nothing usable.
std::optional<std::uint32_t> hotkey_value_of(std::string_view text) {
  text = trimmed(text);
  if (text.empty() || equal_ignoring_case(text, "none")) return 0;
  if (text.starts_with("pad:")) {
    const std::string_view name = text.substr(4);
    for (std::uint32_t b = 0; b < std::size(kPadButtonNames); ++b)
      if (equal_ignoring_case(name, kPadButtonNames[b])) return kPadBinding + b;
    return std::nullopt;
  }
  if (text.size() >= 2 && (text[0] == 'F' || text[0] == 'f')) {
    const auto number = unsigned_number(text.substr(1), 10);
    if (number && *number >= 1 && *number <= 12) return kKeyF1 - 1 + *number;
  }
  if (text.size() >= 3 && text.starts_with("0x")) {
    const auto number = unsigned_number(text.substr(2), 16);
    if (!number || *number == 0) return std::nullopt;
    return number;
  }
  if (text.size() == 1) {
    if (is_letter(text[0])) return static_cast<std::uint32_t>(ascii_lower(text[0]));
    if (is_digit(text[0])) return static_cast<std::uint32_t>(text[0]);
  }
  return std::nullopt;
}

}  // namespace

HotkeyValues current_hotkeys() {
  std::lock_guard lock(bindings_lock);
  return stored_bindings.value_or(defaults());
}

void set_hotkeys(const HotkeyValues& values) {
  std::lock_guard lock(bindings_lock);
  stored_bindings = values;
}

void set_hotkey(std::size_t index, std::uint32_t value) {
  if (index >= std::size(kHotkeyDefinitions)) return;
  std::lock_guard lock(bindings_lock);
  HotkeyValues values = stored_bindings.value_or(defaults());
  if (value != 0) {
    for (std::uint32_t& other : values)
      if (other == value) other = values[index];
  }
  values[index] = value;
  stored_bindings = values;
}

bool parse_hotkey_setting(std::string_view key, std::string_view value) {
  constexpr std::string_view kPrefix = "hotkey.";
  if (!key.starts_with(kPrefix)) return false;
  const std::string_view name = key.substr(kPrefix.size());
  std::optional<std::size_t> binding;
  for (std::size_t i = 0; i < std::size(kHotkeyDefinitions); ++i)
    if (name == kHotkeyDefinitions[i].name) binding = i;
  const std::optional<std::uint32_t> parsed = hotkey_value_of(value);
  if (binding && parsed) set_hotkey(*binding, *parsed);
  return true;
}

std::string hotkey_binding_text(std::uint32_t value) {
  if (value == 0) return "none";
  if (value >= kKeyF1 && value < kKeyF1 + 12) return "F" + std::to_string(value - kKeyF1 + 1);
  if (value >= kPadBinding && value - kPadBinding < std::size(kPadButtonNames))
    return "pad:" + std::string(kPadButtonNames[value - kPadBinding]);
  if (value < 0x80) {
    // A letter is read back as its lower-case key, so only those are
    // written as letters; an upper-case value keeps its number.
    const char c = static_cast<char>(value);
    if (is_digit(c)) return std::string(1, c);
    if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint32_t v = value; v != 0; v >>= 4) hex.insert(hex.begin(), kDigits[v & 15]);
  return "0x" + hex;
}

std::string hotkey_display_text(std::uint32_t value) {
  if (value == 0) return "None";
  if (value >= kPadBinding && value - kPadBinding < std::size(kPadButtonNames))
    return "Pad " + std::string(kPadButtonNames[value - kPadBinding]);
  std::string text = hotkey_binding_text(value);
  if (!text.starts_with("0x")) return text;
  void* library = sys::sdl_library();
  if (!library) return text;
  auto key_name = reinterpret_cast<sdl3::SDL_GetKeyName_fn>(sys::sdl_symbol(library, "SDL_GetKeyName"));
  if (!key_name) sys::fatal_error("this SDL3 has no SDL_GetKeyName");
  const char* name = key_name(value);
  if (name && *name) text = name;
  return text;
}

std::string join_hotkey_texts(std::span<const HotkeyDefinition> definitions, std::span<const std::uint32_t> values) {
  std::string text;
  for (std::size_t i = 0; i < values.size() && i < definitions.size(); ++i) {
    text += "hotkey.";
    text += definitions[i].name;
    text += '=';
    text += hotkey_binding_text(values[i]);
    text += '\n';
  }
  return text;
}

std::string join_hotkey_texts(std::span<const std::uint32_t> values) {
  return join_hotkey_texts(kHotkeyDefinitions, values);
}

}  // namespace host
