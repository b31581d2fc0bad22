#include "shared/crt/find.h"

#include <cstring>

#include "shared/crt/folders.h"
#include "shared/crt/strings.h"

namespace crt {

namespace {

void store(Machine& m, Ptr record, const FoundFile& f) {
  set(m, record, FindRecord::attributes, f.attributes);
  set(m, record, FindRecord::creation_time, f.creation_time);
  set(m, record, FindRecord::access_time, f.access_time);
  set(m, record, FindRecord::write_time, f.write_time);
  set(m, record, FindRecord::size, f.size);
  // The name is cut to fit its field, terminator included.
  const std::size_t n = std::min<std::size_t>(f.name.size(), FindRecord::name.count - 1);
  std::memcpy(m.ptr(FindRecord::name.at(record)), f.name.data(), n);
  m.set_u8(FindRecord::name.at(record, u32(n)), 0);
}

}  // namespace

i32 findfirst(Machine& m, Ptr pattern, Ptr record) {
  FoundFile found;
  const i32 handle = services(m).find_first(host_path(m, read_text(m, pattern)), found);
  if (handle >= 0) store(m, record, found);
  return handle < 0 ? -1 : handle;
}

i32 findnext(Machine& m, i32 handle, Ptr record) {
  FoundFile found;
  if (services(m).find_next(handle, found) != 0) return -1;
  store(m, record, found);
  return 0;
}

i32 findclose(Machine& m, i32 handle) { return services(m).find_close(handle) == 0 ? 0 : -1; }

}  // namespace crt
