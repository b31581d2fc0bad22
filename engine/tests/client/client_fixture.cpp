#include "client_fixture.h"

namespace engine::testing {

namespace {

ClientFixture* current = nullptr;
Ptr empty_text = 0;

}  // namespace

namespace client_doubles {

GUEST_CDECL(0x42cb60, command_argument, Ptr, (i32 index)) {
  (void)m;
  return current->command_argument_text(index);
}

}  // namespace client_doubles

Ptr ClientFixture::command_argument_text(i32 index) {
  if (index < 0 || std::size_t(index) >= command_line.size()) return empty_text;
  return text(command_line[std::size_t(index)]);
}

ClientFixture::ClientFixture() {
  current = this;
  empty_text = text("");
  m.dispatch_map.insert(core::kCommandArgument, client_doubles::guest_0x42cb60);
  plant_f32(0x4d5338, kLow);
  plant_f32(0x4d53e8, kHigh);
  plant_f32(0x4d56b8, kAngleScale);
  plant_f32(0x4d56a0, kMoveScale);
  plant_f32(0x4d56bc, kPitchLimit);
  plant_f64(0x4d5680, kMsecScale);
  plant_f64(0x4d5688, kFilter);
  m.set_u32(kInputCommandMsec, 50);
}

ClientFixture::~ClientFixture() { current = nullptr; }

Ptr ClientFixture::make_cvar(Address global, float value) {
  const Ptr record = scratch(0x40);
  m.set_u32(global, record);
  set_cvar(global, value);
  return record;
}

void ClientFixture::set_cvar(Address global, float value) {
  const Ptr record = m.u32(global);
  m.set_f32(record + kCvarFloat, value);
  m.set_i32(record + kCvarInteger, i32(value));
}

void ClientFixture::run_command(Address handler, std::vector<std::string> arguments) {
  command_line = {"cmd"};
  command_line.insert(command_line.end(), arguments.begin(), arguments.end());
  invoke_at<Cdecl, void>(handler);
}

}  // namespace engine::testing
