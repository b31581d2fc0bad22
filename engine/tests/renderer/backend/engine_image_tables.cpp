#include "engine_image_tables.h"

#include <utility>

#include "engine/renderer/backend/backend.h"

namespace engine::testing {

using namespace renderer::backend;

void plant_stage_jump_tables(guest::Machine& m) {
  // Colour codes 1..16 (entry code - 1).
  const std::pair<i32, Address> colour[] = {
      {1, 0x47d422},  {2, 0x47d437},  {3, 0x47d6c7},  {4, 0x47d6d6}, {5, 0x47d543}, {6, 0x47d476},
      {7, 0x47d63a},  {8, 0x47d692},  {9, 0x47d6aa},  {10, 0x47d45a}, {11, 0x47d64c}, {12, 0x47d6e5},
      {13, 0x47d6ee}, {14, 0x47d437}, {15, 0x47d437}, {16, 0x47d437}};
  for (const auto& [code, block] : colour) m.set_u32(kColourGenTable + 4 * u32(code - 1), block);
  const std::pair<i32, Address> alpha[] = {
      {0, 0x47d716},  {1, 0x47d716},  {2, 0x47d7af},  {3, 0x47d7c1},  {4, 0x47d7d3},  {5, 0x47d80d},  {6, 0x47d78f},
      {7, 0x47d779},  {8, 0x47d859},  {9, 0x47d716},  {10, 0x47d716}, {11, 0x47d716}, {12, 0x47d716}, {13, 0x47d819},
      {14, 0x47d839}, {15, 0x47d802}, {16, 0x47d716}, {17, 0x47d716}, {18, 0x47d716}, {19, 0x47d902}, {20, 0x47d90a}};
  for (const auto& [code, block] : alpha) m.set_u32(kAlphaGenTable + 4 * u32(code), block);
  const std::pair<i32, Address> gen[] = {{1, 0x47dac7}, {2, 0x47db1e}, {3, 0x47dae7},
                                         {4, 0x47dbaf}, {5, 0x47dba7}, {6, 0x47db52}};
  for (const auto& [code, block] : gen) m.set_u32(kTexGenTable + 4 * u32(code - 1), block);
  const std::pair<i32, Address> mods[] = {{0, 0x47dbe3}, {1, 0x47dc2d}, {2, 0x47dbea},  {3, 0x47dc09},
                                          {4, 0x47dc15}, {5, 0x47dc21}, {6, 0x47dc36},  {7, 0x47dbf6},
                                          {8, 0x47dbe3}, {9, 0x47dc42}, {10, 0x47dc4e}, {11, 0x47dc5a}};
  for (const auto& [code, block] : mods) m.set_u32(kTexModTable + 4 * u32(code), block);
}

void plant_stage_constants(guest::Machine& m) {
  m.set_f32(kZeroF, 0.0f);
  m.set_f32(kOneF, 1.0f);
  m.set_f32(kByteScaleF, 255.0f);
  m.set_f32(kLightSortLimit, 1.0f);
  m.set_f32(kIdentityLight, 1.0f);
  m.set_u32(kIdentityLightByte, 255);
}

void plant_blend_tables(guest::Machine& m) {
  // Source codes 1 to 9 in the order of their case blocks.
  const Address sources[] = {0x470b33, 0x470b37, 0x470b3e, 0x470b45, 0x470b4c,
                             0x470b53, 0x470b5a, 0x470b61, 0x470b68};
  for (u32 i = 0; i < 9; ++i) m.set_u32(0x47104c + 4 * i, sources[i]);
  // Destination codes 0x10 to 0x80; every other index byte picks the default.
  const Address destinations[] = {0x470ba2, 0x470ba6, 0x470bad, 0x470bb4, 0x470bbb,
                                  0x470bc2, 0x470bc9, 0x470bd0, 0x470bd7};
  for (u32 i = 0; i < 9; ++i) m.set_u32(0x471070 + 4 * i, destinations[i]);
  for (u32 d = 0; d <= 0x70; ++d) m.set_u8(0x471094 + d, u8(d % 16 == 0 ? d / 16 : 8));
}

void plant_patch_constants(guest::Machine& m) {
  m.set_f32(0x4d5338, 0.0f);   // zero length
  m.set_f64(0x4d5390, 1.0);    // error numerator, closed-patch distance
  m.set_f32(0x4d53dc, 0.5f);   // centre factor
  m.set_f64(0x4d5688, 0.5);    // midpoint
  m.set_f64(0x4d56d0, 0.25);   // curve point of a span
  m.set_f64(0x4d5708, 0.1);    // flatness limit
  // Neighbour steps {column, row}, around the compass.
  const i32 steps[16] = {1, 0, 1, 1, 0, 1, -1, 1, -1, 0, -1, -1, 0, -1, 1, -1};
  for (u32 i = 0; i < 16; ++i) m.set_i32(0x4fb9b4 + 4 * i, steps[i]);
}

}  // namespace engine::testing
