#include "host/audio/miles_mixing.h"

namespace host {

// Placeholder until the Miles samples land: nothing plays.
void mix_miles_samples(MilesState&, float*, std::size_t, float&) {}

}  // namespace host
