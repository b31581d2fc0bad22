#include "host/script/runner/script_runner.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/dinput/message_queue.h"
#include "host/hotkeys/gamepad.h"
#include "host/mod/host_state.h"
#include "host/script/png_writer.h"
#include "host/script/script_numbers.h"
#include "host/script/script_reports.h"
#include "host/script/script_state.h"
#include "host/user32/host_events.h"
#include "host/video/frame_capture.h"
#include "host/video/video_state.h"
#include "sys/platform.h"

namespace host {

namespace {

using ExitStatus = std::optional<std::uint32_t>;

constexpr std::uint32_t kFailedCheck = 3;
// A wait longer than a day stands for a mistake in the script, not a plan.
constexpr double kLongestWaitSeconds = 86'400.0;

void print_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

struct Run {
  cpu::MachineState& m;
  ::HostState& host;
  ScriptState& script;
  std::string_view word, argument, token;

  std::uint64_t now() const { return run_time_ns(host); }

  std::string cursor() const {
    return format_text("(%u, %u)", static_cast<std::uint32_t>(host.cursor_pos.x),
                  static_cast<std::uint32_t>(host.cursor_pos.y));
  }

  void post(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
    post_guest_message(host, {message, wparam, lparam});
    ++host.script_input_events;
  }

  // Guest words are read and written whole: one that would pass the top of
  // the 32-bit space is refused.
  bool word_fits(std::uint32_t address) const {
    if (address <= 0xFFFFFFFCu) return true;
    print_line(format_text("%.*s %x: the word would run past the end of the game's memory",
                      static_cast<int>(word.size()), word.data(), address));
    return false;
  }

  std::string png_path(std::string_view name) const {
    return script.output_folder + "/" + std::string(name) + ".png";
  }

  std::optional<RgbPicture> last_frame() const {
    std::optional<video::CapturedPicture> frame = video::capture_frame(m);
    if (!frame) return std::nullopt;
    return RgbPicture{frame->width, frame->height, std::move(frame->rgb)};
  }

  void move_cursor() {
    const auto [x_text, y_text] = split_pair(argument);
    const std::uint32_t x = decimal_number(x_text), y = decimal_number(y_text);
    host.cursor_pos = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    post(kWmMouseMove, 0, (y << 16) | x);
  }
};

// ---------------------------------------------------------------------------
// The steps

ExitStatus wait(Run& r) {
  double seconds = real_number(r.argument).value_or(0.0);
  if (!(seconds > 0.0)) seconds = 0.0;  // negative or NaN: no wait
  seconds = std::min(seconds, kLongestWaitSeconds);
  r.script.resume_ns = r.now() + static_cast<std::uint64_t>(seconds * 1e9);
  return std::nullopt;
}

ExitStatus shot(Run& r) {
  const std::string name(r.argument);
  std::optional<RgbPicture> frame = r.last_frame();
  if (!frame) {
    print_line("no frame yet for " + name);
    return std::nullopt;
  }
  write_png(r.png_path(name), frame->width, frame->height, frame->rgb);
  print_line(format_text("frame %llu saved as %s.png, %u colours", static_cast<unsigned long long>(r.host.presented_frames),
                    name.c_str(), count_colours(frame->rgb)));
  r.script.saved_frames.insert_or_assign(name, std::move(*frame));
  return std::nullopt;
}

ExitStatus window(Run& r) {
  const std::string name(r.argument);
  std::optional<video::CapturedPicture> picture;
  if (r.host.video) picture = video::capture_window(*r.host.video);
  if (!picture) {
    print_line("no window drawn with OpenGL for " + name);
    return std::nullopt;
  }
  write_png(r.png_path(name), picture->width, picture->height, picture->rgb);
  print_line("window saved as " + name + ".png");
  return std::nullopt;
}

ExitStatus stats(Run& r) {
  if (r.host.video) r.host.video->stats_overlay = !r.host.video->stats_overlay;
  return std::nullopt;
}

ExitStatus move(Run& r) {
  r.move_cursor();
  return std::nullopt;
}

ExitStatus click(Run& r) {
  r.move_cursor();
  const std::uint32_t lparam = r.host.message_queue.back().lparam;
  r.post(kWmLButtonDown, kMkLButton, lparam);
  r.post(kWmLButtonUp, 0, lparam);
  return std::nullopt;
}

ExitStatus key(Run& r) {
  const std::uint32_t code = decimal_number(r.argument);
  r.post(kWmKeyDown, code, 0);
  if (code == 8 || code == 9 || code == 13 || code == 27) r.post(kWmChar, code, 0);
  r.post(kWmKeyUp, code, 0);
  return std::nullopt;
}

ExitStatus type(Run& r) {
  // Bytes from 0x80 up are the parts of characters from 128 up: skipped.
  for (char byte : r.argument) {
    const auto c = static_cast<std::uint8_t>(byte == '~' ? ' ' : byte);
    if (c >= 0x80) continue;
    const std::uint32_t virtual_key = (c >= 'a' && c <= 'z') ? c - 32u : c;
    r.post(kWmKeyDown, virtual_key, 0);
    r.post(kWmChar, c, 0);
    r.post(kWmKeyUp, virtual_key, 0);
  }
  return std::nullopt;
}

ExitStatus scan(Run& r) {
  std::uint32_t lparam = 1;
  if (const std::optional<ScanCode> code = windows_scan_code(decimal_number(r.argument)))
    lparam |= std::uint32_t{code->code} << 16 | (code->extended ? 0x1000000u : 0u);
  r.post(kWmKeyDown, 0, lparam);
  r.post(kWmKeyUp, 0, lparam | 0xC0000000u);
  return std::nullopt;
}

ExitStatus stick_axes(Run& r, std::uint8_t first_axis) {
  const auto [x, y] = split_pair(r.argument);
  set_pad_axis(r.m, first_axis, real_number32(x).value_or(0.0f));
  set_pad_axis(r.m, static_cast<std::uint8_t>(first_axis + 1), real_number32(y).value_or(0.0f));
  return std::nullopt;
}
ExitStatus stick(Run& r) { return stick_axes(r, 0); }
ExitStatus look(Run& r) { return stick_axes(r, 2); }

ExitStatus trigger(Run& r) {
  // A pull and a release in one step: the trigger is down only between them.
  const std::uint8_t axis = r.argument == "lt" ? 4 : 5;
  set_pad_axis(r.m, axis, 1.0f);
  set_pad_axis(r.m, axis, 0.0f);
  print_line("trigger " + std::string(r.argument) + " at " + r.cursor());
  return std::nullopt;
}

std::uint32_t pad_button_of(std::string_view name) {
  constexpr std::pair<std::string_view, std::uint32_t> kNames[] = {
      {"south", 0}, {"east", 1}, {"west", 2}, {"north", 3}, {"back", 4}, {"start", 6}};
  for (const auto& [text, button] : kNames)
    if (name == text) return button;
  return button_number(name);
}

ExitStatus pad_step(Run& r, bool press, bool release) {
  const std::uint32_t button = pad_button_of(r.argument);
  if (press) pad_button_event(r.m, button, true);
  if (release) pad_button_event(r.m, button, false);
  print_line(std::string(r.word) + " " + std::string(r.argument) + " at " + r.cursor());
  return std::nullopt;
}
ExitStatus pad(Run& r) { return pad_step(r, true, true); }
ExitStatus padhold(Run& r) { return pad_step(r, true, false); }
ExitStatus padrelease(Run& r) { return pad_step(r, false, true); }

ExitStatus peek(Run& r) {
  const std::uint32_t address = hex_number(r.argument);
  if (r.word_fits(address)) print_line(format_text("peek %x = 0x%x", address, r.m.u32(address)));
  return std::nullopt;
}

ExitStatus poke(Run& r) {
  const auto [address_text, value_text] = split_pair(r.argument);
  const std::uint32_t address = hex_number(address_text), value = hex_number(value_text);
  if (!r.word_fits(address)) return std::nullopt;
  r.m.set_u32(address, value);
  print_line(format_text("poke %x = 0x%x", address, value));
  return std::nullopt;
}

ExitStatus expect(Run& r) {
  std::vector<std::string_view> parts;
  for (std::string_view rest = r.argument;;) {
    const std::size_t comma = rest.find(',');
    parts.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  const std::uint32_t address = hex_number(parts[0]);
  const std::uint32_t value = parts.size() > 1 ? hex_number(parts[1]) : 0;
  const std::uint32_t mask = parts.size() > 2 ? hex_number(parts[2]) : 0xFFFFFFFFu;
  if (!r.word_fits(address)) return std::nullopt;
  const std::uint32_t actual = r.m.u32(address) & mask;
  if (actual == (value & mask)) {
    print_line(format_text("expect %x = 0x%x: ok", address, actual));
    return std::nullopt;
  }
  print_line(format_text("expect failed: %x holds 0x%x, not 0x%x", address, actual, value));
  return kFailedCheck;
}

ExitStatus changed(Run& r) {
  const std::size_t comma = r.argument.find(',');
  const std::string name(r.argument.substr(0, comma));
  const double threshold =
      comma == std::string_view::npos ? 20.0 : real_number(r.argument.substr(comma + 1)).value_or(20.0);
  double percent = 0.0;
  const auto saved = r.script.saved_frames.find(name);
  if (saved != r.script.saved_frames.end()) {
    if (const std::optional<RgbPicture> now = r.last_frame()) percent = 100.0 * frame_difference(saved->second, *now);
  }
  if (threshold > percent) {
    print_line(format_text("expect failed: only %.1f%% of the screen changed from %s, not %s%%", percent, name.c_str(),
                      shortest_decimal(threshold).c_str()));
    return kFailedCheck;
  }
  print_line(format_text("changed %.1f%% from %s: ok", percent, name.c_str()));
  return std::nullopt;
}

ExitStatus nothing(Run&) { return std::nullopt; }

ExitStatus f8(Run& r) {
  ++r.host.hud_size_presses;  // the next buffer swap takes it as a press of the HUD size key
  return std::nullopt;
}

ExitStatus audio(Run& r) {
  const AudioFigures figures = r.script.take_audio_figures ? r.script.take_audio_figures(r.host) : AudioFigures{};
  print_line(audio_line(figures));
  return std::nullopt;
}

ExitStatus fps(Run& r) {
  FpsSpan span;
  span.glide = r.script.take_glide_figures ? r.script.take_glide_figures(r.host) : std::nullopt;
  const std::uint64_t total = r.host.presented_frames + (span.glide ? span.glide->swaps : 0);
  const std::uint64_t now = r.now();
  span.frames = total >= r.script.fps_frames ? total - r.script.fps_frames : 0;
  span.seconds = static_cast<double>(now - r.script.fps_ns) / 1e9;
  r.script.fps_frames = total;
  r.script.fps_ns = now;
  span.seconds_asleep = std::exchange(r.host.time_asleep, 0.0);
  span.seconds_presenting = std::exchange(r.host.present_seconds, 0.0);
  span.intervals = std::exchange(r.script.frame_times, {});
  for (const std::string& line : fps_report(std::move(span))) print_line(line);
  return std::nullopt;
}

ExitStatus profile(Run& r) {
  r.m.call_counts.clear();
  r.m.import_call_times.clear();
  r.script.profile_start = ProfileStart{r.now(), r.host.presented_frames};
  r.m.trace_functions = true;
  return std::nullopt;
}

ExitStatus hits(Run& r) {
  r.m.trace_functions = false;
  if (const std::optional<ProfileStart> start = std::exchange(r.script.profile_start, std::nullopt)) {
    const std::uint64_t frames =
        r.host.presented_frames >= start->frames ? r.host.presented_frames - start->frames : 0;
    std::vector<std::pair<std::uint32_t, cpu::ImportCallTime>> by_index(r.m.import_call_times.begin(),
                                                                       r.m.import_call_times.end());
    std::sort(by_index.begin(), by_index.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ImportTime> times;
    for (const auto& [index, time] : by_index) {
      const std::string name = index < r.m.imports.size() ? r.m.imports[index].name : "import " + std::to_string(index);
      times.push_back({name, time.calls, time.ns});
    }
    for (const std::string& line : profile_report(frames, r.now() - start->run_ns, std::move(times)))
      print_line(line);
  }
  for (const std::string& line : hit_report(r.m.call_counts, hex_number(r.argument))) print_line(line);
  return std::nullopt;
}

ExitStatus answer(Run& r) {
  r.script.answer = r.argument != "no";
  return std::nullopt;
}

ExitStatus quit(Run&) {
  print_line("the script ended the run");
  return 0;
}

struct Step {
  std::string_view word;
  ExitStatus (*run)(Run&);
};
constexpr Step kSteps[] = {
    {"launcher", nothing}, {"wait", wait},     {"shot", shot},         {"window", window}, {"stats", stats},
    {"move", move},        {"click", click},   {"key", key},           {"type", type},     {"scan", scan},
    {"stick", stick},      {"look", look},     {"trigger", trigger},   {"pad", pad},       {"padhold", padhold},
    {"padrelease", padrelease}, {"peek", peek}, {"poke", poke},        {"expect", expect}, {"changed", changed},
    {"f9", nothing},       {"f8", f8},         {"audio", audio},       {"fps", fps},       {"profile", profile},
    {"hits", hits},        {"answer", answer}, {"quit", quit},
};
static_assert(std::size(kSteps) == 28);

}  // namespace

std::optional<std::uint32_t> run_script_steps(cpu::MachineState& m) {
  ::HostState& host = host_of(m);
  if (!host.script) return std::nullopt;
  ScriptState& script = *host.script;
  while (run_time_ns(host) >= script.resume_ns && !script.tokens.empty()) {
    const std::string token = std::move(script.tokens.front());
    script.tokens.pop_front();
    const std::size_t colon = token.find(':');
    Run run{m, host, script, std::string_view(token).substr(0, colon),
            colon == std::string::npos ? std::string_view() : std::string_view(token).substr(colon + 1), token};
    const Step* step = std::find_if(std::begin(kSteps), std::end(kSteps), [&](const Step& s) { return s.word == run.word; });
    if (step == std::end(kSteps)) {
      print_line("unknown script step: " + token);
      continue;
    }
    if (const ExitStatus status = step->run(run)) return status;
  }
  return std::nullopt;
}

void run_script(cpu::MachineState& m) {
  if (const std::optional<std::uint32_t> status = run_script_steps(m)) {
    std::fflush(stdout);
    sys::exit_process(*status);
  }
}

void set_pad_axis(cpu::MachineState& m, std::uint8_t axis, float value) {
  GamepadState& pad = gamepad_of(host_of(m));
  if (axis < 4) {
    pad.axes[axis] = value;
  } else if (axis == 4 || axis == 5) {
    bool& pressed = axis == 4 ? pad.left_trigger : pad.right_trigger;
    pressed = pressed ? value >= 0.3f : value >= 0.5f;
  }
}

}  // namespace host
