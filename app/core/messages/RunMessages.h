// How a run that did not complete is put into words for the user: one wording
// for the window and the batch command alike.
#ifndef APP_CORE_MESSAGES_RUNMESSAGES_H
#define APP_CORE_MESSAGES_RUNMESSAGES_H

#include <exception>
#include <string>

#include "app/core/messages/RunEvents.h"

namespace dravik {

/// The message for a failed run, from the exception that ended it: the text of
/// an input or report error as it stands (it names the file and the fault),
/// "out of memory", and an error of the matrix library or the eigen-solver
/// after "error in the computation: ". Anything else gives its own text.
std::string failureMessage(const std::exception& failure);

/// Why a run stopped at a categorical variable, in words, naming the file and
/// line, the variable and the cause:
///   in.txt:10: stopped at a code out of range: variable 1 (region) has the
///   code 4 in case 2, outside the range 1 to 3 of its categories; the report
///   ends with the variable and case that hold it
///   in.txt:7: stopped at a category without cases: variable 2 (region) has no
///   case in category 3 of its 3 categories; the report ends with the empty
///   categories of the variable
std::string stopMessage(const RunStop& stop);

}  // namespace dravik

#endif  // APP_CORE_MESSAGES_RUNMESSAGES_H
