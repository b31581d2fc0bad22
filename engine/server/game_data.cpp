// Where the game library's entity and client arrays are, and the lookups
// between a game entity and the server's own record of the same number.
#include "engine/server/internal.h"

namespace engine {

using namespace server_detail;

namespace {

constexpr Address kTextBadGameEntity = 0x4ed24c;

template <class F>
auto level(const Machine& m, F field) {
  return get(m, kServerLevel, field);
}

}  // namespace

GUEST_CDECL(0x444700, server_register_game_data, void,
            (Ptr entities, i32 count, i32 entity_size, Ptr clients, i32 client_size)) {
  set(m, kServerLevel, ServerLevel::game_entities, entities);
  set(m, kServerLevel, ServerLevel::game_entity_count, count);
  set(m, kServerLevel, ServerLevel::game_entity_size, entity_size);
  set(m, kServerLevel, ServerLevel::game_clients, clients);
  set(m, kServerLevel, ServerLevel::game_client_size, client_size);
}

GUEST_CDECL(0x444740, server_set_snapshot_distance_limit, void, (i32 distance)) {
  // The product wraps in 32 bits, as the guest's multiply does.
  const u32 d = u32(distance) + 32u;
  set(m, kServerLevel, ServerLevel::snapshot_distance_limit, distance == 0 ? 0 : i32(d * d));
}

GUEST_CDECL(0x444770, server_set_snapshot_sky_enabled, void, (u32 flag)) {
  set(m, kServerLevel, ServerLevel::snapshot_sky_enabled, flag);
}

GUEST_CDECL(0x4443d0, server_game_entity, Ptr, (i32 n)) {
  return level(m, ServerLevel::game_entities) + u32(n) * u32(level(m, ServerLevel::game_entity_size));
}

GUEST_CDECL(0x4443f0, server_game_client, Ptr, (i32 n)) {
  return level(m, ServerLevel::game_clients) + u32(n) * u32(level(m, ServerLevel::game_client_size));
}

GUEST_CDECL(0x444410, server_entity_for_game_entity, Ptr, (Ptr entity)) {
  if (entity == 0) com_error(m, self, kErrorDrop, kTextBadGameEntity);
  const i32 n = get(m, entity, GameEntity::number);
  if (n < 0 || n >= kMaxEntities) com_error(m, self, kErrorDrop, kTextBadGameEntity);
  return server_entity(n);
}

GUEST_CDECL(0x444450, server_game_entity_for_server_entity, Ptr, (Ptr record)) {
  const i32 n = i32(record - kServerEntities) / i32(ServerEntity::size);
  return call(m, server_game_entity, n);
}

}  // namespace engine
