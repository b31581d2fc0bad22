#include "shared/crt/environment.h"

#include "shared/crt/heap.h"
#include "shared/crt/strings.h"

namespace crt {

namespace {

Ptr copy_text(Machine& m, const std::string& text) {
  const Ptr block = heap_allocate(m, static_cast<u32>(text.size() + 1));
  if (block != 0) write_text(m, block, text, true);
  return block;
}

std::vector<Ptr>& environment(Machine& m, const Profile& p) {
  ModuleState& s = state(m, p);
  if (!s.environment_loaded) {
    s.environment_loaded = true;
    for (const std::string& entry : services(m).environment()) {
      const Ptr copy = copy_text(m, entry);
      if (copy != 0) s.environment.push_back(copy);
    }
  }
  return s.environment;
}

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower_case(u8(a[i])) != lower_case(u8(b[i]))) return false;
  return true;
}

std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

Ptr getenv(Machine& m, const Profile& p, Ptr name_address) {
  if (name_address == 0) return 0;
  const std::string name = read_text(m, name_address);
  for (Ptr entry : environment(m, p)) {
    const std::string text = read_text(m, entry);
    if (text.size() > name.size() && text[name.size()] == '=' && same_name(text.substr(0, name.size()), name))
      return entry + static_cast<u32>(name.size()) + 1;
  }
  return 0;
}

i32 putenv(Machine& m, const Profile& p, Ptr text_address) {
  if (text_address == 0) return -1;
  const std::string text = read_text(m, text_address);
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return -1;
  const std::string name = text.substr(0, equals);
  std::vector<Ptr>& env = environment(m, p);
  auto it = env.begin();
  for (; it != env.end(); ++it)
    if (same_name(name_of(read_text(m, *it)), name)) break;
  if (equals + 1 == text.size()) {  // "NAME=": the variable goes
    if (it != env.end()) {
      heap_free(m, *it);
      env.erase(it);
    }
    return 0;
  }
  const Ptr copy = copy_text(m, text);
  if (copy == 0) return -1;
  if (it != env.end()) {
    heap_free(m, *it);
    *it = copy;
  } else {
    env.push_back(copy);
  }
  return 0;
}

}  // namespace crt
