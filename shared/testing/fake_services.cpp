#include "shared/testing/fake_services.h"

#include <algorithm>
#include <cstring>

namespace crt::testing {

Ptr FakeServices::allocate(Machine&, u32 size) {
  if (refuse_allocations || size > largest_block) return 0;
  const Ptr block = next_block_;
  next_block_ += (std::max<u32>(size, 1) + 31) & ~15u;  // a gap between blocks
  live[block] = size;
  return block;
}

void FakeServices::release(Machine&, Ptr block) {
  released.push_back(block);
  live.erase(block);
}

u32 FakeServices::block_size(const Machine&, Ptr block) {
  const auto it = live.find(block);
  return it == live.end() ? 0 : it->second;
}

i32 FakeServices::open_file(const std::string& path, const OpenFlags& flags) {
  auto file = files.find(path);
  if (file == files.end()) {
    if (!flags.create) return -1;
    file = files.emplace(path, std::string()).first;
  } else if (flags.truncate) {
    file->second.clear();
  }
  Open o;
  o.path = path;
  o.read = flags.read;
  o.write = flags.write;
  o.append = flags.append;
  open_[next_descriptor_] = o;
  return next_descriptor_++;
}

i32 FakeServices::read_file(i32 descriptor, std::span<u8> into) {
  const auto it = open_.find(descriptor);
  if (it == open_.end() || !it->second.read || fail_reads) return -1;
  ++reads;
  const std::string& data = files[it->second.path];
  if (it->second.position >= i64(data.size())) return 0;
  const std::size_t n = std::min<std::size_t>(into.size(), data.size() - std::size_t(it->second.position));
  std::memcpy(into.data(), data.data() + it->second.position, n);
  it->second.position += i64(n);
  return i32(n);
}

i32 FakeServices::write_file(i32 descriptor, std::span<const u8> bytes) {
  if (descriptor == kStdout || descriptor == kStderr) {
    standard_output.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return i32(bytes.size());
  }
  const auto it = open_.find(descriptor);
  if (it == open_.end() || !it->second.write) return -1;
  ++writes;
  std::string& data = files[it->second.path];
  if (it->second.append) it->second.position = i64(data.size());
  const std::size_t at = std::size_t(it->second.position);
  if (data.size() < at + bytes.size()) data.resize(at + bytes.size());
  std::memcpy(data.data() + at, bytes.data(), bytes.size());
  it->second.position += i64(bytes.size());
  return i32(bytes.size());
}

i64 FakeServices::seek_file(i32 descriptor, i64 offset, int origin) {
  const auto it = open_.find(descriptor);
  if (it == open_.end()) return -1;
  const i64 base = origin == 0 ? 0 : origin == 1 ? it->second.position : i64(files[it->second.path].size());
  if (base + offset < 0) return -1;
  it->second.position = base + offset;
  return it->second.position;
}

i32 FakeServices::close_file(i32 descriptor) { return open_.erase(descriptor) ? 0 : -1; }

i32 FakeServices::find_first(const std::string& pattern, FoundFile& found) {
  last_pattern = pattern;
  if (listing.empty()) return -1;
  found = listing[0];
  searches_[next_search_] = 1;
  return next_search_++;
}

i32 FakeServices::find_next(i32 handle, FoundFile& found) {
  const auto it = searches_.find(handle);
  if (it == searches_.end() || it->second >= listing.size()) return -1;
  found = listing[it->second++];
  return 0;
}

i32 FakeServices::find_close(i32 handle) { return searches_.erase(handle) ? 0 : -1; }

}  // namespace crt::testing
