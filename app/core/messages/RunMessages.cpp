/*
 * Words the end of a run that failed or stopped, and only returns the text. failureMessage picks
 * its wording from the dynamic type of the exception, while stopMessage builds one sentence from
 * the fields of the stop, led by the file and line from placeText.
 */
#include "app/core/messages/RunMessages.h"

#include <cstdint>
#include <new>
#include <vector>

#include "app/core/text/MessageText.h"
#include "myLib/eigen.h"
#include "myLib/matrix.h"

namespace dravik {

std::string failureMessage(const std::exception& failure) {
  // The text of bad_alloc's what() is left to the implementation, so it is replaced by fixed
  // words.
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return "out of memory";
  if (dynamic_cast<const myLib::LibError*>(&failure) != nullptr ||
      dynamic_cast<const myLib::QLConvergenceError*>(&failure) != nullptr)
    return std::string("error in the computation: ") + failure.what();
  return failure.what();
}

std::string stopMessage(const RunStop& stop) {
  std::string text = placeText(stop.file, stop.line);
  const std::string categories = std::to_string(stop.categories);
  if (stop.outcome == RunOutcome::StoppedOutOfRange) {
    text += "stopped at a code out of range: " + stop.variable + " has the code " +
            std::to_string(stop.code) + " in case " + std::to_string(stop.caseNumber) +
            ", outside the range 1 to " + categories + " of its categories";
    if (!stop.shiftedFields.empty()) text += "; " + stop.shiftedFields;
    return text + "; the report ends with the variable and case that hold it";
  }
  text += "stopped at a category without cases: " + stop.variable + " has no case in ";
  const std::vector<std::int32_t>& empty = stop.emptyCategories;
  // With 4 categories, all empty, the text is "any of its 4 categories". The size test keeps a
  // variable of a single category out of this wording: it is named by its code below.
  if (static_cast<std::int64_t>(empty.size()) == stop.categories && empty.size() > 1) {
    text += "any of its " + categories + " categories";
  } else {
    text += empty.size() == 1 ? "category " : "categories ";
    text += listText(empty.size(), [&](std::size_t j) { return std::to_string(empty[j]); });
    text += " of its " + categories + " categories";
  }
  return text + "; the report ends with the empty categories of the variable";
}

}  // namespace dravik
