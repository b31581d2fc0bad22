#include "core_fixture.h"

namespace engine::testing {

namespace {

CoreRecord* record = nullptr;

}  // namespace

namespace doubles {

GUEST_CDECL(0x42cd30, command_register, void, (Ptr name, Ptr handler)) {
  record->registered.emplace_back(name, handler);
}
GUEST_CDECL(0x42cb50, command_argument_count, i32, ()) { return record->argument_count; }

}  // namespace doubles

CoreFixture::CoreFixture() : CrtFixture(engine::dispatch_table()) {
  record = &core;
  plant_error_and_prints(m.dispatch_map, *this);
  m.dispatch_map.insert(kCommandRegister, doubles::guest_0x42cd30);
  m.dispatch_map.insert(kCommandArgumentCount, doubles::guest_0x42cb50);
}

CoreFixture::~CoreFixture() {
  stop_reporting(*this);
  record = nullptr;
}

std::vector<Printed> CoreFixture::prints_of(Address format) const {
  std::vector<Printed> out;
  for (const Printed& p : core.prints)
    if (p.format == format) out.push_back(p);
  return out;
}

}  // namespace engine::testing
