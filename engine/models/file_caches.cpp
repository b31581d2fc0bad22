// The skeleton cache and the animation cache: static tables of file entries
// whose index is the handle. A file is read whole into one block and used in
// place; its counts and offsets are checked against its length before
// anything follows them, so a damaged file is refused rather than read
// outside its block.
#include "engine/crt/crt.h"
#include "engine/memory/tagged_memory.h"
#include "engine/models/model_files.h"
#include "engine/models/model_services.h"
#include "engine/text/strings.h"
#include "engine/utilities/byte_order.h"

namespace engine {

namespace {

// Messages of the engine image.
constexpr Address kSklNotFound = 0x4edf14;        // (name)
constexpr Address kSklBadIdent = 0x4eded8;        // (name)
constexpr Address kSklBadVersion = 0x4edea0;      // (name, found, expected)
constexpr Address kSklManyVertices = 0x4ede64;    // (name, most, found)
constexpr Address kSklManyTriangles = 0x4ede24;   // (name, most, found)
constexpr Address kSklManyBones = 0x4eddf4;       // (name, most, found)
constexpr Address kAnimNotFound = 0x4edd48;       // (name)
constexpr Address kAnimBadIdent = 0x4edd04;       // (name, found, "TAN ", "SKAN")
constexpr Address kSkanBadVersion = 0x4edcc8;     // (name, found, expected)
constexpr Address kSkanManyBones = 0x4edc94;      // (name, most, found)
constexpr Address kSkanNoFrames = 0x4edc68;       // (name)
constexpr Address kTanBadVersion = 0x4edc2c;      // (name, found, expected)
constexpr Address kTanManyVertices = 0x4edbec;    // (name, most, found)
constexpr Address kTanManyTriangles = 0x4edba8;   // (name, most, found)
constexpr Address kTanNoFrames = 0x4edb7c;        // (name)

const Literal kDamagedFile{"The model file %s is damaged: its records run past its end.\n"};

constexpr i32 kMostVertices = 1000;
constexpr i32 kMostTriangles = 2000;

// One of the two caches.
struct Cache {
  Address entries;
  i32 capacity;
  Address highest_handle;
  Address loaded_count;
  Address full_message;          // (name)
  Address get_range_message;     // (handle)
  Address get_free_message;      // (stored name)
  Address release_range_message; // (handle)
  Address release_free_message;  // (stored name)
};

constexpr Cache kSkeletons{kSkeletonCache, kSkeletonCacheEntries, kSkeletonCacheHighestHandle,
                           kSkeletonCacheLoadedCount, 0x4edfd0, 0x4edf38, 0x4edf60, 0x4edf84, 0x4edfac};
constexpr Cache kAnimations{kAnimationCache, kAnimationCacheEntries, kAnimCacheHighestHandle,
                            kAnimCacheLoadedCount, 0x4eddb8, 0x4edd6c, 0x4edd94, 0x4edb30, 0x4edb58};

template <class... Args>
void print(Machine& m, Address caller, Address format, const Args&... args) {
  perform_call<Cdecl, void>(m, caller, [&] { decltype(model_print_developer())::entry(m); }, format, args...);
}

Ptr entry_at(const Cache& cache, i32 index) { return cache.entries + FileCacheEntry::size * u32(index); }
i32 index_of(const Cache& cache, Ptr entry) { return i32((entry - cache.entries) / FileCacheEntry::size); }

Ptr find(Machine& m, Address caller, const Cache& cache, Ptr name) {
  i32 remaining = m.i32(cache.loaded_count);
  for (i32 i = 0; i < cache.capacity; ++i) {
    const Ptr entry = entry_at(cache, i);
    if (get(m, entry, FileCacheEntry::header) == 0) continue;
    if (routines::call_direct(m, caller, string_icompare, FileCacheEntry::name.at(entry), name) == 0) return entry;
    if (remaining == 0) return 0;
    --remaining;
  }
  return 0;
}

Ptr find_free(const Machine& m, const Cache& cache) {
  for (i32 i = 0; i < cache.capacity; ++i)
    if (get(m, entry_at(cache, i), FileCacheEntry::header) == 0) return entry_at(cache, i);
  return 0;
}

template <class Load>
i32 register_file(Machine& m, Address caller, const Cache& cache, Ptr name, Load&& load) {
  if (const Ptr found = find(m, caller, cache, name)) return index_of(cache, found);
  const Ptr entry = find_free(m, cache);
  if (entry == 0) {
    print(m, caller, cache.full_message, name);
    return -1;
  }
  set(m, entry, FileCacheEntry::ref_count, 0);
  const i32 index = index_of(cache, entry);
  if (index > m.i32(cache.highest_handle)) m.set_i32(cache.highest_handle, index);
  if (load(entry) == 0) return -1;
  return index;
}

// The loaded entry of a handle, or 0 after the message for a bad handle.
Ptr loaded_entry(Machine& m, Address caller, const Cache& cache, i32 handle, Address range_message,
                 Address free_message) {
  if (handle < 0 || handle > m.i32(cache.highest_handle)) {
    print(m, caller, range_message, handle);
    return 0;
  }
  const Ptr entry = entry_at(cache, handle);
  if (get(m, entry, FileCacheEntry::header) == 0) {
    print(m, caller, free_message, FileCacheEntry::name.at(entry));
    return 0;
  }
  return entry;
}

void release(Machine& m, Address caller, const Cache& cache, i32 handle) {
  const Ptr entry = loaded_entry(m, caller, cache, handle, cache.release_range_message, cache.release_free_message);
  if (entry == 0) return;
  routines::call_routine<void>(m, caller, tagmem_free().address, get(m, entry, FileCacheEntry::header));
  m.set_i32(cache.loaded_count, m.i32(cache.loaded_count) - 1);
  set(m, entry, FileCacheEntry::header, 0u);
}

void free_block(Machine& m, Address caller, Ptr block) {
  routines::call_routine<void>(m, caller, tagmem_free().address, block);
}

// Reads the named file whole into a new block: its length and block, or a
// block of 0 when the file is not there (after the message) or is shorter
// than `least` bytes (after the message for a damaged file).
struct ReadFile {
  Ptr block = 0;
  i32 length = 0;
};
ReadFile read_whole_file(Machine& m, Address caller, Ptr name, Address not_found_message, i32 least) {
  const StackBuffer handle(m, 4);
  m.set_u32(handle, 0);
  const i32 length = routines::call_routine<i32>(m, caller, kVfsOpenFile, name, Ptr(handle), 0, 1);
  const u32 file = m.u32(handle);
  if (file == 0) {
    print(m, caller, not_found_message, name);
    return {};
  }
  if (length < least) {
    routines::call_routine<void>(m, caller, kVfsCloseHandle, file);
    print(m, caller, kDamagedFile.address(), name);
    return {};
  }
  const Ptr block = routines::call_routine<Ptr>(m, caller, tagmem_alloc().address, length, kModelTag);
  routines::call_routine<void>(m, caller, kVfsReadBytes, block, length, file);
  routines::call_routine<void>(m, caller, kVfsCloseHandle, file);
  return {block, length};
}

void take_name(Machine& m, Address caller, Ptr entry, Ptr name) {
  for (u32 i = 0; i < FileCacheEntry::size; ++i) m.set_u8(entry + i, 0);
  routines::call_direct(m, caller, crt_strncpy, FileCacheEntry::name.at(entry), name, kLongestCachedName);
}

void keep_file(Machine& m, const Cache& cache, Ptr entry, Ptr block, i32 length) {
  set(m, entry, FileCacheEntry::header, block);
  set(m, entry, FileCacheEntry::length, length);
  m.set_i32(cache.loaded_count, m.i32(cache.loaded_count) + 1);
}

u32 le32(Machine& m, Address caller, Ptr at) { return routines::call_direct(m, caller, byteorder_le32, m.u32(at)); }

// ---------------------------------------------------------------------------
// Structure checks. Values are read as the file stores them (little-endian),
// which is what the byte-order conversion will make of them.

i32 file_i32(const Machine& m, Ptr at) { return stored_i32(m, at); }

// A block of `length` bytes: whether a region lies wholly inside it.
struct Extent {
  u64 length;
  bool holds(i64 offset, i64 bytes) const {
    return offset >= 0 && bytes >= 0 && u64(offset) <= length && u64(bytes) <= length - u64(offset);
  }
};

// Surfaces form a chain; each must lie in the file, and a surface that has a
// successor must reach at least past its own header (so the chain advances).
template <class EachSurface>
bool surfaces_fit(const Machine& m, Ptr block, Extent file, i32 count, i32 first, u32 header_size,
                  u32 end_field, EachSurface&& each) {
  if (count < 0) return false;
  i64 at = first;
  for (i32 s = 0; s < count; ++s) {
    if (!file.holds(at, header_size)) return false;
    const Ptr surface = block + u32(at);
    if (!each(surface, u64(at))) return false;
    const i32 end = file_i32(m, surface + end_field);
    if (s + 1 < count && end < i32(header_size)) return false;
    at += end;
  }
  return true;
}

bool skeletal_model_fits(const Machine& m, Ptr block, i32 length) {
  const Extent file{u64(length)};
  if (!file.holds(0, SkeletalModelFile::size)) return false;
  const i32 bones = file_i32(m, SkeletalModelFile::bone_count.at(block));
  const i32 bones_at = file_i32(m, SkeletalModelFile::bones_offset.at(block));
  if (!file.holds(bones_at, i64(bones) * SkeletalBone::size)) return false;
  for (i32 b = 0; b < bones; ++b) {
    const i32 parent = file_i32(m, block + u32(bones_at) + SkeletalBone::size * u32(b));
    if (parent < -1 || parent >= bones) return false;
  }
  return surfaces_fit(
      m, block, file, file_i32(m, SkeletalModelFile::surface_count.at(block)),
      file_i32(m, SkeletalModelFile::surfaces_offset.at(block)), SkeletalSurface::size,
      SkeletalSurface::end_offset.offset, [&](Ptr surface, u64 at) {
        const i32 triangles = file_i32(m, SkeletalSurface::triangle_count.at(surface));
        const i32 vertices = file_i32(m, SkeletalSurface::vertex_count.at(surface));
        if (!file.holds(i64(at) + file_i32(m, SkeletalSurface::triangles_offset.at(surface)), i64(triangles) * 12))
          return false;
        if (!file.holds(i64(at) + file_i32(m, SkeletalSurface::collapse_map_offset.at(surface)), i64(vertices) * 4))
          return false;
        if (vertices < 0) return false;
        i64 vertex = i64(at) + file_i32(m, SkeletalSurface::vertices_offset.at(surface));
        for (i32 v = 0; v < vertices; ++v) {
          if (!file.holds(vertex, SkeletalVertex::size)) return false;
          const i32 weights = file_i32(m, SkeletalVertex::weight_count.at(block + u32(vertex)));
          if (!file.holds(vertex + SkeletalVertex::size, i64(weights) * SkeletalWeight::size)) return false;
          vertex += SkeletalVertex::size + i64(weights) * SkeletalWeight::size;
        }
        return true;
      });
}

bool skeletal_animation_fits(const Machine& m, Ptr block, i32 length) {
  const Extent file{u64(length)};
  if (!file.holds(0, SkeletalAnimationFile::size)) return false;
  const i32 frames = file_i32(m, SkeletalAnimationFile::frame_count.at(block));
  const i32 bones = file_i32(m, SkeletalAnimationFile::bone_count.at(block));
  if (bones < 0) return false;
  // Without frames the file is refused later, with its own message. A
  // frame count no file could hold is refused before the product is formed.
  const i64 per_frame = 40 + 16 * i64(bones);
  if (frames >= 1 && i64(frames) > i64(length) / per_frame) return false;
  const i64 frame_bytes = frames < 1 ? 0 : i64(frames) * per_frame;
  return file.holds(file_i32(m, SkeletalAnimationFile::frames_offset.at(block)), frame_bytes);
}

bool animated_mesh_fits(const Machine& m, Ptr block, i32 length) {
  const Extent file{u64(length)};
  if (!file.holds(0, AnimatedMeshFile::size)) return false;
  const i32 frames = file_i32(m, AnimatedMeshFile::frame_count.at(block));
  const i32 tags = file_i32(m, AnimatedMeshFile::tag_count.at(block));
  if (tags < 0 || tags > kTagSlots) return false;
  const i64 frames_held = frames < 1 ? 0 : frames;
  if (!file.holds(file_i32(m, AnimatedMeshFile::frames_offset.at(block)), frames_held * AnimatedMeshFrame::size))
    return false;
  for (i32 t = 0; t < tags; ++t)
    if (!file.holds(file_i32(m, AnimatedMeshFile::tag_offsets.at(block, u32(t))),
                    kTagNameBytes + frames_held * TagOrientation::size))
      return false;
  return surfaces_fit(
      m, block, file, file_i32(m, AnimatedMeshFile::surface_count.at(block)),
      file_i32(m, AnimatedMeshFile::surfaces_offset.at(block)), AnimatedMeshSurface::size,
      AnimatedMeshSurface::end_offset.offset, [&](Ptr surface, u64 at) {
        const i64 base = i64(at);
        const i32 surface_frames = file_i32(m, AnimatedMeshSurface::frame_count.at(surface));
        const i32 vertices = file_i32(m, AnimatedMeshSurface::vertex_count.at(surface));
        const i32 triangles = file_i32(m, AnimatedMeshSurface::triangle_count.at(surface));
        if (surface_frames < 0 || vertices < 0) return false;
        return file.holds(base + file_i32(m, AnimatedMeshSurface::triangles_offset.at(surface)), i64(triangles) * 12) &&
               file.holds(base + file_i32(m, AnimatedMeshSurface::collapse_map_offset.at(surface)), i64(vertices) * 4) &&
               file.holds(base + file_i32(m, AnimatedMeshSurface::tex_coords_offset.at(surface)), i64(vertices) * 8) &&
               file.holds(base + file_i32(m, AnimatedMeshSurface::vertices_offset.at(surface)),
                          i64(surface_frames) * vertices * 8);
      });
}

// ---------------------------------------------------------------------------
// Byte-order conversion in place, through the engine's conversion routines.

struct Converter {
  Machine& m;
  Address caller;
  void word(Ptr at) { m.set_u32(at, routines::call_direct(m, caller, byteorder_le32, m.u32(at))); }
  void words(Ptr at, u32 n) {
    for (u32 i = 0; i < n; ++i) word(at + 4 * i);
  }
  void real(Ptr at) {
    m.set_f32(at, to_f32(routines::call_direct(m, caller, byteorder_le_float, m.f32(at))));
  }
  void reals(Ptr at, u32 n) {
    for (u32 i = 0; i < n; ++i) real(at + 4 * i);
  }
  void half(Ptr at) { m.set_u16(at, u16(routines::call_direct(m, caller, byteorder_le16, m.u16(at)))); }
  void half_second(Ptr at) { m.set_u16(at, u16(routines::call_direct(m, caller, byteorder_le16_wide, m.u16(at)))); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Skeleton cache

GUEST_CDECL(0x44a220, skeleton_find, Ptr, (Ptr name)) { return find(m, self, kSkeletons, name); }

GUEST_CDECL(0x44a270, skeleton_find_free, Ptr, ()) { return find_free(m, kSkeletons); }

GUEST_CDECL(0x44a290, skeleton_register, i32, (Ptr name)) {
  return register_file(m, self, kSkeletons, name, [&](Ptr entry) { return call(m, skl_file_load, name, entry); });
}

GUEST_CDECL(0x44a160, skeleton_get_header, Ptr, (i32 handle)) {
  const Ptr entry = loaded_entry(m, self, kSkeletons, handle, kSkeletons.get_range_message, kSkeletons.get_free_message);
  return entry == 0 ? 0 : get(m, entry, FileCacheEntry::header);
}

GUEST_CDECL(0x44a1b0, skeleton_release, void, (i32 handle)) { release(m, self, kSkeletons, handle); }

GUEST_CDECL(0x449fd0, skl_file_load, i32, (Ptr name, Ptr entry)) {
  const ReadFile file = read_whole_file(m, self, name, kSklNotFound, 8);
  if (file.block == 0) return 0;
  const Ptr block = file.block;
  take_name(m, self, entry, name);
  if (le32(m, self, SkeletalModelFile::ident.at(block)) != kSklIdent) {
    print(m, self, kSklBadIdent, name);
    free_block(m, self, block);
    return 0;
  }
  const u32 version = le32(m, self, SkeletalModelFile::version.at(block));
  if (version != kSklVersion) {
    print(m, self, kSklBadVersion, name, version, kSklVersion);
    free_block(m, self, block);
    return 0;
  }
  if (!skeletal_model_fits(m, block, file.length)) {
    print(m, self, kDamagedFile.address(), name);
    free_block(m, self, block);
    return 0;
  }
  if (big_endian_host(m)) call(m, skl_byte_swap, block);
  Ptr surface = block + u32(get(m, block, SkeletalModelFile::surfaces_offset));
  for (i32 s = 0; s < get(m, block, SkeletalModelFile::surface_count); ++s) {
    const i32 vertices = get(m, surface, SkeletalSurface::vertex_count);
    const i32 triangles = get(m, surface, SkeletalSurface::triangle_count);
    if (vertices > kMostVertices) print(m, self, kSklManyVertices, name, kMostVertices, vertices);
    if (i32(u32(triangles) * 3) > kMostTriangles * 3) print(m, self, kSklManyTriangles, name, kMostTriangles, triangles);
    surface += u32(get(m, surface, SkeletalSurface::end_offset));
  }
  const i32 bones = get(m, block, SkeletalModelFile::bone_count);
  if (bones > kMostBones) {
    print(m, self, kSklManyBones, name, kMostBones, bones);
    free_block(m, self, block);
    return 0;
  }
  keep_file(m, kSkeletons, entry, block, file.length);
  return 1;
}

GUEST_CDECL(0x449d80, skl_byte_swap, void, (Ptr file)) {
  Converter c{m, self};
  c.words(file, 2);
  c.words(SkeletalModelFile::surface_count.at(file), 5);
  const Ptr bones = file + u32(get(m, file, SkeletalModelFile::bones_offset));
  for (i32 b = 0; b < get(m, file, SkeletalModelFile::bone_count); ++b) c.words(bones + SkeletalBone::size * u32(b), 2);
  Ptr surface = file + u32(get(m, file, SkeletalModelFile::surfaces_offset));
  for (i32 s = 0; s < get(m, file, SkeletalModelFile::surface_count); ++s) {
    c.word(SkeletalSurface::ident.at(surface));
    c.words(SkeletalSurface::triangle_count.at(surface), 7);
    const Ptr triangles = surface + u32(get(m, surface, SkeletalSurface::triangles_offset));
    c.words(triangles, 3 * u32(get(m, surface, SkeletalSurface::triangle_count)));
    const i32 vertices = get(m, surface, SkeletalSurface::vertex_count);
    Ptr vertex = surface + u32(get(m, surface, SkeletalSurface::vertices_offset));
    for (i32 v = 0; v < vertices; ++v) {
      c.reals(vertex, 5);
      c.word(SkeletalVertex::weight_count.at(vertex));
      const i32 weights = get(m, vertex, SkeletalVertex::weight_count);
      Ptr weight = vertex + SkeletalVertex::size;
      for (i32 w = 0; w < weights; ++w, weight += SkeletalWeight::size) {
        c.word(weight);
        c.reals(weight + 4, 4);
      }
      vertex = weight;
    }
    c.words(surface + u32(get(m, surface, SkeletalSurface::collapse_map_offset)), u32(vertices));
    surface += u32(get(m, surface, SkeletalSurface::end_offset));
  }
}

// ---------------------------------------------------------------------------
// Animation cache

GUEST_CDECL(0x449440, anim_cache_find, Ptr, (Ptr name)) { return find(m, self, kAnimations, name); }

GUEST_CDECL(0x449490, anim_cache_find_free, Ptr, ()) { return find_free(m, kAnimations); }

GUEST_CDECL(0x449ce0, anim_cache_register, i32, (Ptr name)) {
  return register_file(m, self, kAnimations, name, [&](Ptr entry) { return call(m, anim_file_load, name, entry); });
}

GUEST_CDECL(0x449c90, anim_cache_get_header, Ptr, (i32 handle)) {
  const Ptr entry =
      loaded_entry(m, self, kAnimations, handle, kAnimations.get_range_message, kAnimations.get_free_message);
  return entry == 0 ? 0 : get(m, entry, FileCacheEntry::header);
}

GUEST_CDECL(0x4494b0, anim_cache_release, void, (i32 handle)) { release(m, self, kAnimations, handle); }

GUEST_CDECL(0x449bb0, anim_file_load, i32, (Ptr name, Ptr entry)) {
  const ReadFile file = read_whole_file(m, self, name, kAnimNotFound, 8);
  if (file.block == 0) return 0;
  take_name(m, self, entry, name);
  const u32 ident = le32(m, self, file.block);
  if (ident == kSkanIdent) return call(m, skan_file_prepare, file.block, name, entry, file.length);
  if (ident == kTanIdent) return call(m, tan_file_prepare, file.block, name, entry, file.length);
  print(m, self, kAnimBadIdent, name, ident, kTanIdent, kSkanIdent);
  free_block(m, self, file.block);
  return 0;
}

GUEST_CDECL(0x449b00, skan_file_prepare, i32, (Ptr block, Ptr name, Ptr entry, i32 length)) {
  const u32 version = le32(m, self, SkeletalAnimationFile::version.at(block));
  if (version != kSkanVersion) {
    print(m, self, kSkanBadVersion, name, version, kSkanVersion);
    free_block(m, self, block);
    return 0;
  }
  if (!skeletal_animation_fits(m, block, length)) {
    print(m, self, kDamagedFile.address(), name);
    free_block(m, self, block);
    return 0;
  }
  if (big_endian_host(m)) call(m, skan_byte_swap, block);
  const i32 bones = get(m, block, SkeletalAnimationFile::bone_count);
  if (bones > kMostBones) print(m, self, kSkanManyBones, name, kMostBones, bones);
  if (get(m, block, SkeletalAnimationFile::frame_count) < 1) {
    free_block(m, self, block);
    print(m, self, kSkanNoFrames, name);
    return 0;
  }
  keep_file(m, kAnimations, entry, block, length);
  return 1;
}

GUEST_CDECL(0x449a10, tan_file_prepare, i32, (Ptr block, Ptr name, Ptr entry, i32 length)) {
  const u32 version = le32(m, self, AnimatedMeshFile::version.at(block));
  if (version != kTanVersion) {
    print(m, self, kTanBadVersion, name, version, kTanVersion);
    free_block(m, self, block);
    return 0;
  }
  if (!animated_mesh_fits(m, block, length)) {
    print(m, self, kDamagedFile.address(), name);
    free_block(m, self, block);
    return 0;
  }
  if (big_endian_host(m)) call(m, tan_byte_swap, block);
  Ptr surface = block + u32(get(m, block, AnimatedMeshFile::surfaces_offset));
  for (i32 s = 0; s < get(m, block, AnimatedMeshFile::surface_count); ++s) {
    const i32 vertices = get(m, surface, AnimatedMeshSurface::vertex_count);
    const i32 triangles = get(m, surface, AnimatedMeshSurface::triangle_count);
    if (vertices > kMostVertices) print(m, self, kTanManyVertices, name, kMostVertices, vertices);
    if (i32(u32(triangles) * 3) > kMostTriangles * 3) print(m, self, kTanManyTriangles, name, kMostTriangles, triangles);
    surface += u32(get(m, surface, AnimatedMeshSurface::end_offset));
  }
  if (get(m, block, AnimatedMeshFile::frame_count) < 1) {
    free_block(m, self, block);
    print(m, self, kTanNoFrames, name);
    return 0;
  }
  keep_file(m, kAnimations, entry, block, length);
  return 1;
}

GUEST_CDECL(0x4498c0, skan_byte_swap, void, (Ptr block)) {
  Converter c{m, self};
  c.words(block, 2);
  c.words(SkeletalAnimationFile::frame_count.at(block), 2);
  c.reals(SkeletalAnimationFile::frame_time.at(block), 5);
  c.word(SkeletalAnimationFile::frames_offset.at(block));
  const i32 bones = get(m, block, SkeletalAnimationFile::bone_count);
  Ptr frame = block + u32(get(m, block, SkeletalAnimationFile::frames_offset));
  for (i32 f = 0; f < get(m, block, SkeletalAnimationFile::frame_count); ++f) {
    c.reals(frame, 10);
    Ptr key = frame + SkeletalAnimationFrame::size;
    for (i32 b = 0; b < bones; ++b, key += SkanBoneKey::size)
      for (u32 k = 0; k < 7; ++k) c.half(key + 2 * k);
    frame = key;
  }
}

GUEST_CDECL(0x449520, tan_byte_swap, void, (Ptr block)) {
  Converter c{m, self};
  c.words(block, 2);
  c.words(AnimatedMeshFile::frame_count.at(block), 3);
  c.words(AnimatedMeshFile::frames_offset.at(block), 2);
  c.reals(AnimatedMeshFile::frame_time.at(block), 4);
  const i32 tags = get(m, block, AnimatedMeshFile::tag_count);
  c.words(AnimatedMeshFile::tag_offsets.at(block), u32(tags));
  c.word(AnimatedMeshFile::value_172.at(block));
  const i32 frames = get(m, block, AnimatedMeshFile::frame_count);
  for (i32 t = 0; t < tags; ++t) {
    const Ptr tag = block + u32(get(m, block, AnimatedMeshFile::tag_offsets, u32(t)));
    c.reals(tag + kTagNameBytes, 12 * u32(frames));
  }
  c.reals(block + u32(get(m, block, AnimatedMeshFile::frames_offset)), 17 * u32(frames));
  Ptr surface = block + u32(get(m, block, AnimatedMeshFile::surfaces_offset));
  for (i32 s = 0; s < get(m, block, AnimatedMeshFile::surface_count); ++s) {
    c.word(AnimatedMeshSurface::ident.at(surface));
    c.words(AnimatedMeshSurface::frame_count.at(surface), 9);
    c.words(surface + u32(get(m, surface, AnimatedMeshSurface::triangles_offset)),
            3 * u32(get(m, surface, AnimatedMeshSurface::triangle_count)));
    const u32 vertices = u32(get(m, surface, AnimatedMeshSurface::vertex_count));
    const Ptr tex_coords = surface + u32(get(m, surface, AnimatedMeshSurface::tex_coords_offset));
    const Ptr collapse = surface + u32(get(m, surface, AnimatedMeshSurface::collapse_map_offset));
    for (u32 v = 0; v < vertices; ++v) {
      c.reals(tex_coords + 8 * v, 2);
      c.word(collapse + 4 * v);
    }
    const Ptr packed = surface + u32(get(m, surface, AnimatedMeshSurface::vertices_offset));
    const u32 count = u32(get(m, surface, AnimatedMeshSurface::frame_count)) * vertices;
    for (u32 p = 0; p < count; ++p) {
      c.half_second(packed + 8 * p);
      c.half_second(packed + 8 * p + 2);
      c.half_second(packed + 8 * p + 4);
      c.half(packed + 8 * p + 6);
    }
    surface += u32(get(m, surface, AnimatedMeshSurface::end_offset));
  }
}

}  // namespace engine
