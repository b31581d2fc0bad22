// The game's texture parameters. Two wrap modes are corrected on their way
// to the driver: GL_CLAMP, which blends in the border colour on current
// drivers, becomes GL_CLAMP_TO_EDGE; and the HUD's images, which the game
// sets to repeat, clamp to their edges so their borders don't bleed in from
// the opposite side (three images really tile and keep repeating). Textures
// with a mipmapped linear minification filter also get anisotropic
// filtering, at a level chosen once per run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cpu/machine_state.h"
#include "host/gl/gl_api.h"
#include "host/mod/host_state.h"

namespace host::opengl {

// The engine's texture records: one of 124 bytes per texture name from 1024
// to 2559, the image name in its first 64 bytes and the texture name itself
// in the word at byte 80.
inline constexpr std::uint32_t kEngineTextureRecords = 0xCEFBC8;
inline constexpr std::uint32_t kEngineTextureRecordSize = 124;
inline constexpr std::uint32_t kFirstEngineTexture = 1024, kLastEngineTexture = 2559;

// The wrap value the driver is given for the game's `value` of `pname`.
// Asks the driver for the bound texture only for GL_REPEAT.
std::uint32_t rewrite_texture_wrap(cpu::MachineState& m, std::uint32_t pname, std::uint32_t value);

// An image of the HUD folder that must not repeat (any case, either slash).
bool is_clamped_hud_texture(std::string_view name);

// After the game set `pname` of `target` to `value`: a minification filter
// also sets the texture's maximum anisotropy, to the run's level for the
// mipmapped linear filters and to 1 for the others.
void apply_anisotropy(const ::HostState& host, std::uint32_t target, std::uint32_t pname, std::uint32_t value);

// The run's anisotropy level: the user's setting within what the driver
// offers, 1 for a driver without the extension or a software renderer.
// Chosen at the first call, which also writes it to the run log; later
// calls (from any thread) give the same value.
float anisotropy_level(const ::HostState& host);
// The choice is forgotten, as at the start of a process (tests).
void forget_anisotropy_level();

// RECOMP_ANISOTROPY as a level from 1 to 16; 16 when unset or unreadable;
// not a number stays not a number.
float anisotropy_setting();
float anisotropy_setting_from(const std::optional<std::string>& text);

// A renderer text naming a software rasteriser.
bool is_software_renderer(std::string_view renderer);

// The game's glTexParameteri and glTexParameterf (target, pname, param):
// eax 0, 3 arguments removed.
void gl_tex_parameteri(cpu::MachineState& m);
void gl_tex_parameterf(cpu::MachineState& m);

}  // namespace host::opengl
