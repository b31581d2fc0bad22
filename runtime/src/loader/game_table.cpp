#include "loader/game_table.h"

namespace loader {

CombinedDispatchTable::CombinedDispatchTable(std::initializer_list<cpu::DispatchTable> parts) {
  std::size_t count = 0;
  for (const cpu::DispatchTable& part : parts) count += part.count;
  entries_.reserve(count);
  for (const cpu::DispatchTable& part : parts)
    entries_.insert(entries_.end(), part.entries, part.entries + part.count);
}

}  // namespace loader
