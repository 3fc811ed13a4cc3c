// What the batch command shows beside a run: its progress on one line of a
// terminal, and on request a profile of where the time went.
#ifndef APP_CLI_PROGRESSDISPLAY_H
#define APP_CLI_PROGRESSDISPLAY_H

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/core/ConversionRun.h"
#include "app/core/messages/ProgressText.h"
#include "app/core/report/ReportWriter.h"

namespace dravik {

/// The progress of a run on one line of a terminal, rewritten in place with a
/// carriage return. Nothing is shown before `delay` has passed since start(),
/// so a short run leaves no trace, and nothing at all when not enabled (standard
/// error is no terminal, or the user asked for quiet). The caller gives the
/// time, so the behaviour does not depend on the clock.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressLine(std::ostream& out, bool enabled,
               std::chrono::milliseconds delay = std::chrono::milliseconds(1000))
      : out_(out), enabled_(enabled), delay_(delay) {}

  void start(Clock::time_point now) { start_ = now; }
  /// Shows `where` once the delay has passed and the text has changed.
  void update(const RunProgress& where, Clock::time_point now);
  /// Erases the line, if anything was shown, so that what follows starts on a
  /// clean line.
  void clear();

 private:
  std::ostream& out_;
  bool enabled_;
  std::chrono::milliseconds delay_;
  Clock::time_point start_{};
  std::string shown_;  // the text on the line now; empty when nothing is shown
};

/// Times the stages of a run: wall time, processor time in the program and in
/// the system, minor page faults (the first touch of fresh memory), and the
/// report bytes handed to the system with the time the write calls took.
/// A stage runs from its first progress report to the first report of the
/// next one; the last one ends with finish().
class StageProfile {
 public:
  explicit StageProfile(const ReportWriter& writer) : writer_(writer) {}

  /// The run starts: what happens before the first stage counts as "start".
  void start();
  void update(const RunProgress& where);
  /// The report is closed: the end of the last stage, "close" after it.
  void finish();
  /// A table of the stages and their total.
  void print(std::ostream& out) const;

 private:
  struct Sample {
    std::chrono::steady_clock::time_point time;
    double userSeconds = 0;
    double systemSeconds = 0;
    std::int64_t minorFaults = 0;
    std::uint64_t reportBytes = 0;
    std::chrono::nanoseconds writeTime{0};
  };
  struct Step {
    std::string name;
    RunStage stage;
    int variable;
    Sample begin;
    Sample end;
  };
  Sample sample() const;
  void begin(std::string name, RunStage stage, int variable);

  const ReportWriter& writer_;
  std::vector<Step> steps_;
};

}  // namespace dravik

#endif  // APP_CLI_PROGRESSDISPLAY_H
