#include "host/video/desktop_size.h"

#include "host/video/video_state.h"

namespace host {

std::optional<DesktopSize> query_desktop_size() {
  const auto size = video::query_desktop_size();
  if (!size) return std::nullopt;
  return DesktopSize{size->first, size->second};
}

}  // namespace host
