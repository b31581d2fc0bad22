// Runs a program as a child process (through the shell on POSIX, directly
// on Windows), with chosen environment variables set or removed, in a
// chosen folder, and collects its exit code and output. For tests of paths
// that end the process.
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

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cwchar>
#else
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

#ifdef _WIN32

inline std::wstring widened(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// One argument as the C runtime's command-line parser reads it back.
inline std::wstring command_line_argument(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are escaped, and the quote too.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

// Case-blind, as Windows compares variable names; also the order the
// environment block is to be sorted in.
struct VariableNameLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_LESS_THAN;
  }
};

// This process's environment with `env` applied, as a block for
// CreateProcessW. Built directly rather than through cmd's "set", which
// can't give a variable an empty value.
inline std::wstring environment_block(const std::map<std::string, std::optional<std::string>>& env) {
  std::map<std::wstring, std::wstring, VariableNameLess> variables;
  if (wchar_t* strings = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
      const std::wstring text = entry;
      const std::size_t equals = text.find(L'=', 1);  // "=C:=C:\..." names start with '='
      if (equals != std::wstring::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(strings);
  }
  for (const auto& [name, value] : env) {
    if (value)
      variables[widened(name)] = widened(*value);
    else
      variables.erase(widened(name));
  }
  std::wstring block;
  for (const auto& [name, value] : variables) block += name + L"=" + value + L'\0';
  return block + L'\0';
}

inline HANDLE inheritable_output_file(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

#else

inline std::string quoted(const std::string& s) { return "\"" + s + "\""; }

#endif

// `env`: a value sets the variable, nullopt removes it. Standard input is
// left as this process's.
inline ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                             const std::filesystem::path& folder,
                             const std::map<std::string, std::optional<std::string>>& env) {
  const auto out = folder / "child-stdout.txt";
  const auto err = folder / "child-stderr.txt";
  ChildResult result;
#ifdef _WIN32
  const std::wstring program_path = std::filesystem::absolute(program).wstring();
  std::wstring command = command_line_argument(program_path);
  for (const auto& a : args) command += L" " + command_line_argument(widened(a));
  std::wstring environment = environment_block(env);

  const HANDLE out_file = inheritable_output_file(out);
  const HANDLE err_file = inheritable_output_file(err);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_file;
  startup.hStdError = err_file;
  PROCESS_INFORMATION process{};
  const bool started = out_file != INVALID_HANDLE_VALUE && err_file != INVALID_HANDLE_VALUE &&
                       CreateProcessW(program_path.c_str(), command.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(), &startup,
                                      &process);
  if (out_file != INVALID_HANDLE_VALUE) CloseHandle(out_file);
  if (err_file != INVALID_HANDLE_VALUE) CloseHandle(err_file);
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) result.exit_code = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    result.err = "can't start " + program.string() + ": error " + std::to_string(GetLastError());
    return result;
  }
#else
  std::string command = "cd " + quoted(folder.string()) + " && env";
  for (const auto& [name, value] : env)  // env wants every -u before the first setting
    if (!value) command += " -u " + name;
  for (const auto& [name, value] : env)
    if (value) command += " " + name + "=" + quoted(*value);
  command += " " + quoted(program.string());
  for (const auto& a : args) command += " " + quoted(a);
  command += " >" + quoted(out.string()) + " 2>" + quoted(err.string());
  const int status = std::system(command.c_str());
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
