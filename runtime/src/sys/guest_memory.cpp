#include "sys/guest_memory.h"

#include <atomic>

#include "sys/fatal.h"
#include "sys/platform.h"

namespace sys {

namespace {
std::atomic<std::uint8_t*> current_base{nullptr};
}

GuestMemory::GuestMemory() {
  const std::uint64_t size = kGuestSpaceSize + kGuestGuardSize;
  void* p = reserve_zeroed_space(size);
  if (!p) fatal_error("couldn't reserve the game's memory");
  base_ = static_cast<std::uint8_t*>(p);
  install_commit_on_touch(base_, size, kGuestGranule);
  current_base.store(base_);
}

GuestMemory::~GuestMemory() {
  std::uint8_t* expected = base_;
  current_base.compare_exchange_strong(expected, nullptr);
  release_space(base_, kGuestSpaceSize + kGuestGuardSize);
}

std::uint8_t* guest_memory_base() { return current_base.load(); }

}  // namespace sys
