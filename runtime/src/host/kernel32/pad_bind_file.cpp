#include "host/kernel32/pad_bind_file.h"

#include <fstream>
#include <system_error>

#include "host/launcher/program_paths.h"

namespace host {

namespace {

constexpr std::string_view kText =
    "// Written by the port for the controller. Changed binds are kept in the game's own settings.\n"
    "bind JOY1 \"+moveup\"\n"
    "bind JOY2 \"+movedown\"\n"
    "bind JOY3 \"+use\"\n"
    "bind JOY4 \"+cameralook\"\n"
    "bind JOY5 \"inventory\"\n"
    "bind JOY8 \"+speed\"\n"
    "bind JOY9 \"centerview\"\n"
    "bind JOY10 \"previnv\"\n"
    "bind JOY11 \"nextinv\"\n"
    "bind JOY12 \"+attackleft\"\n"
    "bind JOY13 \"+attackright\"\n"
    "bind JOY14 \"+speed\"\n"
    "bind JOY24 \"warpinv swords\"\n"
    "bind JOY25 \"warpinv health\"\n"
    "bind JOY26 \"warpinv guns\"\n"
    "bind JOY27 \"warpinv defense\"\n";
static_assert(kText.size() == 465);

}  // namespace

std::string_view pad_bind_file_text() { return kText; }

std::optional<std::filesystem::path> write_pad_bind_file_in(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::nullopt;
  std::filesystem::path file = folder / std::filesystem::path(kPadBindFileName);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return std::nullopt;
  out.write(kText.data(), static_cast<std::streamsize>(kText.size()));
  out.close();
  if (!out) return std::nullopt;
  return file;
}

std::optional<std::filesystem::path> write_pad_bind_file() {
  // A function-local static: initialised once, even when several threads ask.
  static const std::optional<std::filesystem::path> written =
      write_pad_bind_file_in(program_folder().value_or(std::filesystem::path(".")));
  return written;
}

}  // namespace host
