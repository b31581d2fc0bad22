#include "crt_machine.h"

#include <algorithm>
#include <cstring>

#include "support/fuzz_support.h"

namespace fuzz {

using namespace crt;

Ptr MemoryServices::allocate(Machine&, u32 size) {
  // Blocks past this are more than a fuzz input can ask for sensibly.
  if (size > 0x01000000u) return 0;
  const Ptr block = next_block_;
  next_block_ += (std::max<u32>(size, 1) + 31) & ~15u;
  blocks_[block] = size;
  return block;
}

void MemoryServices::release(Machine&, Ptr block) { blocks_.erase(block); }

u32 MemoryServices::block_size(const Machine&, Ptr block) {
  const auto it = blocks_.find(block);
  return it == blocks_.end() ? 0 : it->second;
}

i32 MemoryServices::open_file(const std::string& path, const OpenFlags& flags) {
  auto file = files.find(path);
  if (file == files.end()) {
    if (!flags.create) return -1;
    file = files.emplace(path, std::string()).first;
  } else if (flags.truncate) {
    file->second.clear();
  }
  open_[next_descriptor_] = Open{path, 0, flags.read, flags.write, flags.append};
  return next_descriptor_++;
}

i32 MemoryServices::read_file(i32 descriptor, std::span<u8> into) {
  const auto it = open_.find(descriptor);
  if (it == open_.end() || !it->second.read) return -1;
  const std::string& data = files[it->second.path];
  if (it->second.position >= i64(data.size())) return 0;
  const std::size_t n = std::min<std::size_t>(into.size(), data.size() - std::size_t(it->second.position));
  std::memcpy(into.data(), data.data() + it->second.position, n);
  it->second.position += i64(n);
  return i32(n);
}

i32 MemoryServices::write_file(i32 descriptor, std::span<const u8> bytes) {
  if (descriptor == kStdout || descriptor == kStderr) {
    standard_output.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return i32(bytes.size());
  }
  const auto it = open_.find(descriptor);
  if (it == open_.end() || !it->second.write) return -1;
  std::string& data = files[it->second.path];
  if (it->second.append) it->second.position = i64(data.size());
  const std::size_t at = std::size_t(it->second.position);
  if (data.size() < at + bytes.size()) data.resize(at + bytes.size());
  std::memcpy(data.data() + at, bytes.data(), bytes.size());
  it->second.position += i64(bytes.size());
  return i32(bytes.size());
}

i64 MemoryServices::seek_file(i32 descriptor, i64 offset, int origin) {
  const auto it = open_.find(descriptor);
  if (it == open_.end()) return -1;
  const i64 base = origin == 0 ? 0 : origin == 1 ? it->second.position : i64(files[it->second.path].size());
  if (base + offset < 0) return -1;
  it->second.position = base + offset;
  return it->second.position;
}

i32 MemoryServices::close_file(i32 descriptor) { return open_.erase(descriptor) ? 0 : -1; }

CrtMachine::CrtMachine() {
  m.mem_base = guest_memory();
  m.crt_runtime = &runtime;
}

CrtMachine::~CrtMachine() { m.crt_runtime = nullptr; }

void CrtMachine::plant(Ptr at, std::string_view bytes) {
  std::memcpy(m.ptr(at), bytes.data(), bytes.size());
  m.set_u8(at + static_cast<u32>(bytes.size()), 0);
}

}  // namespace fuzz
