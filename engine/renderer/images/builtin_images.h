// The built-in images: the words that hold their records, which the images
// fill at start-up and every other part of the renderer reads.
#pragma once

#include "cpu/guest.h"

namespace engine::renderer::images {

using namespace guest;

// Built-in image pointers.
inline constexpr Address kDefaultImage = 0xcdbd88;
inline constexpr Address kDrawPixelsImage = 0xcdbd8c;
inline constexpr Address kDensityRampImage = 0xcdbd90;
inline constexpr Address kLightFalloffImage = 0xcdbd94;
inline constexpr Address kWhiteImage = 0xcdbd9c;
inline constexpr Address kOverbrightScaleImage = 0xcdbda0;

}  // namespace engine::renderer::images
