#include "host/opengl/gl_texture_parameters.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <algorithm>
#include <limits>
#include <mutex>

#include "host/gl/gl_functions.h"
#include "host/mod/guest_strings.h"
#include "host/mod/imports.h"
#include "host/opengl/gl_entry_cache.h"
#include "sys/platform.h"

namespace host::opengl {

namespace {

using cpu::MachineState;
using u32 = std::uint32_t;

constexpr float kDefaultAnisotropy = 16.0f;
// A driver keeps at most a few error flags; a lost context may repeat its
// error for good, so the draining stops after this many.
constexpr int kMostErrorsDrained = 64;

// The run-once choice. The flag is read without the lock once it is set.
std::mutex anisotropy_lock;
std::atomic<bool> anisotropy_chosen{false};
float chosen_anisotropy = 1.0f;

// Shortest text that reads back as the same float ("16", "2.5").
std::string float_text(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The image name of the engine's record of texture `t`, or none when `t`
// has no record or the record belongs to another texture.
std::optional<std::string> engine_texture_name(const MachineState& m, u32 t) {
  if (t < kFirstEngineTexture || t > kLastEngineTexture) return std::nullopt;
  const u32 record = kEngineTextureRecords + kEngineTextureRecordSize * (t - kFirstEngineTexture);
  if (m.u32(record + 80) != t) return std::nullopt;
  const std::string_view field(reinterpret_cast<const char*>(m.ptr(record)), 64);
  return gl::text_from_driver(field.substr(0, field.find('\0')));
}

float choose_anisotropy_level(const ::HostState& host) {
  float offered = 0.0f;
  gl_driver<gl_slot::glGetFloatv>()(gl::GL_MAX_TEXTURE_MAX_ANISOTROPY, &offered);
  const auto get_error = gl_driver<gl_slot::glGetError>();
  for (int i = 0; i < kMostErrorsDrained && get_error() != 0; ++i) {
  }
  const auto* text = reinterpret_cast<const char*>(gl_driver<gl_slot::glGetString>()(gl::GL_RENDERER));
  const std::string renderer = text ? gl::text_from_driver(text) : std::string();

  float level = 1.0f;
  if (offered >= 1.0f && !is_software_renderer(renderer)) {
    const float setting = anisotropy_setting();
    level = std::isnan(setting) ? offered : std::min(setting, offered);
  }
  log_line(host, "anisotropic filtering " + float_text(level) + "x (driver " + renderer + " offers " +
                     float_text(offered) + "x)");
  return level;
}

// The param of glTexParameterf as a whole number, when it is one.
std::optional<u32> whole_param(float param) {
  if (!std::isfinite(param) || param < 0.0f || std::trunc(param) != param) return std::nullopt;
  if (param >= 4294967296.0f) return std::numeric_limits<u32>::max();
  return static_cast<u32>(param);
}

u32 tex_parameteri(MachineState& m, u32 target, u32 pname, std::int32_t param) {
  const auto driver = gl_driver<gl_slot::glTexParameteri>();
  const u32 value = rewrite_texture_wrap(m, pname, static_cast<u32>(param));
  driver(target, pname, static_cast<gl::GLint>(value));
  apply_anisotropy(host_of(m), target, pname, value);
  return 0;
}

u32 tex_parameterf(MachineState& m, u32 target, u32 pname, float param) {
  const auto driver = gl_driver<gl_slot::glTexParameterf>();
  std::optional<u32> whole = whole_param(param);
  if (whole) {
    *whole = rewrite_texture_wrap(m, pname, *whole);
    param = static_cast<float>(*whole);
    whole = whole_param(param);
  }
  driver(target, pname, param);
  if (whole) apply_anisotropy(host_of(m), target, pname, *whole);
  return 0;
}

}  // namespace

u32 rewrite_texture_wrap(MachineState& m, u32 pname, u32 value) {
  if (pname != gl::GL_TEXTURE_WRAP_S && pname != gl::GL_TEXTURE_WRAP_T) return value;
  if (value == gl::GL_CLAMP) return gl::GL_CLAMP_TO_EDGE;
  if (value != gl::GL_REPEAT) return value;
  gl::GLint bound = 0;
  gl_driver<gl_slot::glGetIntegerv>()(gl::GL_TEXTURE_BINDING_2D, &bound);
  const std::optional<std::string> name = engine_texture_name(m, static_cast<u32>(bound));
  return name && is_clamped_hud_texture(*name) ? gl::GL_CLAMP_TO_EDGE : value;
}

bool is_clamped_hud_texture(std::string_view name) {
  std::string path = ascii_lower(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  constexpr std::string_view kHudFolder = "textures/hud/";
  if (!path.starts_with(kHudFolder)) return false;
  const std::string_view rest = std::string_view(path).substr(kHudFolder.size());
  const std::string_view stem = rest.substr(0, rest.find('.'));
  return stem != "hudplasma" && stem != "hudwater" && stem != "bubbles";
}

void apply_anisotropy(const ::HostState& host, u32 target, u32 pname, u32 value) {
  if (pname != gl::GL_TEXTURE_MIN_FILTER) return;
  const float level = anisotropy_level(host);
  if (!(level > 1.0f)) return;
  const bool mipmapped_linear = value == gl::GL_LINEAR_MIPMAP_NEAREST || value == gl::GL_LINEAR_MIPMAP_LINEAR;
  gl_driver<gl_slot::glTexParameterf>()(target, gl::GL_TEXTURE_MAX_ANISOTROPY, mipmapped_linear ? level : 1.0f);
}

float anisotropy_level(const ::HostState& host) {
  if (anisotropy_chosen.load(std::memory_order_acquire)) return chosen_anisotropy;
  const std::lock_guard guard(anisotropy_lock);
  if (!anisotropy_chosen.load(std::memory_order_relaxed)) {
    chosen_anisotropy = choose_anisotropy_level(host);
    anisotropy_chosen.store(true, std::memory_order_release);
  }
  return chosen_anisotropy;
}

void forget_anisotropy_level() {
  const std::lock_guard guard(anisotropy_lock);
  anisotropy_chosen.store(false, std::memory_order_release);
  chosen_anisotropy = 1.0f;
}

float anisotropy_setting() { return anisotropy_setting_from(sys::environment("RECOMP_ANISOTROPY")); }

float anisotropy_setting_from(const std::optional<std::string>& text) {
  if (!text || !is_valid_utf8(*text)) return kDefaultAnisotropy;
  std::string_view number = *text;
  while (!number.empty() && is_white_space(number.front())) number.remove_prefix(1);
  while (!number.empty() && is_white_space(number.back())) number.remove_suffix(1);
  // from_chars takes a minus sign but no plus sign.
  if (number.size() > 1 && number.front() == '+' && number[1] != '-' && number[1] != '+') number.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (number.empty() || end != number.data() + number.size()) return kDefaultAnisotropy;
  if (error == std::errc::result_out_of_range) {
    // Too large gives 16; too close to zero, or negative, gives 1.
    const std::size_t exponent = number.find_first_of("eE");
    const bool tiny = exponent != std::string_view::npos && exponent + 1 < number.size() && number[exponent + 1] == '-';
    return number.front() == '-' || tiny ? 1.0f : kDefaultAnisotropy;
  }
  if (error != std::errc()) return kDefaultAnisotropy;
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(std::clamp(value, 1.0, 16.0));
}

bool is_software_renderer(std::string_view renderer) {
  const std::string lower = ascii_lower(renderer);
  for (const std::string_view name : {"llvmpipe", "softpipe", "swiftshader", "software"})
    if (lower.find(name) != std::string::npos) return true;
  return false;
}

void gl_tex_parameteri(MachineState& m) { stdcall_import<tex_parameteri>(m); }
void gl_tex_parameterf(MachineState& m) { stdcall_import<tex_parameterf>(m); }

}  // namespace host::opengl
