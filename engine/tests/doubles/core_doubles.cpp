#include "core_doubles.h"

#include "engine/common/core_services.h"
#include "shared/crt/format.h"

namespace engine::testing {

namespace {

CoreLog* reporting = nullptr;

struct TextDestination final : crt::Destination {
  bool put(const char* bytes, std::size_t n) override {
    text.append(bytes, n);
    return true;
  }
  std::string text;
};

CoreLog& log() { return *reporting; }

}  // namespace

std::string formatted(const Machine& m, Ptr format, VarArgs values) {
  TextDestination out;
  crt::format_to(m, out, format, values);
  return out.text;
}

Printed printed(const Machine& m, Ptr format, VarArgs values, bool developer) {
  Printed p{format, {}, formatted(m, format, values), developer};
  for (u32 i = 0; i < 6; ++i) p.words.push_back(m.u32(values.address() + 4 * i));
  return p;
}

EngineError engine_error(const Machine& m, i32 code, Ptr format, VarArgs values) {
  return {code, format, m.u32(values.address()), formatted(m, format, values)};
}

namespace core_doubles {

GUEST_CDECL(0x42d340, com_error, void, (i32 code, Ptr format, VarArgs values)) {
  const EngineError e = engine_error(m, code, format, values);
  log().error(e);
  throw e;
}
GUEST_CDECL(0x42d110, engine_print, void, (Ptr format, VarArgs values)) {
  log().print(printed(m, format, values, false));
}
GUEST_CDECL(0x42d2a0, engine_print_developer, void, (Ptr format, VarArgs values)) {
  log().print(printed(m, format, values, true));
}

}  // namespace core_doubles

void plant_error_and_prints(cpu::DispatchMap& map, CoreLog& log) {
  reporting = &log;
  map.insert(kComError, core_doubles::guest_0x42d340);
  map.insert(kEnginePrint, core_doubles::guest_0x42d110);
  map.insert(kEnginePrintDeveloper, core_doubles::guest_0x42d2a0);
}

void stop_reporting(const CoreLog& log) {
  if (reporting == &log) reporting = nullptr;
}

}  // namespace engine::testing
