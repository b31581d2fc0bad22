#include "host/video/frame_capture.h"

#include <cstring>

#include "host/mod/host_state.h"

namespace host::video {

namespace {

thread_local std::optional<CapturedPicture> latest_frame;

CapturedPicture sized(std::uint32_t width, std::uint32_t height) {
  CapturedPicture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.resize(std::size_t{width} * height * 3);
  return picture;
}

// Each pixel of the view, row by row, through `colour` (the pixel's bytes to RGB).
template <class ToRgb>
std::optional<CapturedPicture> convert(const PixelView& view, ToRgb colour) {
  if (!view.pixels) return std::nullopt;
  CapturedPicture picture = sized(view.width, view.height);
  std::uint8_t* out = picture.rgb.data();
  for (std::uint32_t y = 0; y < view.height; ++y) {
    const std::uint8_t* row = view.pixels + std::size_t{y} * view.pitch;
    for (std::uint32_t x = 0; x < view.width; ++x) {
      const Rgb c = colour(row + std::size_t{x} * view.bytes_per_pixel);
      *out++ = c.red;
      *out++ = c.green;
      *out++ = c.blue;
    }
  }
  return picture;
}

std::optional<CapturedPicture> from_words(const PixelView& view) {
  return convert(view, [](const std::uint8_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    return Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
               static_cast<std::uint8_t>(value)};
  });
}

std::optional<CapturedPicture> from_rgb565(const PixelView& view) {
  return convert(view, [](const std::uint8_t* p) {
    std::uint16_t value;
    std::memcpy(&value, p, 2);
    return expand_rgb565(value);
  });
}

// 8-bit pixels through the palette (256 RGB entries; a grey ramp without one).
std::optional<CapturedPicture> from_palette(const PixelView& view) {
  const std::uint8_t* palette = view.palette;
  return convert(view, [palette](const std::uint8_t* p) {
    const std::uint8_t index = *p;
    if (!palette) return Rgb{index, index, index};
    return Rgb{palette[index * 3], palette[index * 3 + 1], palette[index * 3 + 2]};
  });
}

}  // namespace

std::optional<CapturedPicture>& latest_gl_frame() { return latest_frame; }

Rgb expand_rgb565(std::uint16_t value) {
  const unsigned r = value >> 11, g = (value >> 5) & 0x3F, b = value & 0x1F;
  return {static_cast<std::uint8_t>(r * 255 / 31), static_cast<std::uint8_t>(g * 255 / 63),
          static_cast<std::uint8_t>(b * 255 / 31)};
}

std::optional<CapturedPicture> capture_frame(cpu::MachineState& m) {
  ::HostState& host = host_of(m);
  if (latest_frame) return latest_frame;
  const PictureSources& sources = host.picture_sources;

  if (sources.dib_frame) {
    if (const std::optional<PixelView> dib = sources.dib_frame(host)) {
      if (auto picture = from_rgb565(*dib)) return picture;
    }
  }
  if (const std::optional<GlidePicture> glide = sources.glide ? sources.glide(host) : std::nullopt) {
    if (!glide->on_card) {
      if (auto picture = from_words(glide->front)) return picture;
    } else if (sources.read_glide_front) {
      // A failed read-back falls through to the primary surface.
      if (const std::optional<PixelView> front = sources.read_glide_front(host)) {
        if (auto picture = from_words(*front)) return picture;
      }
    }
  }
  if (sources.primary_surface) {
    if (const std::optional<PixelView> primary = sources.primary_surface(host)) {
      if (primary->bytes_per_pixel == 1) return from_palette(*primary);
      if (primary->bytes_per_pixel == 2) return from_rgb565(*primary);
    }
  }
  return std::nullopt;
}

}  // namespace host::video
