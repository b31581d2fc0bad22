// The archives that the build made with the real tools, and the files they
// were made of.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace archive_testing {

// The fixture folder, or none with `why` saying what is missing.
inline std::optional<std::filesystem::path> archive_fixtures(std::string& why) {
#ifdef ARCHIVE_FIXTURES_MISSING
  why = ARCHIVE_FIXTURES_MISSING;
  return std::nullopt;
#else
  return std::filesystem::path(ARCHIVE_FIXTURE_DIR);
#endif
}

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("can't read " + path.string());
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace archive_testing

// Fails the test (never skips it) when the build could not make the archives.
#define ARCHIVE_FIXTURE_FOLDER(variable)                              \
  std::filesystem::path variable;                                     \
  {                                                                   \
    std::string why;                                                  \
    const auto found = archive_testing::archive_fixtures(why);        \
    ASSERT_TRUE(found.has_value()) << why;                            \
    variable = *found;                                                \
  }
