// The run log: one plain text file per process that start-up, the loader,
// the launcher and the crash report add lines to. Writing never waits and
// never fails the caller: a line that cannot be written at once is dropped.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loader {

// The process-wide log record. Tests make their own instances.
class RunLog {
 public:
  // Appends `text` and a line feed in one write, if the lock is free, the
  // lock is not poisoned and a file is open; otherwise drops the line.
  void write_line(std::string_view text);

  // Makes `file` (already created, at `path`) the log, closing any file
  // held before. Waits for the lock.
  void adopt(std::unique_ptr<std::ofstream> file, std::filesystem::path path);

  // The path of the open log; none before a log has been opened.
  std::optional<std::filesystem::path> path() const;

  // What a writer that failed while holding the lock leaves behind: every
  // later line is dropped. Used by tests to stand in for that failure.
  void poison();

 private:
  class Hold;
  mutable std::mutex lock_;
  bool poisoned_ = false;
  std::unique_ptr<std::ofstream> file_;
  std::optional<std::filesystem::path> path_;
};

RunLog& run_log();

// Appends a line to the process's run log (see RunLog::write_line).
void write_log_line(std::string_view text);

// The path of the process's run log, once it has been opened.
std::optional<std::filesystem::path> run_log_path();

// True when no one watches the screen: RECOMP_SCRIPT holds text that is not
// blank, or RECOMP_HEADLESS is set at all (even empty).
bool is_unattended();
bool is_unattended_given(const std::optional<std::string>& script,
                         const std::optional<std::string>& headless);

// Keeps an existing "<stem>.log" in `folder` as "<stem>-previous.log"
// (replacing an older one) and creates the log empty. None when it cannot
// be created.
struct OpenedLog {
  std::unique_ptr<std::ofstream> file;
  std::filesystem::path path;
};
std::optional<OpenedLog> open_log_in_folder(const std::filesystem::path& folder,
                                            std::string_view stem);

// The log's first line: "<title> <version>, on <platform>", the platform
// being the system and processor the program runs on.
std::string run_log_first_line(std::string_view title, std::string_view version);

// Opens the log in the first of `folders` that can hold it, makes it the
// log of `log` and writes the first line. When no folder works the log
// stays as it was; nothing is reported.
void open_run_log_in(RunLog& log, std::string_view title, std::string_view version,
                     const std::vector<std::filesystem::path>& folders, std::string_view stem);

// Where start-up's log may go: beside the program, else in the per-user
// folder, which is asked for (and made when missing) only when the
// program's folder can't hold the log.
struct RunLogPlaces {
  std::optional<std::filesystem::path> program_folder;
  std::function<std::optional<std::filesystem::path>()> per_user_folder;
  std::string stem;
};

// Opens the log of `log` in the first of the places that can hold it and
// writes the first line. Returns what the player is to be told when the
// log isn't beside the program: where it went instead, or that there is
// none this run.
std::optional<std::string> open_run_log_at(RunLog& log, std::string_view title, std::string_view version,
                                           const RunLogPlaces& places);

// Start-up's opening, with the running program's folder and stem and the
// per-user data folder of the game's title; the notice goes to standard
// error.
void open_run_log(std::string_view title, std::string_view version);

}  // namespace loader
