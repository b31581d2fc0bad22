// The DirectDraw suite's fixture: a machine with a host state on a
// hand-driven clock, the DirectDraw area started and its picture sources
// installed as in a game run, and helpers that call the exports and the
// interface methods the way guest code does (through the tables in guest
// memory).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/directdraw/directdraw.h"
#include "host/mod/clock.h"
#include "host/mod/host_fixture.h"
#include "host/mod/imports.h"

namespace host::testing {

// Guest scratch memory for the records the tests hand over.
inline constexpr std::uint32_t kOut = 0x00500000;
inline constexpr std::uint32_t kDesc = 0x00500100;
inline constexpr std::uint32_t kRect = 0x00500200;
inline constexpr std::uint32_t kSourceRect = 0x00500300;
inline constexpr std::uint32_t kFx = 0x00500400;
inline constexpr std::uint32_t kKey = 0x00500500;
inline constexpr std::uint32_t kEntries = 0x00501000;

// Byte offsets of the methods the tests call.
namespace slot {
inline constexpr std::uint32_t kQueryInterface = 0x00, kAddRef = 0x04, kRelease = 0x08;
inline constexpr std::uint32_t kCreateClipper = 0x10, kCreatePalette = 0x14, kCreateSurface = 0x18;
inline constexpr std::uint32_t kEnumDisplayModes = 0x20, kGetCaps = 0x2C, kSetDisplayMode = 0x54;
inline constexpr std::uint32_t kGetEntries = 0x10, kSetEntries = 0x18;
inline constexpr std::uint32_t kBlt = 0x14, kBltFast = 0x1C, kFlip = 0x2C, kGetAttachedSurface = 0x30;
inline constexpr std::uint32_t kGetPixelFormat = 0x54, kGetSurfaceDesc = 0x58, kLock = 0x64;
inline constexpr std::uint32_t kSetColorKey = 0x74, kSetPalette = 0x7C, kUnlock = 0x80;
}  // namespace slot

class DirectDrawTest : public HostFixture {
 protected:
  DirectDrawTest() {
    use_clock(*host_state, clock);
    start_directdraw_area(*host_state);
    install_directdraw_pictures(*host_state);
  }

  DirectDrawState& state() { return *host_state->directdraw; }

  // An export of ddraw.dll as the guest calls it, through one thunk a name.
  std::uint32_t ddraw(const std::string& name, std::initializer_list<std::uint32_t> args) {
    static const ImportResolver resolver{ddraw_library()};
    auto thunk = export_thunks_.find(name);
    if (thunk == export_thunks_.end()) {
      const ImportImplementation implementation = resolver.resolve("ddraw.dll", name);
      EXPECT_NE(implementation, nullptr) << name;
      if (!implementation) return 0xBAD0BAD0u;
      thunk = export_thunks_.emplace(name, add_thunk(m, "ddraw.dll!" + name, implementation)).first;
    }
    return call(thunk->second, args);
  }

  // The method at `offset` of the object's table, with the object first.
  std::uint32_t method(std::uint32_t object, std::uint32_t offset, std::initializer_list<std::uint32_t> args) {
    std::vector<std::uint32_t> words{object};
    words.insert(words.end(), args.begin(), args.end());
    const std::uint32_t target = m.u32(m.u32(object) + offset);
    const std::uint32_t esp_before = m.esp;
    for (auto it = words.rbegin(); it != words.rend(); ++it) m.push32(*it);
    m.push32(kReturnSentinel);
    cpu::dispatch(m, target);
    EXPECT_EQ(m.esp, esp_before) << "the method at 0x" << std::hex << offset << " must pop its " << std::dec
                                 << words.size() << " arguments";
    m.esp = esp_before;
    return m.eax;
  }

  std::uint32_t directdraw() {
    EXPECT_EQ(ddraw("DirectDrawCreate", {0, kOut, 0}), 0u);
    return m.u32(kOut);
  }

  // CreateSurface with a description of the given caps, flags and size.
  std::uint32_t create_surface(std::uint32_t dd, std::uint32_t caps, std::uint32_t flags, std::uint32_t width = 0,
                               std::uint32_t height = 0) {
    std::memset(m.ptr(kDesc), 0, 108);
    m.set_u32(kDesc, 108);
    m.set_u32(kDesc + 4, flags);
    m.set_u32(kDesc + 8, height);
    m.set_u32(kDesc + 12, width);
    m.set_u32(kDesc + 20, 2);  // back buffers asked for
    m.set_u32(kDesc + 104, caps);
    m.set_u32(kOut, 0);
    EXPECT_EQ(method(dd, slot::kCreateSurface, {kDesc, kOut, 0}), 0u);
    return m.u32(kOut);
  }
  std::uint32_t primary(std::uint32_t dd, bool back_buffer) {
    return create_surface(dd, 0x200 | (back_buffer ? 0x8 | 0x18 : 0), 0x1 | (back_buffer ? 0x20 : 0));
  }
  std::uint32_t offscreen(std::uint32_t dd, std::uint32_t width, std::uint32_t height) {
    return create_surface(dd, 0x40, 0x7, width, height);
  }
  void set_display_mode(std::uint32_t dd, std::uint32_t width, std::uint32_t height, std::uint32_t depth) {
    EXPECT_EQ(method(dd, slot::kSetDisplayMode, {width, height, depth, 0, 0}), 0u);
  }

  std::uint32_t create_palette(std::uint32_t dd, std::uint32_t colours) {
    m.set_u32(kOut, 0);
    EXPECT_EQ(method(dd, slot::kCreatePalette, {0x44, colours, kOut, 0}), 0u);
    return m.u32(kOut);
  }
  // PALETTEENTRY values at `at`: red, green, blue and a flags byte that must be ignored.
  void plant_entries(std::uint32_t at, const std::vector<std::array<std::uint8_t, 3>>& colours) {
    for (std::size_t i = 0; i < colours.size(); ++i)
      plant_bytes(at + 4 * static_cast<std::uint32_t>(i), {colours[i][0], colours[i][1], colours[i][2], 0xEE});
  }

  void plant_rect(std::uint32_t at, std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom) {
    m.set_u32(at, left);
    m.set_u32(at + 4, top);
    m.set_u32(at + 8, right);
    m.set_u32(at + 12, bottom);
  }

  const SurfaceRecord& surface(std::uint32_t object) { return state().surfaces.at(object); }
  // Pixel (x, y) of a surface as its depth stores it.
  std::uint32_t pixel(std::uint32_t object, std::uint32_t x, std::uint32_t y) {
    const SurfaceRecord& s = surface(object);
    const std::uint32_t at = s.pixels + (y * s.width + x) * s.bytes_per_pixel;
    return s.bytes_per_pixel == 1 ? m.u8(at) : m.u16(at);
  }
  void set_pixel(std::uint32_t object, std::uint32_t x, std::uint32_t y, std::uint32_t value) {
    const SurfaceRecord& s = surface(object);
    const std::uint32_t at = s.pixels + (y * s.width + x) * s.bytes_per_pixel;
    if (s.bytes_per_pixel == 1) {
      m.set_u8(at, static_cast<std::uint8_t>(value));
    } else {
      m.set_u16(at, static_cast<std::uint16_t>(value));
    }
  }
  // Every pixel of a surface, row by row.
  std::vector<std::uint32_t> pixels(std::uint32_t object) {
    const SurfaceRecord& s = surface(object);
    std::vector<std::uint32_t> all;
    for (std::uint32_t y = 0; y < s.height; ++y)
      for (std::uint32_t x = 0; x < s.width; ++x) all.push_back(pixel(object, x, y));
    return all;
  }
  void fill(std::uint32_t object, std::uint32_t value) {
    const SurfaceRecord& s = surface(object);
    for (std::uint32_t y = 0; y < s.height; ++y)
      for (std::uint32_t x = 0; x < s.width; ++x) set_pixel(object, x, y, value);
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

 private:
  std::map<std::string, std::uint32_t> export_thunks_;
};

}  // namespace host::testing
