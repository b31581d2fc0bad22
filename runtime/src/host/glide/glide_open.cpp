#include "host/glide/glide_open.h"

#include <cstdio>
#include <string_view>
#include <thread>
#include <utility>

#include "host/glide/glide_card.h"
#include "host/mod/guest_heap.h"
#include "host/video/video_state.h"
#include "sys/platform.h"

namespace host {

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr u64 kDefaultScale = 3, kMaxScale = 6;
constexpr u32 kLfbBytes = 640 * 480 * 2;
// SDL's 32-bit XRGB: the colour buffers' 0x00RRGGBB words as they are.
constexpr sdl3::SDL_PixelFormat kXrgb8888 = 0x16161804u;

// An optional "+" and then only digits, within 64 bits.
std::optional<u64> decimal_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  u64 value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const u64 digit = static_cast<u64>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<u64> number_from(const GlideEnvironmentLookup& lookup, const char* name) {
  const std::optional<std::string> text = lookup(name);
  return text ? decimal_number(*text) : std::nullopt;
}

// The card draws when the window presents with OpenGL and its back end can
// be made; the reason it can't goes to standard error.
void choose_card(GlideState& glide, ::HostState& host) {
  const video::VideoState* video = host.video.get();
  if (video == nullptr || video->mode == video::PresentMode::Processor) return;
  const GlideCardOperations* card = glide_card_operations();
  std::optional<std::string> refusal;
  if (card == nullptr || card->create == nullptr) {
    refusal = "this build has no OpenGL back end for Glide";
  } else {
    refusal = card->create(glide.gl_backend, video->gl, glide.scale);
  }
  if (refusal) {
    glide.gl_backend.reset();
    std::fprintf(stderr, "Glide is drawn by the processor: %s\n", refusal->c_str());
    std::fflush(stderr);
  }
}

// In renderer mode the event pump streams the front buffer through a
// texture of the picture's size.
void make_streaming_texture(::HostState& host, const GlideState& glide) {
  video::VideoState* video = host.video.get();
  if (video == nullptr || video->mode != video::PresentMode::Processor) return;
  const int width = static_cast<int>(glide.width), height = static_cast<int>(glide.height);
  sdl3::SDL_Texture* texture =
      video->sdl.SDL_CreateTexture(video->renderer, kXrgb8888, sdl3::SDL_TEXTUREACCESS_STREAMING, width, height);
  if (texture == nullptr) return;
  if (video->processor_texture != nullptr && video->sdl.SDL_DestroyTexture != nullptr)
    video->sdl.SDL_DestroyTexture(video->processor_texture);
  video->processor_texture = texture;
  video->processor_texture_width = width;
  video->processor_texture_height = height;
}

}  // namespace

GlideOpenSettings glide_open_settings(const GlideEnvironmentLookup& lookup) {
  GlideOpenSettings settings;
  if (const std::optional<u64> scale = number_from(lookup, "RECOMP_SCALE"))
    settings.scale = *scale < 1 ? 1 : *scale > kMaxScale ? kMaxScale : *scale;
  else
    settings.scale = kDefaultScale;
  if (const std::optional<u64> threads = number_from(lookup, "RECOMP_THREADS")) {
    settings.threads = *threads;
  } else {
    const unsigned hardware = std::thread::hardware_concurrency();
    settings.threads = hardware == 0 ? 1 : hardware;
  }
  return settings;
}

GlideOpenSettings glide_open_settings() {
  return glide_open_settings([](const char* name) { return sys::environment(name); });
}

GlideState& open_glide_with(cpu::MachineState& m, const GlideOpenSettings& settings) {
  ::HostState& host = host_of(m);
  GlideState glide;
  glide.scale = settings.scale;
  glide.width = 640 * settings.scale;
  glide.height = 480 * settings.scale;
  // A new block at every open; the old one stays the guest's.
  glide.lfb_address = guest_heap_alloc(m, kLfbBytes);

  choose_card(glide, host);
  std::printf("Glide at %llux%llu, drawn by the %s\n", static_cast<unsigned long long>(glide.width),
              static_cast<unsigned long long>(glide.height), glide.gl_backend ? "graphics card" : "processor");
  std::fflush(stdout);

  if (!glide.gl_backend) {
    const std::size_t pixels = static_cast<std::size_t>(glide.width * glide.height);
    glide.colour_buffers[0].assign(pixels, 0);
    glide.colour_buffers[1].assign(pixels, 0);
    glide.depth_buffer.assign(pixels, 0.0f);
  }
  // Both paths start the pool; a replaced pool's workers stay blocked.
  glide.pool = pool_new(static_cast<std::size_t>(settings.threads));
  glide.last_swap_time_ns = host.clock->monotonic_ns();
  make_streaming_texture(host, glide);

  host.glide.emplace(std::move(glide));
  host.picture_sources.glide = glide_picture;
  host.picture_sources.read_glide_front = read_glide_front;
  return *host.glide;
}

u32 gr_sst_win_open(cpu::MachineState& m, u32 /*hwnd*/, u32 /*resolution*/, u32 /*refresh*/, u32 /*colour_format*/,
                    u32 /*origin*/, u32 /*colour_buffers*/, u32 /*aux_buffers*/) {
  open_glide_with(m, glide_open_settings());
  return 1;
}

std::optional<GlidePicture> glide_picture(::HostState& host) {
  const GlideState* glide = host.glide.get();
  if (glide == nullptr) return std::nullopt;
  const u64 front = 1 - glide->back_buffer;
  GlidePicture picture;
  picture.shown_pictures = glide->shown_pictures;
  if (glide->gl_backend) {
    picture.on_card = true;
    picture.texture = card_of(*glide).colour_texture(*glide->gl_backend, front);
    return picture;
  }
  const std::vector<u32>& pixels = glide->colour_buffers[front];
  picture.front.width = static_cast<u32>(glide->width);
  picture.front.height = static_cast<u32>(glide->height);
  picture.front.pitch = static_cast<u32>(glide->width * 4);
  picture.front.bytes_per_pixel = 4;
  picture.front.pixels = reinterpret_cast<const std::uint8_t*>(pixels.data());
  return picture;
}

std::optional<PixelView> read_glide_front(::HostState& host) {
  GlideState* glide = host.glide.get();
  if (glide == nullptr || !glide->gl_backend) return std::nullopt;
  const GlideCardOperations& card = card_of(*glide);
  if (card.read_picture == nullptr) return std::nullopt;
  return card.read_picture(*glide->gl_backend, 1 - glide->back_buffer);
}

}  // namespace host
