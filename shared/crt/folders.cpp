#include "shared/crt/folders.h"

#include <vector>

#include "shared/crt/heap.h"
#include "shared/crt/strings.h"

namespace crt {

namespace {

constexpr u32 kAttributeFolder = 16;
constexpr u32 kErrorTextSize = 94;
constexpr u16 kModeFolder = 0x4000, kModeFile = 0x8000, kModeRead = 0x100, kModeWrite = 0x80;

bool is_separator(char c) { return c == '\\' || c == '/'; }
bool has_drive(const std::string& path) { return path.size() >= 2 && path[1] == ':'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string current_folder(Machine& m) {
  Runtime& rt = runtime(m);
  return rt.working_folder_changed ? rt.working_folder : rt.services().working_folder();
}

// A folder path split into its drive ("C:" or empty) and its components.
struct FolderPath {
  std::string drive;
  std::vector<std::string> parts;

  void add(const std::string& relative) {
    std::string part;
    for (std::size_t i = 0; i <= relative.size(); ++i) {
      if (i < relative.size() && !is_separator(relative[i])) {
        part.push_back(relative[i]);
        continue;
      }
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();  // never above the root
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    }
  }

  std::string text() const {
    std::string out = drive;
    if (!drive.empty() || parts.empty()) out += '\\';
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i != 0) out += '\\';
      out += parts[i];
    }
    return out;
  }
};

FolderPath split(const std::string& absolute) {
  FolderPath f;
  std::string rest = absolute;
  if (has_drive(rest)) {
    f.drive = std::string{upper(rest[0]), ':'};
    rest.erase(0, 2);
  }
  f.add(rest);
  return f;
}

// Where `path` leads from the working folder `base`.
FolderPath resolve(const std::string& base, const std::string& path) {
  FolderPath f = split(base);
  std::string rest = path;
  if (has_drive(rest)) {
    const std::string drive{upper(rest[0]), ':'};
    rest.erase(0, 2);
    if (drive != f.drive) f = FolderPath{drive, {}};
  }
  if (!rest.empty() && is_separator(rest[0])) f.parts.clear();
  f.add(rest);
  return f;
}

bool folder_exists(Machine& m, const FolderPath& f) {
  return f.parts.empty() || services(m).is_folder(f.text());  // a drive's root is always there
}

const char* error_message(i32 number) {
  switch (number) {
    case 0: return "No error";
    case kNoSuchFile: return "No such file or directory";
    case kAccessDenied: return "Permission denied";
    case kBadArgument: return "Invalid argument";
    case kResultTooLarge: return "Result too large";
    default: return "Unknown error";
  }
}

}  // namespace

std::string host_path(Machine& m, const std::string& path) {
  Runtime& rt = runtime(m);
  if (!rt.working_folder_changed || has_drive(path) || (!path.empty() && is_separator(path[0]))) return path;
  return rt.working_folder + (rt.working_folder.empty() || is_separator(rt.working_folder.back()) ? "" : "\\") + path;
}

i32& error_number(Machine& m, const Profile& p) { return state(m, p).error_number; }

i32 stat(Machine& m, const Profile& p, Ptr path, Ptr record) {
  const std::string name = read_text(m, path);
  FoundFile found;
  Services& io = services(m);
  // A pattern character would make this a search for several names.
  const i32 search = name.find_first_of("*?") == std::string::npos ? io.find_first(host_path(m, name), found) : -1;
  if (search < 0) {
    error_number(m, p) = kNoSuchFile;
    return -1;
  }
  io.find_close(search);
  for (u32 i = 0; i < 36; i += 4) m.set_u32(record + i, 0);
  const bool folder = (found.attributes & kAttributeFolder) != 0;
  const bool read_only = (found.attributes & 1) != 0;
  set(m, record, StatRecord::mode, u16((folder ? kModeFolder : kModeFile) | kModeRead | (read_only ? 0 : kModeWrite)));
  set(m, record, StatRecord::links, i16(1));
  set(m, record, StatRecord::file_size, i32(found.size));
  set(m, record, StatRecord::access_time, found.access_time == -1 ? found.write_time : found.access_time);
  set(m, record, StatRecord::write_time, found.write_time);
  set(m, record, StatRecord::creation_time, found.creation_time == -1 ? found.write_time : found.creation_time);
  const i32 drive = has_drive(name) ? upper(name[0]) - 'A' : getdrive(m) - 1;
  set(m, record, StatRecord::device, u32(drive));
  set(m, record, StatRecord::device_again, u32(drive));
  return 0;
}

i32 remove(Machine& m, const Profile& p, Ptr path) {
  if (services(m).remove_file(host_path(m, read_text(m, path))) == 0) return 0;
  error_number(m, p) = kNoSuchFile;
  return -1;
}

i32 rename(Machine& m, const Profile& p, Ptr from, Ptr to) {
  if (services(m).rename_file(host_path(m, read_text(m, from)), host_path(m, read_text(m, to))) == 0) return 0;
  error_number(m, p) = kAccessDenied;
  return -1;
}

Ptr getcwd(Machine& m, const Profile& p, Ptr buffer, i32 size) {
  const std::string folder = current_folder(m);
  if (buffer == 0 || size <= 0 || folder.size() + 1 > u32(size)) {
    error_number(m, p) = buffer == 0 || size <= 0 ? kBadArgument : kResultTooLarge;
    return 0;
  }
  write_text(m, buffer, folder, true);
  return buffer;
}

i32 chdir(Machine& m, const Profile& p, Ptr path) {
  const FolderPath target = resolve(current_folder(m), read_text(m, path));
  if (!folder_exists(m, target)) {
    error_number(m, p) = kNoSuchFile;
    return -1;
  }
  Runtime& rt = runtime(m);
  rt.working_folder = target.text();
  rt.working_folder_changed = true;
  return 0;
}

i32 getdrive(Machine& m) {
  const std::string folder = current_folder(m);
  return has_drive(folder) ? upper(folder[0]) - 'A' + 1 : 3;
}

i32 chdrive(Machine& m, const Profile& p, i32 drive) {
  if (drive < 1 || drive > 26) {
    error_number(m, p) = kAccessDenied;
    return -1;
  }
  if (drive == getdrive(m)) return 0;
  Runtime& rt = runtime(m);
  rt.working_folder = FolderPath{std::string{char('A' + drive - 1), ':'}, {}}.text();
  rt.working_folder_changed = true;
  return 0;
}

Ptr strerror(Machine& m, const Profile& p, i32 number) {
  ModuleState& s = state(m, p);
  if (s.error_text == 0) s.error_text = heap_allocate_zeroed(m, 1, kErrorTextSize);
  if (s.error_text == 0) return 0;
  write_text(m, s.error_text, std::string(error_message(number)).substr(0, kErrorTextSize - 1), true);
  return s.error_text;
}

}  // namespace crt
