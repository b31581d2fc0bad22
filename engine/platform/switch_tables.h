// The engine's switch tables, read from the loaded image: a table of case
// addresses, optionally indexed through a byte table. The Parts name each
// switch's outcomes; these helpers turn a table entry into the outcome's
// position in that list.
#pragma once

#include <algorithm>
#include <vector>

#include "cpu/guest.h"

namespace engine::platform {

// Position of the case address `entry` among the distinct addresses of the
// `count`-entry table at `table`, in ascending order of address (the order
// the cases' code has in the image).
inline u32 case_rank(const guest::Machine& m, guest::Address table, u32 count, guest::u32 entry) {
  std::vector<guest::u32> distinct;
  for (u32 i = 0; i < count; ++i) distinct.push_back(m.u32(table + 4 * i));
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  return u32(std::lower_bound(distinct.begin(), distinct.end(), entry) - distinct.begin());
}

inline u32 distinct_cases(const guest::Machine& m, guest::Address table, u32 count) {
  std::vector<guest::u32> distinct;
  for (u32 i = 0; i < count; ++i) distinct.push_back(m.u32(table + 4 * i));
  std::sort(distinct.begin(), distinct.end());
  return u32(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
}

}  // namespace engine::platform
