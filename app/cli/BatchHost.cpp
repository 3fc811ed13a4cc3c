/*
 * Opens the report for the run and, on each progress call, turns a pending signal into an
 * Interrupted exception before feeding whichever displays are set.
 */
#include "app/cli/BatchHost.h"

#include "app/cli/PlatformProcess.h"

namespace dravik {

ReportWriter& BatchHost::createReport(const std::filesystem::path& path, int inputFd) {
  writer_.open(path, inputFd);
  created_ = true;
  noteReportCreated();
  return writer_;
}

void BatchHost::progress(const RunProgress& where) {
  if (const int signal = interruptSignal(); signal != 0) throw Interrupted(signal);
  if (line_ != nullptr) line_->update(where, ProgressLine::Clock::now());
  if (profile_ != nullptr) profile_->update(where);
}

}  // namespace dravik
