#include "host/glide/glide_lfb.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/glide/glide_card.h"
#include "host/glide/guest_bytes.h"
#include "sys/fatal.h"

namespace host {

namespace {

using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

bool lfb_pixel_written(u16 pixel) { return pixel != kLfbUnwritten; }

// The guest block as host pixels. It lies on the guest heap, inside the
// guest space, so the whole of it is there.
std::span<u16> guest_block(cpu::MachineState& m, cpu::GuestAddress address) {
  return {reinterpret_cast<u16*>(m.ptr(address)), kLfbPixels};
}

// One composition job: 8 guest rows of the block and the scaled rows they
// become.
struct LfbJob {
  std::span<const u16> source;  // 8 x 640 pixels
  std::span<u32> destination;   // 8 x scale rows of 640 x scale pixels
};

struct LfbJobList {
  std::mutex lock;
  std::vector<LfbJob> jobs;
  u64 scale = 1;
};

void compose_lfb_rows(void* data) {
  LfbJobList& list = *static_cast<LfbJobList*>(data);
  const u64 s = list.scale;
  const u64 row_width = kLfbWidth * s;
  std::vector<u32> row(row_width);
  for (;;) {
    LfbJob job;
    {
      const std::lock_guard<std::mutex> hold(list.lock);
      if (list.jobs.empty()) return;
      job = list.jobs.back();
      list.jobs.pop_back();
    }
    const u64 rows = job.source.size() / kLfbWidth;
    for (u64 y = 0; y < rows; ++y) {
      const u16* source = job.source.data() + y * kLfbWidth;
      u32* destination = job.destination.data() + y * s * row_width;
      u32 x = 0;
      while (x < kLfbWidth) {
        if (!lfb_pixel_written(source[x])) {
          ++x;
          continue;
        }
        const u32 run_start = x;
        u32* out = row.data();
        for (; x < kLfbWidth && lfb_pixel_written(source[x]); ++x) {
          const u32 colour = xrgb_from_rgb565(source[x]);
          for (u64 i = 0; i < s; ++i) *out++ = colour;
        }
        const u64 run_pixels = static_cast<u64>(out - row.data());
        for (u64 copy = 0; copy < s; ++copy)
          std::memcpy(destination + copy * row_width + run_start * s, row.data(), run_pixels * sizeof(u32));
      }
    }
  }
}

// Buffer 0 is the front buffer, any other the back buffer.
u64 requested_index(const GlideState& glide, u32 buffer) {
  return buffer == 0 ? 1 - glide.back_buffer : glide.back_buffer;
}

double seconds_since(::HostState& host, u64 start_ns) {
  const u64 now = host.clock->monotonic_ns();
  return now > start_ns ? static_cast<double>(now - start_ns) / 1e9 : 0.0;
}

bool tracing_lfb(const cpu::MachineState& m) { return m.import_filter == "lfb"; }

GlideState& glide_or_stop(cpu::MachineState& m) {
  GlideState* glide = host_of(m).glide.get();
  if (glide == nullptr) sys::fatal_error("Glide isn't open");
  return *glide;
}

// The first write lock of the back buffer in a frame without 3D drawing:
// the frame starts from the last shown picture, with the area under the
// cursor as it was before the cursor was drawn.
void apply_background(GlideState& glide) {
  glide.background_applied = true;
  if (glide.gl_backend) {
    const GlideCardOperations& card = card_of(glide);
    if (!glide.gl_background_ready) {
      card.compose_background(*glide.gl_backend, 1 - glide.back_buffer, glide.gl_cursor_save);
      glide.gl_background_ready = true;
    }
    card.copy_composed(*glide.gl_backend, glide.back_buffer);
    return;
  }
  if (!glide.lfb_background) {
    std::vector<u32> background = glide.colour_buffers[1 - glide.back_buffer];
    const CursorSave& save = glide.cursor_save;
    if (save.width > 0 && save.x0 < glide.width) {
      const u64 copy = std::min(save.width, glide.width - save.x0);
      const u64 rows = save.pixels.size() / save.width;
      for (u64 row = 0; row < rows && save.y0 + row < glide.height; ++row)
        std::memcpy(background.data() + (save.y0 + row) * glide.width + save.x0,
                    save.pixels.data() + row * save.width, copy * sizeof(u32));
    }
    glide.lfb_background = std::move(background);
  }
  glide.colour_buffers[glide.back_buffer] = *glide.lfb_background;
}

void save_cursor_area(GlideState& glide, const CursorPos& cursor) {
  const CursorArea area = cursor_area(cursor.x, cursor.y, glide.scale, glide.width, glide.height);
  if (glide.gl_backend) {
    if (area.width > 0 && area.height > 0) {
      glide.gl_cursor_save = {1, static_cast<u32>(area.x0), static_cast<u32>(area.y0), static_cast<u32>(area.width),
                              static_cast<u32>(area.height)};
      card_of(glide).save_cursor_area(*glide.gl_backend, glide.back_buffer, glide.gl_cursor_save);
    } else {
      glide.gl_cursor_save = {};
    }
    return;
  }
  CursorSave& save = glide.cursor_save;
  save.x0 = area.x0;
  save.y0 = area.y0;
  save.width = area.width;
  save.pixels.resize(area.width * area.height);
  const std::vector<u32>& back = glide.colour_buffers[glide.back_buffer];
  for (u64 row = 0; row < area.height; ++row)
    std::memcpy(save.pixels.data() + row * area.width, back.data() + (area.y0 + row) * glide.width + area.x0,
                area.width * sizeof(u32));
}

void print_unlock_trace(u32 buffer, std::span<const u16> block) {
  u64 written = 0;
  u32 min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (u32 i = 0; i < kLfbPixels; ++i) {
    if (!lfb_pixel_written(block[i])) continue;
    const u32 x = i % kLfbWidth, y = i / kLfbWidth;
    if (written == 0) {
      min_x = max_x = x;
      min_y = max_y = y;
    } else {
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
    ++written;
  }
  std::printf("lfb unlock buffer %" PRId32 ": %" PRIu64 " pixels written, x %" PRIu32 "-%" PRIu32 ", y %" PRIu32
              "-%" PRIu32 "\n",
              static_cast<std::int32_t>(buffer), written, min_x, max_x, min_y, max_y);
}

}  // namespace

void compose_lfb(std::span<const u16> block, std::span<u32> target, u64 scale, const PoolHandle& pool) {
  LfbJobList list;
  list.scale = scale;
  const u64 target_rows_per_job = kLfbRowsPerJob * scale * kLfbWidth * scale;
  for (u32 y = 0; y < kLfbHeight; y += kLfbRowsPerJob) {
    list.jobs.push_back({block.subspan(y * kLfbWidth, kLfbRowsPerJob * kLfbWidth),
                         target.subspan(y / kLfbRowsPerJob * target_rows_per_job, target_rows_per_job)});
  }
  pool_run(pool, {compose_lfb_rows, &list});
}

CursorArea cursor_area(std::int32_t x, std::int32_t y, u64 scale, u64 width, u64 height) {
  // Signed, as the cursor may sit near the top left.
  const std::int64_t s = static_cast<std::int64_t>(scale);
  const std::int64_t x0 = std::max<std::int64_t>(std::int64_t{x} - 16, 0) * s;
  const std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(width), (std::int64_t{x} + 32) * s);
  const std::int64_t y0 = std::max<std::int64_t>(std::int64_t{y} - 16, 0) * s;
  const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(height), (std::int64_t{y} + 48) * s);
  CursorArea area;
  area.x0 = static_cast<u64>(x0);
  area.y0 = static_cast<u64>(y0);
  area.width = static_cast<u64>(std::max<std::int64_t>(x1 - x0, 0));
  area.height = static_cast<u64>(std::max<std::int64_t>(y1 - y0, 0));
  return area;
}

u32 gr_lfb_lock(cpu::MachineState& m, u32 type, u32 buffer, u32 write_mode, u32 origin, u32 /*pixel_pipeline*/,
                cpu::GuestAddress info) {
  ::HostState& host = host_of(m);
  if (tracing_lfb(m)) {
    const GlideState* open = host.glide.get();
    std::printf("lfb lock kind %" PRId32 " buffer %" PRId32 " mode %" PRId32 " origin %" PRId32 " frame %" PRId64
                " 3d %s queued %" PRId64 "\n",
                static_cast<std::int32_t>(type), static_cast<std::int32_t>(buffer),
                static_cast<std::int32_t>(write_mode), static_cast<std::int32_t>(origin),
                open ? static_cast<std::int64_t>(open->swap_count) : 0, open && open->drew_3d ? "true" : "false",
                open ? static_cast<std::int64_t>(open->queue.triangles.size()) : 0);
  }
  GlideState& glide = glide_or_stop(m);
  flush_glide_queue(host, glide);
  const u64 start = host.clock->monotonic_ns();
  const bool write = (type & 1) != 0;
  const u64 index = requested_index(glide, buffer);

  if (write && buffer != 0 && !glide.drew_3d && !glide.background_applied) apply_background(glide);

  const std::span<u16> block = guest_block(m, glide.lfb_address);
  if (write) {
    std::fill(block.begin(), block.end(), kLfbUnwritten);
  } else if (glide.gl_backend) {
    card_of(glide).read_lfb(*glide.gl_backend, index, block.data(), block.size());
  } else {
    // The top-left pixel of each scaled square.
    const std::vector<u32>& colour = glide.colour_buffers[index];
    for (u32 y = 0; y < kLfbHeight; ++y) {
      const u32* row = colour.data() + y * glide.scale * glide.width;
      for (u32 x = 0; x < kLfbWidth; ++x) block[y * kLfbWidth + x] = rgb565_from_xrgb(row[x * glide.scale]);
    }
  }
  write_guest_word(m, info + 4, glide.lfb_address);
  write_guest_word(m, info + 8, kLfbStride);
  write_guest_word(m, info + 12, 0);  // RGB565
  write_guest_word(m, info + 16, 0);  // upper left

  glide.lfb_seconds += seconds_since(host, start);
  glide.lfb_lock_count += 1;
  return 1;
}

u32 gr_lfb_unlock(cpu::MachineState& m, u32 type, u32 buffer) {
  if ((type & 1) == 0) return 1;
  ::HostState& host = host_of(m);
  GlideState& glide = glide_or_stop(m);
  flush_glide_queue(host, glide);
  const u64 start = host.clock->monotonic_ns();
  const u64 index = requested_index(glide, buffer);

  if (buffer == 0) {
    glide.shown_pictures += 1;
  } else if (glide.drew_3d) {
    save_cursor_area(glide, host.cursor_pos);
  }
  const std::span<u16> block = guest_block(m, glide.lfb_address);
  if (tracing_lfb(m)) print_unlock_trace(buffer, block);

  if (glide.gl_backend) {
    card_of(glide).draw_lfb(*glide.gl_backend, index, block.data(), block.size());
  } else {
    compose_lfb(block, glide.colour_buffers[index], glide.scale, glide.pool);
  }
  glide.lfb_seconds += seconds_since(host, start);
  return 1;
}

}  // namespace host
