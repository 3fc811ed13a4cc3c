#include "app/core/InputError.h"

#include "app/core/PlatformFile.h"

namespace dravik {

namespace {

std::string composeMessage(const std::filesystem::path& file, std::int64_t line,
                           const std::string& problem) {
  // The name alone: the user chose the file and knows its folder.
  std::string text = pathText(file.filename());
  if (line > 0) text += ":" + std::to_string(line);
  text += ": ";
  text += problem;
  return text;
}

}  // namespace

InputError::InputError(const std::filesystem::path& file, std::int64_t line,
                       const std::string& problem)
    : std::runtime_error(composeMessage(file, line, problem)), line_(line) {}

}  // namespace dravik
