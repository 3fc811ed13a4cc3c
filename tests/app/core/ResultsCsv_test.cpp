/*
 * Runs whole conversions through a host that saves the results as CSV, then compares the file's
 * fields with the doubles the results model gave at save time. TableHost writes the table and
 * records the numbers in the same callback, so both come from one model; a test runs the
 * conversion first and reads the file and the recorded numbers afterwards. The other tests check
 * that stopped inputs leave no table and that encoding names are matched exactly.
 */
#include "app/core/ResultsCsv.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/ConversionRun.h"
#include "app/core/PlatformFile.h"
#include "app/core/ResultsModel.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TempDir.h"
#include "tests/support/capture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::TempDir;

fs::path fixture(const std::string& name) { return fs::path(TEST_DATA_DIR) / name; }

/// A host that writes the table with writeResultsCsv and keeps, beside it,
/// every number of the results model as the run computed it (one row of
/// optional doubles per case; no value for a text column).
class TableHost : public testsupport::FakeHost {
 public:
  TableHost(fs::path inputPath, fs::path reportPath, fs::path table)
      : FakeHost(std::move(inputPath), std::move(reportPath)), table_(std::move(table)) {}

  // The outer index is the case, counted from 0 without the header, so numbers[i] belongs to
  // record i + 1 of the file.
  std::vector<std::vector<std::optional<double>>> numbers;
  int saveCalls = 0;

  bool savesResults() const override { return true; }
  void saveResults(const dravik::ResultsModel& results) override {
    ++saveCalls;
    const int fd = dravik::createFileForWriting(table_);
    // A failed assertion returns from this function only, which must therefore return void;
    // numbers then gets no rows.
    ASSERT_GE(fd, 0);
    dravik::writeResultsCsv(fd, table_, results, dravik::CsvEncoding::Utf8);
    dravik::closeFile(fd);
    dravik::ResultsModel::Rows rows(results);
    while (rows.next()) {
      std::vector<std::optional<double>>& row = numbers.emplace_back();
      for (int column = 0; column < rows.columnCount(); ++column) {
        const dravik::ResultCell cell = rows.cell(column);
        // The empty slot keeps column numbers in step with the CSV fields. A not-a-number cell is
        // stored as a value, so the test can tell it from text.
        if (cell.kind == dravik::CellKind::Text)
          row.push_back(std::nullopt);
        else
          row.push_back(cell.number);
      }
    }
  }

 private:
  fs::path table_;
};

// Keeps empty parts: n separators give n + 1 parts, so "a,,b" split at "," gives "a", "" and "b".
// The separator must not be empty, since an empty one would be found at the same place without
// end.
std::vector<std::string> split(const std::string& text, const std::string& by) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (std::size_t next; (next = text.find(by, at)) != std::string::npos; at = next + by.size())
    parts.push_back(text.substr(at, next - at));
  parts.push_back(text.substr(at));
  return parts;
}

// Every number of the table reads back as the very double the run computed,
// bit for bit; a not-a-number value is an empty field.
TEST(ResultsCsv, NumbersReadBackAsTheDoublesTheRunComputed) {
  for (const char* input : {"sample_age_sex.txt", "three_categories.txt", "equal_values_nan.txt",
                            "csv_texts_and_categories.txt", "labels_fullwidth_sjis.txt"}) {
    SCOPED_TRACE(input);
    TempDir dir;
    TableHost host(fixture(input), dir / "report.txt", dir / "table.csv");
    ASSERT_EQ(dravik::runConversion(host), dravik::RunOutcome::Completed);
    EXPECT_EQ(host.saveCalls, 1);
    EXPECT_EQ(host.closeWindowCalls, 1);
    std::vector<std::string> records = split(readBytes(dir / "table.csv"), "\r\n");
    ASSERT_EQ(records.back(), "");  // the last record ends with CR LF too
    records.pop_back();
    ASSERT_EQ(records.size(), host.numbers.size() + 1);
    std::size_t numbersSeen = 0;
    for (std::size_t i = 0; i < host.numbers.size(); ++i) {
      // No field of these files holds a comma, so a record splits at every one.
      const std::vector<std::string> fields = split(records[i + 1], ",");
      ASSERT_EQ(fields.size(), host.numbers[i].size()) << records[i + 1];
      for (std::size_t c = 0; c < fields.size(); ++c) {
        const std::optional<double> expected = host.numbers[i][c];
        if (!expected) continue;
        ++numbersSeen;
        // Handled apart because from_chars reports an error for an empty field.
        if (std::isnan(*expected)) {
          EXPECT_EQ(fields[c], "");
          continue;
        }
        double read = 0;
        const auto res =
            std::from_chars(fields[c].data(), fields[c].data() + fields[c].size(), read);
        EXPECT_EQ(res.ec, std::errc());
        // Without this check a field such as "1.5x" would pass as 1.5, since from_chars stops at
        // the first character it cannot use.
        EXPECT_EQ(res.ptr, fields[c].data() + fields[c].size()) << fields[c];
        // Comparing bytes tells -0.0 from 0.0, which == would treat as equal.
        EXPECT_EQ(std::memcmp(&read, &*expected, sizeof read), 0)
            << "case " << i << " column " << c << ": " << fields[c];
      }
    }
    // Keeps the test from passing on a table in which no number was compared.
    EXPECT_GT(numbersSeen, 0u);
  }
}

TEST(ResultsCsv, AStoppedRunSavesNothing) {
  for (const char* input : {"stop_code_out_of_range.txt", "stop_empty_category.txt"}) {
    SCOPED_TRACE(input);
    TempDir dir;
    TableHost host(fixture(input), dir / "report.txt", dir / "table.csv");
    EXPECT_NE(dravik::runConversion(host), dravik::RunOutcome::Completed);
    EXPECT_EQ(host.saveCalls, 0);
    EXPECT_FALSE(fs::exists(dir / "table.csv"));
  }
}

TEST(ResultsCsv, EncodingsAreNamedAsTheCommandTakesThem) {
  EXPECT_EQ(dravik::csvEncodingNamed("utf-8"), dravik::CsvEncoding::Utf8);
  EXPECT_EQ(dravik::csvEncodingNamed("utf-8-bom"), dravik::CsvEncoding::Utf8WithBom);
  EXPECT_EQ(dravik::csvEncodingNamed("cp932"), dravik::CsvEncoding::Cp932);
  for (const char* other : {"", "UTF-8", "utf8", "sjis", "cp932 "})
    EXPECT_EQ(dravik::csvEncodingNamed(other), std::nullopt) << other;
}

}  // namespace
