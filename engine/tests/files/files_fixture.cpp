#include "files_fixture.h"

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "../zip/zip_builder.h"
#include "engine/common/core_services.h"
#include "engine/crt/crt.h"
#include "engine/common/engine_routines.h"
#include "engine/dispatch_table.h"
#include "engine/memory/tagged_memory.h"
#include "engine/utilities/byte_order.h"
#include "host/kernel32/paths.h"
#include "shared/crt/find.h"
#include "shared/crt/folders.h"
#include "shared/crt/strings.h"

namespace engine::testing {

namespace fs = std::filesystem;

FileSystemFixture* FileSystemFixture::current = nullptr;

namespace {

// The engine's texts as the tests plant them: messages name themselves,
// formats and names are what the engine's would plausibly be.
const std::pair<Address, const char*> kTexts[] = {
    // formats, modes, names and endings
    {0x4e4e5c, "%s/%s"}, {0x4e4e54, "%s\\%s"}, {0x4e4edc, "rb"}, {0x4e4eb8, "wb"}, {0x4e4f54, "wb"},
    {0x4e4f74, "ab"}, {0x4e06e8, ".."}, {0x4e4e94, "::"}, {0x4e0864, "\n"}, {0x500a98, ""}, {0x4e40c8, ".cfg"},
    {0x4e5008, ".dat"}, {0x4e0804, "wav"}, {0x4e484c, "tga"}, {0x4e4848, "jpg"}, {0x4e0840, "txt"},
    {0x4e5738, "zyra"}, {0x4e560c, ""}, {0x4e56e0, "*.*"}, {0x4df968, "."}, {0x4e56e4, "/"},
    {0x4e5604, "fs_rcwd"}, {0x4e55f8, "fs_cwd"}, {0x4e51f4, "%s/%s"}, {0x4e5764, "fs_cdpath"},
    {0x4e5758, "fs_basepath"}, {0x4e5750, "fs_game"}, {0x4e5740, "fs_copyfiles"}, {0x4e2428, "fs_restrict"},
    {0x4e5788, "fs_debug"}, {0x4df958, "0"}, {0x4e572c, "default.cfg"}, {0x4e57ac, ".pk3"}, {0x4e12d0, "%i "},
    {0x4e5708, "path"}, {0x4e5704, "dir"}, {0x4e5700, "cd"}, {0x4e56f4, "touch"}, {0x4e5808, ".dfn"},
    {0x4e57b4, "%i/%i/%i %i:%02i%c"}, {0x4df4d4, "%i"}, {0x4e56b0, "%02i/%02i/%04i %02i:%02i%c "},
    {0x4e56a4, "DIR"}, {0x4e56a8, "%-9s "}, {0x4e5694, "%8.1fK "}, {0x4e569c, "%8.1fM "}, {0x4e568c, "%s"},
    {0x4e5670, "%i files, %i bytes\n"}, {0x4e0c6c, "%s"},
    // messages
    {0x4e4ef0, "[not started]"}, {0x4e4e34, "[bad handle]"}, {0x4e4e04, "[handle is a member]"},
    {0x4e4dec, "[handle not open]"}, {0x4e4f38, "[no free handle]"}, {0x4e4e64, "[refused %s]"},
    {0x4e4f20, "[creating %s]"}, {0x4e4f58, "[creating alt %s]"}, {0x4e4f78, "[opening second %s]"},
    {0x4e50a0, "[member %s not open]"}, {0x4e50d4, "[read failed]"}, {0x4e5108, "[wrote nothing twice]"},
    {0x4e50ec, "[write failed]"}, {0x4e5124, "[bad origin]"}, {0x4e4ee0, "[copy %s to %s]"},
    {0x4e4ebc, "[copy short read]"}, {0x4e4e98, "[copy short write]"}, {0x4e503c, "[null name]"},
    {0x4e5070, "[null handle variable]"}, {0x4e5010, "[direct %s]"}, {0x4e4fbc, "[member %s in %s]"},
    {0x4e4f90, "[file %s in %s|%s]"}, {0x4e4ff8, "[not found %s]"}, {0x4e4fe4, "[cannot reopen %s]"},
    {0x4e51c0, "[bad name]"}, {0x4e5180, "[playing back %s]"}, {0x4e515c, "[journal short]"},
    {0x4e513c, "[recording %s]"}, {0x4e51e0, "[release null]"}, {0x4e5210, "[save null]"},
    {0x4e51fc, "[cannot save %s]"}, {0x4e5710, "[required file missing]"}, {0x4e5794, "[starting]"},
    {0x4e5770, "[started]"}, {0x4e57e4, "[too many values %s]"}, {0x4e528c, "[search path]"},
    {0x4e527c, "[pack %s %i]"}, {0x4e5248, "[allowed]"}, {0x4e5260, "[not allowed]"}, {0x4e5240, "[%s|%s]"},
    {0x4e5230, "[handle %i %s]"}, {0x4e52a4, "[touch usage]"}, {0x4e5658, "[%s]"}, {0x4e5620, "[cd usage]"},
    {0x4e5614, "[cd %s: %s]"}, {0x4e57d0, "[deleting %s]"}, {0x4e52c0, "[dir usage]"}, {0x4e56e8, "[%s: %s]"},
    {0x4e56cc, "[listing %s]"}, {0x4e5660, "[nothing found]"},
};

// The folder listing command's option tables: 'O' orders, 'A' filters by
// attributes; then the letters of each.
void plant_option_tables(Machine& m) {
  m.set_u32(0x431b08, 0x431adf);
  m.set_u32(0x431b0c, 0x431af1);
  m.set_u32(0x431b10, 0x431b03);
  for (u32 i = 0; i < 47; ++i) m.set_u8(0x431b14 + i, 2);
  for (char c : {'O', 'o'}) m.set_u8(0x431b14 + u32(c - 65), 0);
  for (char c : {'A', 'a'}) m.set_u8(0x431b14 + u32(c - 65), 1);

  const u32 attribute_targets[] = {0x4318c8, 0x4318f3, 0x4318fa, 0x431901, 0x431908, 0x43190f, 0x431934};
  for (u32 i = 0; i < 7; ++i) m.set_u32(0x431944 + 4 * i, attribute_targets[i]);
  for (u32 i = 0; i < 71; ++i) m.set_u8(0x431960 + i, 6);
  const std::pair<char, u8> attribute_letters[] = {{'D', 0}, {'R', 1}, {'H', 2}, {'A', 3}, {'S', 4}, {'-', 5}};
  for (const auto& [c, target] : attribute_letters) {
    m.set_u8(0x431960 + u32(c - 45), target);
    if (c >= 'A' && c <= 'Z') m.set_u8(0x431960 + u32(c + 32 - 45), target);
  }

  const u32 order_targets[] = {0x4319ef, 0x431a30, 0x431a37, 0x431a3e, 0x431a45, 0x431a4c, 0x431a26};
  for (u32 i = 0; i < 7; ++i) m.set_u32(0x431a54 + 4 * i, order_targets[i]);
  for (u32 i = 0; i < 71; ++i) m.set_u8(0x431a70 + i, 6);
  const std::pair<char, u8> order_letters[] = {{'N', 0}, {'S', 1}, {'E', 2}, {'D', 3}, {'G', 4}, {'-', 5}};
  for (const auto& [c, target] : order_letters) {
    m.set_u8(0x431a70 + u32(c - 45), target);
    if (c >= 'A' && c <= 'Z') m.set_u8(0x431a70 + u32(c + 32 - 45), target);
  }
}

FileSystemFixture& fixture() { return *FileSystemFixture::current; }

constexpr Address kCurrentDirectoryBuffer = 0x72a938;
constexpr Address kSecondRootBuffer = 0x72aa40;
constexpr Address kArgumentTexts = 0x5e100000;
constexpr Address kVariableRecords = 0x5f000000;
constexpr Address kVariableTexts = 0x5f100000;

Ptr variable_text_copy(Machine& m, const std::string& value) {
  static u32 next = 0;
  const Ptr at = kVariableTexts + (next++ % 4096) * 256;
  crt::write_text(m, at, value.substr(0, 255), true);
  return at;
}

void store_value(Machine& m, Ptr record, const std::string& value) {
  m.set_u32(record + 4, variable_text_copy(m, value));
  m.set_u32(record + 20, 1);
  m.set_f32(record + 28, float(std::atof(value.c_str())));
  m.set_i32(record + 32, std::atoi(value.c_str()));
}

}  // namespace

}  // namespace engine::testing

namespace files_test_doubles {

using namespace guest;
using engine::testing::fixture;

GUEST_CDECL(0x42cd30, command_register, void, (Ptr name, Ptr handler)) {
  fixture().commands.emplace_back(crt::read_text(m, name), handler);
}
GUEST_CDECL(0x42cb50, command_argument_count, i32, ()) { return i32(fixture().arguments.size()); }
GUEST_CDECL(0x42cb60, command_argument, Ptr, (u32 index)) {
  const auto& arguments = fixture().arguments;
  const Ptr at = engine::testing::kArgumentTexts + 0x1000 * std::min<u32>(index, 255);
  crt::write_text(m, at, index < arguments.size() ? arguments[index] : "", true);
  return at;
}
GUEST_CDECL(0x42cc30, command_split_line, void, (Ptr text)) {
  std::istringstream words(text == 0 ? "" : crt::read_text(m, text));
  fixture().arguments.clear();
  for (std::string word; words >> word;) fixture().arguments.push_back(word);
}
GUEST_CDECL(0x42ee00, cvar_declare, Ptr, (Ptr name, Ptr default_text, u32 flags)) {
  auto& f = fixture();
  const std::string key = crt::read_text(m, name);
  for (auto& v : f.variables)
    if (v.name == key) {
      v.flags |= flags;
      return v.record;
    }
  const Ptr record = engine::testing::kVariableRecords + 64 * u32(f.variables.size());
  std::memset(m.ptr(record), 0, 40);
  m.set_u32(record, name);
  const std::string default_value = crt::read_text(m, default_text);
  const auto preset = f.startup_sets.find(key);
  engine::testing::store_value(m, record, preset != f.startup_sets.end() ? preset->second : default_value);
  m.set_u32(record + 20, 0);
  f.variables.push_back({key, record, flags, default_value});
  return record;
}
GUEST_CDECL(0x42f2a0, cvar_store_text, Ptr, (Ptr name, Ptr value)) {
  ++fixture().stored_texts;
  fixture().set_variable(crt::read_text(m, name), crt::read_text(m, value));
  const auto* v = fixture().variable(crt::read_text(m, name));
  return v == nullptr ? 0 : v->record;
}
GUEST_CDECL(0x42d5e0, engine_apply_startup_sets, void, (Ptr name)) {
  fixture().applied_startup_sets.push_back(crt::read_text(m, name));
}
GUEST_CDECL(0x42d740, engine_duplicate_string, Ptr, (Ptr text)) {
  const std::string s = crt::read_text(m, text);
  const Ptr copy = call(m, engine::tagmem_alloc, i32(s.size() + 1), 8);
  crt::write_text(m, copy, s, true);
  return copy;
}

// The platform layer's services, as their own Part gives them.
GUEST_CDECL(0x458020, sys_make_directory, void, (Ptr path)) {
  const std::string text = crt::read_text(m, path);
  fixture().made_folders.push_back(text);
  std::error_code error;
  std::filesystem::create_directory(host::map_guest_path(m, crt::host_path(m, text)), error);
}
GUEST_CDECL(0x458030, sys_current_directory, Ptr, ()) {
  crt::getcwd(m, engine::kCrt, engine::testing::kCurrentDirectoryBuffer, 127);
  m.set_u8(engine::testing::kCurrentDirectoryBuffer + 127, 0);
  return engine::testing::kCurrentDirectoryBuffer;
}
GUEST_CDECL(0x458050, sys_default_second_root_path, Ptr, ()) {
  crt::write_text(m, engine::testing::kSecondRootBuffer, fixture().second_root.substr(0, 63), true);
  return engine::testing::kSecondRootBuffer;
}
GUEST_CDECL(0x4581b0, sys_scan_directory, Ptr, (Ptr folder, Ptr extension, Ptr count_out)) {
  std::string wanted_extension = extension == 0 ? "" : crt::read_text(m, extension);
  const bool folders = wanted_extension == "/";
  if (folders) wanted_extension.clear();
  // A plain folder name when no extension is asked for, as the platform's scan does.
  const std::string pattern =
      crt::read_text(m, folder) + (wanted_extension.empty() && !folders ? "" : "/*" + wanted_extension);
  StackBuffer found(m, 280), pattern_text(m, u32(pattern.size() + 1));
  crt::write_text(m, pattern_text, pattern, true);
  std::vector<Ptr> names;
  const i32 search = crt::findfirst(m, pattern_text, found);
  if (search == -1) {
    m.set_i32(count_out, 0);
    return 0;
  }
  do {
    const bool is_folder = (m.u32(found) & 16) != 0;
    if (is_folder == folders) names.push_back(call(m, engine_duplicate_string, Ptr(found + 20)));
  } while (names.size() < 4095 && crt::findnext(m, search, found) == 0);
  crt::findclose(m, search);
  m.set_i32(count_out, i32(names.size()));
  if (names.empty()) return 0;
  const Ptr array = call(m, engine::tagmem_alloc_zeroed, i32(4 * (names.size() + 1)));
  for (std::size_t i = 0; i < names.size(); ++i) m.set_u32(array + 4 * u32(i), names[i]);
  return array;
}
GUEST_CDECL(0x458360, sys_release_directory_scan, void, (Ptr names)) {
  if (names == 0) return;
  for (Ptr at = names; m.u32(at) != 0; at += 4) call(m, engine::tagmem_free, m.u32(at));
  call(m, engine::tagmem_free, names);
}

}  // namespace files_test_doubles

namespace engine::testing {

Ptr DiskServices::allocate(Machine&, u32 size) {
  const Ptr block = next_;
  next_ += (std::max<u32>(size, 1) + 31) & ~15u;
  live[block] = size;
  return block;
}

void DiskServices::release(Machine&, Ptr block) { live.erase(block); }

u32 DiskServices::block_size(const Machine&, Ptr block) {
  const auto it = live.find(block);
  return it == live.end() ? 0 : it->second;
}

i32 DiskServices::find_first(const std::string& pattern, crt::FoundFile& found) {
  searches.push_back(pattern);
  return host_.find_first(pattern, found);
}

FileSystemFixture::FileSystemFixture() : GuestFixture(engine::dispatch_table()) {
  current = this;
  std::random_device random;
  root = fs::temp_directory_path() / ("recomp-files-" + std::to_string(random()) + std::to_string(random()));
  game = root / "game";
  fs::create_directories(game);
  host_state_ = host::new_host_state(game);
  m.host = host_state_.get();
  services_ = std::make_unique<DiskServices>(m);
  services = services_.get();
  runtime_ = std::make_unique<crt::Runtime>(*services_);
  m.crt_runtime = runtime_.get();

  plant_error_and_prints(m.dispatch_map, *this);
  namespace d = files_test_doubles;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x42cd30, d::guest_0x42cd30}, {0x42cb50, d::guest_0x42cb50}, {0x42cb60, d::guest_0x42cb60},
      {0x42cc30, d::guest_0x42cc30}, {0x42ee00, d::guest_0x42ee00}, {0x42f2a0, d::guest_0x42f2a0},
      {0x42d5e0, d::guest_0x42d5e0}, {0x42d740, d::guest_0x42d740}, {0x458020, d::guest_0x458020},
      {0x458030, d::guest_0x458030}, {0x458050, d::guest_0x458050}, {0x4581b0, d::guest_0x4581b0},
      {0x458360, d::guest_0x458360},
  };
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);

  // Each text must end before the next one's address, as in the image.
  std::map<Address, std::string> planted(std::begin(kTexts), std::end(kTexts));
  for (auto it = planted.begin(); it != planted.end(); ++it) {
    const auto next = std::next(it);
    if (next != planted.end() && it->first + it->second.size() + 1 > next->first)
      ADD_FAILURE() << "the text at 0x" << std::hex << it->first << " runs into the next one";
    plant_text(it->first, it->second);
  }
  invoke(engine::byteorder_init);
  plant_option_tables(m);
  m.set_f32(0x4d5700, -1.0f);           // a missing text definition's value
  m.set_f64(0x4d5748, 1.0 / 1024);      // the listing's size factors
  m.set_f64(0x4d5750, 1.0 / 1048576);
  invoke(engine::tagmem_init);
  commands.clear();
}

FileSystemFixture::~FileSystemFixture() {
  m.crt_runtime = nullptr;
  runtime_.reset();
  services_.reset();
  stop_reporting(*this);
  current = nullptr;
  std::error_code error;
  fs::remove_all(root, error);
}

void FileSystemFixture::write_file(const std::string& relative, const std::string& bytes) {
  const fs::path path = game / relative;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string FileSystemFixture::read_file(const std::string& relative) const {
  std::ifstream in(game / relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool FileSystemFixture::exists(const std::string& relative) const { return fs::exists(game / relative); }

void FileSystemFixture::write_pack(const std::string& relative,
                                   const std::vector<std::pair<std::string, std::string>>& members) {
  ZipSpec spec;
  for (const auto& [name, data] : members) {
    ZipMemberSpec member;
    member.name = name;
    member.data = data;
    spec.members.push_back(member);
  }
  write_file(relative, build_zip(spec));
}

Ptr FileSystemFixture::text(const std::string& s) {
  const Ptr at = scratch(u32(s.size() + 1));
  plant_text(at, s);
  return at;
}

std::string FileSystemFixture::text_at(Ptr at) const { return reinterpret_cast<const char*>(m.ptr(at)); }

std::string FileSystemFixture::bytes_at(Ptr at, u32 n) const {
  return std::string(reinterpret_cast<const char*>(m.ptr(at)), n);
}

std::vector<std::string> FileSystemFixture::printed_texts(bool developer) const {
  std::vector<std::string> out;
  for (const PrintedLine& p : printed)
    if (p.developer == developer) out.push_back(p.text);
  return out;
}

bool FileSystemFixture::printed_format(Address format) const { return count_format(format) != 0; }

int FileSystemFixture::count_format(Address format) const {
  int n = 0;
  for (const PrintedLine& p : printed) n += p.format == format ? 1 : 0;
  return n;
}

const Variable* FileSystemFixture::variable(const std::string& name) const {
  for (const Variable& v : variables)
    if (v.name == name) return &v;
  return nullptr;
}

std::string FileSystemFixture::variable_text(const std::string& name) const {
  const Variable* v = variable(name);
  return v == nullptr ? "<undeclared>" : text_at(m.u32(v->record + 4));
}

void FileSystemFixture::set_variable(const std::string& name, const std::string& value) {
  const Variable* v = variable(name);
  if (v == nullptr) {
    startup_sets[name] = value;
    return;
  }
  store_value(m, v->record, value);
}

void FileSystemFixture::start() {
  if (!exists("zyra/default.cfg")) write_file("zyra/default.cfg", "exec autoexec.cfg\n");
  invoke(engine::vfs_init);
}

std::vector<std::string> FileSystemFixture::search_list() const {
  std::vector<std::string> out;
  for (Ptr entry = m.u32(engine::kSearchListHead); entry != 0; entry = m.u32(entry)) {
    if (const Ptr pack = m.u32(entry + 4); pack != 0) {
      out.push_back("pack:" + text_at(pack));
    } else {
      const Ptr folder = m.u32(entry + 8);
      out.push_back("folder:" + text_at(folder) + "|" + text_at(folder + 128));
    }
  }
  return out;
}

std::pair<i32, i32> FileSystemFixture::open(const std::string& name, i32 own_zip_handle, i32 quiet) {
  const Ptr handle = scratch(4);
  m.set_u32(handle, 0xDDDDDDDDu);
  const i32 length = invoke(engine::vfs_open_file, text(name), handle, own_zip_handle, quiet);
  return {m.i32(handle), length};
}

std::string FileSystemFixture::read_all(i32 handle, u32 chunk) {
  std::string out;
  const Ptr buffer = scratch(chunk);
  for (;;) {
    const i32 got = invoke(engine::vfs_read_bytes, buffer, i32(chunk), handle);
    if (got <= 0) return out;
    out += bytes_at(buffer, u32(got));
  }
}

std::pair<i32, std::string> FileSystemFixture::load(const std::string& name, i32 quiet) {
  const Ptr block = scratch(4);
  m.set_u32(block, 0xDDDDDDDDu);
  const i32 length = invoke(engine::vfs_load_file, text(name), block, quiet);
  if (length < 0) {
    EXPECT_EQ(m.u32(block), 0u) << "a failed load leaves no block";
    return {length, ""};
  }
  const Ptr data = m.u32(block);
  EXPECT_EQ(m.u8(data + u32(length)), 0) << "the block ends in a zero";
  std::string bytes = bytes_at(data, u32(length));
  invoke(engine::vfs_release_loaded_file, data);
  return {length, bytes};
}

int FileSystemFixture::tagged_blocks(i32 tag) const {
  int n = 0;
  const Address head = engine::tag_head(u32(tag));
  for (Ptr block = m.u32(head + 8); block != head && n < 100000; block = m.u32(block + 8)) ++n;
  return n;
}

}  // namespace engine::testing
