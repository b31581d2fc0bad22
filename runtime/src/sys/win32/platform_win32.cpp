#include "sys/platform.h"

#include <windows.h>
#include <dbghelp.h>
#include <shellapi.h>
#include <shlobj.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "sys/fatal.h"
#include "sys/platform_text.h"
#include "sys/win32/coff_symbols.h"
#include "sys/win32/fault_stack.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace sys {

namespace {

// --- text ----------------------------------------------------------------

std::wstring widen(const char* text) {
  if (!text || !*text) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

std::string narrow(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr,
                              nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::string text;
  if (n && buffer) text = narrow(buffer, n);
  if (buffer) LocalFree(buffer);
  // The system's texts end in a line break.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) text = "system error " + std::to_string(code);
  return text;
}

// --- commit on touch -------------------------------------------------------

// The ranges the fault handler serves. The handler may run on any thread at
// any moment, so it reads them without a lock: a slot is published by
// storing its start last and retired by clearing its start first.
struct ServedRange {
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::uintptr_t> size{0};
  std::atomic<std::uintptr_t> granule{0};
};

constexpr int kMaxServedRanges = 64;
ServedRange served_ranges[kMaxServedRanges];
std::mutex served_ranges_lock;  // writers only
std::once_flag handler_once;

LONG CALLBACK commit_on_fault(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  // An attempt to execute data is never ours to mend: committing the
  // granule would not make it executable and the fault would repeat forever.
  if (record->ExceptionInformation[0] == 8) return EXCEPTION_CONTINUE_SEARCH;
  const std::uintptr_t address = record->ExceptionInformation[1];
  for (ServedRange& range : served_ranges) {
    const std::uintptr_t start = range.start.load(std::memory_order_acquire);
    if (start == 0) continue;
    const std::uintptr_t size = range.size.load(std::memory_order_relaxed);
    if (address < start || address - start >= size) continue;
    const std::uintptr_t granule = range.granule.load(std::memory_order_relaxed);
    const std::uintptr_t offset = (address - start) & ~(granule - 1);
    void* at = reinterpret_cast<void*>(start + offset);
    MEMORY_BASIC_INFORMATION state{};
    if (VirtualQuery(reinterpret_cast<void*>(address), &state, sizeof state) == 0) {
      return EXCEPTION_CONTINUE_SEARCH;
    }
    if (state.State == MEM_COMMIT) {
      // Another thread faulting in the same granule committed it since our
      // fault: the access now succeeds. Any other protection is someone
      // else's doing, and retrying would fault forever.
      return state.Protect == PAGE_READWRITE ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
    }
    if (state.State != MEM_RESERVE) return EXCEPTION_CONTINUE_SEARCH;
    const std::size_t length = static_cast<std::size_t>(std::min(granule, size - offset));
    if (VirtualAlloc(at, length, MEM_COMMIT, PAGE_READWRITE)) return EXCEPTION_CONTINUE_EXECUTION;
    return EXCEPTION_CONTINUE_SEARCH;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

void stop_serving(void* base) {
  const auto start = reinterpret_cast<std::uintptr_t>(base);
  std::lock_guard<std::mutex> guard(served_ranges_lock);
  for (ServedRange& range : served_ranges) {
    if (range.start.load(std::memory_order_relaxed) == start) {
      range.start.store(0, std::memory_order_release);
    }
  }
}

// --- threads ---------------------------------------------------------------

DWORD WINAPI thread_entry(LPVOID arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  win32::keep_stack_for_fault_report();
  (*body)();
  return 0;
}

// --- symbols ---------------------------------------------------------------

// DbgHelp is loaded when first needed (and is not thread-safe). It reads
// the DWARF of our own programs only under wine; elsewhere their frames
// are named from the COFF symbol table.
struct DbgHelp {
  using SymSetOptionsFn = DWORD(WINAPI*)(DWORD);
  using SymInitializeFn = BOOL(WINAPI*)(HANDLE, PCSTR, BOOL);
  using SymRefreshModuleListFn = BOOL(WINAPI*)(HANDLE);
  using SymFromAddrFn = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD64, PSYMBOL_INFO);

  std::mutex lock;
  bool ready = false;
  SymRefreshModuleListFn refresh = nullptr;
  SymFromAddrFn from_address = nullptr;
};

template <typename Fn>
Fn symbol_of(HMODULE module, const char* name) {
  Fn fn;
  FARPROC proc = GetProcAddress(module, name);
  static_assert(sizeof fn == sizeof proc);
  std::memcpy(&fn, &proc, sizeof fn);
  return fn;
}

DbgHelp& dbghelp() {
  static DbgHelp* help = [] {
    auto* h = new DbgHelp;
    HMODULE module = LoadLibraryA("dbghelp.dll");
    if (!module) return h;
    auto set_options = symbol_of<DbgHelp::SymSetOptionsFn>(module, "SymSetOptions");
    auto initialize = symbol_of<DbgHelp::SymInitializeFn>(module, "SymInitialize");
    h->refresh = symbol_of<DbgHelp::SymRefreshModuleListFn>(module, "SymRefreshModuleList");
    h->from_address = symbol_of<DbgHelp::SymFromAddrFn>(module, "SymFromAddr");
    if (!set_options || !initialize || !h->from_address) return h;
    set_options(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_FAIL_CRITICAL_ERRORS |
                SYMOPT_NO_PROMPTS);
    h->ready = initialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
    return h;
  }();
  return *help;
}

std::string module_name_of(void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module)) {
    return {};
  }
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  if (n == 0) return {};
  std::size_t begin = n;
  while (begin > 0 && path[begin - 1] != L'\\' && path[begin - 1] != L'/') --begin;
  return narrow(path + begin, n - begin);
}

}  // namespace

// --- address space -------------------------------------------------------

void* reserve_zeroed_space(std::size_t size) {
  return VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
}

void release_space(void* base, std::size_t) {
  if (!base) return;
  stop_serving(base);
  VirtualFree(base, 0, MEM_RELEASE);
}

void install_commit_on_touch(void* base, std::size_t size, std::size_t granule) {
  std::call_once(handler_once, [] { AddVectoredExceptionHandler(1, commit_on_fault); });
  std::lock_guard<std::mutex> guard(served_ranges_lock);
  for (ServedRange& range : served_ranges) {
    if (range.start.load(std::memory_order_relaxed) != 0) continue;
    range.size.store(size, std::memory_order_relaxed);
    range.granule.store(granule, std::memory_order_relaxed);
    range.start.store(reinterpret_cast<std::uintptr_t>(base), std::memory_order_release);
    return;
  }
  fatal_error("couldn't reserve the game's memory");
}

// --- shared libraries ----------------------------------------------------

LibraryHandle open_library(const char* file_name) {
  // A missing library is an ordinary answer here, never a dialog box.
  DWORD old_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
  HMODULE module = LoadLibraryA(file_name);
  SetThreadErrorMode(old_mode, nullptr);
  return module;
}

void* library_symbol(LibraryHandle library, const char* name) {
  if (!library) return nullptr;
  FARPROC proc = GetProcAddress(static_cast<HMODULE>(library), name);
  void* address;
  static_assert(sizeof address == sizeof proc);
  std::memcpy(&address, &proc, sizeof address);
  return address;
}

// --- threads -------------------------------------------------------------

std::optional<ThreadHandle> start_thread(std::size_t stack_size, std::function<void()> body,
                                         std::string* error) {
  auto* heap_body = new std::function<void()>(std::move(body));
  // The size reserves the stack; it is committed as the thread grows into it.
  HANDLE thread = CreateThread(nullptr, stack_size, thread_entry, heap_body,
                               stack_size ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
  if (!thread) {
    const DWORD code = GetLastError();
    delete heap_body;
    if (error) *error = error_text(code);
    return std::nullopt;
  }
  ThreadHandle handle;
  handle.native = thread;
  return handle;
}

void join_thread(ThreadHandle handle) {
  if (!handle.native) return;
  WaitForSingleObject(static_cast<HANDLE>(handle.native), INFINITE);
  CloseHandle(static_cast<HANDLE>(handle.native));
}

// --- process -------------------------------------------------------------

void exit_process(std::uint32_t code) {
  std::fflush(nullptr);
  ExitProcess(code);
}

void use_binary_standard_streams() {
  const std::pair<FILE*, DWORD> streams[] = {{stdout, STD_OUTPUT_HANDLE}, {stderr, STD_ERROR_HANDLE}};
  for (const auto& [stream, id] : streams) {
    // A program without a console may have no stream there at all, and the
    // C runtime rejects _setmode on a descriptor that isn't open.
    const HANDLE handle = GetStdHandle(id);
    const int fd = _fileno(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || fd < 0) continue;
    std::fflush(stream);
    _setmode(fd, _O_BINARY);
  }
}

std::optional<std::string> environment(const char* name) {
  const std::wstring wide_name = widen(name);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(),
                                      static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < buffer.size()) return narrow(buffer.data(), n);
    buffer.resize(n);  // too small: n is the size needed
  }
}

std::vector<std::string> command_line_arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return args;
  for (int i = 1; i < count; ++i) args.push_back(narrow(wide[i], std::wcslen(wide[i])));
  LocalFree(wide);
  return args;
}

bool set_environment(const char* name, const std::string& value) {
  const std::wstring wide_name = widen(name);
  const std::wstring wide_value = widen(value.c_str());
  // The C runtime keeps its own copy for getenv; an empty value would
  // remove the variable there, so only non-empty ones go to it.
  if (!wide_value.empty()) _wputenv((wide_name + L"=" + wide_value).c_str());
  return SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str()) != 0;
}

std::string current_directory() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return ".";
  std::vector<wchar_t> buffer(n);
  n = GetCurrentDirectoryW(n, buffer.data());
  if (n == 0 || n >= buffer.size()) return ".";
  return narrow(buffer.data(), n);
}

std::optional<std::string> running_program_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) return narrow(buffer.data(), n);
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);  // cut short: try a larger buffer
  }
}

std::string platform_name() { return std::string("windows ") + detail::processor_name(); }

std::optional<std::filesystem::path> user_data_home() {
  wchar_t buffer[MAX_PATH] = {};
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer)) && buffer[0])
    return std::filesystem::path(buffer);
  // Where the shell can't say, the variable it sets for the same folder.
  if (auto variable = environment("APPDATA")) {
    std::filesystem::path folder(widen(variable->c_str()));
    if (folder.is_absolute()) return folder;
  }
  return std::nullopt;
}

bool is_link_or_junction(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return true;  // a reparse point that can't be told apart: not entered
  FindClose(search);
  return IsReparseTagNameSurrogate(found.dwReserved0);
}

// --- keyboard ------------------------------------------------------------

bool shift_key_held() { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }

// --- clocks --------------------------------------------------------------

std::uint64_t monotonic_ns() {
  static const std::uint64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<std::uint64_t>(f.QuadPart);
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
  // Split so that ticks * 1e9 cannot overflow.
  return ticks / frequency * 1000000000ull + ticks % frequency * 1000000000ull / frequency;
}

void sleep_ns(std::uint64_t ns) {
  if (ns == 0) return;
  // One high-resolution timer per thread; where the system has none, Sleep
  // rounded up to whole milliseconds.
  struct Timer {
    HANDLE handle = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                           TIMER_ALL_ACCESS);
    ~Timer() {
      if (handle) CloseHandle(handle);
    }
  };
  thread_local Timer timer;
  if (timer.handle) {
    LARGE_INTEGER due;
    // Relative times are negative, in units of 100 ns.
    due.QuadPart = -static_cast<LONGLONG>(std::max<std::uint64_t>(1, (ns + 99) / 100));
    if (SetWaitableTimer(timer.handle, &due, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(timer.handle, INFINITE);
      return;
    }
  }
  std::uint64_t ms = (ns + 999999) / 1000000;
  while (ms > 0) {
    const DWORD step = static_cast<DWORD>(std::min<std::uint64_t>(ms, 0x7FFFFFFF));
    Sleep(step);
    ms -= step;
  }
}

// --- files ---------------------------------------------------------------

namespace {
HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file.native); }
}  // namespace

std::optional<FileHandle> open_file(const std::filesystem::path& path, FileOpenMode mode) {
  if (mode.truncate && !mode.write) {
    SetLastError(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  const DWORD access = GENERIC_READ | (mode.write ? GENERIC_WRITE : 0);
  const DWORD disposition = mode.create ? (mode.truncate ? CREATE_ALWAYS : OPEN_ALWAYS)
                                        : (mode.truncate ? TRUNCATE_EXISTING : OPEN_EXISTING);
  // Folders need FILE_FLAG_BACKUP_SEMANTICS to open, so they fail here.
  HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  return FileHandle{reinterpret_cast<std::intptr_t>(h)};
}

namespace {

FileKind kind_of_handle(HANDLE h) {
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK: return FileKind::Regular;
    case FILE_TYPE_CHAR: return FileKind::Device;
    case FILE_TYPE_PIPE: return FileKind::Pipe;  // sockets, too
    default: return FileKind::Other;
  }
}

// The kind; for Missing, `error` gets the system's error.
FileKind kind_of(const std::filesystem::path& path, DWORD* error) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (error) *error = GetLastError();
    return FileKind::Missing;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return FileKind::Device;
  // Opened without read or write access, only to ask what it is. Where it
  // can't be opened so, its attributes have said it is a file.
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FileKind::Regular;
  const FileKind kind = kind_of_handle(h);
  CloseHandle(h);
  return kind;
}

// The system's text without its closing full stop, to sit inside a sentence.
std::string reason_text(DWORD code) {
  std::string text = error_text(code);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

FileKind file_kind(const std::filesystem::path& path) { return kind_of(path, nullptr); }

std::optional<FileHandle> open_regular_file(const std::filesystem::path& path, std::string* why) {
  auto refuse = [why](std::string text) -> std::optional<FileHandle> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  DWORD error = 0;
  const FileKind kind = kind_of(path, &error);
  if (kind == FileKind::Missing) return refuse(reason_text(error));
  if (kind != FileKind::Regular) return refuse(detail::refused_kind_text(kind));
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return refuse(reason_text(GetLastError()));
  // Asked again of what was opened: the path may have changed in between.
  const FileKind opened = kind_of_handle(h);
  if (opened != FileKind::Regular) {
    CloseHandle(h);
    return refuse(detail::refused_kind_text(opened));
  }
  return FileHandle{reinterpret_cast<std::intptr_t>(h)};
}

void close_file(FileHandle file) {
  if (handle_of(file) != INVALID_HANDLE_VALUE) CloseHandle(handle_of(file));
}

std::optional<std::size_t> file_read(FileHandle file, void* buffer, std::size_t count) {
  const DWORD ask = count < 0x40000000u ? static_cast<DWORD>(count) : 0x40000000u;
  DWORD got = 0;
  if (!ReadFile(handle_of(file), buffer, ask, &got, nullptr)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return std::nullopt;
  }
  return got;
}

std::size_t file_write(FileHandle file, const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t rest = count - done;
    DWORD put = 0;
    if (!WriteFile(handle_of(file), bytes + done, rest < 0x40000000u ? static_cast<DWORD>(rest) : 0x40000000u,
                   &put, nullptr))
      break;
    if (put == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      break;
    }
    done += put;
  }
  return done;
}

std::optional<std::uint64_t> file_position(FileHandle file) {
  LARGE_INTEGER zero{}, at{};
  if (!SetFilePointerEx(handle_of(file), zero, &at, FILE_CURRENT)) return std::nullopt;
  return static_cast<std::uint64_t>(at.QuadPart);
}

bool set_file_position(FileHandle file, std::uint64_t position) {
  if (position > static_cast<std::uint64_t>(INT64_MAX)) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return false;
  }
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(position);
  return SetFilePointerEx(handle_of(file), to, nullptr, FILE_BEGIN) != 0;
}

std::optional<std::uint64_t> file_length(FileHandle file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_of(file), &size)) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

bool set_file_length(FileHandle file, std::uint64_t length) {
  if (length > static_cast<std::uint64_t>(INT64_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Unlike SetEndOfFile, this leaves the file pointer alone.
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  return SetFileInformationByHandle(handle_of(file), FileEndOfFileInfo, &info, sizeof info) != 0;
}

// --- diagnostics ---------------------------------------------------------

std::string backtrace_text() {
  void* frames[128];
  const USHORT n = CaptureStackBackTrace(0, 128, frames, nullptr);
  DbgHelp& help = dbghelp();
  std::lock_guard<std::mutex> guard(help.lock);
  // Modules loaded since the last backtrace get their symbols too.
  if (help.ready && help.refresh) help.refresh(GetCurrentProcess());

  alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + 512];
  std::string out;
  for (USHORT i = 0; i < n; ++i) {
    // Nothing meaningful lies beyond a null return address.
    if (!frames[i]) break;
    char line[64];
    std::snprintf(line, sizeof line, "%3u: %p", static_cast<unsigned>(i), frames[i]);
    out += line;
    bool named = false;
    if (help.ready) {
      auto* symbol = reinterpret_cast<SYMBOL_INFO*>(storage);
      std::memset(storage, 0, sizeof storage);
      symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
      symbol->MaxNameLen = 512;
      DWORD64 displacement = 0;
      if (help.from_address(GetCurrentProcess(), reinterpret_cast<DWORD64>(frames[i]),
                            &displacement, symbol) &&
          symbol->Name[0]) {
        out += " ";
        out += win32::demangled_name(symbol->Name);
        named = true;
      }
    }
    if (!named) {
      const std::string name = win32::coff_function_name(frames[i]);
      if (!name.empty()) {
        out += " " + name;
        named = true;
      }
    }
    if (!named) {
      const std::string module = module_name_of(frames[i]);
      if (!module.empty()) out += " in " + module;
    }
    out += "\n";
  }
  return out;
}

std::string last_error_text() { return error_text(GetLastError()); }

}  // namespace sys
