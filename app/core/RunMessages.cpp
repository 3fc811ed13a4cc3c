/*
 * Turns the exception or outcome that ended a run into text for the user, choosing the wording by
 * the exception's dynamic type or the enum value.
 */
#include "app/core/RunMessages.h"

#include <new>

#include "myLib/eigen.h"
#include "myLib/matrix.h"

namespace dravik {

std::string failureMessage(const std::exception& failure) {
  // Decided by type, because the what() text of bad_alloc is implementation-defined.
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return "out of memory";
  if (dynamic_cast<const myLib::LibError*>(&failure) != nullptr ||
      dynamic_cast<const myLib::QLConvergenceError*>(&failure) != nullptr)
    return std::string("error in the computation: ") + failure.what();
  return failure.what();
}

std::string stopMessage(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::StoppedOutOfRange:
      return "stopped at a code out of range: a categorical code lies outside 1 to its "
             "category count; the report ends with the variable and case that hold it";
    case RunOutcome::StoppedEmptyCategory:
      return "stopped at a category without cases; the report ends with the empty categories "
             "of the variable";
    // Named rather than left to a default label, so that compilers can warn about a new outcome
    // without a case.
    case RunOutcome::Completed:
    case RunOutcome::Cancelled:
      break;
  }
  return {};
}

}  // namespace dravik
