#include "shared/testing/crt_fixture.h"

#include <algorithm>
#include <cstring>

namespace crt::testing {

Ptr FakeServices::allocate(Machine&, u32 size) {
  if (refuse_allocations) return 0;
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

Ptr CrtFixture::text(const std::string& s) {
  const Ptr at = scratch(static_cast<u32>(s.size() + 1));
  std::memcpy(m.ptr(at), s.c_str(), s.size() + 1);
  return at;
}

std::string CrtFixture::text_at(Ptr at) const { return reinterpret_cast<const char*>(m.ptr(at)); }

Ptr CrtFixture::words(std::initializer_list<u32> values) {
  const Ptr at = scratch(static_cast<u32>(values.size() * 4));
  Ptr p = at;
  for (u32 v : values) {
    m.set_u32(p, v);
    p += 4;
  }
  return at;
}

Ptr CrtFixture::argument_list(std::initializer_list<Value> values) {
  const Ptr at = scratch(static_cast<u32>(values.size() * 8));
  Ptr p = at;
  for (const Value& value : values) {
    if (const u32* w = std::get_if<u32>(&value.v)) {
      m.set_u32(p, *w);
      p += 4;
    } else if (const double* d = std::get_if<double>(&value.v)) {
      m.set_f64(p, *d);
      p += 8;
    } else {
      m.set_u32(p, text(std::get<std::string>(value.v)));
      p += 4;
    }
  }
  return at;
}

void CrtFixture::expect_every_listed_routine_declared(Address Routine::*column) {
  int listed = 0;
  for (const Routine& r : kRoutines) {
    const Address entry = r.*column;
    if (entry == 0) continue;
    ++listed;
    EXPECT_NE(m.dispatch_map.find(entry), nullptr) << r.name << " at 0x" << std::hex << entry;
  }
  EXPECT_GT(listed, 20);
}

void CrtFixture::invoke_x87(Address entry, double argument) {
  m.ebx = 0xB0B0B0B0u;
  m.esi = 0x51515151u;
  m.edi = 0xD1D1D1D1u;
  m.ebp = 0xBEBEBEBEu;
  const u32 esp = m.esp;
  m.fpush(argument);
  m.push32(kReturnSentinel);
  cpu::dispatch(m, entry);
  EXPECT_EQ(m.esp, esp);
  EXPECT_EQ(m.ebx, 0xB0B0B0B0u);
  EXPECT_EQ(m.esi, 0x51515151u);
  EXPECT_EQ(m.edi, 0xD1D1D1D1u);
  EXPECT_EQ(m.ebp, 0xBEBEBEBEu);
}

}  // namespace crt::testing
