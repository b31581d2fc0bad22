// The server's one-time start, the client slots sized by the max-clients
// variable, and the baselines of the spawned entities.
#include "engine/memory/tagged_memory.h"
#include "engine/server/internal.h"
#include "engine/text/strings.h"

namespace engine {

using namespace server_detail;

namespace {

constexpr Address kMaxClientsDefault = 0x4ed4b0;
constexpr Address kTextAlreadyInitialised = 0x4ed4cc;
constexpr i32 kMostClients = 128;
constexpr i32 kRingPerClientDedicated = 2048;
constexpr i32 kRingPerClient = 256;

i32 ring_size(const Machine& m, i32 clients) {
  return clients * (cvar_int(m, kCvarServerOnly) != 0 ? kRingPerClientDedicated : kRingPerClient);
}

}  // namespace

GUEST_CDECL(0x445c70, server_clamp_max_clients, void, (i32 minimum)) {
  call_routine<Ptr>(m, self, kCvarDeclare, kMaxClientsName, kMaxClientsDefault, u32(0));
  const Ptr record = m.u32(server_cvar::max_clients);
  m.set_i32(record + kCvarModified, 0);
  const i32 value = m.i32(record + kCvarInteger);
  if (value < minimum) {
    cvar_store_text(m, self, kMaxClientsName, call(m, string_format_rotating, kTextDecimalFormat, minimum));
  } else if (value > kMostClients) {
    cvar_store_text(m, self, kMaxClientsName, call(m, string_format_rotating, kTextDecimalFormat, kMostClients));
  }
}

GUEST_CDECL(0x445cd0, server_initialize, void, ()) {
  if (get(m, kServerStatic, ServerStatic::initialised) != 0) com_error(m, self, kErrorFatal, kTextAlreadyInitialised);
  call(m, server_clamp_max_clients, i32(1));
  const i32 count = max_clients(m);
  m.set_u32(kServerClients, call(m, tagmem_alloc_zeroed, count * i32(ServerClient::size)));
  set(m, kServerStatic, ServerStatic::snapshot_ring_size, ring_size(m, count));
  fill_bytes(m, kLastMapBaseName, 0, kNameSize);
  set(m, kServerStatic, ServerStatic::initialised, 1);
  cvar_store_text(m, self, kRunningName, kTextOne);
}

GUEST_CDECL(0x445db0, server_resize_client_array, void, ()) {
  const i32 old_count = max_clients(m);
  // The new maximum keeps every client in use at its slot number, so none
  // is lost when the array shrinks.
  i32 needed = 0;
  for (i32 i = 0; i < old_count; ++i)
    if (get(m, client_record(m, i), ServerClient::state) >= kClientConnected) needed = i + 1;
  call(m, server_clamp_max_clients, needed);
  const i32 new_count = max_clients(m);
  if (new_count == old_count) return;
  const Ptr old_array = server_clients(m);
  const Ptr new_array = call(m, tagmem_alloc_zeroed, new_count * i32(ServerClient::size));
  m.set_u32(kServerClients, new_array);
  for (i32 i = 0; i < old_count; ++i) {
    const Ptr from = old_array + ServerClient::size * u32(i);
    if (get(m, from, ServerClient::state) >= kClientConnected)
      copy_bytes(m, new_array + ServerClient::size * u32(i), from, ServerClient::size);
  }
  call(m, tagmem_free, old_array);
  set(m, kServerStatic, ServerStatic::snapshot_ring_size, ring_size(m, new_count));
}

GUEST_CDECL(0x445c10, server_take_entity_baselines, void, ()) {
  const i32 count = get(m, kServerLevel, ServerLevel::game_entity_count);
  for (i32 n = 1; n < count; ++n) {
    const Ptr sv = server_entity(n);
    set(m, sv, ServerEntity::baseline_number, -1);
    const Ptr e = call(m, server_game_entity, n);
    if (get(m, e, GameEntity::in_use) == 0 || get(m, e, GameEntity::linked) == 0) continue;
    set(m, e, GameEntity::number, n);
    copy_bytes(m, sv + ServerEntity::baseline, e, kEntityNetStateSize);
  }
}

}  // namespace engine
