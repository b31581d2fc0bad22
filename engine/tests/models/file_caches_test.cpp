// The skeleton and animation caches over files made by the test's writer.
#include <algorithm>
#include <cstring>

#include "engine/memory/tagged_memory.h"
#include "engine/models/model_services.h"
#include "engine/utilities/byte_order.h"
#include "model_fixture.h"
#include "model_writer.h"

namespace engine::testing {
namespace {

// Messages of the engine image, with formats that name them.
const std::pair<Address, const char*> kMessages[] = {
    {0x4edf14, "skl missing %s"},          {0x4eded8, "skl ident %s"},
    {0x4edea0, "skl version %s %d %d"},    {0x4ede64, "skl vertices %s %d %d"},
    {0x4ede24, "skl triangles %s %d %d"},  {0x4eddf4, "skl bones %s %d %d"},
    {0x4edfd0, "skl full %s"},             {0x4edf38, "skl get handle %d"},
    {0x4edf60, "skl get free %s"},         {0x4edf84, "skl release handle %d"},
    {0x4edfac, "skl release free %s"},     {0x4edd48, "anim missing %s"},
    {0x4edd04, "anim ident %s %x %x %x"},  {0x4edcc8, "skan version %s %d %d"},
    {0x4edc94, "skan bones %s %d %d"},     {0x4edc68, "skan frames %s"},
    {0x4edc2c, "tan version %s %d %d"},    {0x4edbec, "tan vertices %s %d %d"},
    {0x4edba8, "tan triangles %s %d %d"},  {0x4edb7c, "tan frames %s"},
    {0x4eddb8, "anim full %s"},            {0x4edd6c, "anim get handle %d"},
    {0x4edd94, "anim get free %s"},        {0x4edb30, "anim release handle %d"},
    {0x4edb58, "anim release free %s"},
};

class FileCaches : public ModelFixture {
 protected:
  FileCaches() {
    for (const auto& [at, format] : kMessages) plant_message(at, format);
  }

  i32 register_skeleton(const std::string& name) { return invoke(skeleton_register, guest_text(name)); }
  i32 register_animation(const std::string& name) { return invoke(anim_cache_register, guest_text(name)); }
  std::string block_bytes(Ptr block, std::size_t n) const {
    return std::string(reinterpret_cast<const char*>(m.ptr(block)), n);
  }
  Ptr header_of(Ptr entry) const { return get(m, entry, FileCacheEntry::header); }
  std::string entry_name(Ptr entry) const { return text_at(FileCacheEntry::name.at(entry)); }
};

SklFile skeleton_with_surface(i32 vertices, i32 triangles) {
  SklFile f = chain_skeleton(3);
  SklSurface s{"body", {}, {}};
  for (i32 t = 0; t < triangles; ++t) s.triangles.push_back({0, 1, 2});
  for (i32 v = 0; v < vertices; ++v) s.vertices.push_back({{0, 0, 1}, {0, 0}, {{v % 3, 1.0f, {1, 2, 3}}}});
  f.surfaces.push_back(s);
  return f;
}

TEST_F(FileCaches, ASkeletonLoadsInPlaceOnceWhateverTheLetterCase) {
  SklFile file = skeleton_with_surface(4, 2);
  file.surfaces.push_back({"head", {{0, 1, 2}}, {{}, {}, {}}});
  fs.files["models/hero.skl"] = file.bytes();
  const i32 handle = register_skeleton("models/hero.skl");
  ASSERT_EQ(handle, 0);
  EXPECT_EQ(m.i32(kSkeletonCacheHighestHandle), 0);
  EXPECT_EQ(m.i32(kSkeletonCacheLoadedCount), 1);
  const Ptr entry = skeleton_entry(0);
  EXPECT_EQ(entry_name(entry), "models/hero.skl");
  EXPECT_EQ(get(m, entry, FileCacheEntry::length), i32(fs.files["models/hero.skl"].size()));
  m.set_i32(FileCacheEntry::ref_count.at(entry), 5);

  const Ptr header = invoke(skeleton_get_header, 0);
  ASSERT_EQ(header, header_of(entry));
  EXPECT_EQ(block_bytes(header, fs.files["models/hero.skl"].size()), fs.files["models/hero.skl"])
      << "on a little-endian host the block is the file";

  EXPECT_EQ(register_skeleton("MODELS/Hero.SKL"), 0);
  EXPECT_EQ(fs.opened.size(), 1u) << "the file is read once";
  EXPECT_EQ(get(m, entry, FileCacheEntry::ref_count), 5) << "finding a loaded file leaves its count";
  EXPECT_TRUE(fs.open.empty());
  EXPECT_TRUE(fs.developer_texts.empty());
}

TEST_F(FileCaches, RefusedSkeletonFilesLeaveTheirEntryFreeAndTheirBlockReleased) {
  SklFile bad_ident = chain_skeleton(2);
  bad_ident.ident = 0x4e414b53;
  SklFile version2 = chain_skeleton(2), version4 = chain_skeleton(2);
  version2.version = 2;
  version4.version = 4;
  const std::string truncated = skeleton_with_surface(5, 3).bytes().substr(0, 300);
  SklFile bad_parent = chain_skeleton(3);
  bad_parent.bones[1].parent = 3;
  SklFile many_vertices = skeleton_with_surface(2, 1);
  many_vertices.vertex_count_override = 0x7fffffff;
  const struct {
    const char* label;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"another ident", bad_ident.bytes(), "skl ident x"},
      {"version 2", version2.bytes(), "skl version x 2 3"},
      {"version 4", version4.bytes(), "skl version x 4 3"},
      {"101 bones", chain_skeleton(101).bytes(), "skl bones x 100 101"},
      {"empty", "", "The model file x is damaged: its records run past its end.\n"},
      {"header only in part", chain_skeleton(2).bytes().substr(0, 60),
       "The model file x is damaged: its records run past its end.\n"},
      {"truncated surface", truncated, "The model file x is damaged: its records run past its end.\n"},
      {"parent out of range", bad_parent.bytes(), "The model file x is damaged: its records run past its end.\n"},
      {"vertex count past the end", many_vertices.bytes(),
       "The model file x is damaged: its records run past its end.\n"},
  };
  i32 highest = -1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    forget_texts();
    fs.files["x"] = c.bytes;
    EXPECT_EQ(register_skeleton("x"), -1);
    EXPECT_EQ(header_of(skeleton_entry(0)), 0u);
    EXPECT_EQ(m.i32(kSkeletonCacheLoadedCount), 0);
    EXPECT_EQ(tagged_blocks(kModelTag), 0);
    highest = 0;
    EXPECT_EQ(m.i32(kSkeletonCacheHighestHandle), highest) << "raised before loading, kept after the failure";
    ASSERT_EQ(fs.developer_texts.size(), 1u);
    EXPECT_EQ(fs.developer_texts[0], c.message);
  }
  forget_texts();
  EXPECT_EQ(register_skeleton("nowhere"), -1);
  EXPECT_EQ(fs.developer_texts, std::vector<std::string>{"skl missing nowhere"});
}

TEST_F(FileCaches, OversizedSurfacesOnlyWarn) {
  const struct {
    i32 vertices, triangles;
    std::vector<std::string> messages;
  } cases[] = {
      {1000, 2000, {}},
      {1001, 1, {"skl vertices s 1000 1001"}},
      {3, 2001, {"skl triangles s 2000 2001"}},
      {1001, 2001, {"skl vertices s 1000 1001", "skl triangles s 2000 2001"}},
  };
  i32 next = 0;
  for (const auto& c : cases) {
    forget_texts();
    fs.files["s"] = skeleton_with_surface(c.vertices, c.triangles).bytes();
    EXPECT_EQ(register_skeleton("s"), next) << c.vertices << " vertices, " << c.triangles << " triangles";
    EXPECT_EQ(fs.developer_texts, c.messages);
    invoke(skeleton_release, next);
    ++next;
    EXPECT_EQ(header_of(skeleton_entry(0)), 0u);
    next = 0;  // the lowest free entry again
  }
}

TEST_F(FileCaches, HundredBonesLoad) {
  fs.files["s"] = chain_skeleton(100).bytes();
  EXPECT_EQ(register_skeleton("s"), 0);
}

TEST_F(FileCaches, NamesAreKeptCutTo95Characters) {
  const std::string long_name(120, 'n');
  fs.files[long_name] = chain_skeleton(1).bytes();
  EXPECT_EQ(register_skeleton(long_name), 0);
  EXPECT_EQ(entry_name(skeleton_entry(0)), long_name.substr(0, 95));
  EXPECT_EQ(register_skeleton(long_name), 1) << "the cut name does not match the full one";
  EXPECT_EQ(fs.opened.size(), 2u);
}

TEST_F(FileCaches, HandlesOutOfRangeOrFreeAreReported) {
  fs.files["a"] = chain_skeleton(1).bytes();
  fs.files["b"] = chain_skeleton(1).bytes();
  ASSERT_EQ(register_skeleton("a"), 0);
  ASSERT_EQ(register_skeleton("b"), 1);
  invoke(skeleton_release, 0);
  EXPECT_EQ(m.i32(kSkeletonCacheLoadedCount), 1);
  EXPECT_EQ(tagged_blocks(kModelTag), 1);
  forget_texts();
  EXPECT_EQ(invoke(skeleton_get_header, -1), 0u);
  EXPECT_EQ(invoke(skeleton_get_header, 2), 0u);
  EXPECT_EQ(invoke(skeleton_get_header, 0), 0u);
  invoke(skeleton_release, 5);
  invoke(skeleton_release, 0);
  EXPECT_EQ(fs.developer_texts, (std::vector<std::string>{"skl get handle -1", "skl get handle 2", "skl get free a",
                                                          "skl release handle 5", "skl release free a"}));
  EXPECT_EQ(m.i32(kSkeletonCacheLoadedCount), 1);
  EXPECT_EQ(register_skeleton("b"), 1);
  EXPECT_EQ(register_skeleton("a"), 0) << "a released file loads afresh into the lowest free entry";
  EXPECT_EQ(fs.opened.size(), 3u);
}

TEST_F(FileCaches, AFullCacheRefusesNewNamesButFindsLoadedOnes) {
  for (i32 i = 0; i < kSkeletonCacheEntries; ++i) {
    const Ptr entry = skeleton_entry(i);
    m.set_u32(FileCacheEntry::header.at(entry), 0x100);
    plant_text(FileCacheEntry::name.at(entry), "file" + std::to_string(i));
  }
  m.set_i32(kSkeletonCacheLoadedCount, kSkeletonCacheEntries);
  m.set_i32(kSkeletonCacheHighestHandle, kSkeletonCacheEntries - 1);
  EXPECT_EQ(register_skeleton("FILE1023"), 1023);
  EXPECT_EQ(register_skeleton("new"), -1);
  EXPECT_EQ(fs.developer_texts, std::vector<std::string>{"skl full new"});
  EXPECT_TRUE(fs.opened.empty());
}

TEST_F(FileCaches, FindingStopsWhenTheLoadedCountIsUsedUp) {
  // Two loaded entries, but the count says one: the second is not reached.
  for (i32 i : {0, 1}) {
    m.set_u32(FileCacheEntry::header.at(skeleton_entry(i)), 0x100);
    plant_text(FileCacheEntry::name.at(skeleton_entry(i)), "file" + std::to_string(i));
  }
  m.set_i32(kSkeletonCacheLoadedCount, 1);
  EXPECT_EQ(invoke(skeleton_find, guest_text("file1")), skeleton_entry(1)) << "one mismatch is allowed";
  m.set_u32(FileCacheEntry::header.at(skeleton_entry(2)), 0x100);
  plant_text(FileCacheEntry::name.at(skeleton_entry(2)), "file2");
  EXPECT_EQ(invoke(skeleton_find, guest_text("file2")), 0u);
  EXPECT_EQ(invoke(skeleton_find_free), skeleton_entry(3));
}

// ---------------------------------------------------------------------------
// Animations

SkanFile skan(i32 frames, i32 bones) {
  SkanFile f;
  f.bone_count = bones;
  for (i32 i = 0; i < frames; ++i) {
    SkanFrame frame;
    for (i32 b = 0; b < bones; ++b) frame.keys.push_back({i16(i), i16(b), 0, 16384, i16(10 * b), 0, 0});
    f.frames.push_back(frame);
  }
  return f;
}

TanFile tan(i32 frames, i32 tags) {
  TanFile f;
  f.frames.resize(std::size_t(frames));
  for (i32 t = 0; t < tags; ++t) {
    TanTag tag{"tag" + std::to_string(t), {}};
    for (i32 i = 0; i < frames; ++i) {
      std::array<float, 12> o{};
      o[0] = float(t);
      o[1] = float(i);
      tag.orientations.push_back(o);
    }
    f.tags.push_back(tag);
  }
  f.surfaces.push_back({"skin", frames, 3, 1});
  return f;
}

TEST_F(FileCaches, BothAnimationKindsLoadThroughTheIdent) {
  fs.files["walk.skan"] = skan(4, 20).bytes();
  fs.files["flag.tan"] = tan(5, 3).bytes();
  EXPECT_EQ(register_animation("walk.skan"), 0);
  EXPECT_EQ(register_animation("flag.tan"), 1);
  EXPECT_EQ(register_animation("WALK.SKAN"), 0);
  EXPECT_EQ(m.i32(kAnimCacheLoadedCount), 2);
  EXPECT_EQ(m.i32(kAnimCacheHighestHandle), 1);
  EXPECT_EQ(fs.opened.size(), 2u);
  EXPECT_TRUE(fs.developer_texts.empty());

  const Ptr walk = invoke(anim_cache_get_header, 0);
  EXPECT_EQ(block_bytes(walk, fs.files["walk.skan"].size()), fs.files["walk.skan"]);
  // Frame 3 starts 3 frames of 40 + 16 * 20 bytes after frame 0; its key 5.
  const Ptr frame3 = walk + u32(get(m, walk, SkeletalAnimationFile::frames_offset)) + 3 * 360;
  EXPECT_EQ(m.i16(frame3 + 40 + 16 * 5 + 2), 5);
  EXPECT_EQ(m.i16(frame3 + 40 + 16 * 5), 3);
  // Orientation 3 of tag 2.
  const Ptr flag = invoke(anim_cache_get_header, 1);
  const Ptr orientation = flag + u32(get(m, flag, AnimatedMeshFile::tag_offsets, 2)) + 64 + 144;
  EXPECT_EQ(m.f32(orientation), 2.0f);
  EXPECT_EQ(m.f32(orientation + 4), 3.0f);
}

TEST_F(FileCaches, RefusedAnimationFiles) {
  SkanFile skan2 = skan(1, 1), no_frames = skan(1, 1);
  skan2.version = 2;
  no_frames.frame_count_override = 0;
  TanFile tan3 = tan(1, 0), tan_no_frames = tan(1, 0), many_tags = tan(1, 17);
  tan3.version = 3;
  tan_no_frames.frame_count_override = 0;
  tan_no_frames.surfaces = {{"a", 0, 1001, 1}, {"b", 0, 3, 2001}};
  const std::string damaged = "The model file x is damaged: its records run past its end.\n";
  const struct {
    const char* label;
    std::string bytes;
    std::vector<std::string> messages;
  } cases[] = {
      {"skan version 2", skan2.bytes(), {"skan version x 2 3"}},
      {"skan without frames", no_frames.bytes(), {"skan frames x"}},
      {"tan version 3", tan3.bytes(), {"tan version x 3 2"}},
      {"tan without frames", tan_no_frames.bytes(),
       {"tan vertices x 1000 1001", "tan triangles x 2000 2001", "tan frames x"}},
      {"a skeletal model", chain_skeleton(1).bytes(), {"anim ident x 204c4b53 204e4154 4e414b53"}},
      {"short", "SKAN", {damaged}},
      {"skan header cut", skan(1, 1).bytes().substr(0, 100), {damaged}},
      {"skan frames cut", skan(3, 4).bytes().substr(0, 300), {damaged}},
      {"tan with 17 tags", many_tags.bytes(), {damaged}},
      {"tan surface cut", tan(2, 1).bytes().substr(0, tan(2, 1).bytes().size() - 1), {damaged}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    forget_texts();
    fs.files["x"] = c.bytes;
    EXPECT_EQ(register_animation("x"), -1);
    EXPECT_EQ(header_of(animation_entry(0)), 0u);
    EXPECT_EQ(m.i32(kAnimCacheLoadedCount), 0);
    EXPECT_EQ(tagged_blocks(kModelTag), 0);
    EXPECT_EQ(fs.developer_texts, c.messages);
  }
}

TEST_F(FileCaches, SkeletalAnimationsWithManyKeysOnlyWarn) {
  fs.files["x"] = skan(2, 101).bytes();
  EXPECT_EQ(register_animation("x"), 0);
  EXPECT_EQ(fs.developer_texts, std::vector<std::string>{"skan bones x 100 101"});
}

TEST_F(FileCaches, AnimationHandlesOutOfRangeOrFreeAreReported) {
  fs.files["a"] = skan(1, 1).bytes();
  ASSERT_EQ(register_animation("a"), 0);
  invoke(anim_cache_release, 0);
  EXPECT_EQ(tagged_blocks(kModelTag), 0);
  EXPECT_EQ(invoke(anim_cache_get_header, 0), 0u);
  EXPECT_EQ(invoke(anim_cache_get_header, 1), 0u);
  invoke(anim_cache_release, 0);
  invoke(anim_cache_release, -2);
  EXPECT_EQ(fs.developer_texts, (std::vector<std::string>{"anim get free a", "anim get handle 1", "anim release free a",
                                                          "anim release handle -2"}));
  EXPECT_EQ(register_animation("a"), 0);
}

// ---------------------------------------------------------------------------
// Byte order: a big-endian host sees every field of a file turned over; the
// conversion turns each back, names and unconverted bytes untouched.

class BigEndianHost : public FileCaches {
 protected:
  BigEndianHost() {
    m.set_u32(kByteOrderTable + 4 * kLittle32, byteorder_swap32().address);
    m.set_u32(kByteOrderTable + 4 * kLittleFloat, byteorder_swap_float().address);
    m.set_u32(kByteOrderTable + 4 * kLittle16, byteorder_swap16().address);
    m.set_u32(kByteOrderTable + 4 * kLittle16Second, byteorder_swap16().address);
  }
  Ptr place(const std::string& bytes) {
    const Ptr at = scratch(u32(bytes.size()));
    std::memcpy(m.ptr(at), bytes.data(), bytes.size());
    return at;
  }
};

// The file with the values of `width` bytes turned over in each region
// (offset, count of values).
struct Region {
  u32 offset, count, width;
};
std::string turned(std::string bytes, const std::vector<Region>& regions) {
  for (const Region& r : regions)
    for (u32 i = 0; i < r.count; ++i) {
      char* value = bytes.data() + r.offset + r.width * i;
      std::reverse(value, value + r.width);
    }
  return bytes;
}

TEST_F(BigEndianHost, SkeletalModelConversion) {
  const std::string le = skeleton_with_surface(2, 1).bytes();
  // Header words; 3 bones of 2 words; the surface: its header words, one
  // triangle, two vertices of 6 words and one weight each, the collapse map.
  const u32 surface = 92 + 3 * 72;
  const std::vector<Region> fields = {{0, 2, 4},           {72, 5, 4},        {92, 2, 4},
                                      {92 + 72, 2, 4},     {92 + 144, 2, 4},  {surface, 1, 4},
                                      {surface + 68, 7, 4}, {surface + 96, 3 + 2 * 11 + 2, 4}};
  const std::string be = turned(le, fields);
  const Ptr file = place(be);
  invoke(skl_byte_swap, file);
  EXPECT_EQ(block_bytes(file, le.size()), le);

  m.set_i32(kBigEndianHost, 1);
  fs.files["be"] = be;
  ASSERT_EQ(register_skeleton("be"), 0) << ::testing::PrintToString(fs.developer_texts);
  EXPECT_EQ(block_bytes(invoke(skeleton_get_header, 0), le.size()), le) << "checked as stored, converted on load";
}

TEST_F(BigEndianHost, SkeletalAnimationConversion) {
  const std::string le = skan(2, 3).bytes();
  std::vector<Region> fields = {{0, 2, 4}, {76, 8, 4}};
  for (u32 f = 0; f < 2; ++f) {
    const u32 frame = 108 + f * (40 + 48);
    fields.push_back({frame, 10, 4});
    for (u32 k = 0; k < 3; ++k) fields.push_back({frame + 40 + 16 * k, 7, 2});
  }
  const std::string be = turned(le, fields);
  const Ptr file = place(be);
  invoke(skan_byte_swap, file);
  EXPECT_EQ(block_bytes(file, le.size()), le);
}

TEST_F(BigEndianHost, AnimatedMeshConversion) {
  const TanFile mesh = tan(2, 2);
  const std::string le = mesh.bytes();
  const Ptr probe = place(le);
  const u32 frames_at = m.u32(probe + 100), surface = m.u32(probe + 104);
  std::vector<Region> fields = {{0, 2, 4}, {72, 3, 4}, {84, 4, 4}, {100, 2, 4}, {108, 2, 4}, {172, 1, 4},
                                {frames_at, 17 * 2, 4}};
  for (u32 t = 0; t < 2; ++t) fields.push_back({m.u32(probe + 108 + 4 * t) + 64, 12 * 2, 4});
  // One surface of 2 frames of 3 vertices and one triangle.
  fields.push_back({surface, 1, 4});
  fields.push_back({surface + 68, 9, 4});
  fields.push_back({surface + 104, 3 + 3 + 6, 4});
  fields.push_back({surface + 104 + 48, 2 * 3 * 4, 2});
  const std::string be = turned(le, fields);
  const Ptr file = place(be);
  invoke(tan_byte_swap, file);
  EXPECT_EQ(block_bytes(file, le.size()), le);
}

}  // namespace
}  // namespace engine::testing
