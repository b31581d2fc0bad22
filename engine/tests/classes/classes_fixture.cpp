#include "classes_fixture.h"

#include <array>

#include "engine/memory/tagged_memory.h"
#include "shared/crt/format.h"
#include "shared/crt/strings.h"

namespace engine::testing {

namespace {

ClassesFixture* fixture = nullptr;

i32 fold(i32 c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

i32 icompare_n(const Machine& m, Ptr a, Ptr b, i32 n) {
  for (i32 i = 0; i < n; ++i) {
    const i32 ca = fold(m.u8(a + u32(i))), cb = fold(m.u8(b + u32(i)));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

constexpr std::size_t kHandlerSlots = 32;

}  // namespace

struct FixtureAccess {
  static ClassesFixture& f() { return *fixture; }
  static std::map<Address, std::function<void(Ptr, Ptr)>>& handlers() { return fixture->handlers_; }
};

namespace class_doubles {

GUEST_CDECL(0x43dd60, string_icompare_n, i32, (Ptr a, Ptr b, i32 n)) { return icompare_n(m, a, b, n); }
GUEST_CDECL(0x43de00, string_icompare, i32, (Ptr a, Ptr b)) { return icompare_n(m, a, b, 99999); }
GUEST_CDECL(0x43d610, string_format_rotating, Ptr, (Ptr format, VarArgs values)) {
  static constexpr Address kBuffers[2] = {0x6672a8, 0x66b2a8};
  const Address counter = 0x66f6b8;
  const Ptr buffer = kBuffers[m.u32(counter) & 1];
  m.set_u32(counter, m.u32(counter) + 1);
  crt::format_into(m, buffer, format, values);
  return buffer;
}
GUEST_THISCALL(0x4bee60, array_reserve, void, (Ptr list, i32 n)) {
  const classes::Profile& p = kClassSystem;
  const Ptr data = m.u32(list);
  if (n <= 0) {
    if (data != 0) classes::heap_delete(m, p, self, data);
    for (u32 i = 0; i < 12; i += 4) m.set_u32(list + i, 0);
    return;
  }
  m.set_i32(list + 8, n);
  if (data == 0) {
    m.set_u32(list, classes::heap_new(m, p, self, u32(n) * 4));
    return;
  }
  const i32 count = m.i32(list + 4);
  const i32 capacity = std::max(n, count);
  m.set_i32(list + 8, capacity);
  const Ptr block = classes::heap_new(m, p, self, u32(capacity) * 4);
  for (i32 i = 0; i < count; ++i) m.set_u32(block + 4 * u32(i), m.u32(data + 4 * u32(i)));
  classes::heap_delete(m, p, self, data);
  m.set_u32(list, block);
}
GUEST_THISCALL(0x4069d0, string_char_at, Ptr, (Ptr s, i32 i)) {
  classes::string_make_unique(m, kClassSystem, s);
  const Ptr chars = classes::string_chars(m, s);
  return chars != 0 && i >= 0 && i < classes::string_length(m, s) ? chars + u32(i) : 0x500a9c;
}
GUEST_THISCALL(0x416de0, pointer_array_copy, void, (Ptr list, i32 capacity)) {
  const classes::Profile& p = kClassSystem;
  const Ptr old = m.u32(list);
  const i32 count = m.i32(list + 4);
  const auto destroy_old = [&] {
    if (old == 0) return;
    const u32 n = m.u32(old - 4);
    for (u32 i = 0; i < n; ++i) classes::string_destroy(m, p, old + 4 * i);
    classes::heap_delete(m, p, self, old - 4);
  };
  if (capacity <= 0) {
    destroy_old();
    m.set_u32(list, 0);
    m.set_i32(list + 4, 0);
    return;
  }
  const Ptr block = classes::heap_new(m, p, self, 4 + 4 * u32(capacity));
  m.set_u32(block, u32(capacity));
  for (i32 i = 0; i < capacity; ++i) classes::string_construct_empty(m, p, block + 4 + 4 * u32(i));
  for (i32 i = 0; i < count && i < capacity; ++i)
    classes::string_assign_shared(m, p, block + 4 + 4 * u32(i), old + 4 * u32(i));
  destroy_old();
  m.set_u32(list, block + 4);
  m.set_i32(list + 8, capacity);
}
GUEST_CDECL(0x42ee00, cvar_declare, Ptr, (Ptr name, Ptr value, i32)) {
  ClassesFixture& f = FixtureAccess::f();
  const std::string key = crt::read_text(m, name);
  auto found = f.cvars.find(key);
  if (found != f.cvars.end()) return found->second;
  const Ptr record = classes::heap_new(m, kClassSystem, self, 40);
  for (u32 i = 0; i < 40; i += 4) m.set_u32(record + i, 0);
  m.set_i32(record + 32, std::atoi(crt::read_text(m, value).c_str()));
  f.cvars[key] = record;
  return record;
}
GUEST_CDECL(0x45a670, sys_time_ms, u32, ()) {
  ClassesFixture& f = FixtureAccess::f();
  const u32 now = f.clock_ms;
  f.clock_ms += f.clock_step;
  return now;
}
Printed capture(Machine& m, Ptr format, std::vector<std::string>& texts) {
  Printed p{format, {}, {}, false};
  for (u32 i = 0; i < 6; ++i) p.words.push_back(m.u32(m.esp + 8 + 4 * i));
  const Ptr buffer = 0x2f000000u;
  crt::format_into(m, buffer, format, VarArgs(m.esp + 8));
  texts.push_back(crt::read_text(m, buffer));
  return p;
}
GUEST_CDECL(0x42d2f0, engine_print_debugger, void, (Ptr format, VarArgs)) {
  ClassesFixture& f = FixtureAccess::f();
  f.debugger_prints.push_back(capture(m, format, f.debugger_texts));
}
GUEST_CDECL(0x42d110, engine_print, void, (Ptr format, VarArgs)) {
  ClassesFixture& f = FixtureAccess::f();
  f.core_record().prints.push_back(capture(m, format, f.print_texts));
}
GUEST_CDECL(0x42d2a0, engine_print_developer, void, (Ptr format, VarArgs)) {
  ClassesFixture& f = FixtureAccess::f();
  f.core_record().developer_prints.push_back(capture(m, format, f.developer_texts));
}
GUEST_CDECL(0x4213a0, client_configuration_text, Ptr, (i32 index)) {
  const auto& c = FixtureAccess::f().configuration;
  const auto found = c.find(index);
  return found != c.end() ? found->second : 0x500a98;
}

// Virtual slot 0 of the synthetic classes: the record sits in slot 2.
GUEST_THISCALL(0x7e000000, record_from_vtable, Ptr, (Ptr object)) { return m.u32(m.u32(object) + 8); }
// Virtual slot 1 of the synthetic receivers.
GUEST_THISCALL(0x7e000010, receiver_delete, Ptr, (Ptr object, u32 flags)) {
  classes::receiver_destroy(m, kClassSystem, object);
  if (flags & 1) classes::operator_delete(m, kClassSystem, object);
  return object;
}

}  // namespace class_doubles

namespace {

template <std::size_t I>
void handler_slot(Machine& m) {
  const Address address = 0x7f000000u + 16 * I;
  const Ptr receiver = m.ecx, event = m.u32(m.esp + 4);
  auto& handlers = FixtureAccess::handlers();
  if (auto found = handlers.find(address); found != handlers.end() && found->second) found->second(receiver, event);
  m.esp += 8;
}

template <std::size_t... I>
constexpr std::array<cpu::TranslatedFunction, sizeof...(I)> make_slots(std::index_sequence<I...>) {
  return {&handler_slot<I>...};
}
constexpr auto kHandlerFunctions = make_slots(std::make_index_sequence<kHandlerSlots>{});

struct TextAt {
  Address at;
  const char* text;
};

// Texts of the image as this fixture gives them.
constexpr TextAt kTexts[] = {
    {0x500a98, ""}, {0x4e0cd4, "TypedObject"}, {0x4e37b8, "<none>"}, {0x4df314, "index out of range"},
    {0x4e373c, "%i classes, %i events, %i bytes"}, {0x4e37c0, "%s|%s|%s"}, {0x4df504, "true"},
    {0x4df4fc, "false"}, {0x4e4b70, "%g"}, {0x4df4d4, "%i"}, {0x4df4d8, "%d!"}, {0x4e58b4, "(%g %g %g)"},
    {0x4e58b0, "#%i"}, {0x4df804, "%f %f %f"}, {0x4e5bc0, "no source"}, {0x4e5bcc, "unknown event %s"},
    {0x4e5c60, "%s: %s"}, {0x4e5d30, "not in the map of %s"}, {0x4e5d88, "%s entered twice"},
    {0x4e5d24, "%s: %i ms"}, {0x4e5ce0, "depth of %s changed"}, {0x4e5e1c, "too many events"},
    {0x4e5de8, "%i %i %i %g"}, {0x4e5dbc, "%i %i %i"}, {0x4e5eb4, "ev_trace"}, {0x4e5ea0, "ev_limit"},
    {0x4e5eb0, "100"}, {0x4e5e90, "ev_time"}, {0x4e5e80, "ev_stats"}, {0x4df958, "0"},
    {0x4e5c74, "responds"}, {0x4e5c80, "%s is past the map of %s"}, {0x4df728, " ,"},
    {0x4e5c24, "extra format entry in %s"}, {0x4e5be8, "format too short in %s"},
    {0x4e58c0, "unclosed range of %s in %s"}, {0x4e5980, "<%i>"}, {0x4e596c, "<%i..%i>"},
    {0x4e595c, "<%g..%g>"}, {0x4e5948, "<%i..>"}, {0x4e5934, "<%g..>"}, {0x4e5920, "<..%i>"},
    {0x4e590c, "<..%g>"}, {0x4e59bc, "string "}, {0x4e59b4, "vector "}, {0x4e59a8, "kind2 "},
    {0x4e59a0, "int "}, {0x4e5998, "float "}, {0x4e598c, "entity "}, {0x4e59c4, "["}, {0x4e5988, "]"},
    {0x4e0c6c, "%s"}, {0x4e5a9c, "no events"}, {0x4e5a98, "   "}, {0x4e5a8c, "%i [%s] %s"},
    {0x4e5a2c, "%i of %i"}, {0x4e5a10, "%i hidden"}, {0x4e5ac4, "%g %i"}, {0x4e5aa8, " net "},
    {0x4e5ab8, " "}, {0x4e2eb8, " '%s'"}, {0x4e0864, "\n"}, {0x4e5ad0, "%i pending at %g"},
    {0x4e5b4c, "<H>%s</H>"}, {0x4e5b3c, "%s%s"}, {0x4e5b44, "%s %s"}, {0x4e5b34, "<A>("}, {0x4e5b30, "("},
    {0x4e5b2c, ", "}, {0x4e5b18, ")</A>"}, {0x4e5b14, ")\n"}, {0x4e5b08, "<A></A>"}, {0x4e5af8, "<P>%s</P>"},
    {0x4e5af0, "\t\t%s\n"}, {0x4e38d4, ".txt"}, {0x4e5b80, "events.txt"}, {0x4e38d0, "wb"},
    {0x4e5ba8, "EVENTS\n"}, {0x4e5b90, "======\n"}, {0x4e5b60, "wrote %s"}, {0x4e37a4, "no class %s"},
    {0x4df79c, "%s\n"}, {0x4e3894, "--\n"}, {0x4e3878, "class %s\n"}, {0x4e383c, "\n"}, {0x4e3800, "==\n"},
    {0x4e37f0, "level %s\n"}, {0x4e37d0, "listed into %s"}, {0x4e393c, "<C %s %s %s>"}, {0x4e3920, "<C %s %s>"},
    {0x4e3904, "<S %s %s>"}, {0x4e38fc, "</C>"}, {0x4e38ec, "<E>"}, {0x4e38dc, "</E>"},
    {0x4e59c8, "GameEvent"}, {0x4df1c8, "EventReceiver"}, {0x4e5838, "PostSelf"}, {0x4e5848, "posts itself"},
    {0x4e586c, "Other"}, {0x4e5874, "the other one"},
};

}  // namespace

ClassesFixture::ClassesFixture() {
  fixture = this;
  const std::pair<Address, cpu::TranslatedFunction> stand_ins[] = {
      {0x43dd60, class_doubles::guest_0x43dd60}, {0x43de00, class_doubles::guest_0x43de00},
      {0x43d610, class_doubles::guest_0x43d610}, {0x4bee60, class_doubles::guest_0x4bee60},
      {0x4069d0, class_doubles::guest_0x4069d0}, {0x416de0, class_doubles::guest_0x416de0},
      {0x42ee00, class_doubles::guest_0x42ee00}, {0x45a670, class_doubles::guest_0x45a670},
      {0x42d2f0, class_doubles::guest_0x42d2f0}, {0x4213a0, class_doubles::guest_0x4213a0},
      {0x42d110, class_doubles::guest_0x42d110}, {0x42d2a0, class_doubles::guest_0x42d2a0},
      {0x7e000000, class_doubles::guest_0x7e000000}, {0x7e000010, class_doubles::guest_0x7e000010},
  };
  for (const auto& [at, fn] : stand_ins) m.dispatch_map.insert(at, fn);
  for (std::size_t i = 0; i < kHandlerSlots; ++i) m.dispatch_map.insert(0x7f000000u + 16 * u32(i), kHandlerFunctions[i]);
  invoke(tagmem_init);

  for (const TextAt& t : kTexts) plant_text(t.at, t.text);
  // Virtual tables: slot 0 the class record, slot 1 the deleting destructor.
  plant_u32(P.vt.typed_object, 0x424770), plant_u32(P.vt.typed_object + 4, 0x424800);
  plant_u32(P.vt.typed_value, 0x424770), plant_u32(P.vt.typed_value + 4, 0x407a20);
  plant_u32(P.vt.game_event, 0x4341d0), plant_u32(P.vt.game_event + 4, 0x435a00);
  plant_u32(P.vt.event_receiver, 0x437120), plant_u32(P.vt.event_receiver + 4, 0x7e000010);
  plant_u32(P.vt.argument_spec, 0x424770), plant_u32(P.vt.argument_spec + 4, 0x438410);
  // The three list sentinels are static empty events.
  plant_u32(P.g.free_list, 0x662fe0), plant_u32(P.g.pending_queue, 0x663068), plant_u32(P.g.in_use_list, 0x662e68);
  plant_f32(0x4d5740, 1.0f);  // event units are milliseconds here
  plant_f64(P.g.time_offset, 0.0);
  plant_f32s(P.g.default_vector, {7.0f, 8.0f, 9.0f});
  // Type letters: s text, v vector, i integer, f float, e entity, b kind 2.
  for (u32 i = 0; i < 21; ++i) m.set_u8(P.g.spec_letter_cases + i, 6);
  for (auto [letter, which] : {std::pair{'e', 0}, {'v', 1}, {'i', 2}, {'f', 3}, {'s', 4}, {'b', 5}})
    m.set_u8(P.g.spec_letter_cases + u32(letter - 'b'), u8(which));
  // The developer variable.
  const Ptr developer = scratch(40);
  m.set_i32(developer + 32, 0);
  plant_u32(P.g.cvar_developer, developer);
}

ClassesFixture::~ClassesFixture() { fixture = nullptr; }

Ptr ClassesFixture::string(const std::string& text) {
  const Ptr handle = scratch(4);
  thiscall(P.at.string_construct_from_text, handle, this->text(text));
  return handle;
}

std::string ClassesFixture::text_of(Ptr s) const {
  const Ptr chars = classes::string_chars(m, s);
  return chars != 0 ? text_at(chars) : std::string("<no buffer>");
}

std::string ClassesFixture::formatted(const Printed& p) const {
  Machine& mm = const_cast<Machine&>(m);
  const Ptr buffer = 0x2f000000u;
  const Ptr values = 0x2f100000u;
  for (std::size_t i = 0; i < p.words.size(); ++i) mm.set_u32(values + 4 * u32(i), p.words[i]);
  crt::format_into(mm, buffer, p.format, VarArgs(values));
  return text_at(buffer);
}

std::vector<std::string> ClassesFixture::printed() const { return print_texts; }

Ptr ClassesFixture::cvar(const std::string& name) { return cvars.at(name); }

ClassesFixture::TestClass ClassesFixture::make_class(const std::string& name, const std::string& super,
                                                     std::vector<std::pair<Ptr, Address>> responses) {
  TestClass c;
  c.record = scratch(44);
  c.vtable = scratch(12);
  plant_u32(c.vtable, 0x7e000000);
  plant_u32(c.vtable + 4, 0x7e000010);
  plant_u32(c.vtable + 8, c.record);
  if (!responses.empty()) {
    c.table = scratch(8 * u32(responses.size() + 1));
    u32 i = 0;
    for (const auto& [definition, address] : responses) {
      plant_u32(c.table + 8 * i, definition);
      plant_u32(c.table + 8 * i + 4, address);
      ++i;
    }
    plant_u32(c.table + 8 * i, 0);
    plant_u32(c.table + 8 * i + 4, 0);
  }
  thiscall(P.at.class_record_construct, c.record, text(name), 0u, text(super), c.table, 0x4370d0u, 8u);
  return c;
}

Ptr ClassesFixture::make_receiver(const TestClass& c) {
  const Ptr object = cdecl<Ptr>(P.at.receiver_create);
  m.set_u32(object, c.vtable);
  return object;
}

Address ClassesFixture::handler(std::function<void(Ptr, Ptr)> also) {
  const Address address = next_handler_;
  next_handler_ += 16;
  if (address >= 0x7f000000u + 16 * kHandlerSlots) {
    ADD_FAILURE() << "out of handler slots";
    return 0;
  }
  handlers_[address] = [this, address, also](Ptr receiver, Ptr event) {
    handled.push_back({address, receiver, m.i32(event + 8)});
    if (also) also(receiver, event);
  };
  return address;
}

Ptr ClassesFixture::define(const std::string& name, i32 flags, const char* format, const char* names,
                           const char* documentation) {
  const Ptr storage = scratch(80);
  thiscall(P.at.event_definition_construct, storage, text(name), flags, format ? text(format) : 0u,
           names ? text(names) : 0u, documentation ? text(documentation) : 0u);
  return storage;
}

std::vector<std::string> ClassesFixture::list_of_names(Address list_global) {
  std::vector<std::string> out;
  const Ptr list = m.u32(list_global);
  for (i32 i = 0; i < m.i32(list + 4); ++i) out.push_back(text_of(m.u32(m.u32(list) + 4 * u32(i))));
  return out;
}

std::vector<Ptr> ClassesFixture::event_list(Address sentinel_word) {
  std::vector<Ptr> out;
  const Ptr s = m.u32(sentinel_word);
  for (Ptr e = m.u32(s + 0x48); e != s && out.size() < 10000; e = m.u32(e + 0x48)) out.push_back(e);
  return out;
}

}  // namespace engine::testing
