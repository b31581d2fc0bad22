// The world's tree: the leaf-surface list, the decision nodes and leaves
// with their parent links, the inline models registered as models, and the
// cluster visibility rows.
#include <vector>

#include "engine/common/engine_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/world/world.h"

namespace engine {

using namespace renderer;
using namespace renderer::world;

namespace {

constexpr Address kInlineModelNameFormat = 0x4e58b0;

const Literal kBadSurfaceNumberFormat{"The world map %s lists a surface in a leaf that the map does not have.\n"};
const Literal kBadTreeFormat{"The world map %s has nodes that refer to planes, nodes or leaves it does not have.\n"};
const Literal kNoTreeFormat{"The world map %s has neither nodes nor leaves.\n"};
const Literal kBadLeafSurfacesFormat{"The world map %s has a leaf whose surfaces lie outside its leaf-surface list.\n"};
const Literal kBadModelSurfacesFormat{"The world map %s has an inline model whose surfaces it does not have.\n"};
const Literal kNoModelRecordFormat{"The world map %s has more inline models than the renderer has model records.\n"};
const Literal kNoWorldModelFormat{"The world map %s has no world model.\n"};
const Literal kBadVisibilityFormat{"The world map %s has visibility rows that don't fit their lump.\n"};

constexpr u32 kDepthLimit = 1024;

bool in_range(i64 first, i64 count, i64 total) { return first >= 0 && count >= 0 && first + count <= total; }

i32 word_at(Machine& m, Address caller, Ptr data, u32 offset) {
  return i32(file_word(m, caller, m.u32(data + offset)));
}

// The bounds of a file node or leaf: integers, made floats.
void convert_bounds(Machine& m, Address caller, Ptr from, Ptr to) {
  for (u32 i = 0; i < 6; ++i) m.set_f32(to + 4 * i, float(word_at(m, caller, from, 4 * i)));
}

}  // namespace

GUEST_CDECL(0x485980, render_world_load_leaf_surfaces, void, (Ptr buffer)) {
  const u32 length = get(m, buffer, LumpBuffer::Length{});
  if ((length & 3) != 0) lump_size_error(m, self);
  const u32 count = length / 4;
  const Ptr list = alloc_world(m, self, length & ~3u);
  set(m, kWorld, WorldRecord::LeafSurfaces{}, list);
  set(m, kWorld, WorldRecord::LeafSurfaceCount{}, i32(count));
  const Ptr data = get(m, buffer, LumpBuffer::Data{});
  const i32 surfaces = get(m, kWorld, WorldRecord::SurfaceCount{});
  for (u32 i = 0; i < count; ++i) {
    const i32 n = word_at(m, self, data, 4 * i);
    if (n < 0 || n >= surfaces) bad_map_error(m, self, kBadSurfaceNumberFormat);
    m.set_u32(list + 4 * i, world_surface(m, n));
  }
}

GUEST_CDECL(0x4856c0, render_world_load_nodes_and_leaves, void, (Ptr node_buffer, Ptr leaf_buffer)) {
  const u32 node_length = get(m, node_buffer, LumpBuffer::Length{});
  const u32 leaf_length = get(m, leaf_buffer, LumpBuffer::Length{});
  if (node_length % 36 != 0 || leaf_length % 48 != 0) lump_size_error(m, self);
  const i32 nodes = i32(node_length / 36), leaves = i32(leaf_length / 48);
  // The parent step starts at entry 0, so an empty tree has nothing to
  // stand on.
  if (nodes + leaves == 0) bad_map_error(m, self, kNoTreeFormat);
  const Ptr array = alloc_world(m, self, u32(nodes + leaves) * BspNode::size);
  set(m, kWorld, WorldRecord::Nodes{}, array);
  set(m, kWorld, WorldRecord::NodeCount{}, nodes + leaves);
  set(m, kWorld, WorldRecord::DecisionNodeCount{}, nodes);
  const auto entry = [&](i32 i) { return array + BspNode::size * u32(i); };

  // The links must make a tree, or the parent links and every walk of it
  // would not end: each child node comes after its node and has one parent,
  // and the depth stays within what the walks' recursion can take. (Leaves
  // end every walk, so one leaf may hang under several nodes.)
  std::vector<u8> referenced(u32(nodes), 0);
  std::vector<u32> depth(u32(nodes), 0);
  const Ptr node_data = get(m, node_buffer, LumpBuffer::Data{});
  const i32 plane_count = get(m, kWorld, WorldRecord::PlaneCount{});
  const Ptr planes = get(m, kWorld, WorldRecord::Planes{});
  for (i32 i = 0; i < nodes; ++i) {
    const Ptr in = node_data + 36 * u32(i), out = entry(i);
    convert_bounds(m, self, in + 0x0c, BspNode::BoundsMin::at(out));
    const i32 plane = word_at(m, self, in, 0);
    if (plane < 0 || plane >= plane_count) bad_map_error(m, self, kBadTreeFormat);
    set(m, out, BspNode::Plane{}, planes + WorldPlane::size * u32(plane));
    set(m, out, BspNode::Contents{}, -1);
    for (u32 side = 0; side < 2; ++side) {
      const i32 p = word_at(m, self, in, 4 + 4 * side);
      const i64 index = p >= 0 ? i64(p) : i64(nodes) + (-1 - i64(p));
      if (index >= nodes + leaves) bad_map_error(m, self, kBadTreeFormat);
      if (p >= 0) {
        if (p <= i || p >= nodes || referenced[u32(p)] != 0) bad_map_error(m, self, kBadTreeFormat);
        referenced[u32(p)] = 1;
        depth[u32(p)] = depth[u32(i)] + 1;
        if (depth[u32(p)] > kDepthLimit) bad_map_error(m, self, kBadTreeFormat);
      }
      m.set_u32(out + BspNode::Front::offset + 4 * side, entry(i32(index)));
    }
  }

  const Ptr leaf_data = get(m, leaf_buffer, LumpBuffer::Data{});
  const Ptr leaf_surfaces = get(m, kWorld, WorldRecord::LeafSurfaces{});
  const i32 leaf_surface_count = get(m, kWorld, WorldRecord::LeafSurfaceCount{});
  for (i32 j = 0; j < leaves; ++j) {
    const Ptr in = leaf_data + 48 * u32(j), out = entry(nodes + j);
    convert_bounds(m, self, in + 8, BspNode::BoundsMin::at(out));
    const i32 cluster = word_at(m, self, in, 0);
    set(m, out, BspNode::Cluster{}, cluster);
    set(m, out, BspNode::Area{}, word_at(m, self, in, 4));
    if (cluster >= get(m, kWorld, WorldRecord::ClusterCount{}))
      set(m, kWorld, WorldRecord::ClusterCount{}, cluster + 1);
    const i32 first = word_at(m, self, in, 0x20), count = word_at(m, self, in, 0x24);
    if (!in_range(first, count, leaf_surface_count)) bad_map_error(m, self, kBadLeafSurfacesFormat);
    set(m, out, BspNode::FirstLeafSurface{}, leaf_surfaces + 4 * u32(first));
    set(m, out, BspNode::LeafSurfaceCount{}, count);
  }

  set(m, entry(0), BspNode::Parent{}, 0);
  if (get(m, entry(0), BspNode::Contents{}) == -1) {
    call(m, render_world_link_parents, get(m, entry(0), BspNode::Front{}), entry(0));
    call(m, render_world_link_parents, get(m, entry(0), BspNode::Back{}), entry(0));
  }
}

// Front children by recursion, back children by the loop, as the engine does.
GUEST_CDECL(0x485940, render_world_link_parents, void, (Ptr node, Ptr parent)) {
  for (;;) {
    set(m, node, BspNode::Parent{}, parent);
    if (get(m, node, BspNode::Contents{}) != -1) return;
    call(m, render_world_link_parents, get(m, node, BspNode::Front{}), node);
    parent = node;
    node = get(m, node, BspNode::Back{});
  }
}

GUEST_CDECL(0x4855a0, render_world_load_inline_models, void, (Ptr buffer)) {
  const u32 length = get(m, buffer, LumpBuffer::Length{});
  if (length % 40 != 0) lump_size_error(m, self);
  const u32 count = length / 40;
  // Model 0 is the world itself; the light grid spans its bounds.
  if (count == 0) bad_map_error(m, self, kNoWorldModelFormat);
  const Ptr models = alloc_world(m, self, count * InlineModel::size);
  set(m, kWorld, WorldRecord::InlineModels{}, models);
  const Ptr data = get(m, buffer, LumpBuffer::Data{});
  const i32 surface_count = get(m, kWorld, WorldRecord::SurfaceCount{});
  for (u32 k = 0; k < count; ++k) {
    const Ptr in = data + 40 * k, out = models + InlineModel::size * k;
    const Ptr model = routines::call_routine<Ptr>(m, self, kModelAlloc);
    if (model == 0) bad_map_error(m, self, kNoModelRecordFormat);
    m.set_i32(model + kModelKind, kInlineModelKind);
    m.set_u32(model + kModelData, out);
    routines::call_routine<u32>(m, self, routines::kStringFormatBounded, model, 64, kInlineModelNameFormat, k);
    for (u32 i = 0; i < 3; ++i) {
      set(m, out, InlineModel::BoundsMin{}, file_float(m, self, m.u32(in + 4 * i)), i);
      set(m, out, InlineModel::BoundsMax{}, file_float(m, self, m.u32(in + 12 + 4 * i)), i);
    }
    const i32 first = word_at(m, self, in, 0x18), n = word_at(m, self, in, 0x1c);
    if (!in_range(first, n, surface_count)) bad_map_error(m, self, kBadModelSurfacesFormat);
    set(m, out, InlineModel::FirstSurface{}, world_surface(m, first));
    set(m, out, InlineModel::SurfaceCount{}, n);
  }
}

GUEST_CDECL(0x4847c0, render_world_load_visibility, void, (Ptr buffer)) {
  const u32 size = u32(get(m, kWorld, WorldRecord::ClusterCount{}) + 63) & ~63u;
  const Ptr all_visible = alloc_world(m, self, size);
  set(m, kWorld, WorldRecord::NoVisibility{}, all_visible);
  for (u32 i = 0; i < size; ++i) m.set_u8(all_visible + i, 0xff);

  const u32 length = get(m, buffer, LumpBuffer::Length{});
  if (length == 0) return;
  const Ptr data = get(m, buffer, LumpBuffer::Data{});
  // The two header words and rows for every cluster must be there.
  if (length < 8) bad_map_error(m, self, kBadVisibilityFormat);
  const i32 clusters = word_at(m, self, data, 0), row_bytes = word_at(m, self, data, 4);
  if (clusters < 0 || row_bytes < 0 || i64(clusters) * row_bytes > i64(length) - 8)
    bad_map_error(m, self, kBadVisibilityFormat);
  set(m, kWorld, WorldRecord::ClusterCount{}, clusters);
  set(m, kWorld, WorldRecord::ClusterBytes{}, row_bytes);
  if (const Ptr external = m.u32(kExternalVisibility); external != 0) {
    set(m, kWorld, WorldRecord::Visibility{}, external);
    return;
  }
  const Ptr rows = alloc_world(m, self, length - 8);
  for (u32 i = 0; i < length - 8; ++i) m.set_u8(rows + i, m.u8(data + 8 + i));
  set(m, kWorld, WorldRecord::Visibility{}, rows);
}

}  // namespace engine
