// The world's surfaces: the shader choice every world surface follows, the
// surfaces lump with its curved patches and flares, and the builders of
// planar faces and triangle soups.
#include "engine/common/engine_routines.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/world/world.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer;
using namespace renderer::world;

namespace {

constexpr Address kBadShaderNumberFormat = 0x4fab0c;
constexpr Address kBadSurfaceTypeFormat = 0x4faafc;
constexpr Address kSurfaceCountsFormat = 0x4faac4;
constexpr Address kTooManyPointsFormat = 0x4fab2c;
constexpr Address kBadTriangleIndexFormat = 0x4fab54;

constexpr u32 kControlPointLimit = 1024;

const Literal kVertexRangeFormat{"The world map %s has a surface whose vertexes lie outside its vertex lump.\n"};
const Literal kIndexRangeFormat{"The world map %s has a surface whose indexes lie outside its index lump.\n"};
const Literal kPatchSizeFormat{"The world map %s has a curved patch of more than 1024 control points.\n"};

struct Lumps {
  Ptr vertexes;
  i32 vertex_count;
  Ptr indexes;
  i32 index_count;
};

Lumps lumps_of(const Machine& m, Ptr vertex_buffer, Ptr index_buffer) {
  return {get(m, vertex_buffer, LumpBuffer::Data{}), i32(get(m, vertex_buffer, LumpBuffer::Length{}) / 44),
          get(m, index_buffer, LumpBuffer::Data{}), i32(get(m, index_buffer, LumpBuffer::Length{}) / 4)};
}

// The file's ranges are trusted by the decoders; they must lie inside their
// lumps.
void check_range(Machine& m, Address caller, i32 first, i32 count, i32 total, const Literal& error) {
  if (first < 0 || count < 0 || i64(first) + count > total) bad_map_error(m, caller, error);
}

i32 word_at(Machine& m, Address caller, Ptr record, u32 offset) {
  return i32(file_word(m, caller, m.u32(record + offset)));
}

// The vertexes and indexes a face or a triangle soup will read (a face reads
// at most `point_limit` points).
void check_explicit_ranges(Machine& m, Address caller, Ptr record, const Lumps& lumps, i32 point_limit) {
  const i32 points = word_at(m, caller, record, FileSurface::VertexCount::offset);
  check_range(m, caller, word_at(m, caller, record, FileSurface::FirstVertex::offset),
              points > point_limit ? point_limit : points, lumps.vertex_count, kVertexRangeFormat);
  check_range(m, caller, word_at(m, caller, record, FileSurface::FirstIndex::offset),
              word_at(m, caller, record, FileSurface::IndexCount::offset), lumps.index_count, kIndexRangeFormat);
}
float float_at(Machine& m, Address caller, Ptr record, u32 offset) {
  return file_float(m, caller, m.u32(record + offset));
}

// The lighting colour rule, as the builders carry it inline.
void light_colour(Machine& m, Ptr source, Ptr destination) {
  const u8 alpha = m.u8(source + 3);
  shift_light_colour(m, source, destination);
  m.set_u8(destination + 3, alpha);
}

Ptr single_shader_rule(const Machine& m, Ptr shader) {
  if (cvar_int(m, cvar_word::kSingleShader) != 0 && m.i32(shader + shader_field::kSky) == 0)
    return m.u32(kDefaultShader);
  return shader;
}

Ptr surface_shader(Machine& m, Address caller, u32 stored_number, i32 lightmap) {
  const i32 n = i32(file_word(m, caller, stored_number));
  if (n < 0 || n >= get(m, kWorld, WorldRecord::ShaderCount{}))
    renderer_error(m, caller, kErrorDrop, kBadShaderNumberFormat, n);
  const Ptr entry = get(m, kWorld, WorldRecord::Shaders{}) + 76 * u32(n);
  if (cvar_int(m, cvar_word::kVertexLight) != 0 || m.i32(backend::kHardwareKind) == 4) lightmap = -3;
  if (cvar_int(m, cvar_word::kFullBright) != 0 || m.i32(kLightmapCount) == 0) lightmap = -2;
  const Ptr shader = routines::call_routine<Ptr>(m, caller, kShaderLookupOrCreate, entry, lightmap, 1, 1, 1);
  if (m.i32(shader + shader_field::kMissingDefinition) != 0) return m.u32(kDefaultShader);
  return shader;
}

// Converts file vertex `from` into the vertex at `to`: positions and normals
// axis by axis, then the texture and lightmap coordinates pair by pair, then
// the colour.
void convert_control_point(Machine& m, Address caller, Ptr from, Ptr to) {
  for (u32 i = 0; i < 3; ++i) {
    set(m, to, WorldVertex::Position{}, float_at(m, caller, from, WorldVertex::Position::offset + 4 * i), i);
    set(m, to, WorldVertex::Normal{}, float_at(m, caller, from, WorldVertex::Normal::offset + 4 * i), i);
  }
  for (u32 i = 0; i < 2; ++i) {
    set(m, to, WorldVertex::TexCoord{}, float_at(m, caller, from, WorldVertex::TexCoord::offset + 4 * i), i);
    set(m, to, WorldVertex::LightmapCoord{}, float_at(m, caller, from, WorldVertex::LightmapCoord::offset + 4 * i),
        i);
  }
  routines::call_direct(m, caller, render_scale_light_color, WorldVertex::Colour::at(from),
                        WorldVertex::Colour::at(to));
}

void load_patch(Machine& m, Address caller, Ptr record, const Lumps& lumps, Ptr out, Ptr points, Ptr lod_offset) {
  const i32 lightmap = word_at(m, caller, record, FileSurface::Lightmap::offset);
  set(m, out, WorldSurface::FogIndex{}, word_at(m, caller, record, FileSurface::FogNumber::offset) + 1);
  const u32 stored_number = get(m, record, FileSurface::ShaderNumber{});
  Ptr shader = surface_shader(m, caller, stored_number, lightmap);
  set(m, out, WorldSurface::Shader{}, shader);
  shader = single_shader_rule(m, shader);
  set(m, out, WorldSurface::Shader{}, shader);

  const u32 number = file_word(m, caller, stored_number);
  const Ptr entry = get(m, kWorld, WorldRecord::Shaders{}) + 76 * number;
  if ((m.u8(entry + 0x40) & 0x80) != 0) {
    set(m, out, WorldSurface::Data{}, kSkipPatch);
    return;
  }

  const i32 width = word_at(m, caller, record, FileSurface::PatchWidth::offset);
  const i32 height = word_at(m, caller, record, FileSurface::PatchHeight::offset);
  if (width < 0 || height < 0 || i64(width) * height > kControlPointLimit) bad_map_error(m, caller, kPatchSizeFormat);
  const i32 n = width * height;
  if (n > 0) {
    const i32 first = word_at(m, caller, record, FileSurface::FirstVertex::offset);
    check_range(m, caller, first, n, lumps.vertex_count, kVertexRangeFormat);
    for (i32 j = 0; j < n; ++j)
      convert_control_point(m, caller, lumps.vertexes + WorldVertex::size * u32(first + j),
                            points + WorldVertex::size * u32(j));
  }

  const double zero = m.f32(kZeroF);
  const double subdivisions = cvar_float(m, cvar_word::kSubdivisions);
  const double scale = m.f32(kSubdivisionScale);
  const float factor = get(m, record, FileSurface::SubdivisionFactor{});
  const float shader_factor = m.f32(shader + shader_field::kSubdivision);
  float value;
  if (!equal_or_unordered(factor, zero)) value = to_f32(factor * (scale * subdivisions));
  else if (!equal_or_unordered(shader_factor, zero)) value = to_f32(shader_factor * (scale * subdivisions));
  else value = to_f32(subdivisions);
  const Ptr grid = routines::call_routine<Ptr>(m, caller, kPatchBuildGrid, width, height, value, points);
  set(m, out, WorldSurface::Data{}, grid);

  const double half = m.f32(kHalfF);
  float lo[3];
  for (u32 i = 0; i < 3; ++i) {
    lo[i] = float_at(m, caller, record, FileSurface::BoundsMin::offset + 4 * i);
    const float hi = float_at(m, caller, record, FileSurface::BoundsMax::offset + 4 * i);
    set(m, grid, PatchGridSurface::LodOrigin{}, to_f32(double(to_f32(double(lo[i]) + hi)) * half), i);
  }
  for (u32 i = 0; i < 3; ++i)
    m.set_f32(lod_offset + 4 * i, to_f32(double(lo[i]) - get(m, grid, PatchGridSurface::LodOrigin{}, i)));
  set(m, grid, PatchGridSurface::LodRadius{}, to_f32(routines::call_direct(m, caller, vec3_length, lod_offset)));
}

void load_flare(Machine& m, Address caller, Ptr record, Ptr out) {
  set(m, out, WorldSurface::FogIndex{}, word_at(m, caller, record, FileSurface::FogNumber::offset) + 1);
  Ptr shader = surface_shader(m, caller, get(m, record, FileSurface::ShaderNumber{}), -3);
  set(m, out, WorldSurface::Shader{}, shader);
  set(m, out, WorldSurface::Shader{}, single_shader_rule(m, shader));
  const Ptr flare = alloc_world(m, caller, FlareSurface::size);
  set(m, flare, FlareSurface::Type{}, kFlareType);
  for (u32 i = 0; i < 3; ++i) {
    set(m, flare, FlareSurface::Origin{}, float_at(m, caller, record, FileSurface::FlareOrigin::offset + 4 * i), i);
    set(m, flare, FlareSurface::Colour{}, float_at(m, caller, record, FileSurface::BoundsMin::offset + 4 * i), i);
    set(m, flare, FlareSurface::Normal{}, float_at(m, caller, record, FileSurface::Normal::offset + 4 * i), i);
  }
  set(m, out, WorldSurface::Data{}, flare);
}

}  // namespace

GUEST_CDECL(0x484de0, render_world_surface_shader, Ptr, (u32 stored_number, i32 lightmap)) {
  return surface_shader(m, self, stored_number, lightmap);
}

GUEST_CDECL(0x484850, render_world_load_surfaces, void, (Ptr surface_buffer, Ptr vertex_buffer, Ptr index_buffer)) {
  const u32 length = get(m, surface_buffer, LumpBuffer::Length{});
  if (length % FileSurface::size != 0 || get(m, vertex_buffer, LumpBuffer::Length{}) % WorldVertex::size != 0 ||
      (get(m, index_buffer, LumpBuffer::Length{}) & 3) != 0)
    lump_size_error(m, self);
  const u32 count = length / FileSurface::size;
  const Ptr surfaces = alloc_world(m, self, count * WorldSurface::size);
  set(m, kWorld, WorldRecord::Surfaces{}, surfaces);
  set(m, kWorld, WorldRecord::SurfaceCount{}, i32(count));

  const StackBuffer points(m, WorldVertex::size * kControlPointLimit);
  const StackBuffer lod_offset(m, 12);
  const Lumps lumps = lumps_of(m, vertex_buffer, index_buffer);
  const Ptr data = get(m, surface_buffer, LumpBuffer::Data{});
  i32 faces = 0, patches = 0, triangles = 0, flares = 0;
  for (u32 i = 0; i < count; ++i) {
    const Ptr record = data + FileSurface::size * i, out = surfaces + WorldSurface::size * i;
    const i32 type = word_at(m, self, record, FileSurface::Type::offset);
    switch (type) {
      case 1:
        check_explicit_ranges(m, self, record, lumps, kFacePointLimit);
        call(m, render_world_build_face, record, lumps.vertexes, out, lumps.indexes);
        ++faces;
        break;
      case 2:
        load_patch(m, self, record, lumps, out, points, lod_offset);
        ++patches;
        break;
      case 3:
        check_explicit_ranges(m, self, record, lumps, INT32_MAX);
        call(m, render_world_build_triangles, record, lumps.vertexes, out, lumps.indexes);
        ++triangles;
        break;
      case 4:
        load_flare(m, self, record, out);
        ++flares;
        break;
      default:
        renderer_error(m, self, kErrorDrop, kBadSurfaceTypeFormat, type);
    }
  }

  for (u32 i = 0; i < count; ++i) {
    const Ptr grid = get(m, surfaces + WorldSurface::size * i, WorldSurface::Data{});
    if (m.i32(grid) != kPatchType || get(m, grid, PatchGridSurface::LodFixed{}) != 0) continue;
    set(m, grid, PatchGridSurface::LodFixed{}, 2);
    call(m, render_patch_share_lod_errors, i32(i + 1), grid);
  }
  renderer_print(m, self, 0, kSurfaceCountsFormat, faces, patches, triangles, flares);
}

GUEST_CDECL(0x484e80, render_world_build_face, void, (Ptr record, Ptr vertexes, Ptr out, Ptr indexes)) {
  const i32 lightmap = word_at(m, self, record, FileSurface::Lightmap::offset);
  Ptr shader = surface_shader(m, self, get(m, record, FileSurface::ShaderNumber{}), lightmap);
  set(m, out, WorldSurface::Shader{}, shader);
  shader = single_shader_rule(m, shader);
  set(m, out, WorldSurface::Shader{}, shader);
  if ((m.u8(shader + shader_field::kSurfaceFlags) & 0x80) != 0) {
    set(m, out, WorldSurface::Data{}, kSkipFace);
    return;
  }
  set(m, out, WorldSurface::FogIndex{}, word_at(m, self, record, FileSurface::FogNumber::offset) + 1);

  i32 points = word_at(m, self, record, FileSurface::VertexCount::offset);
  if (points > kFacePointLimit) {
    renderer_print(m, self, 3, kTooManyPointsFormat, points);
    points = kFacePointLimit;
    set(m, out, WorldSurface::Shader{}, m.u32(kDefaultShader));
  }
  const i32 index_count = word_at(m, self, record, FileSurface::IndexCount::offset);
  const i32 first_vertex = word_at(m, self, record, FileSurface::FirstVertex::offset);
  const i32 first_index = word_at(m, self, record, FileSurface::FirstIndex::offset);
  const u32 offset = kFacePoints + kFacePointSize * u32(points);
  const Ptr face = alloc_world(m, self, offset + 4 * u32(index_count));
  set(m, face, FaceSurface::Type{}, kFaceType);
  set(m, face, FaceSurface::PointCount{}, points);
  set(m, face, FaceSurface::IndexCount{}, index_count);
  set(m, face, FaceSurface::IndexOffset{}, i32(offset));

  for (i32 j = 0; j < points; ++j) {
    const Ptr from = vertexes + WorldVertex::size * u32(first_vertex + j);
    const Ptr point = face + kFacePoints + kFacePointSize * u32(j);
    for (u32 a = 0; a < 3; ++a) m.set_f32(point + 4 * a, float_at(m, self, from, 4 * a));
    for (u32 k = 0; k < 2; ++k) {
      m.set_f32(point + 12 + 4 * k, float_at(m, self, from, WorldVertex::TexCoord::offset + 4 * k));
      m.set_f32(point + 20 + 4 * k, float_at(m, self, from, WorldVertex::LightmapCoord::offset + 4 * k));
    }
    light_colour(m, WorldVertex::Colour::at(from), point + 28);
  }
  for (i32 k = 0; k < index_count; ++k)
    m.set_u32(face + offset + 4 * u32(k), file_word(m, self, m.u32(indexes + 4 * u32(first_index + k))));

  const Ptr plane = FaceSurface::Plane::at(face);
  for (u32 a = 0; a < 3; ++a)
    set(m, plane, WorldPlane::Normal{}, float_at(m, self, record, FileSurface::Normal::offset + 4 * a), a);
  const Ptr first_point = face + kFacePoints;
  const double distance = double(m.f32(plane)) * m.f32(first_point) +
                          double(m.f32(plane + 4)) * m.f32(first_point + 4) +
                          double(m.f32(plane + 8)) * m.f32(first_point + 8);
  set(m, plane, WorldPlane::Distance{}, to_f32(distance));
  call(m, plane_compute_sign_bits, plane);
  set(m, plane, WorldPlane::Type{}, u8(call(m, plane_axis_type, plane)));
  set(m, out, WorldSurface::Data{}, face);
}

GUEST_CDECL(0x4851d0, render_world_build_triangles, void, (Ptr record, Ptr vertexes, Ptr out, Ptr indexes)) {
  set(m, out, WorldSurface::FogIndex{}, word_at(m, self, record, FileSurface::FogNumber::offset) + 1);
  const Ptr shader = surface_shader(m, self, get(m, record, FileSurface::ShaderNumber{}), -3);
  set(m, out, WorldSurface::Shader{}, shader);
  set(m, out, WorldSurface::Shader{}, single_shader_rule(m, shader));

  const i32 count = word_at(m, self, record, FileSurface::VertexCount::offset);
  const i32 index_count = word_at(m, self, record, FileSurface::IndexCount::offset);
  const Ptr soup = alloc_world(m, self, TriangleSurface::size + WorldVertex::size * u32(count) + 4 * u32(index_count));
  const Ptr vertex_array = soup + TriangleSurface::size;
  const Ptr index_array = vertex_array + WorldVertex::size * u32(count);
  set(m, soup, TriangleSurface::Type{}, kTrianglesType);
  set(m, soup, TriangleSurface::IndexCount{}, index_count);
  set(m, soup, TriangleSurface::Indexes{}, index_array);
  set(m, soup, TriangleSurface::VertexCount{}, count);
  set(m, soup, TriangleSurface::Vertexes{}, vertex_array);
  set(m, out, WorldSurface::Data{}, soup);

  const Ptr mins = TriangleSurface::BoundsMin::at(soup), maxs = TriangleSurface::BoundsMax::at(soup);
  call(m, bounds_clear, mins, maxs);
  const i32 first_vertex = word_at(m, self, record, FileSurface::FirstVertex::offset);
  for (i32 i = 0; i < count; ++i) {
    const Ptr from = vertexes + WorldVertex::size * u32(first_vertex + i);
    const Ptr to = vertex_array + WorldVertex::size * u32(i);
    for (u32 a = 0; a < 3; ++a) {
      set(m, to, WorldVertex::Position{}, float_at(m, self, from, WorldVertex::Position::offset + 4 * a), a);
      set(m, to, WorldVertex::Normal{}, float_at(m, self, from, WorldVertex::Normal::offset + 4 * a), a);
    }
    call(m, bounds_extend, to, mins, maxs);
    for (u32 k = 0; k < 2; ++k)
      set(m, to, WorldVertex::TexCoord{}, float_at(m, self, from, WorldVertex::TexCoord::offset + 4 * k), k);
    // Lightmap s goes through the integer conversion: the same 32 bits.
    m.set_u32(WorldVertex::LightmapCoord::at(to), file_word(m, self, m.u32(WorldVertex::LightmapCoord::at(from))));
    set(m, to, WorldVertex::LightmapCoord{}, float_at(m, self, from, WorldVertex::LightmapCoord::offset + 4), 1);
    light_colour(m, WorldVertex::Colour::at(from), WorldVertex::Colour::at(to));
  }

  const double half = m.f32(kHalfF);
  const StackBuffer extent(m, 12);
  for (u32 a = 0; a < 3; ++a) {
    const double lo = m.f32(mins + 4 * a), hi = m.f32(maxs + 4 * a);
    set(m, soup, TriangleSurface::Centre{}, to_f32(lo + (hi - lo) * half), a);
    m.set_f32(extent + 4 * a, to_f32(hi - lo));
  }
  set(m, soup, TriangleSurface::Radius{}, to_f32(call(m, vec3_length, Ptr(extent))));

  const i32 first_index = word_at(m, self, record, FileSurface::FirstIndex::offset);
  for (i32 k = 0; k < index_count; ++k) {
    const i32 v = i32(file_word(m, self, m.u32(indexes + 4 * u32(first_index + k))));
    m.set_i32(index_array + 4 * u32(k), v);
    if (v < 0 || v >= count) renderer_error(m, self, kErrorDrop, kBadTriangleIndexFormat);
  }
}

}  // namespace engine
