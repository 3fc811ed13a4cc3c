// CSV input through a whole run: kinds declared beside the input (as the
// windows read them) and the count of those inferred, and a kinds file that
// names a level the data lack.
#include "app/core/input/CsvInput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/ConversionRun.h"
#include "app/core/RunOutputs.h"
#include "app/core/cost/Limits.h"
#include "app/core/input/KindDeclarations.h"
#include "app/core/input/XlsxReader.h"
#include "app/core/text/TextCodec.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FakeHost;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

const char* const kSurvey =
    "id,visits,smoker\r\n"
    "A1,1,Heavy\r\nA2,2,Never\r\nA3,1,Never\r\nA4,3,Heavy\r\nA5,2,Never\r\nA6,1,Heavy\r\n";

// The report as UTF-8.
std::string reportText(const fs::path& report) {
  return std::string(dravik::decodeInput(readBytes(report)).text);
}

TEST(CsvInput, KindsBesideTheInputAreReadAndTheInferredOnesCounted) {
  const struct {
    const char* what;
    const char* kinds;  // the kinds file beside the input; null: none
    const char* visitsKind;
    const char* warning;  // a part of the count's warning
  } cases[] = {
      {"no kinds file", nullptr, "k = 1  visits         categorical (inferred:",
       "3 of 3 variables had their kind inferred from their values; declare them in "
       "\"survey.kinds.csv\""},
      {"visits declared numeric", "variable,kind,level\r\nvisits,numeric,\r\n",
       "k = 1  visits         numeric (declared)", "2 of 3 variables had their kind inferred"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeBytes(dir / "survey.csv", kSurvey);
    if (c.kinds != nullptr) writeBytes(dir / "survey.kinds.csv", c.kinds);
    FakeHost host(dir / "survey.csv", dir / "report.txt");
    dravik::RunOptions options;
    options.input.kindsBesideInput = true;
    ASSERT_EQ(dravik::runConversion(host, options), dravik::RunOutcome::Completed);
    host.writer().close();
    EXPECT_NE(reportText(dir / "report.txt").find(c.visitsKind), std::string::npos)
        << reportText(dir / "report.txt");
    bool counted = false;
    for (const std::string& line : host.warningLines())
      counted |= line.find(c.warning) != std::string::npos;
    EXPECT_TRUE(counted);
  }
}

// A level a kinds file declares and the data lack is a category without
// cases: the run stops there, as for the sectioned file.
TEST(CsvInput, ADeclaredLevelWithoutCasesStopsTheRun) {
  TempDir dir;
  writeBytes(dir / "survey.csv", kSurvey);
  FakeHost host(dir / "survey.csv", dir / "report.txt");
  dravik::RunOptions options;
  dravik::KindDeclarations kinds;
  ASSERT_EQ(dravik::parseKindsList("smoker=categorical", kinds), "");
  kinds.variables.front().levels = {"Heavy", "Light", "Never"};
  options.input.kinds = kinds;
  EXPECT_EQ(dravik::runConversion(host, options), dravik::RunOutcome::StoppedEmptyCategory);
  ASSERT_TRUE(host.stop.has_value());
  EXPECT_EQ(host.stop->emptyCategories, std::vector<std::int32_t>{2});
}

// The workbook's category sheet gains a column of the level texts for an
// input that names them (a workbook of the sectioned file keeps its columns).
TEST(CsvInput, TheWorkbooksCategorySheetNamesTheLevels) {
  TempDir dir;
  writeBytes(dir / "survey.csv", kSurvey);
  FakeHost host(dir / "survey.csv", dir / "report.txt");
  dravik::RunOptions options;
  options.save(dravik::kWorkbookOutput, dravik::OutputPlace::file(dir / "results.xlsx"));
  ASSERT_EQ(dravik::runConversion(host, options), dravik::RunOutcome::Completed);
  host.writer().close();
  dravik::XlsxReader sheet(dir / "results.xlsx", "Categories");
  std::vector<std::vector<std::string>> rows;
  while (sheet.next()) {
    std::vector<std::string> row;
    for (int c = 0; c < sheet.columnCount(); ++c) {
      const dravik::XlsxCell& cell = sheet.cell(c);
      row.push_back(cell.kind == dravik::XlsxCellKind::Number
                        ? std::to_string(static_cast<int>(cell.number))
                        : std::string(cell.text));
    }
    rows.push_back(row);
  }
  const std::vector<std::vector<std::string>> expected{
      {"k", "label", "code", "level", "cases"}, {"1", "visits", "1", "1", "3"},
      {"1", "visits", "2", "2", "2"},           {"1", "visits", "3", "3", "1"},
      {"2", "smoker", "1", "Heavy", "3"},       {"2", "smoker", "2", "Never", "3"}};
  EXPECT_EQ(rows, expected);
}

}  // namespace

// A categorical column's level count is bounded as the sectioned file's
// category count is: one level, or one more than the bound, stops the run at
// the header with the variable named. Exactly the bound passes that check:
// declared, with cases for two of the levels only, the run then stops at the
// levels without cases (as the sectioned file's bound test does).
TEST(CsvInput, ALevelCountOutsideItsBoundsStopsTheRunAtTheHeader) {
  const auto levelNames = [](int levels) {
    std::vector<std::string> names;
    for (int i = 0; i < levels; ++i) names.push_back("L" + std::to_string(i));
    return names;
  };
  const struct {
    int levels;  // declared; the data hold the first two of them
    const char* message;
  } cases[] = {
      {1,
       "in.csv:1: variable 1 (g) is categorical with 1 level; a categorical variable needs "
       "two levels or more"},
      {dravik::kMaxCategories + 1,
       "in.csv:1: variable 1 (g) has 10001 levels, more than the 10000 one run decomposes"},
  };
  const auto run = [&](int levels, std::string& message) {
    TempDir dir;
    writeBytes(dir / "in.csv", levels == 1 ? "g\r\nL0\r\nL0\r\n" : "g\r\nL0\r\nL1\r\n");
    FakeHost host(dir / "in.csv", dir / "report.txt");
    dravik::RunOptions options;
    dravik::KindDeclarations kinds;
    EXPECT_EQ(dravik::parseKindsList("g=categorical", kinds), "");
    kinds.variables.front().levels = levelNames(levels);
    options.input.kinds = kinds;
    try {
      return dravik::runConversion(host, options);
    } catch (const std::exception& e) {
      message = e.what();
    }
    return dravik::RunOutcome::Completed;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    std::string message;
    static_cast<void>(run(c.levels, message));
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
  }
  std::string message;
  EXPECT_EQ(run(dravik::kMaxCategories, message), dravik::RunOutcome::StoppedEmptyCategory)
      << message;
}
