// Developer console commands over the engine's class system: the listings
// of classes, events and pending events, and the class documentation file.
#include "engine/classes/class_system.h"
#include "engine/client/internal.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "shared/classes/classes.h"

namespace engine {

using namespace client_detail;

namespace {

namespace cs = classes;

constexpr Address kEventPrintListing = 0x4346d0;        // (prefix or 0)
constexpr Address kEventPrintDocumentation = 0x435300;  // (prefix or 0, to file)
constexpr Address kEventPrintPending = 0x434d80;        // (prefix or 0)
constexpr Address kClassPrintAncestry = 0x4245e0;       // (name)
constexpr Address kClassPrintEventListing = 0x4249a0;   // (name, to file)
constexpr Address kClassDocWriteText = 0x424640;        // (file, format, values...)
constexpr Address kClassDocWriteClass = 0x424f70;       // (file, name)
constexpr Address kTextCompareNocase = 0x441910;        // (a, b) -> <0, 0, >0

constexpr Address kClassListSentinel = 0x504248;  // word holding the sentinel record's address
constexpr u32 kClassNext = 0x24;
constexpr Address kDocClassCount = 0x50420c;
constexpr Address kDocEventCount = 0x504208;

constexpr Address kTextDocFileName = 0x4e3a50;
constexpr Address kTextDocTitle = 0x4e3a40;
constexpr Address kTextDocFileMode = 0x4e38d0;
constexpr Address kTextDocWritten = 0x4e3964;  // (file name)

constexpr u32 kMaxDocumentedClasses = 1024;

// Argument 1 when there is one, else no text at all.
Ptr optional_argument(Machine& m, Address caller) {
  if (call_routine<i32>(m, caller, kCommandArgumentCount) < 2) return 0;
  return command_argument(m, caller, 1);
}

// Argument 1, or 0 after printing `usage` when it is missing.
Ptr required_argument(Machine& m, Address caller, Address usage) {
  if (call_routine<i32>(m, caller, kCommandArgumentCount) < 2) {
    engine_print(m, caller, usage);
    return 0;
  }
  return command_argument(m, caller, 1);
}

template <class... Args>
void doc_line(Machine& m, Address caller, Ptr file, Address format, const Args&... args) {
  call_routine<void>(m, caller, kClassDocWriteText, file, format, args...);
}

}  // namespace

GUEST_CDECL(0x41d760, class_cmd_list_events, void, ()) {
  call_routine<void>(m, self, kEventPrintListing, optional_argument(m, self));
}
GUEST_CDECL(0x41d790, class_cmd_event_help, void, ()) {
  call_routine<void>(m, self, kEventPrintDocumentation, optional_argument(m, self), i32(0));
}
GUEST_CDECL(0x41d7c0, class_cmd_event_help_file, void, ()) {
  call_routine<void>(m, self, kEventPrintDocumentation, optional_argument(m, self), i32(1));
}
GUEST_CDECL(0x41d7f0, class_cmd_pending_events, void, ()) {
  call_routine<void>(m, self, kEventPrintPending, optional_argument(m, self));
}

GUEST_CDECL(0x41d820, class_cmd_list_classes, void, ()) {
  const Ptr sentinel = m.u32(kClassListSentinel);
  for (Ptr c = m.u32(sentinel + kClassNext); c != sentinel; c = m.u32(c + kClassNext))
    engine_print_developer(m, self, kTextClassLine, m.u32(c));
}

GUEST_CDECL(0x41d830, class_cmd_class_tree, void, ()) {
  if (const Ptr name = required_argument(m, self, 0x4e1344)) call_routine<void>(m, self, kClassPrintAncestry, name);
}
GUEST_CDECL(0x41d860, class_cmd_class_events, void, ()) {
  if (const Ptr name = required_argument(m, self, 0x4e1368))
    call_routine<void>(m, self, kClassPrintEventListing, name, i32(0));
}
GUEST_CDECL(0x41d890, class_cmd_class_events_file, void, ()) {
  if (const Ptr name = required_argument(m, self, 0x4e1390))
    call_routine<void>(m, self, kClassPrintEventListing, name, i32(1));
}

GUEST_CDECL(0x41d8c0, class_cmd_write_class_documentation, void, ()) {
  const Ptr file = call_routine<Ptr>(m, self, crt_fopen().address, Ptr(kTextDocFileName), Ptr(kTextDocFileMode));
  if (file == 0) return;
  const Ptr title = kTextDocTitle;
  doc_line(m, self, file, 0x4e3a38);
  doc_line(m, self, file, 0x4e3a30);
  doc_line(m, self, file, 0x4e3a14, title);
  doc_line(m, self, file, 0x4e3a08);
  doc_line(m, self, file, 0x4e3a00);
  doc_line(m, self, file, 0x4e39f8);
  doc_line(m, self, file, 0x4e39d8, title);
  doc_line(m, self, file, 0x4e39d0);
  m.set_i32(kDocClassCount, 0);
  m.set_i32(kDocEventCount, 0);

  // The class names, as shared strings (a null buffer is the empty text).
  const StackBuffer names(m, 4 * kMaxDocumentedClasses);
  for (u32 i = 0; i < kMaxDocumentedClasses; ++i) m.set_u32(names + 4 * i, 0);
  const auto name_at = [&](u32 i) { return Ptr(names + 4 * i); };
  u32 stored = 0;
  const Ptr sentinel = m.u32(kClassListSentinel);
  for (Ptr c = m.u32(sentinel + kClassNext); c != sentinel && stored < kMaxDocumentedClasses;
       c = m.u32(c + kClassNext))
    cs::string_assign_text(m, kClassSystem, name_at(stored++), m.u32(c));

  const auto non_empty = [&](u32 i) { return cs::string_length(m, name_at(i)) > 0; };
  for (;;) {
    i32 first = -1;
    for (u32 i = 0; i < stored; ++i) {
      if (!non_empty(i)) continue;
      if (first < 0 || call_routine<i32>(m, self, kTextCompareNocase, cs::string_chars(m, name_at(i)),
                                          cs::string_chars(m, name_at(u32(first)))) < 0)
        first = i32(i);
    }
    if (first < 0) break;
    call_routine<void>(m, self, kClassDocWriteClass, file, cs::string_chars(m, name_at(u32(first))));
    cs::string_destroy(m, kClassSystem, name_at(u32(first)));
  }

  doc_line(m, self, file, 0x4e39c8);
  doc_line(m, self, file, 0x4e39a4, m.i32(kDocClassCount), title, m.i32(kDocEventCount), title);
  doc_line(m, self, file, 0x4e399c);
  doc_line(m, self, file, 0x4e3990);
  doc_line(m, self, file, 0x4e3984);
  engine_print_developer(m, self, kTextDocWritten, Ptr(kTextDocFileName));
  call_routine<i32>(m, self, crt_fclose().address, file);
  for (u32 i = 0; i < stored; ++i) cs::string_destroy(m, kClassSystem, name_at(i));
}

GUEST_CDECL(0x41d8d0, class_commands_init, void, ()) {
  const std::pair<Address, Address> commands[] = {
      {0x4e1448, 0x41d760}, {0x4e1438, 0x41d790}, {0x4e1428, 0x41d7c0}, {0x4e1414, 0x41d7f0}, {0x4e1404, 0x41d820},
      {0x4e13f4, 0x41d830}, {0x4e13e4, 0x41d860}, {0x4e13d0, 0x41d890}, {0x4e13bc, 0x41d8c0},
  };
  for (const auto& [name, handler] : commands) call_address<Cdecl, void>(m, kCommandRegister, name, handler);
}

}  // namespace engine
