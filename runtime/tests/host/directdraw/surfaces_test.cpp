// DirectDraw surfaces: creation, descriptions, locks, colour fills, blits
// with their clipping, depth changes and colour keys, and flips.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "directdraw_fixture.h"
#include "host/mod/guest_strings.h"

namespace host::testing {
namespace {

class Surfaces : public DirectDrawTest {
 protected:
  Surfaces() : dd(directdraw()) {}

  // An off-screen surface of the given depth (8 or 16 bits).
  std::uint32_t make(std::uint32_t width, std::uint32_t height, std::uint32_t depth) {
    set_display_mode(dd, 640, 480, depth);
    return offscreen(dd, width, height);
  }

  std::uint32_t dd;
};

// --- creation and description ------------------------------------------------------------

TEST_F(Surfaces, APrimaryAskingForTwoBackBuffersGetsExactlyOne) {
  const std::uint32_t shown = primary(dd, true);
  EXPECT_EQ(state().primary_surface, shown);
  EXPECT_EQ(state().surfaces.size(), 2u);
  const std::uint32_t back = surface(shown).back_buffer;
  ASSERT_NE(back, 0u);
  EXPECT_EQ(m.u32(back), state().surface_table);
  EXPECT_EQ(surface(back).back_buffer, 0u);
  EXPECT_EQ(surface(back).width, 640u);
  EXPECT_EQ(surface(back).height, 480u);

  m.set_u32(kOut, 0xDEAD);
  EXPECT_EQ(method(shown, slot::kGetAttachedSurface, {0x4, kOut}), 0u);
  EXPECT_EQ(m.u32(kOut), back);
  m.set_u32(kOut, 0xDEAD);
  EXPECT_EQ(method(back, slot::kGetAttachedSurface, {0x4, kOut}), 0x80004005u) << "E_FAIL without a back buffer";
  EXPECT_EQ(m.u32(kOut), 0u);

  const std::uint32_t plain = primary(dd, false);
  EXPECT_EQ(state().primary_surface, plain) << "the newest primary is the one shown";
  EXPECT_EQ(surface(plain).back_buffer, 0u);
  const std::uint32_t other = offscreen(dd, 16, 16);
  EXPECT_EQ(state().primary_surface, plain) << "an off-screen surface leaves the primary";
  EXPECT_EQ(surface(other).width, 16u);
}

TEST_F(Surfaces, LockAndGetSurfaceDescDescribeTheSurfaceItselfAndFollowAFlip) {
  struct Case {
    std::uint32_t depth;
    std::int32_t pitch;
    std::uint32_t format_flags, bits, red, green, blue;
  };
  const Case cases[] = {{16, 1280, 0x40, 16, 0xF800, 0x07E0, 0x001F}, {8, 640, 0x60, 8, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    set_display_mode(dd, 640, 480, c.depth);
    const std::uint32_t shown = primary(dd, true);
    const std::uint32_t front_pixels = surface(shown).pixels;
    const std::uint32_t back_pixels = surface(surface(shown).back_buffer).pixels;
    for (const std::uint32_t offset : {slot::kLock, slot::kGetSurfaceDesc}) {
      std::memset(m.ptr(kDesc), 0xAB, 108);
      if (offset == slot::kLock) {
        EXPECT_EQ(method(shown, offset, {0, kDesc, 1, 0}), 0u);
      } else {
        EXPECT_EQ(method(shown, offset, {kDesc}), 0u);
      }
      EXPECT_EQ(m.u32(kDesc), 108u);
      EXPECT_EQ(m.u32(kDesc + 4), 0x100Fu);
      EXPECT_EQ(m.u32(kDesc + 8), 480u);
      EXPECT_EQ(m.u32(kDesc + 12), 640u);
      EXPECT_EQ(m.i32(kDesc + 16), c.pitch);
      EXPECT_EQ(m.u32(kDesc + 36), front_pixels);
      EXPECT_EQ(m.u32(kDesc + 72), 32u);
      EXPECT_EQ(m.u32(kDesc + 76), c.format_flags);
      EXPECT_EQ(m.u32(kDesc + 84), c.bits);
      EXPECT_EQ(m.u32(kDesc + 88), c.red);
      EXPECT_EQ(m.u32(kDesc + 92), c.green);
      EXPECT_EQ(m.u32(kDesc + 96), c.blue);
      for (const std::uint32_t zero : {20u, 24u, 28u, 32u, 40u, 68u, 80u, 100u, 104u})
        EXPECT_EQ(m.u32(kDesc + zero), 0u) << "byte " << zero;
    }
    EXPECT_EQ(method(shown, slot::kUnlock, {0}), 0u);

    std::memset(m.ptr(kDesc), 0xAB, 40);
    EXPECT_EQ(method(shown, slot::kGetPixelFormat, {kDesc}), 0u);
    EXPECT_EQ(m.u32(kDesc + 4), c.format_flags);
    EXPECT_EQ(m.u32(kDesc + 28), 0u) << "the alpha mask, cleared";
    EXPECT_EQ(m.u32(kDesc + 32), 0xABABABABu) << "nothing after the 32 bytes";

    EXPECT_EQ(method(shown, slot::kFlip, {0, 0}), 0u);
    EXPECT_EQ(method(shown, slot::kLock, {0, kDesc, 1, 0}), 0u);
    EXPECT_EQ(m.u32(kDesc + 36), back_pixels) << "after a flip the primary shows the former back buffer's pixels";
    EXPECT_EQ(surface(surface(shown).back_buffer).pixels, front_pixels);
  }
}

TEST_F(Surfaces, ColourKeysAndThePaletteAreSetOnlyByAnAddress) {
  const std::uint32_t s = make(4, 4, 16);
  m.set_u32(kKey, 0x12345678);
  m.set_u32(kKey + 4, 0xFFFFFFFF);
  EXPECT_EQ(method(s, slot::kSetColorKey, {0x8, kKey}), 0u);
  EXPECT_EQ(surface(s).colour_key, 0x5678u);
  EXPECT_EQ(method(s, slot::kSetColorKey, {0x2, 0}), 0u);
  EXPECT_EQ(surface(s).colour_key, 0x5678u) << "a null key changes nothing";

  const std::uint32_t palette = create_palette(dd, 0);
  EXPECT_EQ(method(s, slot::kSetPalette, {palette}), 0u);
  EXPECT_EQ(state().current_palette, palette);
  EXPECT_EQ(method(s, slot::kSetPalette, {0}), 0u);
  EXPECT_EQ(state().current_palette, palette) << "null changes nothing";
}

TEST_F(Surfaces, ASurfaceTooLargeForTheGuestHeapEndsTheRun) {
  struct Case {
    const char* name;
    std::uint32_t width, height, depth;
  };
  const Case cases[] = {
      {"4 GiB: 0 in 32 bits", 0x10000, 0x10000, 8},
      {"8 GiB", 0x10000, 0x10000, 16},
      {"2 GiB: fits 32 bits, not the heap", 0x8000, 0x8000, 16},
      {"just above 4 GiB in 32 bits wraps to 2 bytes", 0x80000001u, 2, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_display_mode(dd, 640, 480, c.depth);
    EXPECT_EQ(fatal_message([&] { offscreen(dd, c.width, c.height); }), "the game's heap is full");
    set_display_mode(dd, c.width, c.height, c.depth);
    EXPECT_EQ(fatal_message([&] { primary(dd, false); }), "the game's heap is full");
  }
}

TEST_F(Surfaces, AnUnknownSurfaceEndsTheRunNamingItsAddress) {
  const std::uint32_t good = make(8, 8, 16);
  const std::uint32_t stranger = new_guest_com_object(m, state().surface_table);
  char expected[32];
  std::snprintf(expected, sizeof expected, "no surface at 0x%x", stranger);
  struct Case {
    const char* name;
    std::uint32_t object, offset;
    std::vector<std::uint32_t> args;
  };
  const Case cases[] = {
      {"GetSurfaceDesc", stranger, slot::kGetSurfaceDesc, {kDesc}},
      {"Lock", stranger, slot::kLock, {0, kDesc, 0, 0}},
      {"GetPixelFormat", stranger, slot::kGetPixelFormat, {kDesc}},
      {"GetAttachedSurface", stranger, slot::kGetAttachedSurface, {0, kOut}},
      {"Flip", stranger, slot::kFlip, {0, 0}},
      {"Blt", stranger, slot::kBlt, {0, good, 0, 0, 0}},
      {"Blt from it", good, slot::kBlt, {0, stranger, 0, 0, 0}},
      {"BltFast", stranger, slot::kBltFast, {0, 0, good, 0, 0}},
      {"BltFast from it", good, slot::kBltFast, {0, 0, stranger, 0, 0}},
      {"SetColorKey", stranger, slot::kSetColorKey, {0x8, kKey}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fatal_message([&] {
                const std::uint32_t target = m.u32(m.u32(c.object) + c.offset);
                for (auto it = c.args.rbegin(); it != c.args.rend(); ++it) m.push32(*it);
                m.push32(c.object);
                m.push32(kReturnSentinel);
                cpu::dispatch(m, target);
              }),
              expected);
    m.esp = cpu::kInitialEsp;
  }

  state().surfaces.at(good).back_buffer = stranger;
  EXPECT_EQ(fatal_message([&] { method(good, slot::kFlip, {0, 0}); }), expected) << "a lost back buffer";
}

// --- colour fills ---------------------------------------------------------------------------

TEST_F(Surfaces, AColourFillWritesTheLowBitsOfTheColourInsideTheSurfaceOnly) {
  struct Case {
    const char* name;
    std::uint32_t depth;
    std::optional<std::array<std::uint32_t, 4>> rect;  // none: the whole surface
    std::uint32_t left, top, right, bottom;             // what gets filled
  };
  const Case cases[] = {
      {"8 bits, whole", 8, std::nullopt, 0, 0, 20, 10},
      {"16 bits, whole", 16, std::nullopt, 0, 0, 20, 10},
      {"a rectangle", 16, std::array<std::uint32_t, 4>{2, 3, 5, 7}, 2, 3, 5, 7},
      {"beyond the right and bottom edges", 8, std::array<std::uint32_t, 4>{15, 8, 1000, 0x7FFFFFFF}, 15, 8, 20, 10},
      {"a negative left lies beyond every surface", 16, std::array<std::uint32_t, 4>{0xFFFFFFF6u, 0, 5, 5}, 0, 0, 0,
       0},
      {"right before left", 8, std::array<std::uint32_t, 4>{6, 0, 2, 5}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t target = make(20, 10, c.depth);
    const std::uint32_t neighbour = make(20, 10, c.depth);  // next on the heap
    const std::uint32_t before = c.depth == 8 ? 0xEE : 0xEEEE;
    fill(target, before);
    fill(neighbour, before);
    m.set_u32(kFx, 100);
    m.set_u32(kFx + 80, 0x12345678);
    if (c.rect) plant_rect(kRect, (*c.rect)[0], (*c.rect)[1], (*c.rect)[2], (*c.rect)[3]);
    EXPECT_EQ(method(target, slot::kBlt, {c.rect ? kRect : 0, 0, 0, 0x400, kFx}), 0u);
    const std::uint32_t filled = c.depth == 8 ? 0x78 : 0x5678;
    for (std::uint32_t y = 0; y < 10; ++y) {
      for (std::uint32_t x = 0; x < 20; ++x) {
        const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        ASSERT_EQ(pixel(target, x, y), inside ? filled : before) << x << ", " << y;
      }
    }
    EXPECT_EQ(pixels(neighbour), std::vector<std::uint32_t>(200, before));
  }
}

// --- copies ---------------------------------------------------------------------------------------

struct Placement {
  std::uint32_t x, y;
  std::optional<std::array<std::uint32_t, 4>> source_rect;  // none: the whole source
};

struct CopyCase {
  const char* name;
  std::uint32_t destination_w, destination_h, source_w, source_h;
  Placement placement;
};

using Rect4 = std::array<std::uint32_t, 4>;

const CopyCase kCopyCases[] = {
    {"the whole source inside", 40, 30, 10, 8, {10, 5, std::nullopt}},
    {"part of the source at the corner", 40, 30, 50, 50, {0, 0, Rect4{5, 6, 25, 16}}},
    {"640 wide, 100 wide at x 600: 40 columns", 640, 4, 100, 4, {600, 0, std::nullopt}},
    {"past the bottom of the destination", 20, 10, 8, 8, {3, 6, std::nullopt}},
    {"x of -1 draws nothing", 20, 10, 8, 8, {0xFFFFFFFFu, 0, std::nullopt}},
    {"y of -1 draws nothing", 20, 10, 8, 8, {0, 0xFFFFFFFFu, std::nullopt}},
    {"x far beyond draws nothing", 20, 10, 8, 8, {0x80000000u, 2, std::nullopt}},
    {"a source right edge of -1 is clipped to the source", 20, 10, 8, 8, {0, 0, Rect4{2, 1, 0xFFFFFFFFu, 5}}},
    {"a source bottom of -1 is clipped to the source", 20, 10, 8, 8, {0, 0, Rect4{0, 2, 4, 0xFFFFFFFFu}}},
    {"a source top near 4 G reads nothing", 20, 10, 8, 8, {0, 0, Rect4{0, 0xFFFFFFF0u, 4, 0xFFFFFFFFu}}},
    {"a source left near 4 G reads nothing", 20, 10, 8, 8, {0, 0, Rect4{0xFFFFFFF0u, 0, 0xFFFFFFFFu, 4}}},
    {"bottom above top", 20, 10, 8, 8, {0, 0, Rect4{0, 5, 4, 2}}},
    {"left at right", 20, 10, 8, 8, {0, 0, Rect4{4, 0, 4, 4}}},
    {"a source rectangle beyond the source", 20, 10, 8, 8, {0, 0, Rect4{9, 0, 12, 4}}},
};

// The source pixel value at (x, y), by depth; some equal the keys the tests use.
std::uint32_t source_value(std::uint32_t x, std::uint32_t y, std::uint32_t depth) {
  const std::uint32_t v = (x * 7 + y * 13 + 1) * 0x0101u;
  return depth == 8 ? (v & 0xFF) : (v & 0xFFFF);
}

std::uint32_t moved(std::uint32_t value, std::uint32_t from_depth, std::uint32_t to_depth) {
  if (from_depth == to_depth) return value;
  return to_depth == 8 ? (value & 0xFF) : value;  // 8 to 16 widens the index, no palette
}

class Copies : public Surfaces {
 protected:
  // Runs one copy and checks the destination against a model driven from
  // the destination's side, and that the surface after it is untouched.
  void check(const CopyCase& c, std::uint32_t destination_depth, std::uint32_t source_depth, bool fast, bool key_on,
             std::uint16_t key) {
    const std::uint32_t destination = make(c.destination_w, c.destination_h, destination_depth);
    const std::uint32_t guard = make(16, 4, destination_depth);
    const std::uint32_t source = make(c.source_w, c.source_h, source_depth);
    const std::uint32_t before = destination_depth == 8 ? 0xEE : 0xEEEE;
    fill(destination, before);
    fill(guard, before);
    for (std::uint32_t y = 0; y < c.source_h; ++y)
      for (std::uint32_t x = 0; x < c.source_w; ++x) set_pixel(source, x, y, source_value(x, y, source_depth));
    m.set_u32(kKey, 0xABCD0000u | key);
    EXPECT_EQ(method(source, slot::kSetColorKey, {0x8, kKey}), 0u);

    const Placement& p = c.placement;
    if (p.source_rect) {
      const Rect4& r = *p.source_rect;
      plant_rect(kSourceRect, r[0], r[1], r[2], r[3]);
    }
    const std::uint32_t source_rect = p.source_rect ? kSourceRect : 0;
    if (fast) {
      EXPECT_EQ(method(destination, slot::kBltFast, {p.x, p.y, source, source_rect, key_on ? 0x11u : 0x10u}), 0u);
    } else {
      // Only the destination rectangle's corner counts: no stretching.
      plant_rect(kRect, p.x, p.y, p.x + 3, p.y + 2);
      EXPECT_EQ(method(destination, slot::kBlt, {kRect, source, source_rect, key_on ? 0x9000u : 0x1000u, 0}), 0u);
    }

    const Rect4 from = p.source_rect.value_or(Rect4{0, 0, c.source_w, c.source_h});
    for (std::uint32_t y = 0; y < c.destination_h; ++y) {
      for (std::uint32_t x = 0; x < c.destination_w; ++x) {
        std::uint32_t expected = before;
        const std::int64_t column = std::int64_t{x} - p.x, row = std::int64_t{y} - p.y;
        const std::int64_t sx = from[0] + column, sy = from[1] + row;
        if (column >= 0 && row >= 0 && sx < from[2] && sy < from[3] && sx < c.source_w && sy < c.source_h) {
          const std::uint32_t value =
              source_value(static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy), source_depth);
          if (!(key_on && value == key)) expected = moved(value, source_depth, destination_depth);
        }
        ASSERT_EQ(pixel(destination, x, y), expected) << "at " << x << ", " << y;
      }
    }
    EXPECT_EQ(pixels(guard), std::vector<std::uint32_t>(64, before)) << "nothing written past the destination";
  }
};

TEST_F(Copies, ClipToBothSurfacesWithoutWrappingRound) {
  for (const CopyCase& c : kCopyCases) {
    for (const bool fast : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (fast ? " (BltFast)" : " (Blt)"));
      check(c, 16, 16, fast, false, 0);
    }
  }
}

TEST_F(Copies, ConvertBetweenDepthsAndSkipKeyedPixels) {
  const CopyCase inside{"", 40, 30, 12, 10, {4, 3, std::nullopt}};
  struct Case {
    const char* name;
    std::uint32_t destination_depth, source_depth;
    bool key_on;
    std::uint16_t key;
  };
  const Case cases[] = {
      {"16 to 16", 16, 16, false, 0},
      {"8 to 8", 8, 8, false, 0},
      {"8 to 16 widens the index", 16, 8, false, 0},
      {"16 to 8 keeps the low byte", 8, 16, false, 0},
      {"a 16-bit key", 16, 16, true, static_cast<std::uint16_t>(source_value(2, 1, 16))},
      {"an 8-bit key, widened", 16, 8, true, static_cast<std::uint16_t>(source_value(2, 1, 8))},
      {"a key of 0x0100 never matches an 8-bit pixel", 8, 8, true, 0x0100},
      {"a key set but not asked for", 16, 16, false, static_cast<std::uint16_t>(source_value(2, 1, 16))},
  };
  for (const Case& c : cases) {
    for (const bool fast : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (fast ? " (BltFast)" : " (Blt)"));
      check(inside, c.destination_depth, c.source_depth, fast, c.key_on, c.key);
    }
  }
}

TEST_F(Surfaces, BltWithoutASourceOrAFillDrawsNothing) {
  const std::uint32_t s = make(4, 4, 16);
  fill(s, 0x1234);
  EXPECT_EQ(method(s, slot::kBlt, {0, 0, 0, 0x1000, 0}), 0u);
  EXPECT_EQ(pixels(s), std::vector<std::uint32_t>(16, 0x1234));
}

// --- flips -------------------------------------------------------------------------------------------

TEST_F(Surfaces, AFlipCountsAFrameEndsItAndDropsTheDibFrame) {
  const std::uint32_t shown = primary(dd, true);
  const std::uint32_t lone = offscreen(dd, 8, 8);
  state().dib_frame = std::vector<std::uint16_t>(640 * 480, 0xFFFF);
  for (const std::uint32_t surface_object : {shown, lone}) {
    SCOPED_TRACE(surface_object == shown ? "the primary" : "an off-screen surface without a back buffer");
    const std::uint64_t frames = host_state->presented_frames;
    clock->advance_ms(3);
    const std::uint64_t sleeps = clock->sleeps();
    EXPECT_EQ(method(surface_object, slot::kFlip, {0, 0}), 0u);
    EXPECT_EQ(host_state->presented_frames, frames + 1);
    EXPECT_FALSE(state().dib_frame);
    EXPECT_EQ(clock->sleeps(), sleeps + 1) << "the frame wait held the frame to the display";
    EXPECT_EQ(host_state->frame_end_ns, clock->monotonic_ns()) << "the frame ended now";
  }
}

}  // namespace
}  // namespace host::testing
