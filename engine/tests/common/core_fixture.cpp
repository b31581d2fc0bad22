#include "core_fixture.h"

namespace engine::testing {

namespace {

CoreRecord* record = nullptr;

Printed printed(const Machine& m, Ptr format_slot) {
  Printed p{m.u32(format_slot), {}};
  for (u32 i = 0; i < 6; ++i) p.words.push_back(m.u32(format_slot + 4 + 4 * i));
  return p;
}

}  // namespace

namespace doubles {

GUEST_CDECL(0x42d340, com_error, void, (i32 code, Ptr format, VarArgs values)) {
  ++record->errors;
  throw RaisedError{code, format, m.u32(values.address())};
}
GUEST_CDECL(0x42d110, engine_print, void, (Ptr, VarArgs)) { record->prints.push_back(printed(m, m.esp + 4)); }
GUEST_CDECL(0x42d2a0, engine_print_developer, void, (Ptr, VarArgs)) {
  record->developer_prints.push_back(printed(m, m.esp + 4));
}
GUEST_CDECL(0x42cd30, command_register, void, (Ptr name, Ptr handler)) {
  record->registered.emplace_back(name, handler);
}
GUEST_CDECL(0x42cb50, command_argument_count, i32, ()) { return record->argument_count; }
GUEST_CDECL(0x43dd10, string_copy_bounded, void, (Ptr destination, Ptr source, i32 size)) {
  i32 i = 0;
  for (; i < size - 1 && m.u8(source + u32(i)) != 0; ++i) m.set_u8(destination + u32(i), m.u8(source + u32(i)));
  m.set_u8(destination + u32(i), 0);
}

}  // namespace doubles

CoreFixture::CoreFixture() : CrtFixture(engine::dispatch_table()) {
  record = &core;
  m.dispatch_map.insert(kComError, doubles::guest_0x42d340);
  m.dispatch_map.insert(kEnginePrint, doubles::guest_0x42d110);
  m.dispatch_map.insert(kEnginePrintDeveloper, doubles::guest_0x42d2a0);
  m.dispatch_map.insert(kCommandRegister, doubles::guest_0x42cd30);
  m.dispatch_map.insert(kCommandArgumentCount, doubles::guest_0x42cb50);
  m.dispatch_map.insert(kStringCopyBounded, doubles::guest_0x43dd10);
}

CoreFixture::~CoreFixture() { record = nullptr; }

std::vector<Printed> CoreFixture::prints_of(Address format) const {
  std::vector<Printed> out;
  for (const Printed& p : core.prints)
    if (p.format == format) out.push_back(p);
  return out;
}

}  // namespace engine::testing
