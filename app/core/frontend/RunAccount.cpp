#include "app/core/frontend/RunAccount.h"

#include <utility>

#include "app/core/messages/RunMessages.h"
#include "app/core/output/OutputFiles.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/text/MessageText.h"

namespace dravik {

namespace {

// The format whose file `file` is, or null.
const OutputFormat* formatOf(const RunFile& file) {
  for (const OutputFormat* format : outputFormats())
    if (&format->file == &file) return format;
  return nullptr;
}

}  // namespace

RunAccount::RunAccount(const RecordingHost& host, const RunOptions& options)
    : host_(host), options_(options), reportCreated_(host.reportCreated()) {}

RunAccount::RunAccount(const RecordingHost& host, const RunOptions& options, RunOutcome outcome)
    : RunAccount(host, options) {
  switch (outcome) {
    case RunOutcome::Cancelled:
      ending_ = Ending::Cancelled;
      return;
    case RunOutcome::Completed:
      ending_ = Ending::Completed;
      break;
    case RunOutcome::StoppedOutOfRange:
    case RunOutcome::StoppedEmptyCategory:
      ending_ = Ending::StoppedByRule;
      break;
  }
  reportWhole_ = true;
}

RunAccount::RunAccount(const RecordingHost& host, const RunOptions& options,
                       std::exception_ptr failure)
    : RunAccount(host, options) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const RunInterrupted& e) {
    ending_ = Ending::Interrupted;
    signal_ = e.signal();
    interruption_ = e.said();
    // Whole and on the disk before the files beside it were begun: closed, not cut.
    reportWhole_ = host.reportComplete();
    filesLeft_ = reportWhole_;
  } catch (const OutputError& e) {
    // A file beside the report: refused before the report existed, or saved
    // after its last line, when those before it are in place.
    failure_ = failureMessage(e);
    reportWhole_ = true;
    notSaved_ = formatOf(e.file());
  } catch (const ReportError& e) {
    failure_ = failureMessage(e);
    reportFailed_ = true;
  } catch (const std::exception& e) {
    failure_ = failureMessage(e);
  }
}

void RunAccount::closeReport(RecordingHost& host) {
  if (!reportCreated_) return;
  try {
    host.writer().close();  // does nothing when a stop rule has already closed it
  } catch (const std::exception& e) {
    // An interrupted run flushed its lines as it left; a write error there
    // is not the news, and the report is incomplete anyway.
    if (ending_ == Ending::Interrupted && !reportWhole_) return;
    // The last lines could not be written: saying "was saved." would be false.
    // A write error the run met stays with the writer and is raised again by
    // the close: said once. After the report's own failure, a failed close
    // would only say it again in other words.
    reportWhole_ = false;
    filesLeft_ = false;
    const std::string error = failureMessage(e);
    if (error != failure_ && !reportFailed_) closeFailure_ = error;
  }
}

std::vector<ClosingLine> RunAccount::lines(std::string_view reportName,
                                           const std::filesystem::path& reportPath) const {
  using Kind = ClosingLine::Kind;
  std::vector<ClosingLine> lines;
  const auto add = [&lines](Kind kind, std::string text, std::string file = {},
                            const OutputFormat* format = nullptr,
                            std::filesystem::path saved = {}) {
    lines.push_back(ClosingLine{kind, std::move(text), std::move(file), format, std::move(saved)});
  };
  const std::string report(reportName);
  if (ending_ == Ending::Cancelled) return lines;
  const bool whole = reportCreated_ && reportWhole_ && ending_ != Ending::Interrupted;
  if (whole) {
    add(Kind::ReportSaved, report + " was saved.", report);
    if (ending_ == Ending::Completed)
      for (const OutputRequest& request : options_.outputs) {
        if (request.toStandardOutput()) continue;
        const std::filesystem::path file = request.fileFor(reportPath);
        add(Kind::FileSaved, pathText(file) + " was saved.", "", request.format, file);
      }
  }
  if (ending_ == Ending::Interrupted) add(Kind::Interrupted, interruption_);
  for (const std::string* failure : {&failure_, &closeFailure_})
    if (!failure->empty()) add(Kind::Failure, *failure);
  if (whole && notSaved_ != nullptr)
    add(Kind::NotSaved, std::string(notSaved_->file.name) + " was not saved", "", notSaved_);
  if (whole && host_.stop()) add(Kind::Stop, stopMessage(*host_.stop()));
  if (reportCreated_ && !reportWhole_) {
    if (ending_ == Ending::Interrupted && signal_ == 0)
      add(Kind::ReportIncompleteStopped,
          "the report " + report +
              " is incomplete: it holds the lines written before the run was stopped",
          report);
    else
      add(Kind::ReportIncomplete,
          "the report " + report + " is incomplete: it holds the lines written before the failure",
          report);
  } else if (reportCreated_ && filesLeft_) {
    // Which files were put in place before the interrupt; the others were left.
    const std::size_t placed = host_.filesSaved() ? options_.outputs.size()
                                                  : static_cast<std::size_t>(host_.filesPlaced());
    for (std::size_t k = 0; k < placed && k < options_.outputs.size(); ++k) {
      const OutputRequest& request = options_.outputs[k];
      if (request.toStandardOutput()) continue;
      const std::filesystem::path file = request.fileFor(reportPath);
      add(Kind::FileSaved, pathText(file) + " was saved.", "", request.format, file);
    }
    add(Kind::ReportWholeFilesLeft,
        "the report " + report +
            " was saved whole; the files to save after it that were not yet in "
            "place were left as they were",
        report);
  }
  for (std::string& warning : host_.warnings().lines()) add(Kind::Warning, std::move(warning));
  return lines;
}

}  // namespace dravik
