// How a run that did not complete is put into words for the user: one wording
// for the window and the batch command alike.
#ifndef APP_CORE_RUNMESSAGES_H
#define APP_CORE_RUNMESSAGES_H

#include <exception>
#include <string>

#include "app/core/ConversionRun.h"

namespace dravik {

/// The message for a failed run, from the exception that ended it: the text of
/// an input or report error as it stands (it names the file and the fault),
/// "out of memory", and an error of the matrix library or the eigen-solver
/// after "error in the computation: ". Anything else gives its own text.
std::string failureMessage(const std::exception& failure);

/// Why a run stopped at a categorical variable, naming the stop in words, for
/// StoppedOutOfRange and StoppedEmptyCategory; empty for the other outcomes.
std::string stopMessage(RunOutcome outcome);

}  // namespace dravik

#endif  // APP_CORE_RUNMESSAGES_H
