/*
 * Keeps the run's milestones as flags that only move forward until startRecording clears them for
 * another attempt.
 */
#include "app/core/frontend/RecordingHost.h"

#include <algorithm>

namespace dravik {

ReportWriter& RecordingHost::createReport(const std::filesystem::path& path, int inputFd) {
  fout.open(path, inputFd);
  created_ = true;
  return fout;
}

void RecordingHost::startRecording() {
  created_ = false;
  reportComplete_ = false;
  filesSaved_ = false;
  filesPlaced_ = 0;
  runEnded_ = false;
  warnings_ = RunWarnings();
  stop_.reset();
}

void RecordingHost::progress(const RunProgress& where) {
  if (where.stage != RunStage::ResultsSaved) return;
  // With no files to save, done and total are both 0, and one call sets both flags.
  if (where.done == 0) reportComplete_ = true;
  filesPlaced_ = std::max(filesPlaced_, where.filesPlaced);
  if (where.done == where.total) filesSaved_ = true;
}

}  // namespace dravik
