// Lets a test show that code run under it never holds much heap memory at
// once, without the machine having to provide the memory when it does: the
// test program's operator new refuses, with std::bad_alloc, any request that
// would take the bytes allocated since the ceiling was set over its limit.
#pragma once

#include <cstddef>

namespace pe_test {

class AllocationCeiling {
 public:
  explicit AllocationCeiling(std::size_t limit);
  ~AllocationCeiling();
  AllocationCeiling(const AllocationCeiling&) = delete;
  AllocationCeiling& operator=(const AllocationCeiling&) = delete;

  // The most bytes held at once since the ceiling was set (beyond what was
  // held before), refused requests not included.
  std::size_t peak() const;
  // Whether a request was refused.
  bool refused() const;
};

}  // namespace pe_test
