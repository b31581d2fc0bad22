// Puts the graphics card's Glide back end behind the front end's seam:
// from then on a Glide opened in a window that presents with OpenGL draws
// on the card.
#pragma once

#include "host/glide/glide_card.h"
#include "host/mod/host_state.h"

namespace host {

// The back end's operations, as the front end calls them.
const GlideCardOperations& glide_gl_operations();

// Installs them; the anisotropy choice is written through `log` (the run log).
void install_glide_gl(LogLine log);

}  // namespace host
