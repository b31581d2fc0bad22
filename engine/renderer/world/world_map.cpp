// The world map file: its header and lump directory, reading and freeing one
// lump, the fixed order in which the lumps are decoded, and the first three
// lumps (shaders, planes, lightmaps), which the loader decodes itself.
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/world/world.h"
#include "engine/text/strings.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer;
using namespace renderer::world;

namespace {

constexpr Address kCannotOpenFormat = 0x4faaa4;
constexpr Address kWrongVersionFormat = 0x4faa64;
constexpr Address kSeekFailedText = kTextCannotSeek;
constexpr Address kLumpSizeFormat = 0x4faa44;
constexpr Address kLightmapNameFormat = 0x4faa38;
constexpr Address kIntensityFormat = 0x4faa18;

// Intensity colour code weights.
constexpr Address kRedWeight = 0x4d5fb0, kGreenWeight = 0x4d5fb8, kBlueWeight = 0x4d5fac;

constexpr u32 kHeaderWords = 43;
constexpr u32 kHeaderBytes = 4 * kHeaderWords;
constexpr u32 kLumpCount = 20;
constexpr i32 kVersion = 12;
constexpr u32 kLightmapSide = 128;
constexpr u32 kLightmapBytes = kLightmapSide * kLightmapSide * 3;
constexpr u32 kTexelBytes = kLightmapSide * kLightmapSide * 4;
constexpr i32 kGlClamp = 0x2900;
constexpr i32 kLightmapIntensityMode = 2;

const Literal kLumpTooLongFormat{"The world map %s names a lump longer than the whole file.\n"};
const Literal kTooManyLightmapsFormat{"The world map %s holds more than 256 lightmaps.\n"};

// The lumps that the renderer reads, in the order it reads them.
constexpr u32 kReadLumps[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18};

Ptr entry_of(Ptr header, u32 lump) { return header + 12 + 8 * lump; }

// The steps of render_world_read_lump, which the loader repeats inline for
// the first lumps.
void read_lump(Machine& m, Address caller, u32 handle, Ptr entry, Ptr buffer) {
  const u32 length = m.u32(entry + 4);
  set(m, buffer, LumpBuffer::Data{}, 0);
  set(m, buffer, LumpBuffer::Length{}, length);
  if (length == 0) return;
  const Ptr data = call_service<Ptr>(m, caller, kAllocFile, length);
  set(m, buffer, LumpBuffer::Data{}, data);
  if (call_service<i32>(m, caller, kSetPosition, handle, m.i32(entry), 2) != 0)
    com_error(m, caller, kErrorDrop, kSeekFailedText);
  call_service<i32>(m, caller, kReadBytes, data, length, handle);
}

void free_lump(Machine& m, Address caller, Ptr buffer) {
  const Ptr data = get(m, buffer, LumpBuffer::Data{});
  if (data == 0) return;
  call_service<u32>(m, caller, kFreeForCgame, data);
  set(m, buffer, LumpBuffer::Data{}, 0);
  set(m, buffer, LumpBuffer::Length{}, 0);
}

Ptr world_name() { return WorldRecord::Name::at(kWorld); }

void load_shaders(Machine& m, Address caller, Ptr buffer) {
  const u32 length = get(m, buffer, LumpBuffer::Length{});
  if (length % 76 != 0) renderer_error(m, caller, kErrorDrop, kLumpSizeFormat, world_name());
  const u32 count = length / 76;
  const Ptr shaders = alloc_world(m, caller, count * 76);
  set(m, kWorld, WorldRecord::Shaders{}, shaders);
  set(m, kWorld, WorldRecord::ShaderCount{}, i32(count));
  const Ptr data = get(m, buffer, LumpBuffer::Data{});
  for (u32 i = 0; i < count * 76; i += 4) m.set_u32(shaders + i, m.u32(data + i));
  if (m.u32(kBigEndian) == 0) return;
  for (u32 i = 0; i < count; ++i) {
    const Ptr record = shaders + 76 * i;
    m.set_u32(record + 64, file_word(m, caller, m.u32(record + 64)));
    m.set_u32(record + 68, file_word(m, caller, m.u32(record + 68)));
  }
}

void load_planes(Machine& m, Address caller, Ptr buffer) {
  const u32 length = get(m, buffer, LumpBuffer::Length{});
  if (length % 16 != 0) renderer_error(m, caller, kErrorDrop, kLumpSizeFormat, world_name());
  const u32 count = length / 16;
  const Ptr planes = alloc_world(m, caller, count * 40);
  set(m, kWorld, WorldRecord::Planes{}, planes);
  set(m, kWorld, WorldRecord::PlaneCount{}, i32(count));
  const Ptr data = get(m, buffer, LumpBuffer::Data{});
  const double zero = m.f32(kZeroF);
  for (u32 i = 0; i < count; ++i) {
    const Ptr in = data + 16 * i, out = planes + WorldPlane::size * i;
    u8 sign_bits = 0;
    for (u32 j = 0; j < 3; ++j) {
      const float v = file_float(m, caller, m.u32(in + 4 * j));
      set(m, out, WorldPlane::Normal{}, v, j);
      if (double(v) < zero) sign_bits |= u8(1u << j);
    }
    set(m, out, WorldPlane::Distance{}, file_float(m, caller, m.u32(in + 12)));
    set(m, out, WorldPlane::Type{}, u8(routines::call_direct(m, caller, plane_axis_type, out)));
    set(m, out, WorldPlane::SignBits{}, sign_bits);
  }
}

void intensity_texels(Machine& m, Address caller, Ptr source, Ptr texels, Ptr hsv, float& largest) {
  const double red_weight = m.f32(kRedWeight), green_weight = m.f64(kGreenWeight), blue_weight = m.f32(kBlueWeight);
  const double limit = m.f32(kByteScaleF), scale = m.f32(kInverseByteScaleF);
  for (u32 t = 0; t < kLightmapSide * kLightmapSide; ++t) {
    const Ptr in = source + 3 * t, out = texels + 4 * t;
    const double intensity = m.u8(in) * red_weight + m.u8(in + 1) * green_weight + m.u8(in + 2) * blue_weight;
    const float value = intensity > limit ? 1.0f : to_f32(intensity * scale);
    if (value > largest) largest = value;
    routines::call_direct(m, caller, render_hsv_to_rgb, value, 1.0f, 0.5f, hsv);
    for (u32 c = 0; c < 3; ++c) m.set_u8(out + c, u8(ftol(double(m.f32(hsv + 4 * c)) * m.f32(kByteScaleF))));
    m.set_u8(out + 3, 255);
  }
}

void load_lightmaps(Machine& m, Address caller, Ptr buffer, Ptr texels, Ptr name, Ptr hsv) {
  const u32 length = get(m, buffer, LumpBuffer::Length{});
  if (length == 0) return;
  routines::call_routine<u32>(m, caller, kSubmitCommands);
  const u32 count = length / kLightmapBytes;
  if (count > kLightmapSlots) bad_map_error(m, caller, kTooManyLightmapsFormat);
  m.set_u32(kLightmapCount, count);
  if (cvar_int(m, cvar_word::kVertexLight) != 0 || m.i32(backend::kHardwareKind) == 4) return;
  const bool intensity = cvar_int(m, cvar_word::kLightmapMode) == kLightmapIntensityMode;
  const Ptr data = get(m, buffer, LumpBuffer::Data{});
  float largest = 0.0f;
  for (u32 i = 0; i < count; ++i) {
    const Ptr source = data + kLightmapBytes * i;
    if (intensity) {
      intensity_texels(m, caller, source, texels, hsv, largest);
    } else {
      for (u32 t = 0; t < kLightmapSide * kLightmapSide; ++t) {
        routines::call_direct(m, caller, render_scale_light_color, source + 3 * t, texels + 4 * t);
        m.set_u8(texels + 4 * t + 3, 255);
      }
    }
    routines::call_routine<u32>(m, caller, routines::kStringFormatBounded, name, 64, kLightmapNameFormat, i);
    const Ptr image = routines::call_routine<Ptr>(m, caller, kTextureUpload, name, texels, 128, 128, 0, 0, 0, 0,
                                                  kGlClamp);
    m.set_u32(kLightmapImages + 4 * i, image);
  }
  if (intensity) renderer_print(m, caller, 0, kIntensityFormat, ftol(double(largest) * m.f32(kByteScaleF)));
}

}  // namespace

namespace renderer::world {

u32 file_word(Machine& m, Address caller, u32 stored) {
  return routines::call_routine<u32>(m, caller, routines::kByteorderLe32, stored);
}

float file_float(Machine& m, Address caller, u32 stored) {
  return to_f32(routines::call_routine<double>(m, caller, routines::kByteorderLeFloat, bits_f32(stored)));
}

Ptr alloc_world(Machine& m, Address caller, u32 bytes) { return call_service<Ptr>(m, caller, kAllocTag11, bytes); }

void lump_size_error(Machine& m, Address caller) {
  renderer_error(m, caller, kErrorDrop, kLumpSizeFormat, world_name());
}

void bad_map_error(Machine& m, Address caller, const Literal& text) {
  renderer_error(m, caller, kErrorDrop, text.address(), world_name());
}

}  // namespace renderer::world

GUEST_CDECL(0x4830b0, render_set_external_visibility, Ptr, (Ptr rows)) {
  m.set_u32(kExternalVisibility, rows);
  return rows;
}

GUEST_CDECL(0x483c50, render_world_read_lump, void, (u32 handle, Ptr entry, Ptr buffer)) {
  read_lump(m, self, handle, entry, buffer);
}

GUEST_CDECL(0x483cc0, render_world_free_lump, void, (Ptr buffer)) { free_lump(m, self, buffer); }

GUEST_CDECL(0x483cf0, render_open_world_map, void, (Ptr map_name)) {
  const StackBuffer texels(m, kTexelBytes);
  const StackBuffer header(m, kHeaderBytes);
  const StackBuffer lumps(m, LumpBuffer::size * kLumpCount);
  const StackBuffer shared(m, LumpBuffer::size);
  const StackBuffer name(m, 64);
  const StackBuffer hsv(m, 12);
  const StackBuffer handle(m, 4);
  const auto lump = [&](u32 n) { return Ptr(lumps) + LumpBuffer::size * n; };

  m.set_f32(kSunDirection, 0.45f);
  m.set_f32(kSunDirection + 4, 0.3f);
  m.set_f32(kSunDirection + 8, 0.9f);
  call(m, vec3_normalize, kSunDirection);

  m.set_u32(handle, 0);
  const i32 file_length = call_service<i32>(m, self, kOpenFile, map_name, Ptr(handle), 1, 1);
  if (file_length <= 0) renderer_error(m, self, kErrorDrop, kCannotOpenFormat, map_name);
  const u32 file = m.u32(handle);
  call_service<i32>(m, self, kReadBytes, Ptr(header), kHeaderBytes, file);
  if (m.u32(kBigEndian) != 0)
    for (u32 i = 0; i < kHeaderWords; ++i) m.set_u32(header + 4 * i, file_word(m, self, m.u32(header + 4 * i)));

  for (u32 i = 0; i < WorldRecord::size; i += 4) m.set_u32(kWorld + i, 0);
  m.set_u32(kCurrentWorld, 0);
  routines::call_routine<u32>(m, self, kStringCopyBounded, world_name(), map_name, 64);
  const Ptr file_part = call(m, path_file_part, world_name());
  routines::call_routine<u32>(m, self, kStringCopyBounded, WorldRecord::BaseName::at(kWorld), file_part, 64);
  call(m, path_remove_extension, WorldRecord::BaseName::at(kWorld), WorldRecord::BaseName::at(kWorld));
  m.set_u32(kList1Count, 0);
  m.set_u32(kLightmapCount, 0);

  const i32 version = m.i32(header + 4);
  if (version != kVersion) renderer_error(m, self, kErrorDrop, kWrongVersionFormat, world_name(), version, kVersion);
  // A lump longer than the file it is in can't be genuine; its record
  // counts would only reach past what the decoders can allocate.
  for (u32 n : kReadLumps)
    if (m.u32(entry_of(header, n) + 4) > u32(file_length)) bad_map_error(m, self, kLumpTooLongFormat);

  read_lump(m, self, file, entry_of(header, 0), shared);
  load_shaders(m, self, shared);
  free_lump(m, self, shared);
  read_lump(m, self, file, entry_of(header, 1), shared);
  load_planes(m, self, shared);
  free_lump(m, self, shared);
  read_lump(m, self, file, entry_of(header, 2), shared);
  load_lightmaps(m, self, shared, texels, name, hsv);
  free_lump(m, self, shared);

  read_lump(m, self, file, entry_of(header, 3), lump(3));
  call(m, render_world_read_lump, file, entry_of(header, 4), lump(4));
  call(m, render_world_read_lump, file, entry_of(header, 5), lump(5));
  call(m, render_world_load_surfaces, lump(3), lump(4), lump(5));
  free_lump(m, self, lump(5));
  free_lump(m, self, lump(4));
  call(m, render_world_free_lump, lump(3));

  const auto read = [&](std::initializer_list<u32> numbers) {
    for (u32 n : numbers) call(m, render_world_read_lump, file, entry_of(header, n), lump(n));
  };
  const auto release = [&](std::initializer_list<u32> numbers) {
    for (u32 n : numbers) call(m, render_world_free_lump, lump(n));
  };
  read({7});
  call(m, render_world_load_leaf_surfaces, lump(7));
  release({7});
  read({8, 9});
  call(m, render_world_load_nodes_and_leaves, lump(9), lump(8));
  release({9, 8});
  read({10, 11, 12});
  call(m, render_world_load_fogs, lump(12), lump(11), lump(10));
  release({12, 11, 10});
  read({13});
  call(m, render_world_load_inline_models, lump(13));
  release({13});
  read({15});
  call(m, render_world_load_visibility, lump(15));
  release({15});
  read({16});
  call(m, render_world_load_light_grid, lump(16));
  release({16});
  read({17});
  call(m, render_world_load_lights, lump(17));
  release({17});
  read({18});
  call(m, render_world_load_leaf_lights, lump(18));
  release({18});

  m.set_u32(kCurrentWorld, kWorld);
  routines::call_routine<u32>(m, self, kWorldEntityScan);
  call_service<u32>(m, self, kCloseHandle, file);
}

}  // namespace engine
