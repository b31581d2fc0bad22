// Glide's linear frame buffer: a fixed 640 x 480 block of RGB565 pixels in
// guest memory. A read lock fills it with the picture; a write lock fills
// it with the marker 0xF81F, and the write unlock draws every pixel the
// guest changed into the chosen colour buffer, enlarged to the render
// scale. Two things keep frames drawn only in 2D right: the back buffer of
// such a frame starts from the last shown picture, and the area under the
// cursor is saved before the 2D overlay is drawn over a 3D frame, so that
// picture never shows a stale cursor.
#pragma once

#include <cstdint>
#include <span>

#include "cpu/machine_state.h"
#include "host/glide/glide_state.h"

namespace host {

inline constexpr std::uint32_t kLfbWidth = 640, kLfbHeight = 480;
inline constexpr std::uint32_t kLfbPixels = kLfbWidth * kLfbHeight;
inline constexpr std::uint32_t kLfbStride = kLfbWidth * 2;
inline constexpr std::uint16_t kLfbUnwritten = 0xF81F;  // a write lock's marker
inline constexpr std::uint32_t kLfbRowsPerJob = 8;

// RGB565 to 0x00RRGGBB, each component floor(c x 255 / max).
constexpr std::uint32_t xrgb_from_rgb565(std::uint16_t pixel) {
  const std::uint32_t r5 = pixel >> 11, g6 = (pixel >> 5) & 0x3Fu, b5 = pixel & 0x1Fu;
  return ((r5 * 2'156'535u) >> 18) << 16 | ((g6 * 4'244'475u) >> 20) << 8 | ((b5 * 2'156'535u) >> 18);
}
// 0x00RRGGBB to RGB565 by dropping the low bits.
constexpr std::uint16_t rgb565_from_xrgb(std::uint32_t pixel) {
  return static_cast<std::uint16_t>(((pixel >> 19) & 0x1Fu) << 11 | ((pixel >> 10) & 0x3Fu) << 5 |
                                    ((pixel >> 3) & 0x1Fu));
}

// Draws the written pixels of the 640 x 480 block into `target` (width
// 640 x scale), each as a scale x scale square, over the pool's
// participants in jobs of 8 guest rows.
void compose_lfb(std::span<const std::uint16_t> block, std::span<std::uint32_t> target, std::uint64_t scale,
                 const PoolHandle& pool);

// The processor path's rectangle under a cursor at (x, y) in guest pixels:
// from 16 pixels left and above to 32 right and 48 below, within the picture.
struct CursorArea {
  std::uint64_t x0 = 0, y0 = 0, width = 0, height = 0;
};
CursorArea cursor_area(std::int32_t x, std::int32_t y, std::uint64_t scale, std::uint64_t width,
                       std::uint64_t height);

// grLfbLock (eax 1). Bit 0 of `type` set: a write lock. Buffer 0 is the
// front buffer, any other the back buffer. The write mode, origin and
// pixel pipeline are ignored: the record at `info` always says RGB565,
// stride 1,280, upper-left origin.
std::uint32_t gr_lfb_lock(cpu::MachineState& m, std::uint32_t type, std::uint32_t buffer, std::uint32_t write_mode,
                          std::uint32_t origin, std::uint32_t pixel_pipeline, cpu::GuestAddress info);
// grLfbUnlock (eax 1): a write unlock draws what was written; a read unlock
// does nothing.
std::uint32_t gr_lfb_unlock(cpu::MachineState& m, std::uint32_t type, std::uint32_t buffer);

}  // namespace host
