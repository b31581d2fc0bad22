// The two mesh-model formats: a decoder copies the file into renderer
// memory, puts its fields into host order in place, checks the sizes the
// vertex batch can take and registers the shaders its surfaces name.
// Everything a header, surface or table points at must lie inside the copy:
// the files come from the game folder or from mods.
#include <cstring>

#include "engine/common/engine_routines.h"
#include "engine/renderer/models/models.h"
#include "engine/renderer/renderer_services.h"
#include "engine/text/strings.h"
#include "engine/utilities/byte_order.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace renderer;
using namespace renderer::models;

namespace {

constexpr Address kMeshVersionFormat = 0x4f874c;
constexpr Address kMeshFramesFormat = 0x4f872c;
constexpr Address kWeightedVersionFormat = 0x4f8698;
constexpr Address kWeightedFramesFormat = 0x4f8678;
constexpr Address kTooManyVertexesFormat = 0x4f8640;
constexpr Address kTooManyTrianglesFormat = 0x4f8604;
const Literal kDamagedFormat("Model %s is damaged: a part of it lies outside the file.\n");

struct Converter {
  Machine& m;
  Address caller;
  void word(Ptr at) { m.set_u32(at, routines::call_direct(m, caller, byteorder_le32, m.u32(at))); }
  void words(Ptr at, u32 count) {
    for (u32 i = 0; i < count; ++i) word(at + 4 * i);
  }
  void real(Ptr at) { m.set_f32(at, to_f32(routines::call_direct(m, caller, byteorder_le_float, m.f32(at)))); }
  void reals(Ptr at, u32 count) {
    for (u32 i = 0; i < count; ++i) real(at + 4 * i);
  }
  void half(Ptr at) { m.set_u16(at, u16(routines::call_direct(m, caller, byteorder_le16, m.u16(at)))); }
};

// Whether `count` elements of `bytes` each from `offset` (relative to
// `base`, which is itself inside the copy) lie inside a copy of `size` bytes.
bool inside(u64 base, i64 offset, i64 count, u64 bytes, u32 size) {
  if (offset < 0 || count < 0) return false;
  const u64 start = base + u64(offset);
  return start <= size && u64(count) * bytes <= size - start;
}

u32 le32_of(Machine& m, Address caller, Ptr at) { return routines::call_direct(m, caller, byteorder_le32, m.u32(at)); }

Ptr lookup_shader(Machine& m, Address caller, Ptr name) {
  return routines::call_routine<Ptr>(m, caller, kShaderLookupOrCreate, name, -1, 1, 1, 1);
}
i32 shader_index_for(Machine& m, Address caller, Ptr name) {
  m.set_u8(name + 63, 0);  // names are 64-byte fields; a full one gets its end
  const Ptr shader = lookup_shader(m, caller, name);
  return m.u32(shader + kShaderDefaulted) == 0 ? m.i32(shader + kShaderIndex) : 0;
}

void check_limits(Machine& m, Address caller, Ptr name, i32 vertexes, i32 triangles) {
  if (vertexes > kMaxSurfaceVertexes)
    renderer_error(m, caller, 1, kTooManyVertexesFormat, name, kMaxSurfaceVertexes, vertexes);
  if (i64(triangles) * 3 > i64(kMaxSurfaceTriangles) * 3)
    renderer_error(m, caller, 1, kTooManyTrianglesFormat, name, kMaxSurfaceTriangles, triangles);
}

bool damaged(Machine& m, Address caller, Ptr name) {
  renderer_print(m, caller, 3, kDamagedFormat.address(), name);
  return false;
}

// The copy of `end` bytes of the file, counted in the record's data size.
Ptr copy_file(Machine& m, Address caller, Ptr record, Ptr file, u32 end) {
  set(m, record, ModelRecord::DataSize{}, get(m, record, ModelRecord::DataSize{}) + i32(end));
  const Ptr copy = call_service<Ptr>(m, caller, kAllocTag11, end);
  std::memmove(m.ptr(copy), m.ptr(file), end);
  return copy;
}

// An IDP3 surface name: lower case, and a two-character "_x" ending cut.
void fix_surface_name(Machine& m, Address caller, Ptr name) {
  m.set_u8(name + 63, 0);
  routines::call_direct(m, caller, string_to_lower, name);
  const u32 length = crt::text_length(m, name, 64);
  if (length > 2 && m.u8(name + length - 2) == '_') m.set_u8(name + length - 2, 0);
}

bool convert_mesh(Machine& m, Address caller, Ptr copy, u32 size, Ptr name) {
  Converter c{m, caller};
  const i32 frames = get(m, copy, MeshHeader::FrameCount{});
  const i32 tags = get(m, copy, MeshHeader::TagCount{});
  const i32 surfaces = get(m, copy, MeshHeader::SurfaceCount{});
  const i32 frames_offset = get(m, copy, MeshHeader::FramesOffset{});
  const i32 tags_offset = get(m, copy, MeshHeader::TagsOffset{});
  if (!inside(0, frames_offset, frames, MeshFrame::size, size) || tags < 0 ||
      !inside(0, tags_offset, i64(frames) * tags, MeshTag::size, size) || surfaces < 0)
    return damaged(m, caller, name);
  for (i32 f = 0; f < frames; ++f) {
    const Ptr frame = copy + u32(frames_offset) + MeshFrame::size * u32(f);
    c.reals(frame, 9);
    c.real(MeshFrame::Radius::at(frame));
  }
  for (i64 t = 0; t < i64(frames) * tags; ++t) {
    const Ptr tag = copy + u32(tags_offset) + MeshTag::size * u32(t);
    c.reals(MeshTag::Origin::at(tag), 3);
    c.reals(MeshTag::Axes::at(tag), 9);
  }
  u32 at = u32(get(m, copy, MeshHeader::SurfacesOffset{}));
  for (i32 s = 0; s < surfaces; ++s) {
    if (!inside(0, i32(at), 1, MeshSurface::size, size)) return damaged(m, caller, name);
    const Ptr surface = copy + at;
    c.word(surface);
    c.words(MeshSurface::Flags::at(surface), 10);
    const i32 vertexes = get(m, surface, MeshSurface::VertexCount{});
    const i32 triangles = get(m, surface, MeshSurface::TriangleCount{});
    check_limits(m, caller, name, vertexes, triangles);
    const i32 surface_frames = get(m, surface, MeshSurface::FrameCount{});
    const i32 shaders = get(m, surface, MeshSurface::ShaderCount{});
    const i32 end = get(m, surface, MeshSurface::EndOffset{});
    if (!inside(at, get(m, surface, MeshSurface::ShadersOffset{}), shaders, MeshShader::size, size) ||
        !inside(at, get(m, surface, MeshSurface::TrianglesOffset{}), triangles, 12, size) ||
        !inside(at, get(m, surface, MeshSurface::TexCoordsOffset{}), vertexes, 8, size) || surface_frames < 0 ||
        !inside(at, get(m, surface, MeshSurface::PositionsOffset{}), i64(surface_frames) * vertexes, 8, size) ||
        end < i32(MeshSurface::size) || !inside(at, end, 0, 0, size))
      return damaged(m, caller, name);
    set(m, surface, MeshSurface::Ident{}, kMeshSurfaceType);
    fix_surface_name(m, caller, MeshSurface::Name::at(surface));
    const Ptr shader_entries = surface + u32(get(m, surface, MeshSurface::ShadersOffset{}));
    for (i32 k = 0; k < shaders; ++k) {
      const Ptr entry = shader_entries + MeshShader::size * u32(k);
      set(m, entry, MeshShader::Index{}, shader_index_for(m, caller, entry));
    }
    c.words(surface + u32(get(m, surface, MeshSurface::TrianglesOffset{})), 3 * u32(triangles));
    c.reals(surface + u32(get(m, surface, MeshSurface::TexCoordsOffset{})), 2 * u32(vertexes));
    const Ptr positions = surface + u32(get(m, surface, MeshSurface::PositionsOffset{}));
    for (u32 h = 0; h < 4 * u32(surface_frames) * u32(vertexes); ++h) c.half(positions + 2 * h);
    at += u32(end);
  }
  return true;
}

}  // namespace

bool renderer::models::decode_mesh(Machine& m, Address caller, Ptr record, i32 level, Ptr file, u32 length, Ptr name) {
  const i32 version = i32(le32_of(m, caller, MeshHeader::Version::at(file)));
  if (length < 8 || version != kMeshVersion) {
    renderer_print(m, caller, 3, kMeshVersionFormat, name, version, kMeshVersion);
    return false;
  }
  const i32 end = i32(le32_of(m, caller, MeshHeader::EndOffset::at(file)));
  if (length < MeshHeader::size || end < i32(MeshHeader::size) || u32(end) > length) return damaged(m, caller, name);
  set(m, record, ModelRecord::Kind{}, i32(kMesh));
  const Ptr copy = copy_file(m, caller, record, file, u32(end));
  set(m, record, ModelRecord::Levels{}, copy, u32(level));
  Converter c{m, caller};
  for (u32 offset : {0x00u, 0x04u, 0x4cu, 0x50u, 0x54u, 0x5cu, 0x60u, 0x64u, 0x68u}) c.word(copy + offset);
  if (get(m, copy, MeshHeader::FrameCount{}) < 1) {
    renderer_print(m, caller, 3, kMeshFramesFormat, name);
    return false;
  }
  return convert_mesh(m, caller, copy, u32(end), name);
}

bool renderer::models::convert_weighted_body(Machine& m, Address caller, Ptr copy, u32 size, i32 frame, bool head_done, Ptr name) {
  Converter c{m, caller};
  const i32 frames = get(m, copy, WeightedHeader::FrameCount{});
  const i32 matrices = get(m, copy, WeightedHeader::MatrixCount{});
  const i32 frames_offset = get(m, copy, WeightedHeader::FramesOffset{});
  if (matrices < 0 || frame < 0) return damaged(m, caller, name);
  const u64 frame_bytes = kWeightedFrameHead + u64(kMatrixBytes) * u32(matrices);
  if (!inside(0, frames_offset, frames, frame_bytes, size)) return damaged(m, caller, name);
  for (i32 f = frame; f < frames; ++f) {
    const Ptr at = copy + u32(frames_offset) + u32(frame_bytes * u32(f));
    if (!(head_done && f == frame)) {
      c.reals(at, 9);
      c.real(at + 0x24);
    }
    c.reals(at + kWeightedFrameHead, 12 * u32(matrices));
  }
  const i32 lods = get(m, copy, WeightedHeader::LodCount{});
  u32 table = u32(get(m, copy, WeightedHeader::LodsOffset{}));
  for (i32 t = 0; t < lods; ++t) {
    if (!inside(0, i32(table), 1, WeightedLod::size, size)) return damaged(m, caller, name);
    const i32 surfaces = get(m, copy + table, WeightedLod::SurfaceCount{});
    const i32 table_end = get(m, copy + table, WeightedLod::EndOffset{});
    if (!inside(table, get(m, copy + table, WeightedLod::SurfacesOffset{}), 0, 0, size))
      return damaged(m, caller, name);
    u32 at = table + u32(get(m, copy + table, WeightedLod::SurfacesOffset{}));
    for (i32 s = 0; s < surfaces; ++s) {
      if (!inside(0, i32(at), 1, WeightedSurface::size, size)) return damaged(m, caller, name);
      const Ptr surface = copy + at;
      for (u32 offset : {0x00u, 0x8cu, 0x90u, 0x94u, 0x98u, 0xa4u}) c.word(surface + offset);
      const i32 vertexes = get(m, surface, WeightedSurface::VertexCount{});
      const i32 triangles = get(m, surface, WeightedSurface::TriangleCount{});
      check_limits(m, caller, name, vertexes, triangles);
      const i32 end = get(m, surface, WeightedSurface::EndOffset{});
      const i32 vertex_offset = get(m, surface, WeightedSurface::VerticesOffset{});
      if (!inside(at, get(m, surface, WeightedSurface::TrianglesOffset{}), triangles, 12, size) || vertexes < 0 ||
          !inside(at, vertex_offset, 0, 0, size) || end < i32(WeightedSurface::size) || !inside(at, end, 0, 0, size))
        return damaged(m, caller, name);
      set(m, surface, WeightedSurface::ShaderIndex{}, shader_index_for(m, caller, WeightedSurface::ShaderName::at(surface)));
      c.words(surface + u32(get(m, surface, WeightedSurface::TrianglesOffset{})), 3 * u32(triangles));
      u32 vertex = at + u32(vertex_offset);
      for (i32 v = 0; v < vertexes; ++v) {
        if (!inside(0, i32(vertex), 1, kWeightedVertexHead, size)) return damaged(m, caller, name);
        c.reals(copy + vertex + 0x0c, 5);
        c.word(copy + vertex + 0x20);
        const i32 weights = m.i32(copy + vertex + 0x20);
        if (!inside(vertex, kWeightedVertexHead, weights, kWeightBytes, size)) return damaged(m, caller, name);
        for (i32 w = 0; w < weights; ++w) {
          const Ptr weight = copy + vertex + kWeightedVertexHead + kWeightBytes * u32(w);
          c.word(weight);
          c.reals(weight + 4, 4);
        }
        vertex += kWeightedVertexHead + kWeightBytes * u32(weights);
      }
      at += u32(end);
    }
    if (table_end < i32(WeightedLod::size) || !inside(table, table_end, 0, 0, size)) {
      if (t + 1 < lods) return damaged(m, caller, name);
      break;
    }
    table += u32(table_end);
  }
  return true;
}

bool renderer::models::decode_weighted(Machine& m, Address caller, Ptr record, Ptr file, u32 length, Ptr name) {
  const i32 version = i32(le32_of(m, caller, WeightedHeader::Version::at(file)));
  if (length < 8 || version != kWeightedVersion) {
    renderer_print(m, caller, 3, kWeightedVersionFormat, name, version, kWeightedVersion);
    return false;
  }
  const i32 end = i32(le32_of(m, caller, WeightedHeader::EndOffset::at(file)));
  if (length < WeightedHeader::size || end < i32(WeightedHeader::size) || u32(end) > length)
    return damaged(m, caller, name);
  set(m, record, ModelRecord::Kind{}, i32(kWeightedMesh));
  const Ptr copy = copy_file(m, caller, record, file, u32(end));
  set(m, record, ModelRecord::Levels{}, copy, 3);
  Converter c{m, caller};
  c.words(copy, 2);
  c.words(copy + 0x48, 6);
  if (get(m, copy, WeightedHeader::FrameCount{}) < 1) {
    renderer_print(m, caller, 3, kWeightedFramesFormat, name);
    return false;
  }
  return convert_weighted_body(m, caller, copy, u32(end), 0, false, name);
}

// The guest's entry has no file length: the header's size is taken as it.
GUEST_CDECL(0x474c10, render_mesh_model_decode, i32, (Ptr record, i32 level, Ptr file, Ptr name)) {
  const u32 end = le32_of(m, self, MeshHeader::EndOffset::at(file));
  return decode_mesh(m, self, record, level, file, end, name) ? 1 : 0;
}

// The decoder's last instructions, entered by a jump: its frame goes, then
// it returns with the result already in eax.
GUEST_CDECL(0x474e4f, render_mesh_model_decode_return, void, ()) { m.esp += 0x8b70; }

}  // namespace engine
