// The batch command's progress line and stage profile, driven with given
// times and progress reports.
#include "app/cli/ProgressDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ConvertCommand.h"
#include "tests/support/TempDir.h"

namespace {

using dravik::ProgressLine;
using dravik::RunProgress;
using dravik::RunStage;
using namespace std::chrono_literals;

// Builds a report by hand so that no conversion has to run. `variable` counts from 0 while the
// text counts from 1, so 5 is shown as "variable 6"; the fixed count gives the "of 10". Stages
// that belong to no variable keep the default -1.
RunProgress at(RunStage stage, std::int64_t done, std::int64_t total, int variable = -1) {
  RunProgress where;
  where.stage = stage;
  where.done = done;
  where.total = total;
  where.variable = variable;
  where.variableCount = 10;
  return where;
}

TEST(ProgressText, NamesTheStageAndThePercentDone) {
  // The percent is cut, not rounded: 65536 of 1000000 is 6.55 and shows 6%, and 999999 of 1000000
  // still shows 99%, so 100% is not announced early. A total of 0 counts as finished, which also
  // keeps it out of the division.
  const struct {
    RunProgress where;
    const char* text;
  } cases[] = {
      {at(RunStage::ReadingInput, 0, 1), "reading the input file 0%"},
      {at(RunStage::Sections, 1, 1), "reading the sections 100%"},
      {at(RunStage::DataLines, 65536, 1000000), "reading the data lines 6%"},
      {at(RunStage::Variable, 0, 1000000, 5), "variable 6 of 10 0%"},
      {at(RunStage::Results, 999999, 1000000), "writing the results table 99%"},
      {at(RunStage::Results, 0, 0), "writing the results table 100%"},  // no cases
      {at(RunStage::ResultsSaved, 0, 1), "saving the files beside the report 0%"},
  };
  // Each file saved beside the report is named, with the share of it written.
  RunProgress saving = at(RunStage::ResultsSaved, 0, 60000);
  const struct {
    const char* words;
    std::int64_t done, total;
    const char* text;
  } files[] = {
      {"saving the results table as CSV", 0, 60000, "saving the results table as CSV 0%"},
      {"saving the workbook", 4096, 60000, "saving the workbook 6%"},
      {"saving the model file", 40000, 60000, "saving the model file 66%"},
  };
  // One report is reused: each round replaces the words and both counts, while the stage stays
  // ResultsSaved. Here too the share is cut, 40000 of 60000 (66.7) giving 66%.
  for (const auto& f : files) {
    SCOPED_TRACE(f.text);
    saving.saving = f.words;
    saving.done = f.done;
    saving.total = f.total;
    EXPECT_EQ(dravik::progressText(saving), f.text);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dravik::progressText(c.where), c.text);
  }
}

TEST(ProgressLine, ShowsAfterTheDelayRewritesInPlaceAndClears) {
  // The times are computed, not read from the clock, so the test neither sleeps nor depends on the
  // speed of the machine.
  const auto t0 = ProgressLine::Clock::time_point{} + 1h;
  std::ostringstream out;
  ProgressLine line(out, true, 1000ms);
  line.start(t0);
  line.update(at(RunStage::DataLines, 0, 100), t0 + 10ms);
  // One millisecond short of the delay, the last moment at which nothing may appear.
  line.update(at(RunStage::DataLines, 50, 100), t0 + 999ms);
  EXPECT_EQ(out.str(), "");  // a run shorter than the delay leaves no trace
  // Clearing a line that was never shown must write nothing, not even a carriage return.
  line.clear();
  EXPECT_EQ(out.str(), "");

  // The delay is inclusive: at exactly 1000 ms the line appears. It still counts from start(),
  // which the clear() above did not undo.
  line.update(at(RunStage::DataLines, 60, 100), t0 + 1000ms);
  line.update(at(RunStage::DataLines, 60, 100), t0 + 1100ms);  // the same text: not again
  line.update(at(RunStage::Variable, 100, 100, 0), t0 + 1200ms);
  // The first text has 42 characters and the second 37, so 5 blanks are expected. The first must
  // stay the longer one, since the unsigned difference of the sizes would otherwise wrap to a huge
  // count.
  const std::string first = "dravik-convert: reading the data lines 60%";
  const std::string second = "dravik-convert: variable 1 of 10 100%";
  // The shorter text covers the rest of the longer one with blanks.
  EXPECT_EQ(out.str(),
            "\r" + first + "\r" + second + std::string(first.size() - second.size(), ' '));
  // Empties the captured output, so that the next check sees only what clear() writes.
  out.str("");
  line.clear();  // the blanks after the shorter text are blank already
  EXPECT_EQ(out.str(), "\r" + std::string(second.size(), ' ') + "\r");
  out.str("");
  line.clear();  // nothing shown any more
  EXPECT_EQ(out.str(), "");
}

TEST(ProgressLine, ShowsNothingWhenNotEnabled) {
  const auto t0 = ProgressLine::Clock::time_point{} + 1h;
  std::ostringstream out;
  // With no delay to wait for, only the disabled flag can keep the line from showing.
  ProgressLine line(out, false, 0ms);
  line.start(t0);
  // Each step has a new percent and a later time, so neither the delay nor the skipping of equal
  // texts explains the silence.
  for (int i = 0; i <= 10; ++i) line.update(at(RunStage::Results, i, 10), t0 + i * 1s);
  line.clear();
  EXPECT_EQ(out.str(), "");
}

TEST(ConvertCommand, ProfileListsEveryStageOnStandardError) {
  testsupport::TempDir dir;
  const std::string input =
      std::filesystem::absolute(std::string(TEST_DATA_DIR) + "/three_categories.txt").string();
  // This run without the option also leaves a.txt, the report that the profiled run is compared
  // with.
  const testsupport::CommandResult plain = testsupport::convert(dir, {input, "a.txt"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");  // no terminal: no progress

  const testsupport::CommandResult r = testsupport::convert(dir, {"--profile", input, "b.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "b.txt was saved.\n");
  // Profiling must not change a byte of the report.
  EXPECT_EQ(testsupport::readBytes(dir / "b.txt"), testsupport::readBytes(dir / "a.txt"));
  std::istringstream err(r.err);
  std::string row;
  // Only the stage names are kept, cut at the first two blanks in a row; the measured figures
  // differ from run to run. A row without such a gap, like the title, is kept whole.
  std::vector<std::string> names;
  while (std::getline(err, row)) names.push_back(row.substr(0, row.find("  ")));
  const std::vector<std::string> expected = {"dravik-convert: profile of the run",
                                             "stage",
                                             "start: files opened, first lines",
                                             "read and decode the input",
                                             "sections: counts, labels, cases",
                                             "data lines: split, parse, echo",
                                             "variable 1: 3 categories",
                                             "results table: format, write",
                                             "close: last write",
                                             "total"};
  EXPECT_EQ(names, expected) << r.err;

  // With the table, the workbook and the model, each file's stage comes after
  // the results table, named for what it saves.
  const testsupport::CommandResult withFiles = testsupport::convertLine(
      dir, "--profile --csv c.csv --xlsx c.xlsx --save-model c.json '" + input + "' c.txt");
  EXPECT_EQ(withFiles.status, 0);
  names.clear();
  std::istringstream filesErr(withFiles.err);
  while (std::getline(filesErr, row)) names.push_back(row.substr(0, row.find("  ")));
  std::vector<std::string> expectedWithFiles = expected;
  // Two before the end is the place ahead of "close: last write" and "total", which stay last.
  expectedWithFiles.insert(expectedWithFiles.end() - 2,
                           {"saving the files beside the report", "saving the results table as CSV",
                            "saving the workbook", "saving the model file", "files saved"});
  EXPECT_EQ(names, expectedWithFiles) << withFiles.err;
}

}  // namespace
