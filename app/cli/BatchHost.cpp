#include "app/cli/BatchHost.h"

#include <limits>
#include <string>

#include "app/cli/PlatformProcess.h"
#include "app/core/frontend/RunAccount.h"

namespace dravik {

ReportWriter& BatchHost::createReport(const std::filesystem::path& path, int inputFd) {
  ReportWriter& writer = RecordingHost::createReport(path, inputFd);
  noteReportCreated();
  return writer;
}

void BatchHost::progress(const RunProgress& where) {
  RecordingHost::progress(where);
  if (where.stage == RunStage::ResultsSaved) {
    noteFilesPlaced(filesSaved() ? std::numeric_limits<int>::max() : filesPlaced());
    if (where.done == 0) {
      // The report is whole on the disk: it is never called incomplete now.
      noteReportComplete();
    } else if (where.done == where.total && interruptSignal() == 0) {
      // Every file is in place: the run is complete, whatever comes now. A
      // signal that came while the last files were written still ends it as
      // interrupted (with every file in place), as it does during the table.
      holdInterrupts();
      outputsSaved_ = true;
    }
  }
  if (const int signal = interruptSignal(); signal != 0 && !outputsSaved_)
    throw RunInterrupted(signal, std::string("interrupted by ") + signalName(signal));
  if (line_ != nullptr) line_->update(where, ProgressLine::Clock::now());
  if (profile_ != nullptr) profile_->update(where);
}

}  // namespace dravik
