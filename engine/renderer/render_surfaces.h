// The steps of rendering one view, shared by the one-view rendering and the
// mirror and portal views.
#pragma once

#include "cpu/guest.h"

namespace engine::renderer {

// Makes `view` the current view, collects, sorts and submits its surfaces
// and draws its debug records (the viewport was found non-empty).
void draw_view_steps(guest::Machine& m, guest::Address caller, guest::Ptr view);

}  // namespace engine::renderer
