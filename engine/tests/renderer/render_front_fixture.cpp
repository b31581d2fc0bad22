#include "render_front_fixture.h"

#include <cstring>

#include "shared/crt/strings.h"

namespace engine::testing {

RenderFrontFixture* RenderFrontFixture::front = nullptr;

}  // namespace engine::testing

namespace render_front_doubles {

using namespace guest;
using engine::testing::RenderFrontFixture;

RenderFrontFixture& front() { return *RenderFrontFixture::front; }

GUEST_CDECL(0x60002000, fake_argument_count, u32, ()) { return u32(front().arguments.size()); }
GUEST_CDECL(0x60002010, fake_argument, Ptr, (i32 i)) {
  static Ptr slot = 0;
  const std::string word = i >= 0 && u32(i) < front().arguments.size() ? front().arguments[u32(i)] : "";
  slot = 0x5d000000u + 0x100 * u32(i & 15);
  crt::write_text(m, slot, word, true);
  return slot;
}
GUEST_CDECL(0x60002020, fake_submit, void, (i32 mode, Ptr text)) {
  EXPECT_EQ(mode, 0);
  front().submitted.push_back(crt::read_text(m, text));
}
GUEST_CDECL(0x60002030, fake_load_length, i32, (Ptr name, Ptr buffer)) {
  EXPECT_EQ(buffer, 0u);
  const auto it = front().file_lengths.find(crt::read_text(m, name));
  return it == front().file_lengths.end() ? -1 : i32(it->second);
}
GUEST_CDECL(0x60002040, fake_save, void, (Ptr name, Ptr data, i32 length)) {
  front().saved_names.push_back(crt::read_text(m, name));
  front().saved_files.emplace_back(reinterpret_cast<const char*>(m.ptr(data)), u32(length));
}
GUEST_CDECL(0x60002050, fake_alloc_file, Ptr, (u32 size)) {
  static Ptr next = 0x48000000u;
  const Ptr block = next;
  next += (size + 0xfff) & ~0xfffu;
  if (next > 0x4f000000u) next = 0x48000000u;
  std::memset(m.ptr(block), 0xEE, size);
  return block;
}
GUEST_CDECL(0x60002060, fake_free_file, void, (Ptr block)) { (void)block; }
GUEST_CDECL(0x60002070, fake_register, void, (Ptr name, Ptr handler)) { (void)name, (void)handler; }

}  // namespace render_front_doubles

namespace engine::testing {

RenderFrontFixture::RenderFrontFixture() {
  front = this;
  namespace d = render_front_doubles;
  using namespace renderer;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x60002000, d::guest_0x60002000}, {0x60002010, d::guest_0x60002010}, {0x60002020, d::guest_0x60002020},
      {0x60002030, d::guest_0x60002030}, {0x60002040, d::guest_0x60002040}, {0x60002050, d::guest_0x60002050},
      {0x60002060, d::guest_0x60002060}, {0x60002070, d::guest_0x60002070}};
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  const std::pair<u32, Address> slots[] = {
      {renderer::kCommandArgumentCount, 0x60002000}, {kCommandArgument, 0x60002010}, {kCommandSubmit, 0x60002020},
      {kLoadFile, 0x60002030}, {kSaveFile, 0x60002040}, {kAllocFile, 0x60002050}, {kFreeForCgame, 0x60002060},
      {renderer::kCommandRegister, 0x60002070}};
  for (const auto& [slot, address] : slots) plant_u32(kServiceTable + 4 * slot, address);
  for (u32 i = 0; i < kGlFunctionCount; ++i) plant_u32(kGlFunctions[i].call_pointer, kDriverBase + 16 * i);
}

std::vector<std::string> RenderFrontFixture::gl_names() const {
  std::vector<std::string> names;
  for (const DriverCall& call : driver_calls) names.emplace_back(renderer::kGlFunctions[call.function].name);
  return names;
}

std::vector<u32> RenderFrontFixture::gl_words(const std::string& name, u32 n) const {
  for (const DriverCall& call : driver_calls) {
    if (name != renderer::kGlFunctions[call.function].name) continue;
    if (n-- != 0) continue;
    std::vector<u32> words(call.arguments.size() / 4);
    std::memcpy(words.data(), call.arguments.data(), 4 * words.size());
    return words;
  }
  ADD_FAILURE() << name << " was not called";
  return {};
}

void RenderFrontFixture::declare_variables() {
  for (u32 row = 0; row < renderer::kConsoleVariableRows; ++row) {
    const renderer::ConsoleVariableRow& r = renderer::kConsoleVariables[row];
    set_cvar(r.word, "v" + std::to_string(r.word), "0");
  }
}

void RenderFrontFixture::set_variable_text(Address word, const std::string& value) {
  set_cvar(word, "v" + std::to_string(word), value);
}

}  // namespace engine::testing
