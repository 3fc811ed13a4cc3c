// One conversion run of the batch command, from its options to its exit
// status.
#ifndef APP_CLI_BATCHRUN_H
#define APP_CLI_BATCHRUN_H

#include "app/cli/CommandLine.h"

namespace dravik {

/// Runs the conversion `options` ask for and tells its outcome: "REPORT was
/// saved." on standard output (unless quiet or the table goes there), why the
/// run stopped or failed and its warnings on standard error, and returns the
/// exit status: kCompleted, kStoppedByRule, kFailed, or 128 + the signal that
/// interrupted it. Operands and a table path that cannot be had or are refused
/// end it before anything is written.
int runBatch(const CommandOptions& options);

}  // namespace dravik

#endif  // APP_CLI_BATCHRUN_H
