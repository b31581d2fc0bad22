#include "gl_backend_fixture.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine_image_tables.h"

namespace engine::testing {

GlBackendFixture* GlBackendFixture::backend = nullptr;

namespace {

constexpr u32 kSlotCount = 128;
constexpr Address kSlotCode = 0x62000000;

template <u32 I>
void slot_function(Machine& m) {
  GlBackendFixture& f = *GlBackendFixture::backend;
  const GlBackendFixture::Slot& slot = f.slots.at(I);
  std::vector<u32> words(slot.arguments);
  for (u32 k = 0; k < slot.arguments; ++k) words[k] = m.u32(m.esp + 4 + 4 * k);
  f.events.push_back({u32(f.driver_calls.size()), I, words});
  m.eax = slot.behaviour ? slot.behaviour(m, words) : slot.answer;
  m.esp += 4 + (slot.callee_pops ? 4 * slot.arguments : 0);
}

template <std::size_t... I>
constexpr std::array<cpu::DispatchMap::Function, sizeof...(I)> slot_functions(std::index_sequence<I...>) {
  return {&slot_function<I>...};
}
constexpr auto kSlotFunctions = slot_functions(std::make_index_sequence<kSlotCount>{});

}  // namespace

GlBackendFixture::GlBackendFixture() {
  backend = this;
  declare_variables();
}

void GlBackendFixture::stand_in(Address address, const std::string& name, u32 arguments, bool callee_pops, u32 answer,
                              Behaviour behaviour) {
  ASSERT_LT(slots.size(), kSlotCount);
  for (u32 i = 0; i < slots.size(); ++i) {
    if (slots[i].name == name) {
      slots[i] = {name, arguments, callee_pops, answer, std::move(behaviour)};
      m.dispatch_map.insert(address, kSlotFunctions[i]);
      return;
    }
  }
  m.dispatch_map.insert(address, kSlotFunctions[slots.size()]);
  slots.push_back({name, arguments, callee_pops, answer, std::move(behaviour)});
}

void GlBackendFixture::stand_in_slot(Address slot, const std::string& name, u32 arguments, u32 answer,
                                   Behaviour behaviour, bool callee_pops) {
  u32 index = u32(slots.size());
  for (u32 i = 0; i < slots.size(); ++i)
    if (slots[i].name == name) index = i;
  const Address code = kSlotCode + 16 * index;
  stand_in(code, name, arguments, callee_pops, answer, std::move(behaviour));
  plant_u32(slot, code);
}

void GlBackendFixture::stand_in_service(u32 service, const std::string& name, u32 arguments, u32 answer,
                                      Behaviour behaviour) {
  stand_in_slot(renderer::kServiceTable + 4 * service, name, arguments, answer, std::move(behaviour), false);
}

void GlBackendFixture::set_answer(const std::string& name, u32 answer) {
  for (Slot& s : slots)
    if (s.name == name) s.answer = answer;
}

std::vector<std::string> GlBackendFixture::trace() const {
  std::vector<std::string> names;
  u32 driver = 0;
  for (const Event& e : events) {
    for (; driver < e.driver_calls_before; ++driver)
      names.emplace_back(renderer::kGlFunctions[driver_calls[driver].function].name);
    names.push_back(slots[e.slot].name);
  }
  for (; driver < driver_calls.size(); ++driver)
    names.emplace_back(renderer::kGlFunctions[driver_calls[driver].function].name);
  return names;
}

namespace {

std::string number(float f) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", double(f));
  return buffer;
}

// Which argument words of a driver function are floats (bit i set) or
// doubles (the whole call).
u32 float_words(const std::string& name) {
  if (name == "glTexEnvf" || name == "glTexParameterf") return 4;
  if (name == "glAlphaFunc") return 2;
  if (name == "glClearColor" || name == "glTexCoord2f" || name == "glVertex2f") return 0xF;
  return 0;
}

}  // namespace

std::vector<std::string> GlBackendFixture::described_trace() const {
  std::vector<std::string> lines;
  u32 driver = 0;
  const auto add_driver = [&](const DriverCall& call) {
    const std::string name = renderer::kGlFunctions[call.function].name;
    std::string line = name;
    if (name == "glDepthRange") {
      double near = 0, far = 0;
      std::memcpy(&near, call.arguments.data(), 8);
      std::memcpy(&far, call.arguments.data() + 8, 8);
      lines.push_back(line + " " + number(float(near)) + " " + number(float(far)));
      return;
    }
    const u32 floats = float_words(name);
    for (u32 k = 0; 4 * k < call.arguments.size(); ++k) {
      u32 word;
      std::memcpy(&word, call.arguments.data() + 4 * k, 4);
      line += " " + ((floats >> k) & 1 ? number(bits_f32(word)) : std::to_string(word));
    }
    lines.push_back(line);
  };
  for (const Event& e : events) {
    for (; driver < e.driver_calls_before; ++driver) add_driver(driver_calls[driver]);
    std::string line = slots[e.slot].name;
    for (u32 w : e.words) line += " " + std::to_string(w);
    lines.push_back(line);
  }
  for (; driver < driver_calls.size(); ++driver) add_driver(driver_calls[driver]);
  return lines;
}

std::vector<std::vector<u32>> GlBackendFixture::calls_of(const std::string& name) const {
  std::vector<std::vector<u32>> out;
  for (const Event& e : events)
    if (slots[e.slot].name == name) out.push_back(e.words);
  return out;
}

void GlBackendFixture::clear_trace() {
  driver_calls.clear();
  events.clear();
}

void GlBackendFixture::plant_blend_tables() { testing::plant_blend_tables(m); }

void GlBackendFixture::plant_multitexture(bool present) {
  if (present) {
    stand_in_slot(renderer::backend::kActiveTextureEntry, "glActiveTextureARB", 1);
    stand_in_slot(renderer::backend::kClientActiveTextureEntry, "glClientActiveTextureARB", 1);
  } else {
    plant_u32(renderer::backend::kActiveTextureEntry, 0);
    plant_u32(renderer::backend::kClientActiveTextureEntry, 0);
  }
}

}  // namespace engine::testing
