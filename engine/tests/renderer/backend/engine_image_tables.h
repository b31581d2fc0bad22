// Data of the engine image that the back end reads at run time and that a
// test without the image has to plant: the shading stages' jump tables and
// constants, and the blend tables of the GL state cache.
#pragma once

#include "cpu/guest.h"

namespace engine::testing {

// The stage code's jump tables (colour, alpha, texture-coordinate generators
// and texture modifiers), with the codes the shader parser stores.
void plant_stage_jump_tables(guest::Machine& m);
// The float and byte constants the batch and the stage iterators read.
void plant_stage_constants(guest::Machine& m);
// The state cache's blend-factor jump tables.
void plant_blend_tables(guest::Machine& m);
// The constants and the neighbour table the curved-patch builder reads.
void plant_patch_constants(guest::Machine& m);

}  // namespace engine::testing
