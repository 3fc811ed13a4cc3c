// Broken and absurd inputs: every one ends in a clear message, the input file
// is never changed, and the report that was started is a closed, readable
// file of whole lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/ConversionRun.h"
#include "app/core/cost/Limits.h"
#include "app/core/input/InputError.h"
#include "app/core/input/InputFile.h"
#include "app/core/report/ReportWriter.h"
#include "tests/support/Devices.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FakeHost;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

// What a file looked like: its bytes and its modification time.
struct Snapshot {
  std::string bytes;
  fs::file_time_type modified;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const fs::path& path) { return {readBytes(path), fs::last_write_time(path)}; }

std::string withoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Runs one conversion; returns the message of the error it raised, or "" when
// it raised none.
std::string messageOfRun(FakeHost& host) {
  try {
    static_cast<void>(dravik::runConversion(host));
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Every report the run started holds whole CR LF lines from its header on.
void expectWholeLines(const std::string& report) {
  ASSERT_EQ(report.rfind("Data file...", 0), 0u);
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (report[i] == '\n') {
      ASSERT_EQ(report[i - 1], '\r') << "at byte " << i;
    }
  }
}

// Each file in tests/data/bad/ shows one fault; its .message file holds the
// exact message the run gives for it. A run beyond its bounds of work or
// memory is refused before the report is created; every other fault is found
// while the report is written.
TEST(BadInput, EachFileGivesItsMessageAndLeavesTheInputAlone) {
  const std::vector<std::string> refusedBeforeTheReport = {"run_memory_too_large.txt",
                                                           "run_work_too_large.txt"};
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(fs::path(TEST_DATA_DIR) / "bad"))
    if (entry.path().extension() == ".txt") inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_GE(inputs.size(), 15u);

  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    fs::path messageFile = input;
    messageFile.replace_extension(".message");
    ASSERT_TRUE(fs::exists(messageFile));
    const std::string expected = withoutLineEnd(readBytes(messageFile));

    const Snapshot before = snapshot(input);
    TempDir dir;
    FakeHost host(input, dir / "report.txt");
    EXPECT_EQ(messageOfRun(host), expected);
    EXPECT_EQ(host.closeWindowCalls, 0);  // a failure never closes the window
    host.writer().close();
    EXPECT_TRUE(snapshot(input) == before);
    if (std::find(refusedBeforeTheReport.begin(), refusedBeforeTheReport.end(),
                  input.filename().string()) != refusedBeforeTheReport.end())
      EXPECT_FALSE(fs::exists(dir / "report.txt"));
    else
      expectWholeLines(readBytes(dir / "report.txt"));
  }
}

// A file whose name or first bytes make it a workbook or a statistics file is
// refused by that format's reader, which says what the file is, whatever else
// it says it is: never called text that is no Shift-JIS by the sectioned
// file's reader.
TEST(BadInput, AFileNamedOrMadeAsAWorkbookOrStatisticsFileIsToldWhatItIs) {
  const fs::path data(TEST_DATA_DIR);
  const std::string text = "id,age\nA,1\n";
  const struct {
    const char* fixture;  // under tests/data; null: `text`
    const char* name;
    std::string message;
  } cases[] = {
      {"xlsx/bad_compound_file.xlsx", "locked.xlsx",
       "locked.xlsx: the file is an Excel 97-2003 workbook (.xls) or a workbook protected by a "
       "password, which are not read: save it as an Excel workbook (.xlsx) without a password"},
      {"xlsx/bad_compound_file.xlsx", "LOCKED.XLSX",
       "LOCKED.XLSX: the file is an Excel 97-2003 workbook (.xls) or a workbook protected by a "
       "password, which are not read: save it as an Excel workbook (.xlsx) without a password"},
      {"xlsx/bad_truncated.xlsx", "cut.xlsx",
       "cut.xlsx: the file is damaged: its zip archive's directory cannot be read"},
      {"xlsx/bad_no_workbook_part.xlsx", "other.zip",
       "other.zip: the file is a zip archive but no Excel workbook (.xlsx): it has no part "
       "\"xl/workbook.xml\""},
      {nullptr, "text.sav",
       "text.sav: is neither an SPSS (.sav, .zsav) nor a Stata (.dta) file: it begins with the "
       "bytes 69 64 2C 61"},
      {nullptr, "text.DTA",
       "text.DTA: is neither an SPSS (.sav, .zsav) nor a Stata (.dta) file: it begins with the "
       "bytes 69 64 2C 61"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path input = dir / c.name;
    writeBytes(input, c.fixture != nullptr ? readBytes(data / c.fixture) : text);
    FakeHost host(input, dir / "report.txt");
    EXPECT_EQ(messageOfRun(host), c.message);
  }
}

// A count line and a category-count line that declare a million variables,
// and a million empty data lines: three megabytes of input whose data echo
// alone would take eight terabytes. The run refuses before the echo starts.
TEST(BadInput, AnEchoThatCannotFitOnItsDiskIsRefusedBeforeItStarts) {
  TempDir dir;
  const int many = 1000000;
  std::string text = "title\n/\n" + std::to_string(many) + "\n/\n\n/\n";
  for (int k = 0; k < many; ++k) text += "0 ";
  text += "\n/\n" + std::string(static_cast<std::size_t>(many), '\n') + "/\n";
  writeBytes(dir / "in.txt", text);

  FakeHost host(dir / "in.txt", dir / "report.txt");
  const std::string message = messageOfRun(host);
  EXPECT_EQ(message.rfind("the report \"" + (dir / "report.txt").string() +
                              "\" would need at least 8000009 MB for the echo of 1000000 cases "
                              "of 1000000 variables, but only ",
                          0),
            0u)
      << message;
  host.writer().close();
  const std::string report = readBytes(dir / "report.txt");
  expectWholeLines(report);
  // The run header, the variable list and the case count are there; the echo is not.
  EXPECT_TRUE(report.ends_with("Number of cases = 1000000\r\n"))
      << report.substr(report.size() - 80);
}

TEST(BadInput, AFileBeyondTheSizeBoundIsRefusedBeforeTheReportIsAskedFor) {
  TempDir dir;
  // A sparse file: its size is beyond the bound, its blocks take no disk.
  writeBytes(dir / "huge.txt", "");
  fs::resize_file(dir / "huge.txt", dravik::kMaxInputBytes + 1);
  FakeHost host(dir / "huge.txt", dir / "report.txt");
  EXPECT_EQ(messageOfRun(host),
            "huge.txt: the file is larger than 2 GiB, the most one run reads; split the cases "
            "over several files");
  EXPECT_EQ(host.reportDialogs, 0);
  EXPECT_FALSE(fs::exists(dir / "report.txt"));
}

TEST(BadInput, AStreamIsReadOnlyUpToTheSizeBound) {
  if (!testsupport::hasDevZero()) GTEST_SKIP() << testsupport::kNoDevZero;
  // An endless device: reading stops at the bound (small here) with the same
  // message, instead of filling the memory.
  dravik::InputFile input("/dev/zero", 1 << 20);
  try {
    input.load();
    ADD_FAILURE() << "no error";
  } catch (const dravik::InputError& e) {
    EXPECT_EQ(std::string(e.what()),
              "zero: the file is larger than 1048576 bytes, the most one run reads; split the "
              "cases over several files");
  }
}

TEST(BadInput, TheCategoryBoundItselfIsAccepted) {
  // A count of exactly the bound passes the first pass (one over it is the
  // category_count_too_large fixture); with a single case the run then stops
  // at the empty categories, as it would for any count.
  TempDir dir;
  writeBytes(dir / "in.txt",
             "title\n/\n1\n/\ng\n/\n" + std::to_string(dravik::kMaxCategories) + "\n/\n1\n/\n");
  FakeHost host(dir / "in.txt", dir / "report.txt");
  EXPECT_EQ(dravik::runConversion(host), dravik::RunOutcome::StoppedEmptyCategory);
  const std::string report = readBytes(dir / "report.txt");
  EXPECT_NE(report.find("sum = 0, for item = 1, category = " +
                        std::to_string(dravik::kMaxCategories) + "\r\n"),
            std::string::npos);
}

}  // namespace
