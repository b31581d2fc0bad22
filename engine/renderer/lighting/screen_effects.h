// The screen-effect objects: their record layout and the three globals.
#pragma once

#include "cpu/guest.h"
#include "engine/common/image_data.h"
#include "engine/renderer/image_constants.h"

namespace engine::renderer::lighting::effect {

using namespace guest;

inline constexpr u32 kVtable = 0x000, kCone = 0x004, kGlareStrength = 0x008, kLayerCount = 0x00c;
inline constexpr u32 kLayers = 0x010, kLayerSize = 16, kMaxLayers = 20;
inline constexpr u32 kLayerHalfSize = 0, kLayerPosition = 4, kLayerShader = 8, kLayerAlpha = 0xc;
inline constexpr u32 kGlareShader = 0x150, kGlareFade = 0x154, kGlareActive = 0x158, kFarPoint = 0x15c;
inline constexpr u32 kPosition = 0x168, kColour = 0x174, kScreenX = 0x184, kScreenY = 0x188, kCos = 0x18c;
inline constexpr u32 kGlareBase = 0x190, kGlareIntensity = 0x194, kSky = 0x198, kLoaded = 0x19c;
inline constexpr u32 kCoronaShader = 0x1a0;
inline constexpr u32 kSize = 416, kCoronaSize = 420;

inline constexpr Address kSun = 0x96d448;
inline constexpr Address kCorona = 0x96d5e8;
inline constexpr Address kEntity = 0x96d790;
inline constexpr Address kMapPosition = 0x96d438;
inline constexpr Address kMapPositionSet = 0x96d78c;
inline constexpr Address kEffectVtable = 0x4d5fd4;
inline constexpr Address kCoronaVtable = 0x4d5fdc;

// Texts of the engine image.
inline constexpr Address kSunName = 0x4faf74;
inline constexpr Address kCoronaName = 0x4fb1f8;
inline constexpr Address kEntityName = kEntityWord;
inline constexpr Address kFileName = 0x4fb1e0;
inline constexpr Address kCoronaShaderName = 0x4faf34;
inline constexpr Address kBlockWord = 0x4fb1d8;
inline constexpr Address kConeWord = 0x4fb160;
inline constexpr Address kLayerWord = 0x4f9efc;
inline constexpr Address kGlareStrengthWord = 0x4fb084;
inline constexpr Address kGlareShaderWord = 0x4f36f0;
inline constexpr Address kFadeWord = 0x4fb004;
inline constexpr Address kEndWord = kTextEndWord;

}  // namespace engine::renderer::lighting::effect
