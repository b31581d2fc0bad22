// Loading the collision world of a version-12 map file: the lumps collision
// needs, one at a time, converted into the world's records, then the
// curved patches, the box model and the first area flood.
//
// The file is outside input: besides the checks the format has always had,
// every index a record takes from the file is checked against what the
// file holds, so that no later query walks outside the loaded arrays.
#include <cstdint>

#include "engine/collision/internal.h"
#include "engine/common/image_data.h"
#include "engine/memory/tagged_memory.h"
#include "engine/utilities/byte_order.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace collision_detail;

namespace {

constexpr Address kTextNoName = 0x4e3c24;
constexpr Address kTextBadVersion = 0x4e3b90;
constexpr Address kTextLoading = 0x4e3be0;
constexpr Address kTextOddLumpSize = 0x4e3a78;
constexpr Address kTextNoShaders = 0x4e3a64;
constexpr Address kTextNoPlanes = 0x4e3b14;
constexpr Address kTextNoLeafs = 0x4e3b00;
constexpr Address kTextNoNodes = 0x4e3ac8;
constexpr Address kTextNoSubmodels = 0x4e3ab4;
constexpr Address kTextTooManySubmodels = 0x4e3a9c;
constexpr Address kTextSideShader = 0x4e3b28;
constexpr Address kTextBrushShader = 0x4e3adc;
constexpr Address kTextPatchTooLarge = 0x4e3b50;

// Console variables the loader declares: (name, default, flags, where the record goes).
struct CvarDeclaration {
  Address name, default_text;
  i32 flags;
  Address record;
};
constexpr CvarDeclaration kCvars[] = {
    {0x4e3c18, 0x4df958, 512, kNoAreasCvar},
    {0x4e3c0c, 0x4df958, 512, kSkipCurvesCvar},
    {0x4e3bf8, 0x4dfaf8, 513, kPatchDebugCvar},
};

const Literal kTextBadNodes{"The map's nodes refer to planes, nodes or leaves the map does not have."};
const Literal kTextBadSides{"The map's brush sides refer to planes the map does not have."};
const Literal kTextBadBrushes{"The map's brushes refer to brush sides the map does not have."};
const Literal kTextBadLeafs{"The map's leaves refer to brush or surface lists the map does not have."};
const Literal kTextBadLeafBrushes{"The map's leaves list brushes the map does not have."};
const Literal kTextBadLeafSurfaces{"The map's leaves list surfaces the map does not have."};
const Literal kTextBadSubmodels{"The map's models refer to brushes or surfaces the map does not have."};
const Literal kTextBadSurfaces{"The map's curved surfaces refer to shaders or vertices the map does not have."};
const Literal kTextTooManyClusters{"The map's leaves name more clusters or areas than a map can hold."};
const Literal kTextShortVisibility{"The map's visibility data is shorter than its rows."};

// Clusters and areas a map may name: far more than any map has, and few
// enough that the area-portal matrix stays a few megabytes.
constexpr i64 kMaxAreas = 0x400;
constexpr i64 kMaxClusters = 0x100000;

Ptr world_field_address(u32 offset) { return kWorld + offset; }
template <class F>
auto world(const Machine& m, F field) {
  return get(m, kWorld, field);
}
template <class F>
void set_world(Machine& m, F field, typename F::type v) {
  set(m, kWorld, field, v);
}

bool swapped_byte_order(const Machine& m) { return m.i32(kBigEndianHost) != 0; }

// Whether first .. first + count - 1 lie within 0 .. size - 1.
bool range_within(i64 first, i64 count, i64 size) { return first >= 0 && count >= 0 && first + count <= size; }

}  // namespace

// An int32 and a float of the file, in host order.
template <Address Self>
i32 file_i32(Machine& m, Ptr at) {
  return Calls<Self>::template call_address<Cdecl, i32>(m, routines::kByteorderLe32, m.i32(at));
}
template <Address Self>
float file_f32(Machine& m, Ptr at) {
  return to_f32(Calls<Self>::template call_address<Cdecl, double>(m, routines::kByteorderLeFloat, m.u32(at)));
}

// The record count of a lump; a length that is not a whole number of
// records is an error.
template <Address Self>
i32 lump_records(Machine& m, Ptr buffer, i32 record_size) {
  const i32 length = get(m, buffer, CollisionLumpBuffer::length);
  if (length < 0 || length % record_size != 0)
    com_error(m, Self, kErrorDrop, kTextOddLumpSize, world_field_address(CollisionWorld::name.offset));
  return length / record_size;
}

// Passes every int32 of a block copied from the file through the byte-order
// routine in place.
template <Address Self>
void swap_words(Machine& m, Ptr at, i32 count, u32 stride) {
  if (!swapped_byte_order(m)) return;
  for (i32 i = 0; i < count; ++i) m.set_i32(at + u32(i) * stride, file_i32<Self>(m, at + u32(i) * stride));
}

GUEST_CDECL(0x427010, collision_clear_patch_debug, i32, ()) {
  m.set_u32(kDebugPatch, 0);
  m.set_u32(kDebugFacet, 0);
  return 0;
}

GUEST_CDECL(0x4261e0, collision_read_lump, void, (u32 handle, Ptr lump, Ptr buffer)) {
  const i32 offset = get(m, lump, WorldLump::offset), length = get(m, lump, WorldLump::length);
  set(m, buffer, CollisionLumpBuffer::data, 0u);
  set(m, buffer, CollisionLumpBuffer::length, length);
  if (length == 0) return;
  if (offset < 0 || length < 0) com_error(m, self, kErrorDrop, kTextCannotSeek);
  const Ptr data = call(m, tagmem_alloc_file, length);
  set(m, buffer, CollisionLumpBuffer::data, data);
  if (call_address<Cdecl, i32>(m, kVfsSetPosition, handle, offset, 2) != 0)
    com_error(m, self, kErrorDrop, kTextCannotSeek);
  // A lump that runs past the end of the file would leave the buffer's
  // tail undefined.
  if (call_address<Cdecl, i32>(m, kVfsReadBytes, data, length, handle) != length)
    com_error(m, self, kErrorDrop, kTextCannotSeek);
}

GUEST_CDECL(0x426240, collision_free_lump, void, (Ptr buffer)) {
  const Ptr data = get(m, buffer, CollisionLumpBuffer::data);
  if (data == 0) return;
  call(m, tagmem_free_for_cgame, data);
  set(m, buffer, CollisionLumpBuffer::data, 0u);
  set(m, buffer, CollisionLumpBuffer::length, 0);
}

GUEST_CDECL(0x425640, collision_load_shaders, void, (Ptr buffer)) {
  const i32 count = lump_records<self>(m, buffer, kFileShaderSize);
  if (count == 0) com_error(m, self, kErrorDrop, kTextNoShaders);
  const Ptr shaders = call(m, tagmem_alloc_map, count * i32(CollisionShader::size));
  set_world(m, CollisionWorld::shaders, shaders);
  set_world(m, CollisionWorld::shader_count, count);
  copy_bytes(m, shaders, get(m, buffer, CollisionLumpBuffer::data), u32(count) * CollisionShader::size);
  swap_words<self>(m, shaders + 64, count, CollisionShader::size);
  swap_words<self>(m, shaders + 68, count, CollisionShader::size);
}

GUEST_CDECL(0x425c20, collision_load_planes, void, (Ptr buffer)) {
  const i32 count = lump_records<self>(m, buffer, kFilePlaneSize);
  if (count == 0) com_error(m, self, kErrorDrop, kTextNoPlanes);
  const Ptr planes = call(m, tagmem_alloc_map, (count + 12) * i32(PlaneRecord::size));
  set_world(m, CollisionWorld::planes, planes);
  set_world(m, CollisionWorld::plane_count, count);
  const Ptr data = get(m, buffer, CollisionLumpBuffer::data);
  for (i32 i = 0; i < count; ++i) {
    const Ptr in = data + u32(i) * kFilePlaneSize, out = planes + u32(i) * PlaneRecord::size;
    u8 bits = 0;
    for (u32 j = 0; j < 3; ++j) {
      const float v = file_f32<self>(m, in + 4 * j);
      set(m, out, PlaneRecord::normal, v, j);
      if (less_ordered(v, k_base(m))) bits |= u8(1 << j);
    }
    set(m, out, PlaneRecord::dist, file_f32<self>(m, in + 12));
    set(m, out, PlaneRecord::type, u8(call(m, plane_axis_type, out)));
    set(m, out, PlaneRecord::sign_bits, bits);
  }
}

GUEST_CDECL(0x425d20, collision_load_leaf_brushes, void, (Ptr buffer)) {
  const i32 count = lump_records<self>(m, buffer, 4);
  const Ptr list = call(m, tagmem_alloc_map, (count + 1) * 4);
  set_world(m, CollisionWorld::leaf_brushes, list);
  set_world(m, CollisionWorld::leaf_brush_count, count);
  copy_bytes(m, list, get(m, buffer, CollisionLumpBuffer::data), u32(count) * 4);
  swap_words<self>(m, list, count, 4);
}

GUEST_CDECL(0x425db0, collision_load_leaf_surfaces, void, (Ptr buffer)) {
  const i32 count = lump_records<self>(m, buffer, 4);
  const Ptr list = call(m, tagmem_alloc_map, count * 4);
  set_world(m, CollisionWorld::leaf_surfaces, list);
  set_world(m, CollisionWorld::leaf_surface_count, count);
  copy_bytes(m, list, get(m, buffer, CollisionLumpBuffer::data), u32(count) * 4);
  swap_words<self>(m, list, count, 4);
  const i32 surfaces = world(m, CollisionWorld::surface_count);
  for (i32 i = 0; i < count; ++i) {
    const i32 surface = m.i32(list + 4 * u32(i));
    if (surface < 0 || surface >= surfaces) com_error(m, self, kErrorDrop, kTextBadLeafSurfaces.address());
  }
}

GUEST_CDECL(0x425b00, collision_load_leafs, void, (Ptr buffer)) {
  const i32 count = lump_records<self>(m, buffer, kFileLeafSize);
  if (count == 0) com_error(m, self, kErrorDrop, kTextNoLeafs);
  const Ptr leafs = call(m, tagmem_alloc_map, (count + 2) * i32(CollisionLeaf::size));
  set_world(m, CollisionWorld::leafs, leafs);
  set_world(m, CollisionWorld::leaf_count, count);
  const Ptr data = get(m, buffer, CollisionLumpBuffer::data);
  const i32 leaf_brushes = world(m, CollisionWorld::leaf_brush_count);
  const i32 leaf_surfaces = world(m, CollisionWorld::leaf_surface_count);
  for (i32 i = 0; i < count; ++i) {
    const Ptr in = data + u32(i) * kFileLeafSize, out = leafs + u32(i) * CollisionLeaf::size;
    const i32 cluster = file_i32<self>(m, in), area = file_i32<self>(m, in + 4);
    set(m, out, CollisionLeaf::cluster, cluster);
    set(m, out, CollisionLeaf::area, area);
    set(m, out, CollisionLeaf::first_leaf_brush, file_i32<self>(m, in + 40));
    set(m, out, CollisionLeaf::leaf_brush_count, file_i32<self>(m, in + 44));
    set(m, out, CollisionLeaf::first_leaf_surface, file_i32<self>(m, in + 32));
    set(m, out, CollisionLeaf::leaf_surface_count, file_i32<self>(m, in + 36));
    if (cluster >= kMaxClusters || area >= kMaxAreas) com_error(m, self, kErrorDrop, kTextTooManyClusters.address());
    // A list of no entries may start anywhere: it is never read.
    const i32 brush_count = get(m, out, CollisionLeaf::leaf_brush_count);
    const i32 surface_count = get(m, out, CollisionLeaf::leaf_surface_count);
    if ((brush_count > 0 && !range_within(get(m, out, CollisionLeaf::first_leaf_brush), brush_count, leaf_brushes)) ||
        (surface_count > 0 &&
         !range_within(get(m, out, CollisionLeaf::first_leaf_surface), surface_count, leaf_surfaces)))
      com_error(m, self, kErrorDrop, kTextBadLeafs.address());
    if (cluster >= world(m, CollisionWorld::cluster_count)) set_world(m, CollisionWorld::cluster_count, cluster + 1);
    if (area >= world(m, CollisionWorld::area_count)) set_world(m, CollisionWorld::area_count, area + 1);
  }
  const i32 areas = world(m, CollisionWorld::area_count);
  set_world(m, CollisionWorld::areas, call(m, tagmem_alloc_map, areas * i32(CollisionArea::size)));
  set_world(m, CollisionWorld::area_portals, call(m, tagmem_alloc_map, areas * areas * 4));
}

GUEST_CDECL(0x4258f0, collision_load_nodes, void, (Ptr buffer)) {
  const i32 count = lump_records<self>(m, buffer, kFileNodeSize);
  if (count == 0) com_error(m, self, kErrorDrop, kTextNoNodes);
  const Ptr nodes = call(m, tagmem_alloc_map, count * i32(CollisionNode::size));
  set_world(m, CollisionWorld::nodes, nodes);
  set_world(m, CollisionWorld::node_count, count);
  const Ptr data = get(m, buffer, CollisionLumpBuffer::data);
  const Ptr planes = world(m, CollisionWorld::planes);
  const i32 plane_count = world(m, CollisionWorld::plane_count), leaf_count = world(m, CollisionWorld::leaf_count);
  for (i32 i = 0; i < count; ++i) {
    const Ptr in = data + u32(i) * kFileNodeSize, out = nodes + u32(i) * CollisionNode::size;
    const i32 plane = file_i32<self>(m, in);
    if (plane < 0 || plane >= plane_count) com_error(m, self, kErrorDrop, kTextBadNodes.address());
    set(m, out, CollisionNode::plane, planes + u32(plane) * PlaneRecord::size);
    for (u32 c = 0; c < 2; ++c) {
      const i32 child = file_i32<self>(m, in + 4 + 4 * c);
      // Children come after their parent, so every walk down the tree ends.
      const bool valid = child >= 0 ? child > i && child < count : i64(-1) - child < leaf_count;
      if (!valid) com_error(m, self, kErrorDrop, kTextBadNodes.address());
      set(m, out, CollisionNode::children, child, c);
    }
  }
}

GUEST_CDECL(0x425e40, collision_load_brush_sides, void, (Ptr buffer)) {
  const i32 count = lump_records<self>(m, buffer, kFileBrushSideSize);
  const Ptr sides = call(m, tagmem_alloc_map, (count + 6) * i32(CollisionBrushSide::size));
  set_world(m, CollisionWorld::brush_sides, sides);
  set_world(m, CollisionWorld::brush_side_count, count);
  const Ptr data = get(m, buffer, CollisionLumpBuffer::data);
  const Ptr planes = world(m, CollisionWorld::planes);
  const i32 plane_count = world(m, CollisionWorld::plane_count);
  for (i32 i = 0; i < count; ++i) {
    const Ptr in = data + u32(i) * kFileBrushSideSize, out = sides + u32(i) * CollisionBrushSide::size;
    const i32 plane = file_i32<self>(m, in);
    if (plane < 0 || plane >= plane_count) com_error(m, self, kErrorDrop, kTextBadSides.address());
    set(m, out, CollisionBrushSide::plane, planes + u32(plane) * PlaneRecord::size);
    const i32 shader = file_i32<self>(m, in + 4);
    set(m, out, CollisionBrushSide::shader, shader);
    if (shader < 0 || shader >= world(m, CollisionWorld::shader_count))
      com_error(m, self, kErrorDrop, kTextSideShader, shader);
    set(m, out, CollisionBrushSide::surface_flags,
        get(m, world(m, CollisionWorld::shaders) + u32(shader) * CollisionShader::size, CollisionShader::surface_flags));
  }
}

GUEST_CDECL(0x4259d0, collision_bound_brush, void, (Ptr brush)) {
  const Ptr sides = get(m, brush, CollisionBrush::sides);
  auto dist = [&](u32 side) {
    return m.f32(get(m, sides + side * CollisionBrushSide::size, CollisionBrushSide::plane) + 12);
  };
  for (u32 axis = 0; axis < 3; ++axis) {
    set(m, brush, CollisionBrush::mins, -dist(2 * axis), axis);
    set(m, brush, CollisionBrush::maxs, dist(2 * axis + 1), axis);
  }
}

GUEST_CDECL(0x425a20, collision_load_brushes, void, (Ptr buffer)) {
  const i32 count = lump_records<self>(m, buffer, kFileBrushSize);
  const Ptr brushes = call(m, tagmem_alloc_map, (count + 1) * i32(CollisionBrush::size));
  set_world(m, CollisionWorld::brushes, brushes);
  set_world(m, CollisionWorld::brush_count, count);
  const Ptr data = get(m, buffer, CollisionLumpBuffer::data);
  for (i32 i = 0; i < count; ++i) {
    const Ptr in = data + u32(i) * kFileBrushSize, out = brushes + u32(i) * CollisionBrush::size;
    const i32 first = file_i32<self>(m, in), side_count = file_i32<self>(m, in + 4);
    if (!range_within(first, side_count, world(m, CollisionWorld::brush_side_count)))
      com_error(m, self, kErrorDrop, kTextBadBrushes.address());
    set(m, out, CollisionBrush::sides, world(m, CollisionWorld::brush_sides) + u32(first) * CollisionBrushSide::size);
    set(m, out, CollisionBrush::side_count, side_count);
    const i32 shader = file_i32<self>(m, in + 8);
    set(m, out, CollisionBrush::shader, shader);
    if (shader < 0 || shader >= world(m, CollisionWorld::shader_count))
      com_error(m, self, kErrorDrop, kTextBrushShader, shader);
    set(m, out, CollisionBrush::contents,
        get(m, world(m, CollisionWorld::shaders) + u32(shader) * CollisionShader::size, CollisionShader::contents));
    call(m, collision_bound_brush, out);
  }
  // The leaves' brush lists were read before the brushes.
  const Ptr list = world(m, CollisionWorld::leaf_brushes);
  for (i32 i = 0; i < world(m, CollisionWorld::leaf_brush_count); ++i) {
    const i32 brush = m.i32(list + 4 * u32(i));
    if (brush < 0 || brush >= count) com_error(m, self, kErrorDrop, kTextBadLeafBrushes.address());
  }
}

GUEST_CDECL(0x425700, collision_load_submodels, void, (Ptr buffer)) {
  const i32 count = lump_records<self>(m, buffer, kFileSubmodelSize);
  if (count == 0) com_error(m, self, kErrorDrop, kTextNoSubmodels);
  const Ptr models = call(m, tagmem_alloc_map, count * i32(CollisionSubmodel::size));
  set_world(m, CollisionWorld::submodels, models);
  set_world(m, CollisionWorld::submodel_count, count);
  if (count > kMaxSubmodels) com_error(m, self, kErrorDrop, kTextTooManySubmodels);
  const Ptr data = get(m, buffer, CollisionLumpBuffer::data);
  const double one = m.f32(kOneF);
  for (i32 i = 0; i < count; ++i) {
    const Ptr in = data + u32(i) * kFileSubmodelSize, out = models + u32(i) * CollisionSubmodel::size;
    for (u32 j = 0; j < 3; ++j) {
      set(m, out, CollisionSubmodel::mins, to_f32(file_f32<self>(m, in + 4 * j) - one), j);
      set(m, out, CollisionSubmodel::maxs, to_f32(file_f32<self>(m, in + 12 + 4 * j) + one), j);
    }
    if (i == 0) continue;
    const Ptr leaf = out + CollisionSubmodel::leaf;
    const i32 first_surface = file_i32<self>(m, in + 24), surface_count = file_i32<self>(m, in + 28);
    const i32 first_brush = file_i32<self>(m, in + 32), brush_count = file_i32<self>(m, in + 36);
    if (!range_within(first_brush, brush_count, world(m, CollisionWorld::brush_count)) ||
        !range_within(first_surface, surface_count, world(m, CollisionWorld::surface_count)))
      com_error(m, self, kErrorDrop, kTextBadSubmodels.address());
    // Each model lists its own brushes and surfaces, in arrays of its own
    // indexed from the map's lists.
    auto own_list = [&](i32 first, i32 n, Ptr map_list, auto first_field, auto count_field) {
      set(m, leaf, count_field, n);
      if (n == 0) {
        set(m, leaf, first_field, -1);
        return;
      }
      const Ptr list = call(m, tagmem_alloc_map, n * 4);
      for (i32 k = 0; k < n; ++k) m.set_i32(list + 4 * u32(k), first + k);
      set(m, leaf, first_field, i32(list - map_list) / 4);
    };
    own_list(first_brush, brush_count, world(m, CollisionWorld::leaf_brushes), CollisionLeaf::first_leaf_brush,
             CollisionLeaf::leaf_brush_count);
    own_list(first_surface, surface_count, world(m, CollisionWorld::leaf_surfaces), CollisionLeaf::first_leaf_surface,
             CollisionLeaf::leaf_surface_count);
  }
}

GUEST_CDECL(0x425f00, collision_load_entity_text, void, (Ptr buffer)) {
  const i32 length = get(m, buffer, CollisionLumpBuffer::length);
  const Ptr text = call(m, tagmem_alloc_map, length);
  set_world(m, CollisionWorld::entity_text, text);
  set_world(m, CollisionWorld::entity_text_length, length);
  if (text != 0) copy_bytes(m, text, get(m, buffer, CollisionLumpBuffer::data), u32(length));
}

GUEST_CDECL(0x425f40, collision_load_visibility, void, (Ptr buffer)) {
  const i32 length = get(m, buffer, CollisionLumpBuffer::length);
  if (length == 0) {
    const i32 row = (world(m, CollisionWorld::cluster_count) + 31) & ~31;
    set_world(m, CollisionWorld::cluster_bytes, row);
    const Ptr rows = call(m, tagmem_alloc_map, row);
    set_world(m, CollisionWorld::visibility, rows);
    if (rows != 0) fill_bytes(m, rows, 0xff, u32(row));
    return;
  }
  if (length < 8) com_error(m, self, kErrorDrop, kTextShortVisibility.address());
  set_world(m, CollisionWorld::visibility_present, 1);
  const Ptr rows = call(m, tagmem_alloc_map, length);
  set_world(m, CollisionWorld::visibility, rows);
  const Ptr data = get(m, buffer, CollisionLumpBuffer::data);
  const i32 clusters = file_i32<self>(m, data), row = file_i32<self>(m, data + 4);
  set_world(m, CollisionWorld::cluster_count, clusters);
  set_world(m, CollisionWorld::cluster_bytes, row);
  if (clusters < 0 || row < 0 || i64(clusters) * row > i64(length) - 8)
    com_error(m, self, kErrorDrop, kTextShortVisibility.address());
  copy_bytes(m, rows, data + 8, u32(length - 8));
}

GUEST_CDECL(0x425fe0, collision_load_patch_surfaces, void, (Ptr surfaces_buffer, Ptr vertices_buffer)) {
  const i32 count = lump_records<self>(m, surfaces_buffer, kFileSurfaceSize);
  const Ptr table = call(m, tagmem_alloc_map, count * 4);
  set_world(m, CollisionWorld::surfaces, table);
  set_world(m, CollisionWorld::surface_count, count);
  const Ptr data = get(m, surfaces_buffer, CollisionLumpBuffer::data);
  const Ptr vertices = get(m, vertices_buffer, CollisionLumpBuffer::data);
  const i64 vertex_count = get(m, vertices_buffer, CollisionLumpBuffer::length) / kFileVertexSize;
  StackBuffer points(m, 1024 * 12);
  for (i32 i = 0; i < count; ++i) {
    const Ptr in = data + u32(i) * kFileSurfaceSize;
    if (file_i32<self>(m, in + 8) != 2) continue;
    const i32 shader_number = file_i32<self>(m, in);
    if (shader_number < 0 || shader_number >= world(m, CollisionWorld::shader_count))
      com_error(m, self, kErrorDrop, kTextBadSurfaces.address());
    const Ptr shader = world(m, CollisionWorld::shaders) + u32(shader_number) * CollisionShader::size;
    const i32 contents = get(m, shader, CollisionShader::contents);
    if ((contents & 1) == 0 && (contents & 0xf0000) == 0) continue;

    const Ptr patch = call(m, tagmem_alloc_map, i32(CollisionPatch::size));
    m.set_u32(table + 4 * u32(i), patch);
    const i32 width = file_i32<self>(m, in + 96), height = file_i32<self>(m, in + 100);
    const i32 point_count = i32(u32(width) * u32(height));
    if (point_count > 1024) com_error(m, self, kErrorDrop, kTextPatchTooLarge);
    const i32 first_vertex = file_i32<self>(m, in + 12);
    if (point_count > 0 && !range_within(first_vertex, point_count, vertex_count))
      com_error(m, self, kErrorDrop, kTextBadSurfaces.address());
    for (i32 k = 0; k < point_count; ++k) {
      const Ptr vertex = vertices + u32(first_vertex + k) * kFileVertexSize;
      for (u32 j = 0; j < 3; ++j) m.set_f32(points + u32(k) * 12 + 4 * j, file_f32<self>(m, vertex + 4 * j));
    }
    set(m, patch, CollisionPatch::contents, contents);
    set(m, patch, CollisionPatch::surface_flags, get(m, shader, CollisionShader::surface_flags));
    const i32 tolerance = get(m, shader, CollisionShader::tolerance);
    set(m, patch, CollisionPatch::tolerance, tolerance < 16 ? 16 : tolerance);
    set(m, patch, CollisionPatch::collision,
        call(m, patch_collision_generate, width, height, Ptr(points),
             float(get(m, patch, CollisionPatch::tolerance))));
  }
}

GUEST_CDECL(0x426270, collision_load_world, void, (Ptr name, i32 clientload, Ptr checksum_out)) {
  if (name == 0 || m.u8(name) == 0) com_error(m, self, kErrorDrop, kTextNoName);
  for (const CvarDeclaration& c : kCvars)
    m.set_u32(c.record, call_address<Cdecl, u32>(m, kCvarDeclare, c.name, c.default_text, c.flags));
  engine_print_developer(m, self, kTextLoading, name, clientload);

  bool same_name = true;
  for (u32 i = 0;; ++i) {
    const u8 c = m.u8(name + i);
    if (c != m.u8(kWorld + i)) {
      same_name = false;
      break;
    }
    if (c == 0) break;
  }
  if (same_name && clientload != 0) {
    m.set_i32(checksum_out, m.i32(kLastChecksum));
    return;
  }

  fill_bytes(m, kWorld, 0, CollisionWorld::size);
  call(m, collision_clear_patch_debug);

  StackBuffer locals(m, 4 + kWorldHeaderSize + 2 * CollisionLumpBuffer::size);
  const Ptr handle_word = locals, header = locals + 4, buffer_a = header + kWorldHeaderSize,
            buffer_b = buffer_a + CollisionLumpBuffer::size;
  if (call_address<Cdecl, i32>(m, kVfsOpenFile, name, Ptr(handle_word), 1, 1) < 1)
    com_error(m, self, kErrorDrop, kTextCannotOpen, name);
  const u32 handle = m.u32(handle_word);
  call_address<Cdecl, i32>(m, kVfsReadBytes, header, kWorldHeaderSize, handle);
  swap_words<self>(m, header, kWorldHeaderSize / 4, 4);
  m.set_i32(checksum_out, m.i32(header + 8));
  m.set_i32(kLastChecksum, m.i32(header + 8));
  const i32 version = m.i32(header + 4);
  if (version != kWorldVersion) com_error(m, self, kErrorDrop, kTextBadVersion, name, version, kWorldVersion);

  auto lump = [&](u32 number) { return header + kWorldLumpTable + number * WorldLump::size; };
  auto redraw = [&] { call_address<Cdecl, u32>(m, kClientLoadingScreen); };
  auto step = [&](u32 number, auto loader) {
    call(m, collision_read_lump, handle, lump(number), buffer_a);
    call(m, loader, buffer_a);
    call(m, collision_free_lump, buffer_a);
    redraw();
  };
  step(kLumpShaders, collision_load_shaders);
  step(kLumpPlanes, collision_load_planes);
  call(m, collision_read_lump, handle, lump(kLumpSurfaces), buffer_a);
  call(m, collision_read_lump, handle, lump(kLumpVertices), buffer_b);
  call(m, collision_load_patch_surfaces, buffer_a, buffer_b);
  call(m, collision_free_lump, buffer_b);
  call(m, collision_free_lump, buffer_a);
  redraw();
  step(kLumpLeafBrushes, collision_load_leaf_brushes);
  step(kLumpLeafSurfaces, collision_load_leaf_surfaces);
  step(kLumpLeafs, collision_load_leafs);
  step(kLumpNodes, collision_load_nodes);
  step(kLumpBrushSides, collision_load_brush_sides);
  step(kLumpBrushes, collision_load_brushes);
  step(kLumpSubmodels, collision_load_submodels);
  step(kLumpEntities, collision_load_entity_text);
  call(m, collision_read_lump, handle, lump(kLumpVisibility), buffer_a);
  call(m, collision_load_visibility, buffer_a);
  call(m, collision_free_lump, buffer_a);
  call_address<Cdecl, u32>(m, kVfsCloseHandle, handle);
  redraw();

  call(m, collision_init_box_model);
  call(m, collision_flood_area_connections);
  if (clientload == 0) call_address<Cdecl, u32>(m, kStringCopyBounded, kWorld, name, 64);
}

}  // namespace engine
