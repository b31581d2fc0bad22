// Screenshots: the frame buffer as an uncompressed 24-bit TGA file, at full
// size or averaged down, under a given or a numbered name.
#include <string>

#include <algorithm>

#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/render_start.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/view_records.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace renderer;

namespace {

constexpr Address kScreenshotCounter = 0x4f31bc;
constexpr Address kWindowHeight = backend::kVideoHeight;

constexpr Address kThumbnailKeyword = 0x4f33f4;
constexpr Address kSilentKeyword = 0x4f33ec;
constexpr Address kThumbnailNameFormat = 0x4f3388;
constexpr Address kThumbnailWrittenFormat = 0x4f337c;
constexpr Address kPlainNameFormat = 0x4f33d8;
constexpr Address kNumberedNameFormat = 0x4f335c;
constexpr Address kAllNumbersTakenText = 0x4f33b4;
constexpr Address kAfterShotFormat = 0x4f339c;

constexpr i32 kAllTaken = 10000;
constexpr u32 kHeaderBytes = 18;
constexpr u32 kGlRgb = 0x1907, kGlUnsignedByte = 0x1401;
// The largest file a screenshot may need (the scaled size comes from the
// console): beyond it the request is refused.
constexpr u64 kLargestFile = 0x40000000;

bool same_text(const Machine& m, Ptr a, Ptr b) { return crt::read_text(m, a) == crt::read_text(m, b); }

void write_header(Machine& m, Ptr file, i32 width, i32 height) {
  for (u32 i = 0; i < kHeaderBytes; ++i) m.set_u8(file + i, 0);
  m.set_u8(file + 2, 2);
  m.set_u8(file + 12, u8(width));
  m.set_u8(file + 13, u8(width >> 8));
  m.set_u8(file + 14, u8(height));
  m.set_u8(file + 15, u8(height >> 8));
  m.set_u8(file + 16, 24);
}

bool gamma_applies(const Machine& m) {
  return m.i32(images::kOverbrightBits) >= 1 && m.u32(backend::kGammaSupported) != 0;
}

void format_number(Machine& m, Address caller, Ptr name, i32 n) {
  routines::call_routine<u32>(m, caller, routines::kStringFormatBounded, name, 128, kNumberedNameFormat, n / 1000,
                              (n % 1000) / 100, (n % 100) / 10, n % 10);
}

}  // namespace

GUEST_CDECL(0x460220, render_screenshot_command, void, ()) {
  const StackBuffer name(m, 128);
  const StackBuffer command_line(m, 64);
  const auto argument = [&](i32 i) { return call_service(m, self, kCommandArgument, i); };

  const Ptr first = argument(1);
  if (same_text(m, first, kThumbnailKeyword)) {
    const Ptr world = m.u32(kWorldRecord);
    if (world == 0) return;  // no world loaded: nothing to picture
    routines::call_routine<u32>(m, self, routines::kStringFormatBounded, name.address(), 128, kThumbnailNameFormat,
                                world + 64);
    call(m, render_screenshot_write_scaled, name.address(), 128, 128);
    renderer_print(m, self, 0, kThumbnailWrittenFormat, name.address());
    return;
  }
  const bool silent = same_text(m, first, kSilentKeyword);
  const i32 count = i32(call_service(m, self, renderer::kCommandArgumentCount));
  if (count >= 2 && !silent) {
    if (crt::strchr(m, first, '/') != 0) {
      const u32 length = crt::text_length(m, first, 127);
      for (u32 i = 0; i < length; ++i) m.set_u8(name + i, m.u8(first + i));
      m.set_u8(name + length, 0);
    } else {
      routines::call_routine<u32>(m, self, routines::kStringFormatBounded, name.address(), 128, kPlainNameFormat, first);
    }
    if (count >= 3) {
      const i32 width = call(m, crt_atol, argument(2));
      const i32 height = call(m, crt_atol, argument(3));
      if (width != 0 && height != 0) {
        // A size from the console that can't make a picture is refused.
        if (width < 0 || height < 0 || 3 * u64(width) * u64(height) + kHeaderBytes > kLargestFile) return;
        call(m, render_screenshot_write_scaled, name.address(), width, height);
        return;
      }
    }
  } else {
    i32 counter = m.i32(kScreenshotCounter);
    if (counter == -1) {
      for (counter = 0; counter <= 9999; ++counter) {
        m.set_i32(kScreenshotCounter, counter);
        format_number(m, self, name, counter);
        if (i32(call_service(m, self, kLoadFile, name.address(), 0)) < 1) break;
      }
      m.set_i32(kScreenshotCounter, counter);
    } else if (counter != kAllTaken) {
      format_number(m, self, name, counter);
    }
    if (counter == kAllTaken) {
      renderer_print(m, self, 0, kAllNumbersTakenText);
      return;
    }
    m.set_i32(kScreenshotCounter, counter + 1);
  }
  call(m, render_screenshot_write, 0, 0, m.i32(kWindowWidth), m.i32(kWindowHeight), name.address());
  if (!silent) {
    routines::call_routine<u32>(m, self, routines::kStringFormatBounded, command_line.address(), 64, kAfterShotFormat,
                                name.address());
    call_service(m, self, kCommandSubmit, 0, command_line.address());
  }
}

GUEST_CDECL(0x45fea0, render_screenshot_write, void, (i32 x, i32 y, i32 width, i32 height, Ptr name)) {
  const u32 window = u32(m.i32(kWindowWidth)) * u32(m.i32(kWindowHeight));
  // The region must fit in the buffer, which holds the whole window.
  if (width < 0 || height < 0 || u64(width) * u64(height) > window) return;
  const u32 pixels = u32(width) * u32(height);
  const Ptr file = call_service(m, self, kAllocFile, 3 * window + kHeaderBytes);
  write_header(m, file, width, height);
  call_gl(m, self, gl_call::glReadPixels, x, y, width, height, kGlRgb, kGlUnsignedByte, file + kHeaderBytes);
  for (u32 i = 0; i < pixels; ++i) {
    const Ptr p = file + kHeaderBytes + 3 * i;
    const u8 red = m.u8(p);
    m.set_u8(p, m.u8(p + 2));
    m.set_u8(p + 2, red);
  }
  if (gamma_applies(m)) call(m, render_gamma_correct_pixels, file + kHeaderBytes, i32(3 * window));
  call_service(m, self, kSaveFile, name, file, 3 * pixels + kHeaderBytes);
  call_service(m, self, kFreeForCgame, file);
}

GUEST_CDECL(0x45ffa0, render_screenshot_write_scaled, void, (Ptr name, i32 width, i32 height)) {
  const i32 window_width = m.i32(kWindowWidth), window_height = m.i32(kWindowHeight);
  if (width <= 0 || height <= 0 || window_width <= 0 || window_height <= 0 ||
      3 * u64(width) * u64(height) + kHeaderBytes > kLargestFile)
    return;
  const u32 n = u32(width) * u32(height);
  const Ptr source = call_service(m, self, kAllocFile, 3 * u32(window_width) * u32(window_height));
  const Ptr file = call_service(m, self, kAllocFile, 3 * n + kHeaderBytes);
  write_header(m, file, width, height);
  call_gl(m, self, gl_call::glReadPixels, 0, 0, window_width, window_height, kGlRgb, kGlUnsignedByte, source);
  const float step_x = to_f32(double(window_width) / (4.0 * width));
  const float step_y = to_f32(double(window_height) / (3.0 * height));
  for (i32 y = 0; y < height; ++y) {
    for (i32 x = 0; x < width; ++x) {
      u32 sums[3] = {0, 0, 0};
      for (i32 r = 3 * y; r < 3 * y + 3; ++r) {
        const i32 row = std::min(ftol(double(r) * step_y), window_height - 1);
        for (i32 c = 4 * x; c < 4 * x + 4; ++c) {
          const i32 column = std::min(ftol(double(c) * step_x), window_width - 1);
          const Ptr p = source + 3 * (u32(row) * u32(window_width) + u32(column));
          for (u32 k = 0; k < 3; ++k) sums[k] += m.u8(p + k);
        }
      }
      const Ptr out = file + kHeaderBytes + 3 * (u32(y) * u32(width) + u32(x));
      m.set_u8(out, u8(sums[2] / 12));
      m.set_u8(out + 1, u8(sums[1] / 12));
      m.set_u8(out + 2, u8(sums[0] / 12));
    }
  }
  if (gamma_applies(m)) call(m, render_gamma_correct_pixels, file + kHeaderBytes, i32(3 * n));
  call_service(m, self, kSaveFile, name, file, 3 * n + kHeaderBytes);
  call_service(m, self, kFreeForCgame, file);
  call_service(m, self, kFreeForCgame, source);
}

GUEST_CDECL(0x46e040, render_gamma_correct_pixels, void, (Ptr bytes, i32 count)) {
  for (i32 i = 0; i < count; ++i) m.set_u8(bytes + u32(i), m.u8(images::kGammaTable + m.u8(bytes + u32(i))));
}

}  // namespace engine
