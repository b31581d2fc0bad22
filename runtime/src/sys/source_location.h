// Where in the source a call was made, filled in at the call site through
// default arguments. std::source_location is not offered by every compiler
// and standard library pair we build with (clang over libstdc++ lacks it),
// so clang's location builtins stand in there; gcc has no column builtin
// and goes through std::source_location.
#pragma once

#include <cstdint>
#if !__has_builtin(__builtin_COLUMN)
#include <source_location>
#endif

namespace sys {

class SourceLocation {
 public:
#if __has_builtin(__builtin_COLUMN)
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          const char* function = __builtin_FUNCTION(),
                                          std::uint_least32_t line = __builtin_LINE(),
                                          std::uint_least32_t column = __builtin_COLUMN()) noexcept {
    return SourceLocation(file, function, line, column);
  }
#else
  static constexpr SourceLocation current(std::source_location where = std::source_location::current()) noexcept {
    return SourceLocation(where.file_name(), where.function_name(), where.line(), where.column());
  }
#endif

  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr std::uint_least32_t column() const noexcept { return column_; }

 private:
  constexpr SourceLocation(const char* file, const char* function, std::uint_least32_t line,
                           std::uint_least32_t column) noexcept
      : file_(file), function_(function), line_(line), column_(column) {}

  const char* file_;
  const char* function_;
  std::uint_least32_t line_;
  std::uint_least32_t column_;
};

}  // namespace sys
