// The class and event console commands over a planted class list, with the
// class system's listing and documentation routines as recording fakes.
#include "client_fixture.h"
#include "engine/memory/tagged_memory.h"
#include "shared/crt/strings.h"

namespace engine {
namespace {

struct ClassWorld {
  std::vector<std::string> calls;
  std::vector<std::string> file;  // lines written to the documentation file, by format text
  bool open_fails = false;
  i32 class_count_step = 1, event_count_step = 3;
};
ClassWorld* world = nullptr;

constexpr Ptr kFile = 0x5a5a0000;

std::string optional(const Machine& m, Ptr text) { return text == 0 ? "(null)" : "\"" + crt::read_text(m, text) + "\""; }

GUEST_CDECL(0x4346d0, event_print_listing, void, (Ptr text)) { world->calls.push_back("listing " + optional(m, text)); }
GUEST_CDECL(0x435300, event_print_documentation, void, (Ptr text, i32 to_file)) {
  world->calls.push_back("documentation " + optional(m, text) + " " + std::to_string(to_file));
}
GUEST_CDECL(0x434d80, event_print_pending, void, (Ptr text)) { world->calls.push_back("pending " + optional(m, text)); }
GUEST_CDECL(0x4245e0, class_print_ancestry, void, (Ptr name)) { world->calls.push_back("ancestry " + optional(m, name)); }
GUEST_CDECL(0x4249a0, class_print_event_listing, void, (Ptr name, i32 to_file)) {
  world->calls.push_back("events " + optional(m, name) + " " + std::to_string(to_file));
}
GUEST_CDECL(0x424640, class_doc_write_text, void, (Ptr file, Ptr format, VarArgs values)) {
  EXPECT_EQ(file, kFile);
  std::string line = crt::read_text(m, format);
  // The footer line's values: two counters and the title twice.
  if (format == 0x4e39a4)
    for (int i = 0; i < 4; ++i) {
      const u32 w = values.next<u32>(m);
      line += " " + (i % 2 == 0 ? std::to_string(i32(w)) : crt::read_text(m, w));
    }
  world->file.push_back(line);
}
GUEST_CDECL(0x424f70, class_doc_write_class, void, (Ptr file, Ptr name)) {
  EXPECT_EQ(file, kFile);
  world->file.push_back("class " + crt::read_text(m, name));
  m.set_i32(0x50420c, m.i32(0x50420c) + world->class_count_step);
  m.set_i32(0x504208, m.i32(0x504208) + world->event_count_step);
}
GUEST_CDECL(0x4c2bea, fopen_double, Ptr, (Ptr name, Ptr mode)) {
  world->calls.push_back("open " + crt::read_text(m, name) + " " + crt::read_text(m, mode));
  return world->open_fails ? 0 : kFile;
}
GUEST_CDECL(0x4c2b3c, fclose_double, i32, (Ptr file)) {
  EXPECT_EQ(file, kFile);
  world->calls.push_back("close");
  return 0;
}

class ClassCommands : public testing::ClientFixture {
 protected:
  ClassCommands() {
    world = &w;
    invoke(tagmem_init);
    for (const auto& [address, entry] : std::initializer_list<std::pair<Address, cpu::TranslatedFunction>>{
             {0x4346d0, guest_0x4346d0}, {0x435300, guest_0x435300}, {0x434d80, guest_0x434d80},
             {0x4245e0, guest_0x4245e0}, {0x4249a0, guest_0x4249a0}, {0x424640, guest_0x424640},
             {0x424f70, guest_0x424f70}, {0x4c2bea, guest_0x4c2bea}, {0x4c2b3c, guest_0x4c2b3c}})
      m.dispatch_map.insert(address, entry);
    plant_text(0x4df79c, "%s\n");
    plant_text(0x4e3a50, "classes.html");
    plant_text(0x4e3a40, "Engine classes");
    plant_text(0x4e38d0, "w");
    plant_text(0x4e3964, "wrote %s\n");
    for (const auto& [address, t] : std::initializer_list<std::pair<Address, const char*>>{
             {0x4e3a38, "h1"}, {0x4e3a30, "h2"}, {0x4e3a14, "h3"}, {0x4e3a08, "h4"}, {0x4e3a00, "h5"},
             {0x4e39f8, "h6"}, {0x4e39d8, "h7"}, {0x4e39d0, "h8"}, {0x4e39c8, "f1"}, {0x4e39a4, "f2"},
             {0x4e399c, "f3"}, {0x4e3990, "f4"}, {0x4e3984, "f5"}})
      plant_text(address, t);
    for (const auto& [address, t] : std::initializer_list<std::pair<Address, const char*>>{
             {0x4e1344, "usage: classtree <class>\n"}, {0x4e1368, "usage: classevents <class>\n"},
             {0x4e1390, "usage: classeventsfile <class>\n"}})
      plant_text(address, t);
    // The sentinel of an empty circular list.
    sentinel = scratch(44);
    m.set_u32(sentinel + 0x24, sentinel);
    m.set_u32(sentinel + 0x28, sentinel);
    m.set_u32(0x504248, sentinel);
    make_cvar(kCvarDeveloper, 1);
  }
  ~ClassCommands() override { world = nullptr; }

  // Registers a class as the class system does: right after the sentinel.
  void register_class(const std::string& name) {
    const Ptr record = scratch(44);
    m.set_u32(record, text(name));
    const Ptr first = m.u32(sentinel + 0x24);
    m.set_u32(record + 0x24, first);
    m.set_u32(record + 0x28, sentinel);
    m.set_u32(first + 0x28, record);
    m.set_u32(sentinel + 0x24, record);
  }

  void run(Address handler, std::vector<std::string> arguments) {
    core.argument_count = i32(arguments.size()) + 1;
    run_command(handler, arguments);
  }

  ClassWorld w;
  Ptr sentinel = 0;
};

TEST_F(ClassCommands, InitRegistersTheNineCommandsInOrder) {
  core.registered.clear();
  invoke_at<Cdecl, void>(0x41d8d0);
  const std::vector<std::pair<Address, Address>> expected = {
      {0x4e1448, 0x41d760}, {0x4e1438, 0x41d790}, {0x4e1428, 0x41d7c0}, {0x4e1414, 0x41d7f0}, {0x4e1404, 0x41d820},
      {0x4e13f4, 0x41d830}, {0x4e13e4, 0x41d860}, {0x4e13d0, 0x41d890}, {0x4e13bc, 0x41d8c0}};
  EXPECT_EQ(core.registered, expected);
}

TEST_F(ClassCommands, FrontEndsPassTheirArgumentOrNoText) {
  const struct {
    Address handler;
    std::vector<std::string> arguments;
    const char* call;  // "" for none
  } cases[] = {
      {0x41d760, {}, "listing (null)"},
      {0x41d760, {"cl_"}, "listing \"cl_\""},
      {0x41d790, {}, "documentation (null) 0"},
      {0x41d7c0, {"sv"}, "documentation \"sv\" 1"},
      {0x41d7f0, {}, "pending (null)"},
      {0x41d830, {"Widget"}, "ancestry \"Widget\""},
      {0x41d860, {"Widget"}, "events \"Widget\" 0"},
      {0x41d890, {"Widget", "more"}, "events \"Widget\" 1"},
      {0x41d830, {}, ""},
      {0x41d860, {}, ""},
      {0x41d890, {}, ""},
  };
  for (const auto& c : cases) {
    w.calls.clear();
    core.prints.clear();
    run(c.handler, c.arguments);
    if (*c.call != 0) {
      EXPECT_EQ(w.calls, std::vector<std::string>{c.call}) << std::hex << c.handler;
      EXPECT_TRUE(core.prints.empty());
    } else {
      EXPECT_TRUE(w.calls.empty()) << std::hex << c.handler;
      ASSERT_EQ(core.prints.size(), 1u);
      EXPECT_EQ(core.prints[0].format, c.handler == 0x41d830 ? 0x4e1344u : c.handler == 0x41d860 ? 0x4e1368u : 0x4e1390u);
    }
  }
}

TEST_F(ClassCommands, ClassListingStartsWithTheNewestClass) {
  for (const char* name : {"Object", "Widget", "Window"}) register_class(name);
  run(0x41d820, {});
  std::vector<std::string> printed;
  for (const auto& p : core.developer_prints) printed.push_back(text_at(p.word(0)));
  EXPECT_EQ(printed, (std::vector<std::string>{"Window", "Widget", "Object"}));
}

TEST_F(ClassCommands, DocumentationFileListsClassesInCaseInsensitiveOrder) {
  for (const char* name : {"beta", "Alpha", "gamma", "ALPHA", "Delta"}) register_class(name);
  run(0x41d8c0, {});
  EXPECT_EQ(w.calls, (std::vector<std::string>{"open classes.html w", "close"}));
  const std::vector<std::string> expected = {
      "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8",
      // equal names keep the list walk's order: ALPHA was registered last, so it is met first
      "class ALPHA", "class Alpha", "class beta", "class Delta", "class gamma",
      "f1", "f2 5 Engine classes 15 Engine classes", "f3", "f4", "f5"};
  EXPECT_EQ(w.file, expected);
  ASSERT_EQ(core.developer_prints.size(), 1u);
  EXPECT_EQ(core.developer_prints[0].format, 0x4e3964u);
  EXPECT_EQ(text_at(core.developer_prints[0].word(0)), "classes.html");
}

TEST_F(ClassCommands, DocumentationCountersStartFromZero) {
  m.set_i32(0x50420c, 40);
  m.set_i32(0x504208, 41);
  register_class("Only");
  run(0x41d8c0, {});
  EXPECT_EQ(w.file[w.file.size() - 4], "f2 1 Engine classes 3 Engine classes");
}

TEST_F(ClassCommands, DocumentationFileThatCannotBeOpenedEndsSilently) {
  register_class("Object");
  w.open_fails = true;
  run(0x41d8c0, {});
  EXPECT_EQ(w.calls, std::vector<std::string>{"open classes.html w"});
  EXPECT_TRUE(w.file.empty());
  EXPECT_TRUE(core.developer_prints.empty());
  EXPECT_TRUE(core.prints.empty());
}

}  // namespace
}  // namespace engine
