// The collision model: the world loaded from a map file, curved-patch
// collision, box and capsule sweeps, point and box queries, visibility rows,
// areas, the polygon kit, decal clipping and the debug drawing of patches.
#pragma once

#include "cpu/guest.h"
#include "engine/common/image_data.h"

namespace engine {

using namespace guest;

// ---------------------------------------------------------------------------
// The loaded world.

struct CollisionWorld : Record<188> {
  static constexpr Field<u8, 0, 64> name{};
  static constexpr Field<i32, 64> shader_count{};
  static constexpr Field<u32, 68> shaders{};
  static constexpr Field<i32, 72> brush_side_count{};
  static constexpr Field<u32, 76> brush_sides{};
  static constexpr Field<i32, 80> plane_count{};
  static constexpr Field<u32, 84> planes{};
  static constexpr Field<i32, 88> node_count{};
  static constexpr Field<u32, 92> nodes{};
  static constexpr Field<i32, 96> leaf_count{};
  static constexpr Field<u32, 100> leafs{};
  static constexpr Field<i32, 104> leaf_brush_count{};
  static constexpr Field<u32, 108> leaf_brushes{};
  static constexpr Field<i32, 112> leaf_surface_count{};
  static constexpr Field<u32, 116> leaf_surfaces{};
  static constexpr Field<i32, 120> submodel_count{};
  static constexpr Field<u32, 124> submodels{};
  static constexpr Field<i32, 128> brush_count{};
  static constexpr Field<u32, 132> brushes{};
  static constexpr Field<i32, 136> cluster_count{};
  static constexpr Field<i32, 140> cluster_bytes{};
  static constexpr Field<u32, 144> visibility{};
  static constexpr Field<i32, 148> visibility_present{};
  static constexpr Field<i32, 152> entity_text_length{};
  static constexpr Field<u32, 156> entity_text{};
  static constexpr Field<i32, 160> area_count{};
  static constexpr Field<u32, 164> areas{};
  static constexpr Field<u32, 168> area_portals{};
  static constexpr Field<i32, 172> surface_count{};
  static constexpr Field<u32, 176> surfaces{};
  static constexpr Field<i32, 180> flood_valid{};
  static constexpr Field<i32, 184> check_count{};
};
inline constexpr Address kWorld = 0xad9d60;

struct CollisionShader : Record<76> {
  static constexpr Field<u8, 0, 64> name{};
  static constexpr Field<i32, 64> surface_flags{};
  static constexpr Field<i32, 68> contents{};
  static constexpr Field<i32, 72> tolerance{};
};

struct CollisionNode : Record<12> {
  static constexpr Field<u32, 0> plane{};
  static constexpr Field<i32, 4, 2> children{};  // front, back; child c < 0 is leaf -1 - c
};

struct CollisionLeaf : Record<24> {
  static constexpr Field<i32, 0> cluster{};
  static constexpr Field<i32, 4> area{};
  static constexpr Field<i32, 8> first_leaf_brush{};
  static constexpr Field<i32, 12> leaf_brush_count{};
  static constexpr Field<i32, 16> first_leaf_surface{};
  static constexpr Field<i32, 20> leaf_surface_count{};
};

struct CollisionSubmodel : Record<48> {
  static constexpr Field<float, 0, 3> mins{};
  static constexpr Field<float, 12, 3> maxs{};
  static constexpr u32 leaf = 24;  // an embedded CollisionLeaf
};

struct CollisionBrush : Record<44> {
  static constexpr Field<i32, 0> shader{};
  static constexpr Field<i32, 4> contents{};
  static constexpr Field<float, 8, 3> mins{};
  static constexpr Field<float, 20, 3> maxs{};
  static constexpr Field<i32, 32> side_count{};
  static constexpr Field<u32, 36> sides{};
  static constexpr Field<i32, 40> check_count{};
};

struct CollisionBrushSide : Record<12> {
  static constexpr Field<u32, 0> plane{};
  static constexpr Field<i32, 4> surface_flags{};
  static constexpr Field<i32, 8> shader{};
};

struct CollisionPatch : Record<20> {
  static constexpr Field<i32, 0> check_count{};
  static constexpr Field<i32, 4> surface_flags{};
  static constexpr Field<i32, 8> contents{};
  static constexpr Field<i32, 12> tolerance{};
  static constexpr Field<u32, 16> collision{};
};

struct CollisionArea : Record<8> {
  static constexpr Field<i32, 0> flood_number{};
  static constexpr Field<i32, 4> flood_stamp{};
};

// The map file.
struct WorldLump : Record<8> {
  static constexpr Field<i32, 0> offset{};
  static constexpr Field<i32, 4> length{};
};
inline constexpr u32 kWorldHeaderSize = 172;
inline constexpr u32 kWorldLumpTable = 12;
inline constexpr i32 kWorldVersion = 12;

struct CollisionLumpBuffer : Record<8> {
  static constexpr Field<u32, 0> data{};
  static constexpr Field<i32, 4> length{};
};

// Lump numbers the collision model reads.
enum WorldLumpNumber : u32 {
  kLumpShaders = 0,
  kLumpPlanes = 1,
  kLumpSurfaces = 3,
  kLumpVertices = 4,
  kLumpLeafBrushes = 6,
  kLumpLeafSurfaces = 7,
  kLumpLeafs = 8,
  kLumpNodes = 9,
  kLumpBrushSides = 10,
  kLumpBrushes = 11,
  kLumpSubmodels = 13,
  kLumpEntities = 14,
  kLumpVisibility = 15,
};

// File record sizes.
inline constexpr i32 kFileShaderSize = 76, kFilePlaneSize = 16, kFileSurfaceSize = 108, kFileVertexSize = 44,
                     kFileLeafSize = 48, kFileNodeSize = 36, kFileBrushSideSize = 8, kFileBrushSize = 12,
                     kFileSubmodelSize = 40;

inline constexpr i32 kMaxSubmodels = 384;
inline constexpr i32 kBoxModelHandle = 383;
inline constexpr i32 kBoxContents = 0x2000000;

// Globals of the loader and the box model.
inline constexpr Address kLastChecksum = 0x504258;
inline constexpr Address kNoAreasCvar = 0xad9e30;
inline constexpr Address kSkipCurvesCvar = 0xad9d50;
inline constexpr Address kPatchDebugCvar = 0xad9e34;
inline constexpr Address kBoxModel = 0xad9d20;  // a CollisionSubmodel
inline constexpr Address kBoxBrush = 0xad9e24;
inline constexpr Address kBoxPlanes = 0xad9e2c;

// ---------------------------------------------------------------------------
// Curved-patch collision.

struct PatchCollision : Record<40> {
  static constexpr Field<float, 0, 3> mins{};
  static constexpr Field<float, 12, 3> maxs{};
  static constexpr Field<i32, 24> plane_count{};
  static constexpr Field<u32, 28> planes{};
  static constexpr Field<i32, 32> facet_count{};
  static constexpr Field<u32, 36> facets{};
};

struct PatchPlane : Record<20> {
  static constexpr Field<float, 0, 3> normal{};
  static constexpr Field<float, 12> dist{};
  static constexpr Field<i32, 16> sign_bits{};
};

inline constexpr i32 kMaxFacetBorders = 26;
struct PatchFacet : Record<320> {
  static constexpr Field<i32, 0> surface_plane{};
  static constexpr Field<i32, 4> border_count{};
  static constexpr Field<i32, 8, 26> border_planes{};
  static constexpr Field<i32, 112, 26> border_inward{};
  static constexpr Field<i32, 216, 26> border_no_adjust{};
};

inline constexpr i32 kMaxGridSize = 129;
struct PatchGrid : Record<199708> {
  static constexpr Field<i32, 0> width{};
  static constexpr Field<i32, 4> height{};
  static constexpr Field<i32, 8> wrap_width{};
  static constexpr Field<i32, 12> wrap_height{};
  static constexpr u32 points = 16;
};
// Point (column i, row j) of a grid.
inline constexpr Ptr grid_point(Ptr grid, i32 i, i32 j) {
  return grid + PatchGrid::points + u32(i * kMaxGridSize + j) * 12;
}

// Work tables of the patch being built.
inline constexpr Address kPatchPlaneCount = 0x504260;
inline constexpr Address kPatchFacetCount = 0x504270;
inline constexpr Address kPatchPlaneTable = 0x5042a8;
inline constexpr Address kPatchFacetTable = 0x5182a8;
inline constexpr i32 kMaxPatchPlanes = 4096;
inline constexpr i32 kMaxPatchFacets = 1024;
inline constexpr Address kPatchCellTotal = 0xad9d04;
inline constexpr Address kPatchDebugBlockSet = 0x6582b4;
inline constexpr Address kPatchDebugBlockPoints = 0x504274;
inline constexpr Address kDebugPatch = 0x6582a8;
inline constexpr Address kDebugFacet = 0x504264;

// ---------------------------------------------------------------------------
// Sweeps.

struct TraceResult : Record<60> {
  static constexpr Field<i32, 0> all_solid{};
  static constexpr Field<i32, 4> start_solid{};
  static constexpr Field<float, 8> fraction{};
  static constexpr Field<float, 12, 3> end_position{};
  static constexpr u32 plane = 24;  // a 20-byte PlaneRecord
  static constexpr Field<float, 24, 3> plane_normal{};
  static constexpr Field<float, 36> plane_dist{};
  static constexpr Field<i32, 44> surface_flags{};
  static constexpr Field<i32, 48> contents{};
  static constexpr Field<i32, 52> entity_number{};
};

struct TraceWork : Record<260> {
  static constexpr Field<float, 0, 3> start{};
  static constexpr Field<float, 12, 3> end{};
  static constexpr Field<float, 24, 3> size_min{};
  static constexpr Field<float, 36, 3> size_max{};
  static constexpr Field<float, 48, 24> corner_offsets{};
  static constexpr Field<float, 148, 3> extents{};
  static constexpr Field<float, 160, 3> bounds_min{};
  static constexpr Field<float, 172, 3> bounds_max{};
  static constexpr Field<i32, 192> contents_mask{};
  static constexpr Field<i32, 196> is_point{};
  static constexpr u32 result = 200;  // a TraceResult
};
// Corner i of a work record: bit j of i picks size_max[j] over size_min[j].
inline constexpr Ptr work_corner(Ptr work, u32 i) { return work + 48 + 12 * i; }
inline constexpr Ptr work_result(Ptr work) { return work + TraceWork::result; }

inline constexpr Address kCapsuleActive = 0xad9ce0;
inline constexpr Address kCapsuleRadius = 0xad9ce4;
inline constexpr Address kCapsuleOffset = 0xad9ce8;

struct BoxLeafQuery : Record<48> {
  static constexpr Field<i32, 0> count{};
  static constexpr Field<i32, 4> capacity{};
  static constexpr Field<i32, 8> overflowed{};
  static constexpr Field<u32, 12> list{};
  static constexpr Field<float, 16, 3> mins{};
  static constexpr Field<float, 28, 3> maxs{};
  static constexpr Field<i32, 40> last_leaf{};
  static constexpr Field<u32, 44> callback{};
};

// A convex polygon: a count, then count points of three floats.
struct CollisionPolygon : Record<4> {
  static constexpr Field<i32, 0> count{};
  static constexpr u32 points = 4;
};
inline constexpr u32 kFreedPolygon = 0xdeaddead;
inline constexpr Address kChopScratch = 0x6582b8;

struct DecalFragment : Record<8> {
  static constexpr Field<i32, 0> first_point{};
  static constexpr Field<i32, 4> point_count{};
};

// ---------------------------------------------------------------------------
// Image constants.

inline constexpr Address kHalfAt = kHalfD;             // f64: centre scale, halving factor, shortest length
inline constexpr Address kEntryFloorAt = kMinusOneF;   // f32: also the negative axis value
inline constexpr Address kEpsilonAt = 0x4d5720;        // f64: surface clip epsilon
inline constexpr Address kNonaxialOffsetAt = 0x4d5728; // f32
inline constexpr Address kPointUpperAt = kSamePointLimit;  // f64
inline constexpr Address kPointLowerAt = kFirstTriangleLimit;  // f64
inline constexpr Address kNormalEpsilonAt = 0x4d56f8;  // f64
inline constexpr Address kDistEpsilonAt = 0x4d56f0;    // f64
inline constexpr Address kEdgePlaneRiseAt = kLightSortLimit;  // f32
inline constexpr Address kSquareHalfSizeAt = kFarLightDistance;  // f32: also the widest accepted facet
inline constexpr Address kDecalFacingAt = 0x4d56e8;    // f64

// ---------------------------------------------------------------------------
// Entries.

// Patch planes.
GUEST_DECLARE(0x428900, patch_plane_from_points, Cdecl, i32, (Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x428760, patch_plane_for_points, Cdecl, i32, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x427250, patch_plane_signbits, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x427020, patch_plane_equal, Cdecl, i32, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x427190, patch_plane_for_equation, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x427120, patch_snap_vector, Cdecl, void, (Ptr));
GUEST_DECLARE(0x427280, patch_facet_add_bevels, Cdecl, void, (Ptr));
// Patch facets.
GUEST_DECLARE(0x4281c0, patch_collision_from_grid, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x4289a0, patch_edge_plane, Cdecl, i32, (Ptr, Ptr, i32, i32, i32));
GUEST_DECLARE(0x428cc0, patch_grid_plane, Cdecl, i32, (Ptr, i32, i32, i32));
GUEST_DECLARE(0x428d10, patch_facet_set_border_inward, Cdecl, void, (Ptr, Ptr, Ptr, i32, i32, i32));
GUEST_DECLARE(0x428f90, patch_point_plane_side, Cdecl, i32, (Ptr, i32));
GUEST_DECLARE(0x428ff0, patch_facet_validate, Cdecl, i32, (Ptr));
// Patch grids.
GUEST_DECLARE(0x4278c0, patch_collision_generate, Cdecl, Ptr, (i32, i32, Ptr, float));
GUEST_DECLARE(0x427cb0, patch_grid_set_wrap_width, Cdecl, void, (Ptr));
GUEST_DECLARE(0x427d50, patch_grid_subdivide_columns, Cdecl, void, (Ptr, float));
GUEST_DECLARE(0x427f30, patch_needs_subdivision, Cdecl, i32, (Ptr, Ptr, Ptr, float));
GUEST_DECLARE(0x427ff0, patch_subdivide_curve, Cdecl, void, (Ptr, Ptr, Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x428060, patch_grid_remove_degenerate_columns, Cdecl, void, (Ptr));
GUEST_DECLARE(0x428140, patch_points_equal, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x427b00, patch_grid_transpose, Cdecl, void, (Ptr));
// Map loading.
GUEST_DECLARE(0x426270, collision_load_world, Cdecl, void, (Ptr, i32, Ptr));
GUEST_DECLARE(0x4261e0, collision_read_lump, Cdecl, void, (u32, Ptr, Ptr));
GUEST_DECLARE(0x426240, collision_free_lump, Cdecl, void, (Ptr));
GUEST_DECLARE(0x427010, collision_clear_patch_debug, Cdecl, i32, ());
GUEST_DECLARE(0x425640, collision_load_shaders, Cdecl, void, (Ptr));
GUEST_DECLARE(0x425c20, collision_load_planes, Cdecl, void, (Ptr));
GUEST_DECLARE(0x425fe0, collision_load_patch_surfaces, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x425d20, collision_load_leaf_brushes, Cdecl, void, (Ptr));
GUEST_DECLARE(0x425db0, collision_load_leaf_surfaces, Cdecl, void, (Ptr));
GUEST_DECLARE(0x425b00, collision_load_leafs, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4258f0, collision_load_nodes, Cdecl, void, (Ptr));
GUEST_DECLARE(0x425e40, collision_load_brush_sides, Cdecl, void, (Ptr));
GUEST_DECLARE(0x425a20, collision_load_brushes, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4259d0, collision_bound_brush, Cdecl, void, (Ptr));
GUEST_DECLARE(0x425700, collision_load_submodels, Cdecl, void, (Ptr));
GUEST_DECLARE(0x425f00, collision_load_entity_text, Cdecl, void, (Ptr));
GUEST_DECLARE(0x425f40, collision_load_visibility, Cdecl, void, (Ptr));
// Model queries and the box model.
GUEST_DECLARE(0x4266d0, collision_submodel_record, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x426750, collision_submodel, Cdecl, i32, (i32));
GUEST_DECLARE(0x426780, collision_submodel_count, Cdecl, i32, ());
GUEST_DECLARE(0x426790, collision_entity_text, Cdecl, Ptr, ());
GUEST_DECLARE(0x4267a0, collision_leaf_cluster, Cdecl, i32, (i32));
GUEST_DECLARE(0x4267d0, collision_leaf_area, Cdecl, i32, (i32));
GUEST_DECLARE(0x426800, collision_init_box_model, Cdecl, void, ());
GUEST_DECLARE(0x426920, collision_box_model, Cdecl, i32, (Ptr, Ptr, i32));
GUEST_DECLARE(0x426a30, collision_submodel_bounds, Cdecl, void, (i32, Ptr, Ptr));
GUEST_DECLARE(0x426a70, collision_visibility_data, Cdecl, Ptr, ());
// Decals.
GUEST_DECLARE(0x426a90, collision_clip_decal, Cdecl, i32, (i32, Ptr, Ptr, i32, Ptr, i32, Ptr));
GUEST_DECLARE(0x426e00, collision_chop_polygon, Cdecl, void, (i32, Ptr, Ptr, Ptr, Ptr, float, float));
// Sweeps.
GUEST_DECLARE(0x42bb40, collision_sweep_box, Cdecl, void, (Ptr, Ptr, Ptr, Ptr, Ptr, i32, i32, i32));
GUEST_DECLARE(0x42bfc0, collision_sweep_box_moved, Cdecl, void, (Ptr, Ptr, Ptr, Ptr, Ptr, i32, i32, Ptr, Ptr, i32));
GUEST_DECLARE(0x42b820, collision_trace_tree, Cdecl, void, (Ptr, i32, float, float, Ptr, Ptr));
GUEST_DECLARE(0x42b730, collision_trace_leaf, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x42b240, collision_trace_patch_surface, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x42b2a0, collision_trace_brush, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x42ae40, collision_test_box_in_brush, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x42b020, collision_test_box_in_leaf, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x42b120, collision_test_box_in_world, Cdecl, void, (Ptr));
// Point queries.
GUEST_DECLARE(0x42a4e0, collision_descend_to_leaf, Cdecl, i32, (Ptr, i32));
GUEST_DECLARE(0x42a560, collision_leaf_at_point, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x42a810, collision_contents_at, Cdecl, i32, (Ptr, i32));
GUEST_DECLARE(0x42a8e0, collision_brush_point_test, Cdecl, i32, (Ptr, i32));
GUEST_DECLARE(0x42a9b0, collision_contents_at_moved, Cdecl, i32, (Ptr, i32, Ptr, Ptr));
// Box lists.
GUEST_DECLARE(0x42a6a0, collision_walk_box_leaves, Cdecl, void, (Ptr, i32));
GUEST_DECLARE(0x42a580, collision_leaf_list_store_leaf, Cdecl, void, (Ptr, i32));
GUEST_DECLARE(0x42a5d0, collision_leaf_list_store_brushes, Cdecl, void, (Ptr, i32));
GUEST_DECLARE(0x42a700, collision_box_leaf_numbers, Cdecl, i32, (Ptr, Ptr, Ptr, i32, Ptr));
GUEST_DECLARE(0x42a790, collision_box_brushes, Cdecl, i32, (Ptr, Ptr, Ptr, i32));
// Visibility and areas.
GUEST_DECLARE(0x42aab0, collision_cluster_visibility, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x42aae0, collision_flood_area, Cdecl, void, (i32, i32));
GUEST_DECLARE(0x42ab60, collision_flood_area_connections, Cdecl, void, ());
GUEST_DECLARE(0x42abb0, collision_adjust_area_portal, Cdecl, void, (i32, i32, i32));
GUEST_DECLARE(0x42ac80, collision_clear_area_portals, Cdecl, void, ());
GUEST_DECLARE(0x42ad50, collision_areas_linked, Cdecl, i32, (i32, i32));
GUEST_DECLARE(0x42adb0, collision_write_area_bits, Cdecl, i32, (Ptr, i32));
GUEST_DECLARE(0x42acb0, collision_write_area_portals, Cdecl, void, (u32));
GUEST_DECLARE(0x42acf0, collision_read_area_portals, Cdecl, void, (u32));
// Polygons.
GUEST_DECLARE(0x429e40, collision_polygon_alloc, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x429eb0, collision_polygon_free, Cdecl, void, (Ptr));
GUEST_DECLARE(0x429ef0, collision_polygon_bounds, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x429f80, collision_polygon_for_plane, Cdecl, Ptr, (Ptr, float));
GUEST_DECLARE(0x42a1f0, collision_polygon_copy, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x42a220, collision_polygon_chop, Cdecl, void, (Ptr, Ptr, float, float));
// Curved-patch queries and drawing.
GUEST_DECLARE(0x429420, collision_facet_plane_clip, Cdecl, i32, (Ptr, Ptr, Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x429550, collision_patch_trace_box, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x429160, collision_patch_trace_point, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x429820, collision_patch_position_test, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x429970, collision_draw_debug_patch, Cdecl, void, (Ptr));

}  // namespace engine
