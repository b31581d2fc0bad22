#include "patches/video_modes.h"

#include <algorithm>
#include <cstdio>

#include "host/video/video_state.h"
#include "patches/patch_table.h"

namespace patches {

namespace {

using guest::Cdecl;
using guest::Ptr;
using guest::u32;

constexpr ModeSize kStandardModes[] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200}};
constexpr ModeSize kWideModes[] = {{1280, 720},  {1600, 900},  {1680, 1050}, {1920, 1080},
                                   {1920, 1200}, {2560, 1080}, {2560, 1440}, {3840, 2160}};
constexpr std::string_view kLinkMarker = "linkstring 9 \"1600 x 1200\"";
constexpr std::string_view kPopupMarker = "addpopup \"MENU\" \"1600 x 1200\"";
constexpr std::string_view kMenuFile = "ui/options.urc";

bool is_menu_file(std::string_view name) {
  if (name.size() != kMenuFile.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i] == '\\' ? '/' : name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kMenuFile[i]) return false;
  }
  return true;
}

// At most `limit` bytes of the guest text at `at`, up to its zero byte.
std::string guest_text(const Machine& m, Ptr at, std::size_t limit) {
  std::string text;
  for (; text.size() < limit; ++at) {
    const char c = static_cast<char>(m.u8(at));
    if (c == 0) break;
    text += c;
  }
  return text;
}

}  // namespace

bool is_standard_mode(ModeSize size) {
  return std::find(std::begin(kStandardModes), std::end(kStandardModes), size) != std::end(kStandardModes);
}

std::optional<std::size_t> find_line_end(std::string_view text, std::string_view needle) {
  const std::size_t found = text.find(needle);
  if (found == std::string_view::npos) return std::nullopt;
  std::size_t end = text.find('\n', found);
  if (end == std::string_view::npos) end = text.size();
  if (end > 0 && text[end - 1] == '\r') --end;
  return end;
}

std::vector<ModeSize> added_menu_modes(std::optional<std::pair<int, int>> desktop) {
  std::vector<ModeSize> modes(std::begin(kWideModes), std::end(kWideModes));
  if (desktop && static_cast<unsigned>(desktop->first) >= 640 && static_cast<unsigned>(desktop->second) >= 480)
    modes.push_back({desktop->first, desktop->second});
  std::erase_if(modes, is_standard_mode);
  std::sort(modes.begin(), modes.end());
  modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
  return modes;
}

std::optional<std::string> with_added_modes(std::string_view text, std::span<const ModeSize> modes) {
  const std::optional<std::size_t> link_end = find_line_end(text, kLinkMarker);
  if (!link_end) return std::nullopt;
  const std::optional<std::size_t> popup_end = find_line_end(text, kPopupMarker);
  if (!popup_end || *popup_end < *link_end) return std::nullopt;

  std::string links, popups;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const std::string n = std::to_string(20 + i), w = std::to_string(modes[i].width),
                      h = std::to_string(modes[i].height);
    links += "\r\nlinkstring " + n + " \"" + w + " x " + h + "\"";
    popups += "\r\naddpopup \"MENU\" \"" + w + " x " + h + "\" command \"set ui_newvidmode " + n +
              "; set r_customwidth " + w + "; set r_customheight " + h + "; set r_mode -1; vid_restart\"";
  }
  std::string out;
  out.reserve(text.size() + links.size() + popups.size());
  out.append(text.substr(0, *link_end)).append(links);
  out.append(text.substr(*link_end, *popup_end - *link_end)).append(popups);
  out.append(text.substr(*popup_end));
  return out;
}

void options_menu(Machine& m, cpu::TranslatedFunction load_file, std::optional<std::pair<int, int>> desktop) {
  using Calls = guest::Calls<kVfsLoadFile>;
  const Ptr name = m.u32(m.esp + 4), buffer_word = m.u32(m.esp + 8);
  load_file(m);
  const std::int32_t length = static_cast<std::int32_t>(m.eax);
  if (name == 0 || buffer_word == 0 || length < 1) return;
  if (!is_menu_file(guest_text(m, name, kMenuFile.size() + 1))) return;

  const Ptr buffer = m.u32(buffer_word);
  const std::string text(reinterpret_cast<const char*>(m.ptr(buffer)), static_cast<std::size_t>(length));
  const std::vector<ModeSize> modes = added_menu_modes(desktop);
  const std::optional<std::string> changed = with_added_modes(text, modes);
  if (!changed) return;

  const Ptr block = Calls::call_address<Cdecl>(m, kTagmemAllocFile, static_cast<u32>(changed->size() + 1));
  if (block == 0) {
    m.eax = static_cast<u32>(length);
    return;
  }
  std::copy(changed->begin(), changed->end(), m.ptr(block));
  m.set_u8(block + static_cast<u32>(changed->size()), 0);
  Calls::call_address<Cdecl>(m, kTagmemFreeForCgame, buffer);
  m.set_u32(buffer_word, block);
  m.eax = static_cast<u32>(changed->size());
}

void options_menu_hook(Machine& m) {
  options_menu(m, &run_replaced<kVfsLoadFile>, host::video::query_desktop_size());
}

void mode_name(Machine& m, cpu::TranslatedFunction routine) {
  routine(m);
  const ModeSize size{m.i32(kVideoWidth), m.i32(kVideoHeight)};
  if (is_standard_mode(size)) return;
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%d x %d", size.width, size.height);
  const guest::StackBuffer scratch(m, 64);
  for (int i = 0; i <= n; ++i) m.set_u8(scratch.address() + static_cast<u32>(i), static_cast<std::uint8_t>(text[i]));
  guest::Calls<kModeNameRoutine>::call_address<Cdecl>(m, kCvarStoreText, kModeVariableName, scratch.address());
}

void mode_name_hook(Machine& m) { mode_name(m, &run_replaced<kModeNameRoutine>); }

}  // namespace patches
