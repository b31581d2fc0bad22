#include "host/glide/glide_card.h"

#include "host/glide/software_rasteriser.h"
#include "sys/fatal.h"

namespace host {

namespace {

// Set once at start by the card's unit, before any guest code runs.
const GlideCardOperations* installed_card = nullptr;

}  // namespace

const GlideCardOperations* glide_card_operations() { return installed_card; }

void install_glide_card_operations(const GlideCardOperations* operations) { installed_card = operations; }

DrawQueueBackends glide_queue_backends() {
  return {rasterise_queue, installed_card ? installed_card->draw_queue : nullptr};
}

void flush_glide_queue(::HostState& host, GlideState& glide) {
  flush_draw_queue(glide, *host.clock, glide_queue_backends());
}

const GlideCardOperations& card_of(const GlideState& glide) {
  if (!glide.gl_backend || installed_card == nullptr)
    sys::fatal_error("Glide draws on the graphics card without its back end");
  return *installed_card;
}

}  // namespace host
