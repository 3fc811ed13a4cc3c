// The error of an input data file that cannot be read or does not follow the
// file's grammar.
#ifndef APP_CORE_INPUT_INPUTERROR_H
#define APP_CORE_INPUT_INPUTERROR_H

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace dravik {

/// A malformed or unreadable input data file. what() is a message ready for a
/// user: the file's name, the 1-based line number where one applies, and what
/// was found and expected, e.g.
///   data.txt:14: variable 3 (age): "4x" is not a number
class InputError : public std::runtime_error {
 public:
  /// `line` is the 1-based line number, or 0 when no single line is at fault.
  InputError(const std::filesystem::path& file, std::int64_t line, const std::string& problem);

  /// The line number given to the constructor (0 for none).
  std::int64_t line() const noexcept { return line_; }

 private:
  std::int64_t line_;
};

}  // namespace dravik

#endif  // APP_CORE_INPUT_INPUTERROR_H
