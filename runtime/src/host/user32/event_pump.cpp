#include "host/user32/event_pump.h"

#include <algorithm>
#include <optional>

#include "host/gl/gl_api.h"
#include "host/mod/host_state.h"
#include "host/user32/host_events.h"
#include "host/video/presentation.h"
#include "host/video/video_state.h"
#include "sys/fatal.h"

namespace host {

namespace {

using video::PresentMode;
using video::VideoState;
using VideoArea = HostArea<VideoState>;

constexpr std::uint8_t kDirectDrawKind = 0, kGlideKind = 1, kNothingYet = 2;
constexpr std::uint64_t kNoticeShownNs = 3'000'000'000ull;

std::uint64_t ns_between(std::uint64_t from_ns, std::uint64_t to_ns) { return to_ns >= from_ns ? to_ns - from_ns : 0; }
double seconds_between(std::uint64_t from_ns, std::uint64_t to_ns) {
  return static_cast<double>(ns_between(from_ns, to_ns)) / 1e9;
}

void drain_events(cpu::MachineState& m, VideoArea& record) {
  ::HostState& host = host_of(m);
  sdl3::SDL_Event event{};
  while (record->sdl.SDL_PollEvent(&event)) {
    if (record->mode == PresentMode::Processor) {
      record->sdl.SDL_ConvertEventToRenderCoordinates(record->renderer, &event);
    } else {
      to_guest_units(*record, event);
    }
    // The handler works on the window through the host state (the
    // fullscreen hotkey changes it).
    host.video.put(std::move(record));
    translate_host_event(m, event);
    record = host.video.take();
    if (!record) sys::fatal_error("the window's video record went missing while an event was handled");
  }
}

// The Glide picture when Glide is open and draws by the processor,
// otherwise the DirectDraw picture.
std::optional<PixelView> processor_picture(::HostState& host, const std::optional<GlidePicture>& glide) {
  if (glide) {
    if (glide->on_card) return std::nullopt;
    return glide->front;
  }
  const PictureSources& sources = host.picture_sources;
  return sources.directdraw ? sources.directdraw(host) : std::nullopt;
}

// Renderer mode: the SDL renderer shows the picture. False when there is none.
bool present_with_renderer(::HostState& host, VideoState& v, const std::optional<GlidePicture>& glide) {
  const std::optional<PixelView> picture = processor_picture(host, glide);
  if (!picture || !picture->pixels) return false;
  const auto& sdl = v.sdl;
  // Only the part of the texture the picture covers is updated, so a
  // picture smaller than the texture is never read past its end.
  const sdl3::SDL_Rect area{0, 0, std::min<int>(static_cast<int>(picture->width), v.processor_texture_width),
                            std::min<int>(static_cast<int>(picture->height), v.processor_texture_height)};
  sdl.SDL_UpdateTexture(v.processor_texture, &area, picture->pixels, static_cast<int>(picture->pitch));
  sdl.SDL_SetRenderDrawColor(v.renderer, 0, 0, 0, 255);
  sdl.SDL_RenderClear(v.renderer);
  sdl.SDL_RenderTexture(v.renderer, v.processor_texture, nullptr, nullptr);
  if (v.stats_overlay) video::draw_statistics_overlay(v);
  video::draw_message_overlay(v);
  sdl.SDL_RenderPresent(v.renderer);
  return true;
}

// OpenGL mode: the presentation draws the picture into the window.
bool present_with_opengl(::HostState& host, VideoState& v, const std::optional<GlidePicture>& glide,
                         std::uint64_t now_ns) {
  video::Picture source;
  if (glide && glide->on_card) {
    source = video::Picture::of_texture(glide->texture);
  } else if (glide) {
    const PixelView& front = glide->front;
    if (!front.pixels) return false;
    source = video::Picture::of_pixels(static_cast<int>(front.width), static_cast<int>(front.height), gl::GL_BGRA,
                                       gl::GL_UNSIGNED_BYTE, front.pixels);
  } else {
    const std::optional<PixelView> picture = processor_picture(host, glide);
    if (!picture || !picture->pixels) return false;
    // Shown at its own size: a primary surface need not be 640 x 480.
    source = video::Picture::of_pixels(static_cast<int>(picture->width), static_cast<int>(picture->height),
                                       gl::GL_RGB, gl::GL_UNSIGNED_SHORT_5_6_5, picture->pixels);
  }
  const bool notice_live = v.message && now_ns >= v.message->set_ns && now_ns - v.message->set_ns < kNoticeShownNs;
  const bool overlay = v.stats_overlay || notice_live;
  if (overlay) {
    v.sdl.SDL_SetRenderDrawColor(v.renderer, 0, 0, 0, 0);
    v.sdl.SDL_RenderClear(v.renderer);
  }
  if (v.stats_overlay) video::draw_statistics_overlay(v);
  video::draw_message_overlay(v);
  video::draw_picture(v, source, overlay);
  v.sdl.SDL_GL_SwapWindow(v.window);
  return true;
}

void present_new_picture(::HostState& host, VideoState& v) {
  const PictureSources& sources = host.picture_sources;
  const std::optional<GlidePicture> glide = sources.glide ? sources.glide(host) : std::nullopt;
  const std::uint64_t frame_id = glide ? glide->shown_pictures : host.presented_frames;
  const std::uint8_t kind = glide ? kGlideKind : kDirectDrawKind;
  bool present = v.presented_source == kNothingYet || kind != v.presented_source || frame_id != v.presented_frame;

  if (!glide) {
    // A guest that stops producing frames (a loading picture) still gets
    // its window repainted, about once a display period.
    const std::uint64_t now = host.clock->monotonic_ns();
    const bool idle =
        ns_between(host.frame_end_ns, now) >= kIdleAfterNs && ns_between(v.last_present_ns, now) >= kIdleRepaintNs;
    if (idle) {
      if (frame_id == v.presented_frame) {
        const double since = seconds_between(v.last_present_ns, now);
        video::push_frame_time(v, static_cast<float>(since * 1000.0));
      }
      present = true;
    }
  }
  if (!present) return;
  v.presented_source = kind;
  v.presented_frame = frame_id;

  const std::uint64_t start = host.clock->monotonic_ns();
  const bool presented = v.mode == PresentMode::Processor ? present_with_renderer(host, v, glide)
                                                          : present_with_opengl(host, v, glide, start);
  if (!presented) return;
  const std::uint64_t end = host.clock->monotonic_ns();
  const double seconds = seconds_between(start, end);
  const float ms = static_cast<float>(seconds * 1000.0);
  v.present_average_ms += (ms - v.present_average_ms) * 0.05f;
  host.present_seconds += seconds;
  v.last_present_ns = end;
}

}  // namespace

void pump_host_events(cpu::MachineState& m) {
  ::HostState& host = host_of(m);
  if (!host.video) return;  // no window: nothing to drain or show
  VideoArea record = host.video.take();
  drain_events(m, record);
  present_new_picture(host, *record);
  host.video.put(std::move(record));
}

}  // namespace host
