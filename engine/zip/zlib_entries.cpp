// The engine's zlib entries: raw inflate and CRC-32 over guest records and
// guest memory, done by the host's zlib. The host decoder's stream record
// and every block it asks for live in guest memory and come from the guest
// stream's allocation hooks (the engine's tagged memory by default), so the
// decoder's state is released exactly when the guest ends its stream, and
// nothing of it lives on the host beyond a call.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>

#include "engine/common/engine_routines.h"
#include "engine/memory/tagged_memory.h"
#include "engine/messages/message_buffer.h"
#include "engine/zip/zip_reader.h"

namespace engine {

using namespace routines;

namespace {

constexpr u64 kSpaceTop = 0x1'0000'0000ull;
constexpr u32 kBridgeMagic = 0x7a627264u;

// What the host allocation hooks need during one call of the decoder.
struct HookContext {
  Machine* m;
  Address caller;
  Address zalloc;
  Address zfree;
  u32 opaque;
  std::exception_ptr error;  // a guest error raised inside a hook, rethrown once zlib has returned
};

// A guest block with the host object 16-byte aligned inside it; the word
// before the object holds the block's guest address.
constexpr u32 kBlockOverhead = 20;

voidpf host_alloc(voidpf opaque, uInt items, uInt size) {
  auto& context = *static_cast<HookContext*>(opaque);
  const u64 bytes = u64(items) * size + kBlockOverhead;
  if (context.error || bytes > 0x7fffffffu) return Z_NULL;
  try {
    Machine& m = *context.m;
    const Ptr block = call_routine<u32>(m, context.caller, context.zalloc, context.opaque, u32(bytes), 1u);
    if (block == 0 || u64(block) + bytes > kSpaceTop) return Z_NULL;
    const Ptr aligned = (block + 4 + 15) & ~15u;
    m.set_u32(aligned - 4, block);
    return m.ptr(aligned);
  } catch (...) {
    context.error = std::current_exception();
    return Z_NULL;
  }
}

void host_free(voidpf opaque, voidpf address) {
  auto& context = *static_cast<HookContext*>(opaque);
  if (context.error) return;
  try {
    Machine& m = *context.m;
    const Ptr object = Ptr(static_cast<const u8*>(address) - m.mem_base);
    call_routine<void>(m, context.caller, context.zfree, context.opaque, m.u32(object - 4));
  } catch (...) {
    context.error = std::current_exception();
  }
}

// The host decoder behind a guest stream record.
struct Bridge {
  u32 magic;
  z_stream stream;
};

HookContext hooks_of(Machine& m, Address caller, Ptr strm) {
  return {&m, caller, get(m, strm, ZStream::zalloc), get(m, strm, ZStream::zfree), get(m, strm, ZStream::opaque), {}};
}

Bridge* bridge_of(Machine& m, Ptr strm) {
  if (strm == 0) return nullptr;
  const Ptr state = get(m, strm, ZStream::state);
  if (state == 0 || u64(state) + sizeof(Bridge) > kSpaceTop) return nullptr;
  auto* bridge = reinterpret_cast<Bridge*>(m.ptr(state));
  if ((reinterpret_cast<std::uintptr_t>(bridge) & 15) != 0 || bridge->magic != kBridgeMagic ||
      bridge->stream.zalloc != host_alloc || bridge->stream.zfree != host_free)
    return nullptr;
  return bridge;
}

void rethrow_hook_error(const HookContext& context) {
  if (context.error) std::rethrow_exception(context.error);
}

}  // namespace

GUEST_CDECL(0x456e30, zlib_zcalloc, Ptr, (Ptr, u32 items, u32 size)) {
  return call_dispatched(m, self, tagmem_alloc_zeroed, i32(items * size));
}

GUEST_CDECL(0x456e50, zlib_zcfree, void, (Ptr, Ptr block)) { call_dispatched(m, self, tagmem_free, block); }

GUEST_CDECL(0x454360, zlib_crc32, u32, (u32 crc, Ptr data, u32 length)) {
  if (data == 0) return 0;
  uLong value = crc;
  // A block that runs past the top of the space goes on at its bottom.
  while (length > 0) {
    const u32 part = u32(std::min<u64>(length, kSpaceTop - data));
    value = ::crc32(value, m.ptr(data), part);
    data += part;
    length -= part;
  }
  return u32(value);
}

GUEST_CDECL(0x4568f0, zlib_inflate_init2, i32, (Ptr strm, i32 window_bits, Ptr version, i32 stream_size)) {
  if (version == 0 || m.u8(version) != '1' || stream_size != i32(ZStream::size)) return kZVersionError;
  if (strm == 0) return kZStreamError;
  set(m, strm, ZStream::msg, 0u);
  if (get(m, strm, ZStream::zalloc) == 0) {
    set(m, strm, ZStream::zalloc, zlib_zcalloc().address);
    set(m, strm, ZStream::opaque, 0u);
  }
  if (get(m, strm, ZStream::zfree) == 0) set(m, strm, ZStream::zfree, zlib_zcfree().address);
  set(m, strm, ZStream::state, 0u);

  HookContext hooks = hooks_of(m, self, strm);
  void* place = host_alloc(&hooks, 1, sizeof(Bridge));
  rethrow_hook_error(hooks);
  if (place == nullptr) return kZMemError;
  auto* bridge = new (place) Bridge{};
  bridge->magic = kBridgeMagic;
  bridge->stream.zalloc = host_alloc;
  bridge->stream.zfree = host_free;
  bridge->stream.opaque = &hooks;
  const int result = inflateInit2(&bridge->stream, window_bits);
  if (result != Z_OK) {
    bridge->magic = 0;
    host_free(&hooks, place);
    rethrow_hook_error(hooks);
    return result;
  }
  rethrow_hook_error(hooks);
  set(m, strm, ZStream::state, Ptr(static_cast<u8*>(place) - m.mem_base));
  set(m, strm, ZStream::total_in, 0u);
  set(m, strm, ZStream::total_out, 0u);
  set(m, strm, ZStream::adler, 1u);
  return Z_OK;
}

GUEST_CDECL(0x456a00, zlib_inflate, i32, (Ptr strm, i32 flush)) {
  Bridge* bridge = bridge_of(m, strm);
  if (bridge == nullptr || get(m, strm, ZStream::next_in) == 0 || get(m, strm, ZStream::next_out) == 0)
    return kZStreamError;
  HookContext hooks = hooks_of(m, self, strm);
  z_stream& s = bridge->stream;
  s.opaque = &hooks;
  bool progress = false;
  int result;
  for (;;) {
    // The host decoder gets the parts of both blocks below the top of the
    // space; what lies beyond goes on at the bottom in the next round.
    const Ptr in = get(m, strm, ZStream::next_in), out = get(m, strm, ZStream::next_out);
    const u32 in_length = get(m, strm, ZStream::avail_in), out_length = get(m, strm, ZStream::avail_out);
    const u32 in_room = u32(std::min<u64>(in_length, kSpaceTop - in));
    const u32 out_room = u32(std::min<u64>(out_length, kSpaceTop - out));
    s.next_in = m.ptr(in);
    s.avail_in = in_room;
    s.next_out = m.ptr(out);
    s.avail_out = out_room;
    result = ::inflate(&s, flush);
    const u32 consumed = in_room - s.avail_in, produced = out_room - s.avail_out;
    set(m, strm, ZStream::next_in, in + consumed);
    set(m, strm, ZStream::avail_in, in_length - consumed);
    set(m, strm, ZStream::total_in, get(m, strm, ZStream::total_in) + consumed);
    set(m, strm, ZStream::next_out, out + produced);
    set(m, strm, ZStream::avail_out, out_length - produced);
    set(m, strm, ZStream::total_out, get(m, strm, ZStream::total_out) + produced);
    set(m, strm, ZStream::data_type, i32(s.data_type));
    set(m, strm, ZStream::adler, u32(s.adler));
    rethrow_hook_error(hooks);
    progress = progress || consumed != 0 || produced != 0;
    const bool more = (in_room < in_length && s.avail_in == 0) || (out_room < out_length && s.avail_out == 0);
    if (!more || (result != Z_OK && result != Z_BUF_ERROR) || (consumed == 0 && produced == 0)) break;
  }
  if (result == Z_BUF_ERROR && progress) return Z_OK;
  return result;
}

GUEST_CDECL(0x4568a0, zlib_inflate_end, i32, (Ptr strm)) {
  Bridge* bridge = bridge_of(m, strm);
  if (bridge == nullptr) return kZStreamError;
  HookContext hooks = hooks_of(m, self, strm);
  bridge->stream.opaque = &hooks;
  ::inflateEnd(&bridge->stream);
  bridge->magic = 0;
  host_free(&hooks, bridge);
  set(m, strm, ZStream::state, 0u);
  rethrow_hook_error(hooks);
  return Z_OK;
}

}  // namespace engine
