// Directory search (_findfirst, _findnext, _findclose) over the host's.
#pragma once

#include "shared/crt/crt.h"

namespace crt {

// _finddata_t as the runtime fills it.
struct FindRecord : Record<280> {
  static constexpr Field<u32, 0> attributes{};
  static constexpr Field<i32, 4> creation_time{};
  static constexpr Field<i32, 8> access_time{};
  static constexpr Field<i32, 12> write_time{};
  static constexpr Field<u32, 16> size{};
  static constexpr Field<char, 20, 260> name{};
};

// A search handle with the first match written to `record`, or -1.
i32 findfirst(Machine& m, Ptr pattern, Ptr record);
i32 findnext(Machine& m, i32 handle, Ptr record);  // 0, or -1 when no match is left
i32 findclose(Machine& m, i32 handle);             // 0, or -1

}  // namespace crt
