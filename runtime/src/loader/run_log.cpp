#include "loader/run_log.h"

#include <cstdio>
#include <exception>
#include <system_error>

#include "host/launcher/program_paths.h"
#include "loader/path_text.h"
#include "sys/platform.h"

namespace loader {

// Holds the log's lock; a holder that unwinds through an exception poisons
// it, so no later writer trusts a half-written state.
class RunLog::Hold {
 public:
  Hold(RunLog& log, std::unique_lock<std::mutex> lock)
      : log_(log), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {}
  ~Hold() {
    if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) log_.poisoned_ = true;
  }
  bool owns() const { return lock_.owns_lock(); }

 private:
  RunLog& log_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_;
};

void RunLog::write_line(std::string_view text) {
  Hold hold(*this, std::unique_lock<std::mutex>(lock_, std::try_to_lock));
  if (!hold.owns() || poisoned_ || !file_) return;
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  // The file is unbuffered: one sputn is one write-all of the whole line
  // (the stream repeats short writes and interrupted ones). Errors drop it.
  file_->rdbuf()->sputn(line.data(), static_cast<std::streamsize>(line.size()));
}

void RunLog::adopt(std::unique_ptr<std::ofstream> file, std::filesystem::path path) {
  Hold hold(*this, std::unique_lock<std::mutex>(lock_));
  file_ = std::move(file);  // closes the one held before
  path_ = std::move(path);
}

std::optional<std::filesystem::path> RunLog::path() const {
  std::lock_guard<std::mutex> guard(lock_);
  return path_;
}

void RunLog::poison() {
  std::lock_guard<std::mutex> guard(lock_);
  poisoned_ = true;
}

RunLog& run_log() {
  static RunLog* log = new RunLog;  // never destroyed: threads may log during exit
  return *log;
}

void write_log_line(std::string_view text) { run_log().write_line(text); }

std::optional<std::filesystem::path> run_log_path() { return run_log().path(); }

bool is_unattended_given(const std::optional<std::string>& script,
                         const std::optional<std::string>& headless) {
  if (headless) return true;
  if (!script) return false;
  return script->find_first_not_of(" \t\n\r\f\v") != std::string::npos;
}

bool is_unattended() {
  return is_unattended_given(sys::environment("RECOMP_SCRIPT"), sys::environment("RECOMP_HEADLESS"));
}

std::optional<OpenedLog> open_log_in_folder(const std::filesystem::path& folder,
                                            std::string_view stem) {
  namespace fs = std::filesystem;
  const fs::path current = folder / (std::string(stem) + ".log");
  const fs::path previous = folder / (std::string(stem) + "-previous.log");
  std::error_code ec;
  if (fs::exists(current, ec)) {
    fs::rename(current, previous, ec);
    if (ec) {
      // Where rename won't replace, make room first; a failure is ignored.
      fs::remove(previous, ec);
      fs::rename(current, previous, ec);
    }
  }
  auto file = std::make_unique<std::ofstream>();
  file->rdbuf()->pubsetbuf(nullptr, 0);  // before open: every line goes out at once
  file->open(current, std::ios::binary | std::ios::out | std::ios::trunc);
  if (!file->is_open()) return std::nullopt;
  return OpenedLog{std::move(file), current};
}

std::string run_log_first_line(std::string_view title, std::string_view version) {
  return std::string(title) + " " + std::string(version) + ", on " + sys::platform_name();
}

void open_run_log_in(RunLog& log, std::string_view title, std::string_view version,
                     const std::vector<std::filesystem::path>& folders, std::string_view stem) {
  for (const auto& folder : folders) {
    if (auto opened = open_log_in_folder(folder, stem)) {
      log.adopt(std::move(opened->file), std::move(opened->path));
      break;
    }
  }
  log.write_line(run_log_first_line(title, version));
}

std::optional<std::string> open_run_log_at(RunLog& log, std::string_view title, std::string_view version,
                                           const RunLogPlaces& places) {
  namespace fs = std::filesystem;
  std::optional<OpenedLog> opened;
  if (places.program_folder) opened = open_log_in_folder(*places.program_folder, places.stem);
  std::optional<std::string> notice;
  if (!opened) {
    const std::optional<fs::path> per_user = places.per_user_folder ? places.per_user_folder() : std::nullopt;
    if (per_user) {
      std::error_code ec;
      fs::create_directories(*per_user, ec);  // a failure shows when the log can't be made
      opened = open_log_in_folder(*per_user, places.stem);
    }
    if (opened) {
      notice = "The run log can't be written beside the program, so it is written to " +
               path_text(opened->path) + ".";
    } else if (per_user) {
      notice = "The run log can't be written beside the program nor in " + path_text(*per_user) +
               ", so this run keeps no log.";
    } else {
      notice = "The run log can't be written beside the program and there is no per-user folder, "
               "so this run keeps no log.";
    }
  }
  if (opened) log.adopt(std::move(opened->file), std::move(opened->path));
  log.write_line(run_log_first_line(title, version));
  return notice;
}

void open_run_log(std::string_view title, std::string_view version) {
  const std::string app(title);
  const RunLogPlaces places{host::program_folder(), [app] { return host::per_user_data_folder(app); },
                            host::program_stem()};
  if (auto notice = open_run_log_at(run_log(), title, version, places)) {
    std::fprintf(stderr, "%s\n", notice->c_str());
    std::fflush(stderr);
  }
}

}  // namespace loader
