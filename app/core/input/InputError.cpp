/*
 * Joins place and problem into one message up front, since std::runtime_error takes its text only
 * at construction.
 */
#include "app/core/input/InputError.h"

#include "app/core/text/MessageText.h"

namespace dravik {

namespace {

std::string composeMessage(const std::filesystem::path& file, std::int64_t line,
                           const std::string& problem) {
  // Nothing is added between the two parts, so any separator must come from them.
  return placeText(file, line) + problem;
}

}  // namespace

InputError::InputError(const std::filesystem::path& file, std::int64_t line,
                       const std::string& problem)
    : std::runtime_error(composeMessage(file, line, problem)), line_(line) {}

}  // namespace dravik
