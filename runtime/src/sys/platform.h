// The runtime's only door to the operating system. Everything the runtime
// needs of the host (address-space reservation, shared libraries, threads,
// process exit, environment, clocks, backtraces) is declared here and
// implemented once per platform (posix/, win32/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sys {

// --- address space -------------------------------------------------------

// Reserves `size` bytes of address space that read as zero until touched.
// Returns nullptr on failure. Pages are committed on first touch (by the
// kernel's lazy allocation on POSIX, by a fault handler on Windows).
void* reserve_zeroed_space(std::size_t size);
void release_space(void* base, std::size_t size);

// Installs the process-wide handler that commits granules of the given
// range when touched. A no-op where the kernel commits lazily on its own.
// Faults outside the range are passed on untouched. Up to 64 ranges may
// be served at once, any number over the process's life: release_space
// ends the serving of its range.
void install_commit_on_touch(void* base, std::size_t size, std::size_t granule);

// --- shared libraries ----------------------------------------------------

using LibraryHandle = void*;
LibraryHandle open_library(const char* file_name);  // nullptr when it can't be opened
void* library_symbol(LibraryHandle library, const char* name);  // nullptr when missing

// --- threads -------------------------------------------------------------

struct ThreadHandle {
  void* native = nullptr;
};

// Starts `body` on a new thread with the given stack size. On failure
// returns nullopt and fills `error` with the system's description.
std::optional<ThreadHandle> start_thread(std::size_t stack_size, std::function<void()> body,
                                         std::string* error);
void join_thread(ThreadHandle handle);

// --- process -------------------------------------------------------------

// Ends the whole process at once with `code`, flushing the C streams first
// but running no destructors. On POSIX only the low 8 bits reach the parent.
[[noreturn]] void exit_process(std::uint32_t code);

// The program's command-line arguments as UTF-8, without the program's own
// name. POSIX takes them from argv; Windows reads the wide command line,
// since argv there is in the ANSI code page.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// Makes standard output and standard error pass the bytes written
// unchanged, so that a line ends in a bare line feed on every platform
// (the Windows C runtime would write "\r\n"). Start-up calls it before
// anything is printed.
void use_binary_standard_streams();

std::optional<std::string> environment(const char* name);
// False when the system refused the variable.
bool set_environment(const char* name, const std::string& value);
std::string current_directory();
std::optional<std::string> running_program_path();

// The system and processor the program runs on, for the run log's first
// line: "linux x86_64", "windows x86_64".
std::string platform_name();

// Where a user's programs keep their data: $XDG_DATA_HOME when it names an
// absolute folder, else ~/.local/share on POSIX; the roaming application
// data folder on Windows. None when the system names no such place. The
// folder may not exist yet.
std::optional<std::filesystem::path> user_data_home();

// Whether the path itself (not followed) is a symbolic link or, on
// Windows, a junction or another name-surrogate reparse point: a folder
// walk does not enter those.
bool is_link_or_junction(const std::filesystem::path& path);

// --- keyboard ------------------------------------------------------------

// Whether a Shift key is down at this moment, without a window. False where
// the system cannot tell (POSIX without a window).
bool shift_key_held();

// --- clocks --------------------------------------------------------------

std::uint64_t monotonic_ns();
void sleep_ns(std::uint64_t ns);

// --- files ---------------------------------------------------------------

// An open host file (a descriptor or a HANDLE). Other openers may read,
// write, rename and delete the file while it is open.
struct FileHandle {
  std::intptr_t native = -1;
};

struct FileOpenMode {
  bool write = false;     // read access is always asked
  bool create = false;    // make the file when it is missing
  bool truncate = false;  // cut an existing file to length 0; fails without write
};

// nullopt when the host refuses (missing, a folder, no access...);
// last_error_text() then says why.
std::optional<FileHandle> open_file(const std::filesystem::path& path, FileOpenMode mode);

// What a path names, following symbolic links. Missing also when the
// system can't tell.
enum class FileKind { Missing, Regular, Folder, Pipe, Device, Socket, Other };
FileKind file_kind(const std::filesystem::path& path);

// Opens a regular file for reading. Anything else is refused before it is
// opened for reading and without waiting on it (a named pipe would wait
// for a writer, a device may never end): nullopt, with `why` (when given)
// saying in a few words why the file can't be read.
std::optional<FileHandle> open_regular_file(const std::filesystem::path& path, std::string* why);
void close_file(FileHandle file);

// Up to `count` bytes from the file position into `buffer`: the number
// read, 0 at the end of the file, nullopt on failure.
std::optional<std::size_t> file_read(FileHandle file, void* buffer, std::size_t count);
// All `count` bytes at the file position, going on after partial and
// interrupted writes. Returns the number written: less than `count` only
// when the host failed.
std::size_t file_write(FileHandle file, const void* buffer, std::size_t count);

std::optional<std::uint64_t> file_position(FileHandle file);
bool set_file_position(FileHandle file, std::uint64_t position);
std::optional<std::uint64_t> file_length(FileHandle file);
// Cuts or zero-extends the file; the file position stays where it was.
bool set_file_length(FileHandle file, std::uint64_t length);

// --- diagnostics ---------------------------------------------------------

// A backtrace of the calling thread, one frame per line, with function
// names where the platform can find them.
std::string backtrace_text();

// The description of the last system error of the calling thread.
std::string last_error_text();

}  // namespace sys
