#include "screen_fixture.h"

#include <cstdio>
#include <utility>

#include "engine/common/core.h"
#include "shared/crt/strings.h"

namespace engine::testing {

namespace {

ScreenWorld* recorder = nullptr;
Ptr next_object = 0x62000000;

constexpr Address renderer_fake(u32 slot) { return 0x31000000 + 0x10 * slot; }
constexpr Address kViewPlaceMethod = 0x32000000;
constexpr Address kViewVtable = 0x32000100;

using Action = u32 (*)(Machine& m, Ptr self, const std::vector<u32>& args);

struct Fake {
  Address address;
  const char* name;
  int args;
  bool thiscall;
  u32 floats;  // bit i: argument i is a float
  Action act = nullptr;
};

std::string word_text(u32 w, bool is_float) {
  if (is_float) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(bits_f32(w)));
    return b;
  }
  if (const auto it = recorder->names.find(w); it != recorder->names.end()) return "@" + it->second;
  return std::to_string(i32(w));
}

Ptr fresh_object(u32 bytes) {
  const Ptr p = next_object;
  next_object += (bytes + 15) & ~15u;
  return p;
}

// The text of a shared string passed by value (its buffer's first word is
// the characters).
std::string shared_text(const Machine& m, u32 handle) {
  return handle == 0 ? "" : crt::read_text(m, m.u32(handle));
}

const std::vector<Fake>& fakes() {
  static const std::vector<Fake> list = {
      // Renderer export slots
      {renderer_fake(18), "colour", 1, false, 0,
       [](Machine& m, Ptr, const std::vector<u32>& a) -> u32 {
         recorder->calls.push_back(a[0] == 0 ? "colour none" : "colour " + std::to_string(m.f32(a[0])));
         return 0;
       }},
      {renderer_fake(20), "quad", 9, false, 0xff},
      {renderer_fake(25), "fill", 4, false, 0xf},
      {renderer_fake(27), "frame_start", 1, false, 0},
      {renderer_fake(30), "frame_finish", 2, false, 0},
      {renderer_fake(44), "effects", 1, false, 0},
      {renderer_fake(48), "image_width", 1, false, 0, [](Machine&, Ptr, const std::vector<u32>&) -> u32 { return 64; }},
      {renderer_fake(49), "image_height", 1, false, 0, [](Machine&, Ptr, const std::vector<u32>&) -> u32 { return 32; }},
      // User-interface glue
      {0x40ccd0, "update_frame_data", 0, false, 0},
      {0x408470, "delete_global_widget", 0, false, 0},
      {0x40acd0, "fill_screen", 0, false, 0},
      {0x40ad90, "draw_material_native", 0, false, 0},
      {0x40cee0, "render_call", 0, false, 0},
      {0x40d280, "reset_screen", 0, false, 0},
      {0x40cf00, "cgame_follow_up", 0, false, 0},
      {0x40cd20, "fill_service_table", 0, false, 0},
      {0x40d670, "load_resources", 0, false, 0},
      {0x40d310, "console_layout", 4, false, 0, [](Machine&, Ptr, const std::vector<u32>&) -> u32 { return 0x4444; }},
      {0x40ac80, "show_main_widget", 0, false, 0},
      {0x41d9b0, "cursor_mode_on", 0, false, 0},
      {0x41d350, "start_cgame", 0, false, 0},
      {0x41d410, "draw_cgame", 1, false, 0},
      {0x4392c0, "empty", 0, false, 0},
      {0x43ed80, "alarm_sound", 1, false, 0,
       [](Machine& m, Ptr, const std::vector<u32>& a) -> u32 {
         recorder->calls.push_back("alarm " + crt::read_text(m, a[0]));
         return 0;
       }},
      {0x42c460, "append", 1, false, 0,
       [](Machine& m, Ptr, const std::vector<u32>& a) -> u32 {
         recorder->calls.push_back("append " + crt::read_text(m, a[0]));
         return 0;
       }},
      {0x42e060, "sync_pause", 0, false, 0,
       [](Machine&, Ptr, const std::vector<u32>&) -> u32 {
         recorder->paused = !recorder->paused;
         return 0;
       }},
      {0x42ee00, "declare", 3, false, 0,
       [](Machine& m, Ptr, const std::vector<u32>& a) -> u32 {
         const std::string name = crt::read_text(m, a[0]);
         recorder->calls.push_back("declare " + name + " " + crt::read_text(m, a[1]) + " " + std::to_string(a[2]));
         const Ptr record = fresh_object(CvarRecord::size);
         m.set_i32(record + kCvarInteger, recorder->variables.count(name) ? recorder->variables[name] : 0);
         return record;
       }},
      {0x424780, "new", 1, false, 0,
       [](Machine&, Ptr, const std::vector<u32>& a) -> u32 { return fresh_object(a[0]); }},
      {0x431210, "list_directory", 3, false, 0,
       [](Machine& m, Ptr, const std::vector<u32>& a) -> u32 {
         m.set_i32(a[2], i32(recorder->binding_files.size()));
         const Ptr list = fresh_object(4 * u32(recorder->binding_files.size()) + 4);
         for (u32 i = 0; i < recorder->binding_files.size(); ++i) {
           const Ptr name = fresh_object(64);
           crt::write_text(m, name, recorder->binding_files[i], true);
           m.set_u32(list + 4 * i, name);
         }
         return list;
       }},
      {0x431580, "release_listing", 1, false, 0},
      {0x4a10c0, "store_library_entries", 0, false, 0,
       [](Machine& m, Ptr, const std::vector<u32>&) -> u32 {
         for (u32 slot = 8; slot < 12; ++slot) m.set_u32(kUiServiceTable + 4 * slot, 0x4a0ce0 + 0x10 * (slot - 8));
         m.set_u32(kUiServiceTable + 4 * 10, 0x4a0fb0);
         return 0;
       }},
      {0x4a0fb0, "library_start", 0, false, 0},
      // Widget library
      {0x4a2c40, "four_pointers", 0, true, 0, [](Machine&, Ptr, const std::vector<u32>&) { return recorder->window; }},
      {0x4986e0, "update_pointer", 0, true, 0},
      {0x498110, "draw_frame", 0, true, 0},
      {0x49e7a0, "set_visible", 1, true, 0,
       [](Machine& m, Ptr self, const std::vector<u32>& a) -> u32 {
         m.set_u8(self + 0xc8, u8(a[0]));
         return 0;
       }},
      {0x49eb00, "get_frame", 1, true, 0,
       [](Machine& m, Ptr self, const std::vector<u32>& a) -> u32 {
         const float frame[] = {self == ScreenFixture::kViewWidget ? 10.0f : 0.0f, 20.0f, 640.0f, 480.0f};
         for (u32 i = 0; i < 4; ++i) m.set_f32(a[0] + 4 * i, frame[i]);
         return a[0];
       }},
      {0x49ef30, "draw_tree", 2, true, 0b10},
      {0x4a3ed0, "show_all", 0, true, 0},
      {0x4a3f60, "hide_all", 0, true, 0},
      {0x4a4300, "first_member", 0, true, 0,
       [](Machine&, Ptr self, const std::vector<u32>&) -> u32 { return self + 0x100; }},
      {0x4a44a0, "first_shown", 0, true, 0,
       [](Machine&, Ptr, const std::vector<u32>&) { return recorder->group_d_first_shown; }},
      {0x416d90, "timer_flag", 1, true, 0},
      {0x4a01e0, "accepts_focus", 1, true, 0},
      {0x49e9c0, "set_word_c4", 1, true, 0},
      {0x4a1600, "set_title", 2, true, 0},
      {0x4a4ab0, "set_value", 1, true, 0},
      {0x4a4de0, "set_children_state", 2, true, 0b10},
      {0x41af60, "add_event_link", 3, true, 0},
      {0x416650, "timer_layout", 4, true, 0b1000},
      {0x418b80, "new_view_widget", 0, true, 0,
       [](Machine& m, Ptr self, const std::vector<u32>&) -> u32 {
         m.set_u32(self, kViewVtable);
         m.set_u32(kViewVtable + 0x18, kViewPlaceMethod);
         recorder->names[self] = "view";
         return self;
       }},
      {0x4a4750, "new_console", 0, true, 0,
       [](Machine&, Ptr self, const std::vector<u32>&) -> u32 {
         recorder->names[self] = "console";
         return self;
       }},
      {0x416530, "new_timer", 0, true, 0,
       [](Machine&, Ptr self, const std::vector<u32>&) -> u32 {
         recorder->names[self] = "timer";
         return self;
       }},
      {0x4aa460, "new_binding_helper", 1, true, 0,
       [](Machine& m, Ptr self, const std::vector<u32>& a) -> u32 {
         recorder->calls.push_back("binding_helper " + crt::read_text(m, a[0]));
         return self;
       }},
      {kViewPlaceMethod, "place", 7, true, 0b11000},
      {0x499090, "material", 1, true, 0,
       [](Machine& m, Ptr, const std::vector<u32>& a) -> u32 {
         recorder->calls.push_back("material " + shared_text(m, a[0]));
         return 0x7000 + u32(recorder->calls.size());
       }},
      {0x498ef0, "stash_windows", 0, true, 0},
      {0x4a35f0, "find_group", 1, true, 0,
       [](Machine& m, Ptr, const std::vector<u32>& a) -> u32 {
         const std::string name = shared_text(m, a[0]);
         recorder->calls.push_back("find_group " + name);
         return recorder->groups.count(name) ? recorder->groups[name] : 0;
       }},
      {0x4a3fb0, "lay_out_group", 1, true, 0},
      {0x4a29b0, "update_all", 0, true, 0},
      // Class system: events for group d
      {0x4341e0, "event_alloc", 1, false, 0,
       [](Machine&, Ptr, const std::vector<u32>& a) -> u32 { return fresh_object(a[0]); }},
      {0x435a20, "event_copy", 1, true, 0,
       [](Machine& m, Ptr self, const std::vector<u32>& a) -> u32 {
         m.set_u32(self + 4, a[0]);
         return self;
       }},
      {0x437460, "process_event", 1, true, 0,
       [](Machine& m, Ptr self, const std::vector<u32>& a) -> u32 {
         const Ptr list = m.u32(a[0] + 0x20);
         std::string line = "event " + word_text(self, false) + " " + word_text(m.u32(a[0] + 4), false);
         for (i32 i = 0; list != 0 && i < m.i32(list + 4); ++i) {
           const Ptr v = m.u32(list) + 36 * u32(i);
           line += " (tag " + std::to_string(m.u16(v + 8)) + " " + std::to_string(m.u16(v + 0xa)) + " value " +
                   std::to_string(m.i32(v + 0x1c)) + ")";
         }
         recorder->calls.push_back(line);
         return 1;
       }},
      {0x407450, "reserve", 1, true, 0,
       [](Machine& m, Ptr self, const std::vector<u32>& a) -> u32 {
         const Ptr data = fresh_object(36 * a[0]);
         for (i32 i = 0; i < m.i32(self + 4); ++i)
           for (u32 b = 0; b < 36; ++b) m.set_u8(data + 36 * u32(i) + b, m.u8(m.u32(self) + 36 * u32(i) + b));
         m.set_u32(self, data);
         m.set_u32(self + 8, a[0]);
         return 0;
       }},
      {0x4079a0, "value_default", 0, true, 0,
       [](Machine& m, Ptr self, const std::vector<u32>&) -> u32 {
         for (u32 b = 0; b < 36; ++b) m.set_u8(self + b, 0);
         return self;
       }},
      {0x40f510, "value_assign", 1, true, 0,
       [](Machine& m, Ptr self, const std::vector<u32>& a) -> u32 {
         for (u32 b = 0; b < 36; ++b) m.set_u8(self + b, m.u8(a[0] + b));
         return self;
       }},
      {0x407ab0, "value_destroy", 0, true, 0},
  };
  return list;
}

// Calls that only make or fill things stay out of the record.
bool quiet(const Fake& f) {
  const std::string n = f.name;
  return n == "new" || n == "event_alloc" || n == "event_copy" || n == "reserve" || n.rfind("value_", 0) == 0 ||
         n == "image_width" || n == "image_height" || n == "first_member" || n == "first_shown" ||
         n == "four_pointers" || n == "declare" || n == "material" || n == "find_group" || n == "colour" ||
         n == "alarm_sound" || n == "append" || n == "new_binding_helper";
}

void run_fake(Machine& m, const Fake& f) {
  const Ptr self = f.thiscall ? m.ecx : 0;
  std::vector<u32> args;
  for (int i = 0; i < f.args; ++i) args.push_back(m.u32(m.esp + 4 + 4 * u32(i)));
  // Constructors name their object first, so the line shows the name.
  const u32 result = f.act != nullptr ? f.act(m, self, args) : 0;
  if (!quiet(f)) {
    std::string line = f.name;
    if (f.thiscall) line += " " + word_text(self, false);
    for (int i = 0; i < f.args; ++i) line += " " + word_text(args[u32(i)], (f.floats >> i) & 1);
    recorder->calls.push_back(line);
  }
  m.eax = result;
  m.esp += 4 + (f.thiscall ? 4 * u32(f.args) : 0);
}

template <std::size_t I>
void fake_entry(Machine& m) {
  run_fake(m, fakes()[I]);
}

constexpr std::size_t kFakeSlots = 96;

template <std::size_t... I>
void plant_all(Machine& m, std::index_sequence<I...>) {
  ((I < fakes().size() ? m.dispatch_map.insert(fakes()[I].address, &fake_entry<I>) : void()), ...);
}

}  // namespace

ScreenFixture::ScreenFixture() {
  recorder = &this->world;
  next_object = 0x62000000;
  EXPECT_LE(fakes().size(), kFakeSlots);
  plant_all(m, std::make_index_sequence<kFakeSlots>{});
  for (u32 n = 0; n < 51; ++n) m.set_u32(kClientRendererExports + 4 * n, renderer_fake(n));
  this->world.names = {{kViewWidget, "view"},    {kConsole, "console"}, {kTimer, "timer"},
                       {kGroupA, "group_a"},     {kGroupB, "group_b"},  {kGroupC, "group_c"},
                       {kGroupD, "group_d"},     {kUiDesktop, "desktop"}, {kUiWindowStack, "stack"},
                       {kGroupA + 0x100, "a0"},  {kGroupB + 0x100, "b0"}, {kGroupC + 0x100, "c0"}};
  m.set_i32(kClientVideoWidth, 640);
  m.set_i32(kClientVideoHeight, 480);
  make_cvar(kCvarPaused, 0);
}

ScreenFixture::~ScreenFixture() { recorder = nullptr; }

void ScreenFixture::make_widgets() {
  m.set_u32(kClientViewWidget, kViewWidget);
  m.set_u32(kClientConsoleWidget, kConsole);
  m.set_u32(kClientTimerWidget, kTimer);
  m.set_u32(kClientHudGroupA, kGroupA);
  m.set_u32(kClientHudGroupB, kGroupB);
  m.set_u32(kClientHudGroupC, kGroupC);
  m.set_u32(kClientHudGroupD, kGroupD);
  m.set_i32(kClientHudEnabled, 1);
  make_cvar(kCvarUiTimerLink, 0);
}

std::vector<std::string> ScreenFixture::calls_starting(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& c : world.calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

bool ScreenFixture::called(const std::string& line) const {
  for (const std::string& c : world.calls)
    if (c == line) return true;
  return false;
}

}  // namespace engine::testing
