// Runs a program as a child process through the shell, with chosen
// environment variables set or removed, in a chosen folder, and collects
// its exit code and output. For tests of paths that end the process.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace test_support {

struct ChildResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// `env`: a value sets the variable, nullopt removes it.
inline ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                             const std::filesystem::path& folder,
                             const std::map<std::string, std::optional<std::string>>& env) {
  const auto out = folder / "child-stdout.txt";
  const auto err = folder / "child-stderr.txt";
  std::string command;
#ifdef _WIN32
  command = "cd /d " + quoted(folder.string());
  for (const auto& [name, value] : env) command += " & set \"" + name + "=" + value.value_or("") + "\"";
  command += " & " + quoted(program.string());
#else
  command = "cd " + quoted(folder.string()) + " && env";
  for (const auto& [name, value] : env)  // env wants every -u before the first setting
    if (!value) command += " -u " + name;
  for (const auto& [name, value] : env)
    if (value) command += " " + name + "=" + quoted(*value);
  command += " " + quoted(program.string());
#endif
  for (const auto& a : args) command += " " + quoted(a);
  command += " >" + quoted(out.string()) + " 2>" + quoted(err.string());
#ifdef _WIN32
  command = "\"" + command + "\"";  // cmd /c strips one pair of quotes
#endif
  const int status = std::system(command.c_str());
  ChildResult result;
#ifdef _WIN32
  result.exit_code = status;
#else
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
  result.out = read_file(out);
  result.err = read_file(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

// A fresh empty folder under the system's temporary folder, removed on
// destruction.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name) {
    // Tests run as parallel processes: the name must differ between them.
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            (name + "-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
