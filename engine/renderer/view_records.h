// The records every view routine shares: the view parameters, the
// orientation of a frame, planes, draw-surface entries and the scene's
// entity and special records, with their home addresses.
#pragma once

#include "cpu/guest.h"
#include "engine/common/image_data.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/shaders/shaders.h"
#include "engine/renderer/view_globals.h"
#include "engine/renderer/world/world.h"

namespace engine::renderer {

using namespace guest;

struct OrientationRecord : Record<124> {
  using Origin = Field<float, 0x00, 3>;
  using Axis0 = Field<float, 0x0c, 3>;
  using Axis1 = Field<float, 0x18, 3>;
  using Axis2 = Field<float, 0x24, 3>;
  using ViewOrigin = Field<float, 0x30, 3>;
  using ModelView = Field<float, 0x3c, 16>;
};
inline constexpr u32 kAxisOffset[3] = {0x0c, 0x18, 0x24};

struct ViewParameters : Record<640> {
  using Origin = Field<float, 0x000, 3>;
  using Axes = Field<float, 0x00c, 9>;
  using World = Field<u8, 0x07c, 124>;
  using VisibilityOrigin = Field<float, 0x0f8, 3>;
  using PortalFlag = Field<u32, 0x104>;
  using MirrorFlag = Field<u32, 0x108>;
  using SceneNumber = Field<u32, 0x10c>;
  using FrameNumber = Field<u32, 0x110>;
  using ClipPlane = Field<u8, 0x114, 20>;
  using ClipNormal = Field<float, 0x114, 3>;
  using ClipDistance = Field<float, 0x120>;
  using ViewportX = Field<i32, 0x128>;
  using ViewportY = Field<i32, 0x12c>;
  using ViewportWidth = Field<i32, 0x130>;
  using ViewportHeight = Field<i32, 0x134>;
  using FovX = Field<float, 0x138>;
  using FovY = Field<float, 0x13c>;
  using Projection = Field<float, 0x140, 16>;
  using Planes = Field<u8, 0x180, 100>;
  using VisibleMins = Field<float, 0x1e4, 3>;
  using VisibleMaxs = Field<float, 0x1f0, 3>;
  using FarDistance = Field<float, 0x1fc>;
  using FogDistanceInUse = Field<float, 0x200>;
  using FogReciprocal = Field<float, 0x204>;
  using FogColourBytes = Field<u32, 0x224>;
  using FogOne = Field<float, 0x228>;
  using FogColourInUse = Field<float, 0x22c, 3>;
  using GlFogSwitch = Field<u32, 0x264>;
  using ExtraPlanes = Field<i32, 0x268>;
  using FogDistance = Field<float, 0x26c>;
  using FogColour = Field<float, 0x270, 3>;
  using FogPlaneSwitch = Field<u32, 0x27c>;
};
inline constexpr u32 kViewPlanes = 0x180;  // five PlaneRecords

struct DrawSurfaceEntry : Record<8> {
  using Key = Field<u32, 0>;
  using Surface = Field<u32, 4>;
};

struct SceneEntityRecord : Record<424> {
  using Type = Field<u32, 0x00>;
  using Flags = Field<u32, 0x04>;
  using Model = Field<u32, 0x08>;
  using Axes = Field<float, 0x1c, 9>;
  using AxisScaleFlag = Field<u32, 0x40>;
  using Origin = Field<float, 0x44, 3>;
  using SecondPosition = Field<float, 0x98, 3>;
  using Shader = Field<u32, 0xb4>;
  using Radius = Field<float, 0x164>;
  using PerViewWord = Field<u32, 0x170>;
};

struct SceneSpecialRecord : Record<84> {
  using Model = Field<u32, 0x04>;
  using SortedShader = Field<u32, 0x08>;
  using Position = Field<float, 0x0c, 3>;
  using Scale = Field<float, 0x18>;
  using Flags = Field<u32, 0x48>;
  using Fog = Field<u32, 0x50>;
};

struct FogVolumeRecord : Record<92> {
  using Mins = Field<float, 0x04, 3>;
  using Maxs = Field<float, 0x10, 3>;
};

using shaders::ShaderRecord;

// Home addresses; those other parts of the renderer read are in view_globals.h.
inline constexpr Address kCurrentView = 0xcdc378;
inline constexpr Address kCurrentWorldOrientation = kCurrentView + 0x7c;
inline constexpr Address kSceneFovX = 0xcdc74c;
inline constexpr Address kSceneFovY = 0xcdc750;

inline constexpr Address kSpecialIndex = 0xcdc36c;
inline constexpr Address kCurrentModel = 0xcdc374;
inline constexpr Address kEntityArray = 0xcdc8b8;
inline constexpr Address kEntityCount = 0xcdc8b4;
inline constexpr Address kSpecialArray = 0xcdc8c0;
inline constexpr Address kSpecialCount = 0xcdc8bc;
inline constexpr u32 kWorldEntity = 1022;

inline constexpr Address kList1Base = 0xcdc8d8;
inline constexpr Address kList2Base = 0xcdc8e0;
inline constexpr Address kList2Count = 0xcdc8dc;
inline constexpr u32 kListEntries = 65536;
inline constexpr Address kSortedShaders = shaders::kShaderSortedTable;
using shaders::kDefaultShader;
inline constexpr Address kEntitySurfaceRecord = 0x4f4018;
inline constexpr Address kWorldRecord = world::kCurrentWorld;

// Image constants.
inline constexpr Address kCameraVector = kZeroVector;

}  // namespace engine::renderer
