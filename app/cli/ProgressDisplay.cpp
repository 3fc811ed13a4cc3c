/*
 * Shows a run's progress on one terminal line and measures its stages, in two classes that share
 * no state but both take RunProgress through update(). The profile works with snapshots of running
 * totals: a step opens with the same snapshot that ends the one before, so no time falls between
 * stages. Further reports of the same stage only move the end of the open step. start() comes
 * first, finish() adds the closing step, and print() subtracts the snapshots.
 */
#include "app/cli/ProgressDisplay.h"

#include <cstdio>
#include <utility>

#include "app/cli/CommandOutput.h"
#include "app/cli/PlatformProcess.h"

namespace dravik {

void ProgressLine::update(const RunProgress& where, Clock::time_point now) {
  if (!enabled_ || now - start_ < delay_) return;
  const std::string text = std::string(kProgram) + ": " + progressText(where);
  if (text == shown_) return;
  out_ << '\r' << text;
  // Blanks over the rest of a longer text shown before.
  if (text.size() < shown_.size()) out_ << std::string(shown_.size() - text.size(), ' ');
  // No newline ends the text, so a buffered stream would hold it back without this.
  out_.flush();
  // Only the new length counts from here: when 24 characters replace 30, six blanks have wiped the
  // rest and clear() has 24 to erase.
  shown_ = text;
}

void ProgressLine::clear() {
  if (shown_.empty()) return;
  out_ << '\r' << std::string(shown_.size(), ' ') << '\r';
  out_.flush();
  // Emptied, a second clear() writes nothing, and the next update() shows its text even if it is
  // the same as before.
  shown_.clear();
}

StageProfile::Sample StageProfile::sample() const {
  Sample s;
  s.time = std::chrono::steady_clock::now();
  const ProcessUsage usage = processUsage();
  s.userSeconds = usage.userSeconds;
  s.systemSeconds = usage.systemSeconds;
  s.minorFaults = usage.minorFaults;
  s.reportBytes = writer_.bytesWritten();
  s.writeTime = writer_.writeTime();
  return s;
}

std::string StageProfile::savedFileStage(const RunProgress& where) {
  // "saving the workbook" and the like, named for the file; before the first
  // file the stage's own words, and "files saved" once the last is in place.
  if (where.saving != nullptr) return where.saving;
  // A report of 0 of 500 gives the stage's words, 500 of 500 "files saved".
  return where.done < where.total ? stageWords(where.stage) : "files saved";
}

void StageProfile::begin(std::string name, RunStage stage, int variable) {
  const Sample now = sample();
  if (!steps_.empty()) steps_.back().end = now;
  // The end starts equal to the beginning, so a step is complete, with no length, even if no
  // further report comes.
  steps_.push_back({std::move(name), stage, variable, now, now});
}

void StageProfile::start() {
  // The run's first report has this same stage; the variable number -2 keeps update() from taking
  // it for a continuation of this step.
  begin("start: files opened, first lines", RunStage::ReadingInput, -2);
}

void StageProfile::update(const RunProgress& where) {
  // Each file saved beside the report is a stage of its own, named for it.
  const bool sameFile = where.stage != RunStage::ResultsSaved ||
                        (!steps_.empty() && steps_.back().name == savedFileStage(where));
  if (!steps_.empty() && steps_.back().stage == where.stage &&
      steps_.back().variable == where.variable && sameFile) {
    steps_.back().end = sample();
    return;
  }
  std::string name;
  switch (where.stage) {
    case RunStage::ReadingInput:
      name = "read and decode the input";
      break;
    case RunStage::Sections:
      name = "sections: counts, labels, cases";
      break;
    case RunStage::DataLines:
      name = "data lines: split, parse, echo";
      break;
    case RunStage::Variable:
      // Variables count from 0 inside and from 1 in the table: index 2 with 4 categories reads
      // "variable 3: 4 categories".
      name = "variable " + std::to_string(where.variable + 1) + ": " +
             (where.categories <= 0   ? std::string("copied")
              : where.categories == 1 ? std::string("numeric")
                                      : std::to_string(where.categories) + " categories");
      break;
    case RunStage::Results:
      name = "results table: format, write";
      break;
    case RunStage::ResultsSaved:
      name = savedFileStage(where);
      break;
  }
  begin(std::move(name), where.stage, where.variable);
}

void StageProfile::finish() {
  // What follows the last stage's end: the last write and the close.
  if (steps_.empty()) return;
  // The last step keeps the end its last report gave it; the time since then belongs to the
  // closing step.
  const Sample lastEnd = steps_.back().end;
  steps_.push_back({"close: last write", RunStage::Results, -3, lastEnd, sample()});
}

void StageProfile::print(std::ostream& out) const {
  if (steps_.empty()) return;
  // A row takes 92 characters with its newline while its fields fit. A longer name moves the
  // columns to the right, and snprintf cuts the row at 159.
  char line[160];
  std::snprintf(line, sizeof line, "%-34s %8s %8s %8s %9s %10s %8s\n", "stage", "wall s", "user s",
                "sys s", "faults", "report MB", "write s");
  out << line;
  const auto row = [&](const std::string& name, const Sample& a, const Sample& b) {
    std::snprintf(line, sizeof line, "%-34s %8.3f %8.3f %8.3f %9lld %10.1f %8.3f\n", name.c_str(),
                  std::chrono::duration<double>(b.time - a.time).count(),
                  b.userSeconds - a.userSeconds, b.systemSeconds - a.systemSeconds,
                  static_cast<long long>(b.minorFaults - a.minorFaults),
                  static_cast<double>(b.reportBytes - a.reportBytes) / 1e6,
                  std::chrono::duration<double>(b.writeTime - a.writeTime).count());
    out << line;
  };
  for (const Step& step : steps_) row(step.name, step.begin, step.end);
  // Taken from the first beginning to the last end, not summed; as the steps adjoin, it agrees
  // with the rows up to rounding.
  row("total", steps_.front().begin, steps_.back().end);
}

}  // namespace dravik
