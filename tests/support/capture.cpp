/*
 * Turns a callable's outcome into comparable text.
 */
#include "tests/support/capture.h"

#include <exception>

namespace testsupport {

std::string whatOf(const std::function<void()>& act) {
  try {
    // Anything thrown outside std::exception propagates to the caller.
    act();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no exception>";
}

}  // namespace testsupport
