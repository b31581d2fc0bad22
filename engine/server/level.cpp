// The level: its start (anew or in place), the server frame with its pings
// and time-outs, and the server's stop with a last word to its clients.
#include "engine/collision/collision.h"
#include "engine/common/engine_routines.h"
#include "engine/memory/tagged_memory.h"
#include "engine/platform/platform.h"
#include "engine/server/internal.h"
#include "engine/text/strings.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace server_detail;

namespace {

constexpr Address kMapChecksumName = 0x4ed510;
constexpr Address kFrameRateName = 0x4ed5fc;

constexpr Address kTextMapLabelFormat = 0x4ed548;
constexpr Address kTextSpawnBanner = 0x4ed520;
constexpr Address kTextSpawnDone = 0x4ed4e8;
constexpr Address kTextStopping = 0x4ed6c4;
constexpr Address kTextStopped = 0x4ed6a4;
constexpr Address kTextFinalMessage = 0x4ed698;
constexpr Address kTextKillRequested = 0x4ed924;
constexpr Address kTextFrameRateRepair = 0x4ed920;
constexpr Address kTextTimeWrapped = 0x4ed8f8;
constexpr Address kTextAfterTimeWrap = 0x4ed8e8;
constexpr Address kTextTimedOut = 0x4ed8b4;
constexpr Address kTextZombieFreed = 0x4ed8c0;

constexpr i32 kMapTag = 10;
constexpr i32 kSettleFrames = 3;
constexpr i32 kSettleFrameMsec = 100;
constexpr i32 kTimeLimit = 0x70000000;
constexpr i32 kUnknownPing = 999;
constexpr i32 kFramesWithoutPacket = 5;
constexpr u32 kInfoCopySize = 1024;
constexpr u8 kServerFlagNoMessages = 0x2;

bool single_player_mode(Machine& m, Address caller) {
  return call_routine<double>(m, caller, core::kCvarFloatOf, kModeName) == double(m.f32(kSinglePlayerMode));
}

void store_number(Machine& m, Address caller, Address name, i32 value) {
  cvar_store_text(m, caller, name, call_routine<Ptr>(m, caller, routines::kStringFormatRotating, kTextDecimalFormat, value));
}

Ptr info_string(Machine& m, Address caller, i32 flag) { return call_routine<Ptr>(m, caller, kCvarCollectInfoString, flag); }

void clear_modified_bit(Machine& m, u32 bit) { m.set_u32(kCvarChangedFlags, m.u32(kCvarChangedFlags) & ~bit); }

}  // namespace

GUEST_CDECL(0x445e90, server_spawn_map, void, (Ptr map, i32 restore_saved_level, i32 keep_clients)) {
  if (cvar_int(m, kCvarPaused) != 0) cvar_store_text(m, self, kTextPausedName, kTextZero);
  copy_name(m, kMapFullName, map);
  cvar_store_text(m, self, kTextMapLabel, call(m, string_format_rotating, kTextMapLabelFormat, map));

  StackBuffer base(m, kNameSize);
  copy_name(m, base, map);
  for (u32 i = 0; m.u8(base + i) != 0; ++i)
    if (m.u8(base + i) == '$') {
      m.set_u8(base + i, 0);
      break;
    }
  copy_name(m, kMapBaseName, base);

  i32 reload = 1;
  if (game_exports(m) != 0 && crt::stricmp(m, base, kLastMapBaseName) == 0 &&
      (keep_clients != 0 || restore_saved_level != 0))
    reload = 0;
  engine_print(m, self, kTextSpawnBanner);
  engine_print(m, self, kTextServerNameFormat, map);

  if (get(m, kServerStatic, ServerStatic::initialised) == 0) {
    keep_clients = 0;
    reload = 1;
    call(m, server_initialize);
  } else if (m.i32(m.u32(server_cvar::max_clients) + kCvarModified) != 0) {
    call(m, server_resize_client_array);
  }
  copy_name(m, kLastMapBaseName, base);
  call_routine<void>(m, self, kClientLocalLevelStart, reload);

  if (reload != 0) {
    call(m, server_shutdown_game_library);
    call(m, tagmem_free_tag, kMapTag);
    call(m, server_init_game_library);
    set(m, kServerStatic, ServerStatic::snapshot_ring,
        call(m, tagmem_alloc_map, get(m, kServerStatic, ServerStatic::snapshot_ring_size) * i32(kEntityNetStateSize)));
    for (i32 i = 0; i < kConfigStringCount; ++i)
      if (const Ptr text = m.u32(kConfigStrings + 4 * u32(i)); text != 0) call(m, tagmem_free, text);
    fill_bytes(m, kServerLevel, 0, ServerLevel::size);
    for (i32 i = 0; i < kConfigStringCount; ++i)
      m.set_u32(kConfigStrings + 4 * u32(i), call_routine<Ptr>(m, self, core::kEngineDuplicateString, kTextEmpty));
  }
  if (game_exports(m) == 0) {
    call(m, server_init_game_library);
  } else {
    game_call<void>(m, self, game_export::reset_level);
  }

  if (reload != 0) {
    call(m, server_model_handle_cache_clear);
    StackBuffer file(m, kNameSize), checksum(m, 4);
    m.set_i32(checksum, 0);
    call(m, string_format_bounded, Ptr(file), i32(kNameSize), kTextMapFileFormat, Ptr(base));
    call(m, collision_load_world, Ptr(file), 0, Ptr(checksum));
    store_number(m, self, kMapChecksumName, m.i32(checksum));
    cvar_store_text(m, self, kTextMapName, map);
    set(m, kServerLevel, ServerLevel::id, m.i32(kEngineFrameTime));
    set(m, kServerLevel, ServerLevel::previous_id, m.i32(kEngineFrameTime));
  } else {
    set(m, kServerLevel, ServerLevel::previous_id, get(m, kServerLevel, ServerLevel::id));
    set(m, kServerLevel, ServerLevel::id, m.i32(kEngineFrameTime));
  }
  store_number(m, self, kTextServerIdName, get(m, kServerLevel, ServerLevel::id));
  set(m, kServerStatic, ServerStatic::snapshot_base_flags, get(m, kServerStatic, ServerStatic::snapshot_base_flags) ^ 4u);
  call(m, collision_clear_area_portals);
  if (restore_saved_level != 0) call(m, config_string_set, 8, kTextNone);
  call(m, world_clear);
  call_routine<void>(m, self, kModelResetChoiceLists);

  m.set_i32(kServerState, kLevelLoading);
  if (keep_clients != 0) set(m, kServerLevel, ServerLevel::announce_while_loading, 1);
  bool spawn = true;
  if (restore_saved_level != 0) {
    if (reload == 0) set(m, kServerLevel, ServerLevel::announce_while_loading, 1);
    if (call(m, save_archive_level_state, 1) != 0) {
      spawn = false;
    } else {
      set(m, kServerLevel, ServerLevel::announce_while_loading, 0);
    }
  }
  if (spawn) {
    m.set_i32(kServerTime, 0);
    const Ptr map_name = m.u32(m.u32(server_cvar::map_name) + kCvarString);
    game_call<void>(m, self, game_export::load_level_entities, map_name, call(m, collision_entity_text), 0);
    call(m, save_archive_game_state, 1);
    m.set_i32(m.u32(server_cvar::mode) + kCvarModified, 0);
    for (i32 k = 0; k < kSettleFrames; ++k) {
      game_call<void>(m, self, game_export::advance_frame, server_time(m), kSettleFrameMsec);
      m.set_i32(kServerTime, server_time(m) + kSettleFrameMsec);
    }
  }

  if (reload != 0) {
    call(m, server_take_entity_baselines);
    for (i32 i = 0; i < max_clients(m); ++i) {
      const Ptr client = client_record(m, i);
      if (get(m, client, ServerClient::state) < kClientConnected) continue;
      if (get(m, client, ServerClient::remote_type) == 0 && single_player_mode(m, self)) {
        call(m, server_drop_client, client, kTextEmpty);
        continue;
      }
      const Ptr refusal = game_call<Ptr>(m, self, game_export::on_client_connect, i, 0);
      if (refusal != 0) {
        call(m, server_drop_client, client, refusal);
      } else {
        set(m, client, ServerClient::state, kClientConnected);
      }
    }
    cvar_store_text(m, self, kTextArchiveListName,
                    cvar_int(m, server_cvar::publish_archives) != 0 ? call_routine<Ptr>(m, self, kVfsArchiveList)
                                                                    : Ptr(kTextEmpty));
    StackBuffer copy(m, kInfoCopySize);
    call(m, string_copy_bounded, Ptr(copy), info_string(m, self, 8), i32(kInfoCopySize));
    clear_modified_bit(m, 8);
    call(m, config_string_set, kConfigSystemInfo, Ptr(copy));
    call(m, config_string_set, kConfigServerInfo, info_string(m, self, 4));
    clear_modified_bit(m, 4);
    m.set_i32(kServerState, kLevelRunning);
    call(m, server_heartbeat_now);
  } else {
    set(m, kServerLevel, ServerLevel::announce_while_loading, 0);
    m.set_i32(kServerState, kLevelRunning);
    for (i32 i = 0; i < max_clients(m); ++i) {
      const Ptr client = client_record(m, i);
      if (get(m, client, ServerClient::state) < kClientConnected) continue;
      const Ptr refusal = game_call<Ptr>(m, self, game_export::on_client_connect, i, 0);
      if (refusal != 0) {
        call(m, server_drop_client, client, refusal);
        continue;
      }
      set(m, client, ServerClient::state, kClientActive);
      call(m, server_client_enter_world, client, client + ServerClient::last_user_command);
    }
  }
  reset_save_slot_name(m);
  engine_print(m, self, kTextSpawnDone);
}

GUEST_CDECL(0x4467c0, server_stop, void, (Ptr text)) {
  if (cvar_int(m, kCvarServerRunning) == 0) return;
  engine_print(m, self, kTextStopping);
  if (server_clients(m) != 0 && m.i32(kEngineErrorActive) == 0) call(m, server_send_final_message, text);
  call(m, server_force_heartbeats);
  call(m, server_shutdown_game_library);
  fill_bytes(m, kServerLevel, 0, ServerLevel::size);
  if (server_clients(m) != 0) {
    call(m, tagmem_free, server_clients(m));
    m.set_u32(kServerClients, 0);
  }
  fill_bytes(m, kServerStatic, 0, ServerStatic::size);
  cvar_store_text(m, self, kRunningName, kTextZero);
  engine_print(m, self, kTextStopped);
}

GUEST_CDECL(0x446750, server_send_final_message, void, (Ptr text)) {
  call(m, server_send_server_command, Ptr(0), kTextFinalMessage, text);
  call(m, server_send_server_command, Ptr(0), kTextDisconnect);
  for (int pass = 0; pass < 2; ++pass)
    for (i32 i = 0; i < max_clients(m); ++i) {
      const Ptr client = client_record(m, i);
      if (get(m, client, ServerClient::state) < kClientConnected) continue;
      set(m, client, ServerClient::next_snapshot_time, -1);
      call(m, server_send_client_message, client);
    }
}

GUEST_CDECL(0x447650, server_run_frame, void, (i32 msec)) {
  if (cvar_int(m, server_cvar::kill_request) != 0) {
    call(m, server_stop, kTextKillRequested);
    cvar_store_text(m, self, kTextKillServer, kTextZero);
    return;
  }
  if (cvar_int(m, kCvarServerRunning) == 0) return;
  if (call(m, server_check_paused) != 0) return;
  if (cvar_int(m, server_cvar::frame_rate) < 1) cvar_store_text(m, self, kFrameRateName, kTextFrameRateRepair);
  // A repair that still leaves no rate runs one frame a second.
  const i32 frame_msec = 1000 / std::max(1, cvar_int(m, server_cvar::frame_rate));
  const i32 residual = get(m, kServerLevel, ServerLevel::time_residual) + msec;
  set(m, kServerLevel, ServerLevel::time_residual, residual);
  if (cvar_int(m, kCvarServerOnly) != 0 && residual < frame_msec) return;
  if (server_time(m) > kTimeLimit) {
    call(m, server_stop, kTextTimeWrapped);
    call_routine<void>(m, self, core::kCmdqueueAppend, kTextAfterTimeWrap);
    return;
  }
  if ((m.u32(kCvarChangedFlags) & 4) != 0) {
    call(m, config_string_set, kConfigServerInfo, info_string(m, self, 4));
    clear_modified_bit(m, 4);
  }
  if ((m.u32(kCvarChangedFlags) & 8) != 0) {
    call(m, config_string_set, kConfigSystemInfo, info_string(m, self, 8));
    clear_modified_bit(m, 8);
  }
  i32 start = 0;
  if (cvar_int(m, kCvarTiming) != 0) start = routines::call_dispatched(m, self, sys_time_ms);
  call(m, server_calculate_pings);
  while (get(m, kServerLevel, ServerLevel::time_residual) >= frame_msec) {
    set(m, kServerLevel, ServerLevel::time_residual, get(m, kServerLevel, ServerLevel::time_residual) - frame_msec);
    m.set_i32(kServerTime, server_time(m) + frame_msec);
    game_call<void>(m, self, game_export::advance_frame, server_time(m), frame_msec);
  }
  if (cvar_int(m, kCvarTiming) != 0)
    m.set_i32(kTimeGame, routines::call_dispatched(m, self, sys_time_ms) - start);
  call(m, server_check_timeouts);
  call(m, server_send_client_messages);
  call(m, server_send_heartbeats);
}

GUEST_CDECL(0x4475f0, server_check_paused, i32, ()) {
  if (cvar_int(m, kCvarPaused) == 0) return 0;
  i32 count = 0;
  for (i32 i = 0; i < max_clients(m); ++i) {
    const Ptr client = client_record(m, i);
    if (get(m, client, ServerClient::state) >= kClientConnected && get(m, client, ServerClient::remote_type) != 0)
      ++count;
  }
  const Ptr pause = m.u32(kCvarPaused);
  if (count > 1) {
    m.set_i32(pause + kCvarInteger, 0);
    return 0;
  }
  m.set_i32(pause + kCvarInteger, 1);
  return 1;
}

GUEST_CDECL(0x447400, server_calculate_pings, void, ()) {
  for (i32 i = 0; i < max_clients(m); ++i) {
    const Ptr client = client_record(m, i);
    const Ptr entity = get(m, client, ServerClient::game_entity);
    if (get(m, client, ServerClient::state) != kClientActive || entity == 0) {
      set(m, client, ServerClient::ping, kUnknownPing);
      continue;
    }
    if ((m.u8(GameEntity::server_flags.at(entity)) & kServerFlagNoMessages) != 0) {
      set(m, client, ServerClient::ping, 0);
      continue;
    }
    i32 sum = 0, count = 0;
    for (i32 k = 0; k < 32; ++k) {
      const Ptr f = client_frame(client, k);
      const i32 acknowledged = get(m, f, ServerSnapshotFrame::acknowledged_time);
      if (acknowledged <= 0) continue;
      sum += acknowledged - get(m, f, ServerSnapshotFrame::sent_time);
      ++count;
    }
    i32 ping = kUnknownPing;
    if (count != 0) ping = std::min(sum / count, kUnknownPing);
    set(m, client, ServerClient::ping, ping);
    m.set_i32(call(m, server_game_client, i) + 1044, ping);
  }
}

GUEST_CDECL(0x4474f0, server_check_timeouts, void, ()) {
  if (max_clients(m) == 1) return;
  const i32 now = server_time(m);
  const i32 drop_time = now - cvar_int(m, server_cvar::timeout) * 1000;
  const i32 zombie_time = now - cvar_int(m, server_cvar::zombie_time) * 1000;
  for (i32 i = 0; i < max_clients(m); ++i) {
    const Ptr client = client_record(m, i);
    if (get(m, client, ServerClient::last_packet_time) > now) set(m, client, ServerClient::last_packet_time, now);
    const i32 state = get(m, client, ServerClient::state);
    const i32 last = get(m, client, ServerClient::last_packet_time);
    if (state == kClientZombie && last < zombie_time) {
      engine_print_developer(m, self, kTextZombieFreed, client + ServerClient::name);
      set(m, client, ServerClient::state, kClientFree);
      continue;
    }
    if (state >= kClientConnected && last < drop_time) {
      const i32 count = get(m, client, ServerClient::timeout_count) + 1;
      set(m, client, ServerClient::timeout_count, count);
      if (count > kFramesWithoutPacket) {
        call(m, server_drop_client, client, kTextTimedOut);
        set(m, client, ServerClient::state, kClientFree);
      }
    } else {
      set(m, client, ServerClient::timeout_count, 0);
    }
  }
}

}  // namespace engine
