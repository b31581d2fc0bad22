#include "sys/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <pthread.h>
#include <pwd.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

#include "sys/platform_text.h"

#include "sys/posix/fault_stack.h"

namespace sys {

void* reserve_zeroed_space(std::size_t size) {
  // MAP_NORESERVE: the kernel hands out zero pages on first touch and
  // charges nothing for the untouched rest.
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void release_space(void* base, std::size_t size) {
  if (base) munmap(base, size);
}

void install_commit_on_touch(void*, std::size_t, std::size_t) {
  // Anonymous mappings are already committed lazily by the kernel.
}

LibraryHandle open_library(const char* file_name) {
  return dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
}

void* library_symbol(LibraryHandle library, const char* name) {
  if (!library) return nullptr;
  return dlsym(library, name);
}

namespace {
void* thread_trampoline(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  posix::use_fault_stack_on_this_thread();
  (*body)();
  return nullptr;
}
}  // namespace

std::optional<ThreadHandle> start_thread(std::size_t stack_size, std::function<void()> body,
                                         std::string* error) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = stack_size ? pthread_attr_setstacksize(&attr, stack_size) : 0;
  auto* heap_body = new std::function<void()>(std::move(body));
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_trampoline, heap_body);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete heap_body;
    if (error) *error = std::strerror(rc);
    return std::nullopt;
  }
  ThreadHandle handle;
  static_assert(sizeof(pthread_t) <= sizeof(void*));
  std::memcpy(&handle.native, &thread, sizeof thread);
  return handle;
}

void join_thread(ThreadHandle handle) {
  pthread_t thread{};
  std::memcpy(&thread, &handle.native, sizeof thread);
  pthread_join(thread, nullptr);
}

void exit_process(std::uint32_t code) {
  std::fflush(nullptr);
  _exit(static_cast<int>(code));
}

void use_binary_standard_streams() {}  // POSIX streams never translate

std::optional<std::string> environment(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

bool set_environment(const char* name, const std::string& value) {
  return setenv(name, value.c_str(), 1) == 0;
}

std::string current_directory() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf)) return buf;
  return ".";
}

std::optional<std::string> running_program_path() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string platform_name() {
  std::string system = "posix";
  struct utsname names {};
  if (uname(&names) == 0 && names.sysname[0] != '\0') {
    system = names.sysname;
    for (char& c : system)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return system + " " + detail::processor_name();
}

std::optional<std::filesystem::path> user_data_home() {
  // Relative values are to be ignored: they would depend on the current folder.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
    return std::filesystem::path(data);
  std::string home;
  if (const char* variable = std::getenv("HOME"); variable && variable[0] == '/') {
    home = variable;
  } else {
    // No usable HOME: the account's own home folder.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
      home = found->pw_dir;
  }
  if (home.empty()) return std::nullopt;
  return std::filesystem::path(home) / ".local" / "share";
}

bool is_link_or_junction(const std::filesystem::path& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool shift_key_held() { return false; }  // no keyboard state without a window

std::uint64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

void sleep_ns(std::uint64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1000000000ull), static_cast<long>(ns % 1000000000ull)};
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

std::optional<FileHandle> open_file(const std::filesystem::path& path, FileOpenMode mode) {
  if (mode.truncate && !mode.write) {
    errno = EACCES;
    return std::nullopt;
  }
  // Non-blocking only while opening: a FIFO would otherwise wait for a writer.
  int flags = (mode.write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
  if (mode.create) flags |= O_CREAT;
  if (mode.truncate) flags |= O_TRUNC;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd == -1 && errno == EINTR);
  if (fd == -1) return std::nullopt;
  // A folder opens read-only here but is no file to the caller; nor is a
  // FIFO or socket, whose reads would wait for another process.
  struct stat info {};
  int refused = 0;
  if (fstat(fd, &info) != 0) {
    refused = errno;
  } else if (S_ISDIR(info.st_mode)) {
    refused = EISDIR;
  } else if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
    refused = ENXIO;
  }
  if (refused != 0) {
    ::close(fd);
    errno = refused;
    return std::nullopt;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return FileHandle{fd};
}

namespace {

FileKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Folder;
  if (S_ISFIFO(mode)) return FileKind::Pipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
  if (S_ISSOCK(mode)) return FileKind::Socket;
  return FileKind::Other;
}

}  // namespace

FileKind file_kind(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return FileKind::Missing;
  return kind_of_mode(info.st_mode);
}

std::optional<FileHandle> open_regular_file(const std::filesystem::path& path, std::string* why) {
  auto refuse = [why](std::string text) -> std::optional<FileHandle> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return refuse(detail::refused_kind_text(kind_of_mode(info.st_mode)));
  // Non-blocking while opening, and the kind asked again of what was
  // opened: the path may have been replaced by a pipe in between.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd == -1 && errno == EINTR);
  if (fd == -1) return refuse(std::strerror(errno));
  std::optional<std::string> refused;
  if (fstat(fd, &info) != 0) {
    refused = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    refused = detail::refused_kind_text(kind_of_mode(info.st_mode));
  }
  if (refused) {
    ::close(fd);
    return refuse(std::move(*refused));
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return FileHandle{fd};
}

void close_file(FileHandle file) {
  if (file.native >= 0) ::close(static_cast<int>(file.native));
}

std::optional<std::size_t> file_read(FileHandle file, void* buffer, std::size_t count) {
  // read() moves at most about 2 GiB at once on Linux; the caller loops.
  const std::size_t ask = count < 0x40000000u ? count : 0x40000000u;
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(file.native), buffer, ask);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::nullopt;
  }
}

std::size_t file_write(FileHandle file, const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t rest = count - done;
    const ssize_t n = ::write(static_cast<int>(file.native), bytes + done, rest < 0x40000000u ? rest : 0x40000000u);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) {
      errno = EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::optional<std::uint64_t> file_position(FileHandle file) {
  const off_t at = ::lseek(static_cast<int>(file.native), 0, SEEK_CUR);
  if (at < 0) return std::nullopt;
  return static_cast<std::uint64_t>(at);
}

bool set_file_position(FileHandle file, std::uint64_t position) {
  if (position > static_cast<std::uint64_t>(INT64_MAX)) {
    errno = EINVAL;
    return false;
  }
  return ::lseek(static_cast<int>(file.native), static_cast<off_t>(position), SEEK_SET) >= 0;
}

std::optional<std::uint64_t> file_length(FileHandle file) {
  struct stat info {};
  if (fstat(static_cast<int>(file.native), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

bool set_file_length(FileHandle file, std::uint64_t length) {
  if (length > static_cast<std::uint64_t>(INT64_MAX)) {
    errno = EINVAL;
    return false;
  }
  int rc;
  do {
    rc = ::ftruncate(static_cast<int>(file.native), static_cast<off_t>(length));
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

std::string backtrace_text() {
  void* frames[128];
  int n = ::backtrace(frames, 128);
  std::string out;
  for (int i = 0; i < n; ++i) {
    Dl_info info{};
    char line[64];
    std::snprintf(line, sizeof line, "%3d: %p", i, frames[i]);
    out += line;
    if (dladdr(frames[i], &info) && info.dli_sname) {
      int status = 0;
      char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
      out += " ";
      out += (status == 0 && demangled) ? demangled : info.dli_sname;
      std::free(demangled);
    } else if (info.dli_fname) {
      out += " in ";
      out += info.dli_fname;
    }
    out += "\n";
  }
  return out;
}

std::string last_error_text() {
  return std::strerror(errno);
}

}  // namespace sys
