#include "engine/platform/win32.h"

#include <cstring>
#include <string>

#include "sys/fatal.h"

namespace engine::win32 {

Address thunk_by_name(const Machine& m, const char* name) {
  const std::size_t length = std::strlen(name);
  for (std::size_t i = 0; i < m.imports.size(); ++i) {
    const std::string& entry = m.imports[i].name;
    const std::size_t bang = entry.rfind('!');
    const std::size_t start = bang == std::string::npos ? 0 : bang + 1;
    if (entry.size() - start == length && entry.compare(start, length, name) == 0)
      return cpu::kImportThunkBase + static_cast<Address>(i);
  }
  sys::fatal_error(std::string("The engine calls ") + name + ", which the runtime does not provide.");
}

}  // namespace engine::win32
