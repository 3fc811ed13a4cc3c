// The account of one run, sorted once for every front end: how it ended,
// whether its report is whole, which files beside it were saved or not, and
// the closing lines that say so, as UTF-8 texts of documented kinds. A front
// end shows the lines in its own way (the batch command on its two streams,
// a window in a message box, translated).
#ifndef APP_CORE_FRONTEND_RUNACCOUNT_H
#define APP_CORE_FRONTEND_RUNACCOUNT_H

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/RunOutputs.h"
#include "app/core/frontend/RecordingHost.h"
#include "app/core/messages/RunEvents.h"

namespace dravik {

/// Raised from a host's progress report to end the run at once: by an ending
/// signal (the batch command) or on the user's request (a window). The run
/// leaves by it, its buffered report lines flushed, as by any failure; the
/// account tells it apart.
class RunInterrupted : public std::exception {
 public:
  /// `signal`: the ending signal, 0 for the user's request; `said`: the line
  /// that tells it ("interrupted by SIGINT").
  RunInterrupted(int signal, std::string said) : signal_(signal), said_(std::move(said)) {}
  const char* what() const noexcept override { return "interrupted"; }
  int signal() const { return signal_; }
  const std::string& said() const { return said_; }

 private:
  int signal_;
  std::string said_;
};

/// One line of a run's closing account.
struct ClosingLine {
  enum class Kind {
    ReportSaved,              // "REPORT was saved."; `file` is the report's name
    FileSaved,                // "FILE was saved.": a file saved beside the report (`format`);
                              // after an interrupt, each in place before it
                              // (before ReportWholeFilesLeft)
    Interrupted,              // the run was interrupted: RunInterrupted::said()
    Failure,                  // what failed
    NotSaved,                 // "the results table was not saved": the file that failed (`format`)
    Stop,                     // why the run stopped at a categorical variable (stopMessage)
    ReportIncomplete,         // "the report REPORT is incomplete: it holds the lines written
                              // before the failure"
    ReportIncompleteStopped,  // the same "... before the run was stopped", after a user's stop
    ReportWholeFilesLeft,     // interrupted while the files beside a whole report were saved
    Warning,                  // one warning line per kind (warningLine)
  };
  Kind kind;
  std::string text;  // the line, UTF-8
  std::string file;  // the report it names, as the front end names it; empty when none
  const OutputFormat* format = nullptr;  // FileSaved and NotSaved: the file's format
  std::filesystem::path path;            // FileSaved: the file saved
};

/// How a run ended, from its host and what runConversion returned or raised.
/// Sorting the end allocates nothing but the failure's message, so that a run
/// that ended with memory short still gets its account; the lines are composed
/// only when asked for (lines()), and their composition may fail like any
/// other (std::bad_alloc), for the front end to say less.
class RunAccount {
 public:
  enum class Ending {
    Cancelled,      // a dialog was cancelled: nothing written
    Completed,      // the report ends with the results table
    StoppedByRule,  // a code out of range or a category without cases
    Failed,         // an exception other than RunInterrupted
    Interrupted,    // RunInterrupted
  };

  /// The account of a run with `options` that returned `outcome`; `host` and
  /// `options` must outlive it.
  RunAccount(const RecordingHost& host, const RunOptions& options, RunOutcome outcome);
  /// The account of a run that raised `failure`.
  RunAccount(const RecordingHost& host, const RunOptions& options, std::exception_ptr failure);

  /// Closes the host's report, if one was created, and takes a failure to
  /// write its last lines into the account: a report that could not be closed
  /// is never called whole. After an interruption before the report was whole,
  /// only its buffered lines are handed to the system. Call once, before
  /// lines().
  void closeReport(RecordingHost& host);

  Ending ending() const { return ending_; }
  /// Whether a report exists (created, perhaps not whole).
  bool reportCreated() const { return reportCreated_; }
  /// Whether the report is whole (after closeReport()).
  bool reportWhole() const { return reportWhole_; }
  /// The failure's message (failureMessage), for a failed run; empty else.
  const std::string& failure() const { return failure_; }
  /// The file beside the whole report that could not be saved, or null.
  const OutputFormat* notSaved() const { return notSaved_; }
  /// For an interruption: the ending signal, 0 for the user's request.
  int signal() const { return signal_; }

  /// The closing lines, in the order they are shown: the report and the files
  /// saved, the interruption, the failures, the file not saved, why the run
  /// stopped, what became of an incomplete report, the warnings.
  /// `reportName` is the report as the front end names it; `reportPath` its
  /// path, beside which the files named "beside the report" lie.
  std::vector<ClosingLine> lines(std::string_view reportName,
                                 const std::filesystem::path& reportPath) const;

 private:
  RunAccount(const RecordingHost& host, const RunOptions& options);

  const RecordingHost& host_;
  const RunOptions& options_;
  Ending ending_ = Ending::Failed;
  bool reportCreated_ = false;
  bool reportWhole_ = false;
  bool reportFailed_ = false;  // the failure was the report's own (ReportError)
  bool filesLeft_ = false;     // interrupted after the report was whole
  std::string failure_;
  std::string closeFailure_;                // a failed close, when it says something new
  const OutputFormat* notSaved_ = nullptr;  // the file beside the whole report that failed
  int signal_ = 0;
  std::string interruption_;
};

}  // namespace dravik

#endif  // APP_CORE_FRONTEND_RUNACCOUNT_H
