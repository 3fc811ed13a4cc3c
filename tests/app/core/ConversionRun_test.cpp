#include "app/core/ConversionRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/core/cost/RunCost.h"
#include "app/core/input/InputError.h"
#include "app/core/messages/RunMessages.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/report/ReportLayout.h"
#include "app/core/report/ReportWriter.h"
#include "app/core/text/TextCodec.h"
#include "tests/support/Devices.h"
#include "tests/support/ExpectedReport.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TempDir.h"
#include "tests/support/capture.h"

namespace {

namespace fs = std::filesystem;
using dravik::RunOutcome;
using testsupport::FakeHost;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

fs::path fixture(const std::string& name) { return fs::path(TEST_DATA_DIR) / name; }

const std::string kSeparator(1, static_cast<char>(fs::path::preferred_separator));

// Report bytes with the input path in place of @INPUT@.
std::string withInput(std::string report, const fs::path& input) {
  return testsupport::withInputPath(std::move(report), dravik::pathText(input));
}

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

TEST(ConversionRun, ReportsMatchTheExpectedFilesByteForByte) {
  const struct {
    const char* input;
    const char* report;
    RunOutcome outcome;
  } cases[] = {
      {"sample_age_sex.txt", "sample_age_sex.report", RunOutcome::Completed},
      {"stop_empty_category.txt", "stop_empty_category.report", RunOutcome::StoppedEmptyCategory},
      {"stop_code_out_of_range.txt", "stop_code_out_of_range.report",
       RunOutcome::StoppedOutOfRange},
      {"two_categories.txt", "two_categories.report", RunOutcome::Completed},
      {"three_categories.txt", "three_categories.report", RunOutcome::Completed},
      {"labels_fullwidth_sjis.txt", "labels_fullwidth_sjis.report", RunOutcome::Completed},
      {"labels_fullwidth_utf8_bom.txt", "labels_fullwidth_sjis.report", RunOutcome::Completed},
      {"labels_fullwidth_utf16le_bom.txt", "labels_fullwidth_sjis.report", RunOutcome::Completed},
      {"label_not_in_cp932_utf8_bom.txt", "label_not_in_cp932_utf8_bom.report",
       RunOutcome::Completed},
      {"no_variables.txt", "no_variables.report", RunOutcome::Completed},
      {"no_cases.txt", "no_cases.report", RunOutcome::Completed},
      {"no_cases_categorical.txt", "no_cases_categorical.report", RunOutcome::StoppedEmptyCategory},
      // A CSV file in code page 932: quoted commas, quotes and a line end, empty
      // fields quoted and not, the trail byte "\" of "表" and "ソ", "①髙", CR LF,
      // LF and CR record ends and no final one.
      {"csv/survey_tricky_cp932.csv", "csv/survey_tricky_cp932.report", RunOutcome::Completed},
      {"equal_values_nan.txt", "equal_values_nan.report", RunOutcome::Completed},
      {"stop_decimal_comma.txt", "stop_decimal_comma.report", RunOutcome::StoppedOutOfRange},
      // The second pass reads the lines the first pass counted as data, even
      // though two content lines begin with "/" (both split the same without it).
      {"label_and_count_lines_begin_with_slash.txt", "sample_age_sex.report",
       RunOutcome::Completed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    FakeHost host(fixture(c.input), dir / "report.txt");
    EXPECT_EQ(dravik::runConversion(host), c.outcome);
    EXPECT_EQ(host.disableGoCalls, 1);
    EXPECT_EQ(host.closeWindowCalls, 1);
    // A stop rule closes the report itself; a completed run leaves that to the
    // window's closing.
    EXPECT_EQ(host.reportOpenAtClose, c.outcome == RunOutcome::Completed);
    host.writer().close();
    EXPECT_EQ(readBytes(dir / "report.txt"),
              withInput(readBytes(fixture(c.report)), fixture(c.input)));
  }
}

// The report of a completed conversion of sample_age_sex.txt, copied to
// `input`, written in `dir`.
std::string reportOfTheSampleAt(const TempDir& dir, const fs::path& input) {
  fs::copy_file(fixture("sample_age_sex.txt"), input);
  FakeHost host(input, dir / "report.txt");
  EXPECT_EQ(dravik::runConversion(host), RunOutcome::Completed);
  host.writer().close();
  return readBytes(dir / "report.txt");
}

TEST(ConversionRun, TheInputPathIsWrittenInCodePage932) {
  TempDir dir;
  const fs::path folder = dir.path() / dravik::pathFromText("\xE8\xAA\xBF\xE6\x9F\xBB");  // 調査
  fs::create_directory(folder);
  const std::string report = reportOfTheSampleAt(dir, folder / "sample.txt");
  EXPECT_EQ(report.substr(0, report.find("\r\n")), "Data file..." + dravik::pathText(dir.path()) +
                                                       kSeparator + "\x92\xB2\x8D\xB8" +
                                                       kSeparator + "sample.txt");
}

#ifndef _WIN32
// A Linux file name may hold a line end; the header shows it as the messages
// do, and the report keeps its CR LF lines.
TEST(ConversionRun, ALineEndInTheInputsNameKeepsTheHeadersLines) {
  TempDir dir;
  const std::string report = reportOfTheSampleAt(dir, dir / "in\nput\r.txt");
  EXPECT_EQ(report.substr(0, report.find("\r\n")),
            "Data file..." + dravik::pathText(dir.path()) + "/in\\x0Aput\\x0D.txt");
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (report[i] == '\n') {
      EXPECT_TRUE(i > 0 && report[i - 1] == '\r') << i;
    }
    if (report[i] == '\r') {
      EXPECT_TRUE(i + 1 < report.size() && report[i + 1] == '\n') << i;
    }
  }
}
#endif

TEST(ConversionRun, CancellingADialogWritesNothing) {
  TempDir dir;
  FakeHost host(std::nullopt, dir / "report.txt");
  EXPECT_EQ(dravik::runConversion(host), RunOutcome::Cancelled);
  EXPECT_EQ(host.reportDialogs, 0);

  host.setPaths(fixture("sample_age_sex.txt"), std::nullopt);
  EXPECT_EQ(dravik::runConversion(host), RunOutcome::Cancelled);
  EXPECT_EQ(host.inputDialogs, 2);  // a second GO starts again from the input dialog
  EXPECT_EQ(host.reportDialogs, 1);
  EXPECT_EQ(host.reportsCreated, 0);
  EXPECT_EQ(host.disableGoCalls, 0);
  EXPECT_EQ(host.closeWindowCalls, 0);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ConversionRun, AnInputThatCannotBeOpenedFailsBeforeTheReportDialog) {
  TempDir dir;
  FakeHost host(dir / "missing.txt", dir / "report.txt");
  EXPECT_EQ(testsupport::whatOf([&] { dravik::runConversion(host); }),
            "missing.txt: cannot open the file: No such file or directory");
  EXPECT_EQ(host.reportDialogs, 0);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ConversionRun, AReportThatCannotBeCreatedLeavesGoEnabled) {
  TempDir dir;
  const fs::path report = dir / "no such folder" / "report.txt";
  FakeHost host(fixture("sample_age_sex.txt"), report);
  EXPECT_EQ(testsupport::whatOf([&] { dravik::runConversion(host); }),
            "cannot create the report file \"" + report.string() + "\": No such file or directory");
  EXPECT_EQ(host.disableGoCalls, 0);
}

TEST(ConversionRun, TheReportNeverReplacesTheInput) {
  TempDir dir;
  const fs::path input = dir / "data.txt";
  fs::copy_file(fixture("sample_age_sex.txt"), input);
  fs::create_hard_link(input, dir / "hardlink.txt");
  std::vector<fs::path> reports = {input, dir.path() / "." / "data.txt", dir / "hardlink.txt"};
  std::error_code noSymlink;
  fs::create_symlink(input, dir / "symlink.txt", noSymlink);
  if (noSymlink)
    std::cout << "[ SKIPPED  ] a symbolic link as the report: " << noSymlink.message() << '\n';
  else
    reports.push_back(dir / "symlink.txt");
  const std::string original = readBytes(input);
  for (const fs::path& report : reports) {
    SCOPED_TRACE(report.string());
    FakeHost host(input, report);
    EXPECT_EQ(testsupport::whatOf([&] { dravik::runConversion(host); }),
              "the report file \"" + dravik::pathText(report) +
                  "\" is the input data file itself; choose another name for the report (the "
                  "input file was left unchanged)");
    EXPECT_EQ(host.reportsCreated, 0);
    EXPECT_EQ(host.disableGoCalls, 0);
    EXPECT_EQ(readBytes(input), original);
  }
}

// A host under which another process acts between the run's check of the
// report's name and the report's creation: the report's name becomes a link
// to the input. The check by name has passed; the open files still differ.
class LinkingHost : public FakeHost {
 public:
  using FakeHost::FakeHost;
  dravik::ReportWriter& createReport(const fs::path& path, int inputFd) override {
    fs::create_hard_link(*inputPath(), path);
    return FakeHost::createReport(path, inputFd);
  }
};

TEST(ConversionRun, AReportNameTurnedIntoTheInputAfterTheCheckLeavesTheInputWhole) {
  TempDir dir;
  const fs::path input = dir / "data.txt";
  fs::copy_file(fixture("sample_age_sex.txt"), input);
  const fs::path report = dir / "report.txt";
  const std::string original = readBytes(input);
  LinkingHost host(input, report);
  EXPECT_EQ(testsupport::whatOf([&] { dravik::runConversion(host); }),
            "the report file \"" + dravik::pathText(report) +
                "\" is the input data file itself; choose another name for the report (the "
                "input file was left unchanged)");
  EXPECT_FALSE(host.writer().isOpen());
  EXPECT_EQ(readBytes(input), original);
}

// The run header and the variable list of a file with the variables age (numeric) and region (3
// categories).
const std::vector<std::string> kHeadLines = {"Data file...@INPUT@", "", "",
                                             "CatVar[0] --> age            n_categories = 1",
                                             "CatVar[1] --> region         n_categories = 3"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The case count, the data echo and the separator after it, for a file whose
// data lines hold `rows` (age and region fields).
std::vector<std::string> echo(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::vector<std::string> lines = {"", "Number of cases = " + std::to_string(rows.size()), "",
                                    "Data..."};
  auto right = [](const std::string& text, std::size_t width) {
    return std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
  };
  for (std::size_t i = 0; i < rows.size(); ++i)
    lines.push_back(right(std::to_string(i), 5) + ": " + " " + right(rows[i].first, 7) + " " +
                    right(rows[i].second, 7));
  lines.push_back("");
  lines.push_back("-------------------------------------");
  return lines;
}

TEST(ConversionRun, MalformedInputFailsWithAMessageAndKeepsWhatWasWritten) {
  const std::string head = "title\n/ n\n2\n/ labels\nage region\n/ counts\n1 3\n/ data\n";
  const std::vector<std::string> block1 = {"Data file...@INPUT@", ""};
  const std::vector<std::string> age = {"", "k = 0   nCatPerVar = 1", "",
                                        "-------------------------------------"};
  const std::vector<std::string> ageHeader = {"", "k = 0   nCatPerVar = 1", ""};
  const std::vector<std::string> regionHeader = {"", "k = 1   nCatPerVar = 3", ""};
  const char* const marker = " (a line beginning with \"/\", which ";

  const struct {
    const char* what;
    std::string input;
    std::string message;
    std::vector<std::string> report;
  } cases[] = {
      {"empty file", "",
       std::string("in.txt: the file ends without the first section marker line") + marker +
           "opens the count section)",
       block1},
      {"no marker line", "title\n  / not a marker\n",
       std::string("in.txt:2: the file ends without the first section marker line") + marker +
           "opens the count section)",
       block1},
      {"no count line", "title\n/ n\n",
       std::string("in.txt:2: the file ends right after the first section marker line") + marker +
           "opens the count section): the count line is missing",
       block1},
      {"count line with a word", "/\n3 variables\n",
       "in.txt:2: the count line \"3 variables\" is not a 32-bit integer: it must hold the number "
       "of variables and nothing else",
       block1},
      {"count line beginning with a slash", "/\n/2\n/\na b\n/\n1 1\n/\n1 2\n/\n",
       "in.txt:2: the count line \"/2\" is not a 32-bit integer: it must hold the number of "
       "variables and nothing else",
       block1},
      {"negative count", "/\n -1 \n",
       "in.txt:2: the count line \" -1 \" is negative: the number of variables must be 0 or more",
       block1},
      {"no label section", "/\n2\n",
       std::string("in.txt:2: the file ends without the second section marker line") + marker +
           "opens the label section)",
       block1},
      {"category count not an integer", "/\n2\n/\nage region\n/\n1 three\n",
       "in.txt:6: category count of variable 2 (region): \"three\" is not a 32-bit integer",
       block1},
      {"category count missing", "/\n2\n/\nage region\n/\n1\n/\n",
       "in.txt:6: the category-count line has 1 field for 2 variables: variable 2 (region) has no "
       "category count",
       block1},
      {"no data section", "/\n2\n/\nage region\n/\n1 3\n",
       std::string("in.txt:6: the file ends without the fourth section marker line") + marker +
           "opens the data section)",
       kHeadLines},
      {"data section not closed", head + "23 1\n35 2\n",
       std::string("in.txt:10: the data section is not closed: the file ends without the fifth "
                   "section marker line") +
           marker + "closes the data section)",
       kHeadLines},
      {"value not a number", head + "23 1\n4x 2\n41 3\n/\n",
       "in.txt:10: variable 1 (age): \"4x\" is not a number",
       kHeadLines + echo({{"23", "1"}, {"4x", "2"}, {"41", "3"}}) + ageHeader},
      {"long value, cut in the message", head + "23 1\n" + std::string(40, '9') + "x 2\n41 3\n/\n",
       "in.txt:10: variable 1 (age): \"" + std::string(40, '9') + "...\" is not a number",
       kHeadLines + echo({{"23", "1"}, {std::string(40, '9') + "x", "2"}, {"41", "3"}}) +
           ageHeader},
      {"value missing", head + "23 1\n\n41 3\n/\n",
       "in.txt:10: variable 1 (age): the field is missing: a numeric variable needs a number; "
       "line 10 has no fields; 2 variables are declared",
       kHeadLines + echo({{"23", "1"}, {"", ""}, {"41", "3"}}) + ageHeader},
      {"value beyond the double range", head + "23 1\n35 2\n1e999 3\n/\n",
       "in.txt:11: variable 1 (age): \"1e999\" is beyond the range of a double",
       kHeadLines + echo({{"23", "1"}, {"35", "2"}, {"1e999", "3"}}) + ageHeader},
      {"code not an integer", head + "23 1\n35 2.0\n41 3\n/\n",
       "in.txt:10: variable 2 (region): \"2.0\" is not an integer: the field must be a code from 1 "
       "to 3",
       kHeadLines + echo({{"23", "1"}, {"35", "2.0"}, {"41", "3"}}) + age + regionHeader},
      {"code missing", head + "23 1\n35\n41 3\n/\n",
       "in.txt:10: variable 2 (region): the field is missing: a categorical variable needs a code "
       "from 1 to 3; line 10 has 1 field; 2 variables are declared (two separators in a row, "
       "such as \",,\", make no empty field)",
       kHeadLines + echo({{"23", "1"}, {"35", ""}, {"41", "3"}}) + age + regionHeader},
      // Every code is parsed before any is tested: the malformed one after an
      // out-of-range one fails the run instead of stopping it at the code out of range.
      {"code beyond 32 bits after a code out of range", head + "23 9\n35 2\n41 99999999999\n/\n",
       "in.txt:11: variable 2 (region): \"99999999999\" is beyond the 32-bit integer range",
       kHeadLines + echo({{"23", "9"}, {"35", "2"}, {"41", "99999999999"}}) + age + regionHeader},
      // The whole file is decoded before it is read: the bad byte is found
      // first, though the count line before it is malformed too.
      {"UTF-8 without a byte-order mark", "/\nx\n/\n\xE5\xB9\xB4\xE9\xBD\xA2\xE3\x80\x80\n",
       "in.txt:4: the byte 80 is not valid code page 932 (Shift-JIS) text; the file looks "
       "like UTF-8 without a byte-order mark: save it as Shift-JIS, or as UTF-8 with a "
       "byte-order mark",
       block1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeBytes(dir / "in.txt", c.input);
    FakeHost host(dir / "in.txt", dir / "report.txt");
    try {
      static_cast<void>(dravik::runConversion(host));
      ADD_FAILURE() << "no error";
    } catch (const dravik::InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(host.disableGoCalls, 1);
    EXPECT_EQ(host.closeWindowCalls, 0);
    // The lines are on the disk while the report is still open, and closing
    // it changes nothing.
    const std::string expected = withInput(crlfLines(c.report), dir / "in.txt");
    EXPECT_TRUE(host.writer().isOpen());
    EXPECT_EQ(readBytes(dir / "report.txt"), expected);
    host.writer().close();
    EXPECT_EQ(readBytes(dir / "report.txt"), expected);
  }
}

// A deterministic file of `cases` cases of one categorical variable with `p`
// categories drawn at random.
std::string randomCategoricalFile(int cases, int p) {
  std::string text = "random codes\n/\n1\n/\ng\n/\n" + std::to_string(p) + "\n/\n";
  std::uint32_t state = 2024;
  for (int i = 0; i < cases; ++i) {
    state = state * 1664525u + 1013904223u;
    text += std::to_string((state >> 16) % static_cast<std::uint32_t>(p) + 1) + "\n";
  }
  return text + "/\n";
}

TEST(ConversionRun, ManyCasesGiveAtMostPMinusOneComponents) {
  // With a few thousand cases the rounding remainder of the zero eigenvalue
  // passes the eigen-solver's retention threshold (see the analysis tests);
  // it must not become a component with huge or not-a-number scores.
  TempDir dir;
  writeBytes(dir / "in.txt", randomCategoricalFile(5000, 4));
  FakeHost host(dir / "in.txt", dir / "report.txt");
  ASSERT_EQ(dravik::runConversion(host), RunOutcome::Completed);
  host.writer().close();
  const std::string report = readBytes(dir / "report.txt");
  const std::size_t results = report.find("Results...\r\n\r\n");
  ASSERT_NE(results, std::string::npos);
  const std::size_t labels = results + 14;
  EXPECT_EQ(report.substr(labels, report.find("\r\n", labels) - labels),
            "       g-0       g-1       g-2");
  const std::size_t lambda = report.find("Lambda...\r\n") + 11;
  EXPECT_EQ(report.find("\r\n", lambda) - lambda, 60u);  // three eigenvalues of 20 characters
  EXPECT_EQ(report.find("NaN"), std::string::npos);
}

TEST(ConversionRun, AWriteErrorStopsTheRun) {
  if (!testsupport::hasDevFull()) GTEST_SKIP() << testsupport::kNoDevFull;
  // The report of 100000 cases outgrows the writer's buffer during the data echo.
  TempDir dir;
  std::string text = "/\n1\n/\nname\n/\n0\n/\n";
  for (int i = 0; i < 100000; ++i) text += "case" + std::to_string(i) + "\n";
  writeBytes(dir / "in.txt", text + "/\n");
  FakeHost host(dir / "in.txt", "/dev/full");
  EXPECT_EQ(testsupport::whatOf([&] { dravik::runConversion(host); }),
            "cannot write the report file \"/dev/full\": No space left on device");
  EXPECT_EQ(host.closeWindowCalls, 0);
}

TEST(ConversionRun, ADeviceBeyondTheInputBoundLeavesAnExistingReportAsItWas) {
  if (!testsupport::hasDevZero()) GTEST_SKIP() << testsupport::kNoDevZero;
  // A device has no size to refuse it by before it is read; it is read before
  // the report is asked for, and refused then.
  TempDir dir;
  writeBytes(dir / "report.txt", "an earlier report\r\n");
  FakeHost host("/dev/zero", dir / "report.txt");
  dravik::RunOptions options;
  options.maxInputBytes = 1 << 20;
  EXPECT_EQ(testsupport::whatOf([&] { dravik::runConversion(host, options); }),
            "zero: the file is larger than 1048576 bytes, the most one run reads; split the "
            "cases over several files");
  EXPECT_EQ(readBytes(dir / "report.txt"), "an earlier report\r\n");
  EXPECT_EQ(host.closeWindowCalls, 0);
}

TEST(ConversionRun, TheFirstCodeOutOfRangeIsReportedWhateverItsSize) {
  // Codes are kept in a byte when they fit, or in two for a variable of more
  // than 255 categories; the one reported must come out exactly, however
  // large, and codes after it do not matter.
  const struct {
    int categories;
    const char* codes;
    const char* rangeLine;
    std::int32_t caseNumber, code;  // as the stop message names them
  } cases[] = {
      {3, "1 2 256 0", "item = 1,  X[3] = 256", 3, 256},
      {3, "1 2 5 1000", "item = 1,  X[3] = 5", 3, 5},
      {3, "1 2 -4 300", "item = 1,  X[3] = -4", 3, -4},
      {3, "3 1 2147483647 -2147483648", "item = 1,  X[3] = 2147483647", 3, 2147483647},
      {3, "1 0 -1", "item = 1,  X[2] = 0", 2, 0},
      {3, "2 1 255 3", "item = 1,  X[3] = 255", 3, 255},
      {300, "1 300 65536 0", "item = 1,  X[3] = 65536", 3, 65536},
      {300, "1 2 301 70000", "item = 1,  X[3] = 301", 3, 301},
      {300, "299 65535 2", "item = 1,  X[2] = 65535", 2, 65535},
      {300, "300 0 -1", "item = 1,  X[2] = 0", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codes);
    std::string text = "/\n1\n/\ng\n/\n" + std::to_string(c.categories) + "\n/\n";
    for (char ch : std::string(c.codes)) text += ch == ' ' ? '\n' : ch;
    TempDir dir;
    writeBytes(dir / "in.txt", text + "\n/\n");
    FakeHost host(dir / "in.txt", dir / "report.txt");
    EXPECT_EQ(dravik::runConversion(host), RunOutcome::StoppedOutOfRange);
    const std::string report = readBytes(dir / "report.txt");
    const std::string end = "k = 0   nCatPerVar = " + std::to_string(c.categories) +
                            "\r\n\r\n\r\nThe value read is Out of the range.\r\n" +
                            std::string(c.rangeLine) + "\r\n";
    ASSERT_GE(report.size(), end.size());
    EXPECT_EQ(report.substr(report.size() - end.size()), end);
    ASSERT_TRUE(host.stop.has_value());
    EXPECT_EQ(host.stop->caseNumber, c.caseNumber);
    EXPECT_EQ(host.stop->code, c.code);
    EXPECT_EQ(host.stop->line, 7 + c.caseNumber);
  }
}

// A stop is told to the host, in words that name the variable, the line and
// the cause, before the window closes, so that its closing can say it.
TEST(ConversionRun, AStopTellsTheHostWhyBeforeTheWindowCloses) {
  const struct {
    const char* input;
    std::string message;
  } cases[] = {
      {"stop_code_out_of_range.txt",
       "stop_code_out_of_range.txt:10: stopped at a code out of range: variable 1 (region) has "
       "the code 4 in case 2, outside the range 1 to 3 of its categories; the report ends with "
       "the variable and case that hold it"},
      {"stop_empty_category.txt",
       "stop_empty_category.txt:7: stopped at a category without cases: variable 2 (region) has "
       "no case in category 3 of its 3 categories; the report ends with the empty categories of "
       "the variable"},
      {"no_cases_categorical.txt",
       "no_cases_categorical.txt:7: stopped at a category without cases: variable 1 (region) has "
       "no case in any of its 3 categories; the report ends with the empty categories of the "
       "variable"},
      // "0,9167" is two fields: the code of the next variable is 9167.
      {"stop_decimal_comma.txt",
       "stop_decimal_comma.txt:10: stopped at a code out of range: variable 2 (genre) has the "
       "code 9167 in case 2, outside the range 1 to 3 of its categories; line 10 has 3 fields; 2 "
       "variables are declared: a separator inside a text (a blank, tab, comma, slash or "
       "ideographic space) or a decimal comma may have shifted the fields; the report ends with "
       "the variable and case that hold it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    FakeHost host(fixture(c.input), dir / "report.txt");
    const RunOutcome outcome = dravik::runConversion(host);
    ASSERT_TRUE(host.stop.has_value());
    EXPECT_EQ(host.stop->outcome, outcome);
    EXPECT_EQ(host.closeWindowCallsAtStop, 0);
    EXPECT_EQ(host.closeWindowCalls, 1);
    EXPECT_EQ(dravik::stopMessage(*host.stop), c.message);
  }
  TempDir dir;
  FakeHost host(fixture("sample_age_sex.txt"), dir / "report.txt");
  ASSERT_EQ(dravik::runConversion(host), RunOutcome::Completed);
  EXPECT_FALSE(host.stop.has_value());
}

TEST(ConversionRun, FieldsAreAlignedByCharactersWhateverTheirBytes) {
  // Short texts that are not ASCII, beside ASCII ones of the same byte count:
  // widths count characters, and the report holds their code page 932 form.
  const struct {
    const char* field;  // UTF-8
    const char* echo;   // the echo's field: a blank, right-aligned in 7
    const char* cell;   // the results cell: a blank and the text, right-aligned in 10
  } cases[] = {
      {"abc", "     abc", "       abc"},
      {"\xE5\xB9\xB4", "       \x94\x4E", "         \x94\x4E"},  // 年: 3 bytes, 1 character
      {"\xEF\xBD\xB1x", "      \xB1x", "        \xB1x"},         // half-width katakana
      {"caf\xC3\xA9", "    caf?", "      caf?"},                 // é has no code page 932 form
      {"\xEF\xBC\xA1\xEF\xBC\x90\xEF\xBC\x91", "     \x82\x60\x82\x4F\x82\x50",
       "       \x82\x60\x82\x4F\x82\x50"},                              // 9 bytes, 3 characters
      {"1234567\xE5\xB9\xB4", " 1234567\x94\x4E", " 1234567\x94\x4E"},  // longer than both widths
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    TempDir dir;
    writeBytes(dir / "in.txt",
               "\xEF\xBB\xBF/\n1\n/\nid\n/\n0\n/\n" + std::string(c.field) + "\n/\n");
    FakeHost host(dir / "in.txt", dir / "report.txt");
    ASSERT_EQ(dravik::runConversion(host), RunOutcome::Completed);
    host.writer().close();
    const std::string report = readBytes(dir / "report.txt");
    EXPECT_NE(report.find("\r\n    0: " + std::string(c.echo) + "\r\n"), std::string::npos);
    EXPECT_EQ(report.substr(report.size() - std::string(c.cell).size() - 2),
              std::string(c.cell) + "\r\n");
  }
}

TEST(ConversionRun, AStopRuleComesBeforeAMalformedFieldOfALaterVariable) {
  // The fields of every variable are parsed in one pass over the data lines,
  // but a malformed one is reported only when its variable's turn comes.
  TempDir dir;
  writeBytes(dir / "in.txt", "/\n2\n/\nregion age\n/\n3 1\n/\n9 x\n1 2\n2 3\n3 4\n/\n");
  FakeHost host(dir / "in.txt", dir / "report.txt");
  EXPECT_EQ(dravik::runConversion(host), RunOutcome::StoppedOutOfRange);
  const std::string report = readBytes(dir / "report.txt");
  EXPECT_EQ(report.substr(report.size() - 21), "item = 1,  X[1] = 9\r\n");
}

/// A FakeHost that keeps every progress report.
class ProgressHost : public FakeHost {
 public:
  using FakeHost::FakeHost;
  struct Report {
    dravik::RunStage stage;
    std::int64_t done, total;
    int variable, variableCount, categories;
    std::string label;
  };
  std::vector<Report> reports;
  void progress(const dravik::RunProgress& where) override {
    reports.push_back({where.stage, where.done, where.total, where.variable, where.variableCount,
                       where.categories, std::string(where.label)});
  }
};

// Stages and variables in order, `done` rising within each and bounded by
// `total`; every stage but the last one reported finishes.
void expectOrderly(const std::vector<ProgressHost::Report>& reports) {
  for (std::size_t r = 1; r < reports.size(); ++r) {
    SCOPED_TRACE("report " + std::to_string(r));
    const auto& a = reports[r - 1];
    const auto& b = reports[r];
    EXPECT_LE(b.done, b.total);
    const bool sameStep = a.stage == b.stage && a.variable == b.variable;
    if (sameStep) {
      EXPECT_GT(b.done, a.done);
    } else {
      EXPECT_TRUE(a.stage < b.stage || (a.stage == b.stage && a.variable < b.variable));
      EXPECT_EQ(a.done, a.total);  // the step before is finished
      EXPECT_EQ(b.done, 0);        // and the new one starts from nothing
    }
  }
}

TEST(ConversionRun, ProgressComesInOrderStageByStage) {
  using dravik::RunStage;
  {
    TempDir dir;
    ProgressHost host(fixture("sample_age_sex.txt"), dir / "report.txt");
    ASSERT_EQ(dravik::runConversion(host), RunOutcome::Completed);
    const struct {
      RunStage stage;
      std::int64_t done, total;
      int variable, variableCount, categories;
      const char* label;
    } expected[] = {
        {RunStage::ReadingInput, 0, 1, -1, 0, 0, ""}, {RunStage::ReadingInput, 1, 1, -1, 0, 0, ""},
        {RunStage::Sections, 0, 1, -1, 0, 0, ""},     {RunStage::Sections, 1, 1, -1, 0, 0, ""},
        {RunStage::DataLines, 0, 4, -1, 2, 0, ""},    {RunStage::DataLines, 4, 4, -1, 2, 0, ""},
        {RunStage::Variable, 0, 4, 0, 2, 1, "age"},   {RunStage::Variable, 4, 4, 0, 2, 1, "age"},
        {RunStage::Variable, 0, 4, 1, 2, 0, "sex"},   {RunStage::Variable, 4, 4, 1, 2, 0, "sex"},
        {RunStage::Results, 0, 4, -1, 2, 0, ""},      {RunStage::Results, 4, 4, -1, 2, 0, ""},
    };
    ASSERT_EQ(host.reports.size(), std::size(expected));
    for (std::size_t r = 0; r < host.reports.size(); ++r) {
      SCOPED_TRACE("report " + std::to_string(r));
      const auto& got = host.reports[r];
      const auto& want = expected[r];
      EXPECT_EQ(got.stage, want.stage);
      EXPECT_EQ(got.done, want.done);
      EXPECT_EQ(got.total, want.total);
      EXPECT_EQ(got.variable, want.variable);
      EXPECT_EQ(got.variableCount, want.variableCount);
      EXPECT_EQ(got.categories, want.categories);
      EXPECT_EQ(got.label, want.label);
    }
  }
  {
    // Long stages report every 65536 cases on the way.
    TempDir dir;
    writeBytes(dir / "in.txt", randomCategoricalFile(150000, 4));
    ProgressHost host(dir / "in.txt", dir / "report.txt");
    ASSERT_EQ(dravik::runConversion(host), RunOutcome::Completed);
    expectOrderly(host.reports);
    for (const RunStage stage : {RunStage::DataLines, RunStage::Results}) {
      std::vector<std::int64_t> done;
      for (const auto& r : host.reports)
        if (r.stage == stage) done.push_back(r.done);
      EXPECT_EQ(done, (std::vector<std::int64_t>{0, 65536, 131072, 150000}));
    }
    EXPECT_EQ(host.reports.back().stage, RunStage::Results);
    EXPECT_EQ(host.reports.back().done, 150000);
  }
  {
    // A run stopped by a rule ends within its variable.
    TempDir dir;
    ProgressHost host(fixture("stop_code_out_of_range.txt"), dir / "report.txt");
    ASSERT_EQ(dravik::runConversion(host), RunOutcome::StoppedOutOfRange);
    expectOrderly(host.reports);
    ASSERT_FALSE(host.reports.empty());
    EXPECT_EQ(host.reports.back().stage, RunStage::Variable);
    EXPECT_EQ(host.reports.back().variable, 0);
    EXPECT_EQ(host.reports.back().done, 0);
  }
}

}  // namespace

namespace {

TEST(ReportSize, TheLowerBoundOfTheDiskCheckHoldsAndIsClose) {
  // The disk check refuses a report by reportBytesAtLeast before anything is
  // written: the bound must never exceed what a completed report writes (or a
  // report that fits would be refused), and at many categories it must count
  // the indicator, weight and result lines, which outgrow the echo.
  const struct {
    std::vector<std::int32_t> categories;
    std::int32_t cases;
  } cases[] = {{{1, 3, 0}, 12}, {{250}, 500}, {{300}, 700}, {{1, 400, 2}, 900}};
  for (const auto& c : cases) {
    std::string text = "title\n/\n" + std::to_string(c.categories.size()) + "\n/\n";
    for (std::size_t k = 0; k < c.categories.size(); ++k) text += "v" + std::to_string(k) + " ";
    text += "\n/\n";
    for (const std::int32_t p : c.categories) text += std::to_string(p) + " ";
    text += "\n/\n";
    for (std::int32_t i = 0; i < c.cases; ++i) {
      for (const std::int32_t p : c.categories)
        text += std::to_string(p > 1 ? (i * 7 + i / 3) % p + 1 : i % 5 + 1) + " ";
      text += "\n";
    }
    text += "/\n";
    TempDir dir;
    writeBytes(dir / "in.txt", text);
    FakeHost host(dir / "in.txt", dir / "report.txt");
    ASSERT_EQ(dravik::runConversion(host), RunOutcome::Completed) << text.substr(0, 40);
    host.writer().close();
    const double size = static_cast<double>(fs::file_size(dir / "report.txt"));
    const double bound = dravik::reportBytesAtLeast(c.categories, c.cases);
    SCOPED_TRACE(std::to_string(c.categories.back()) + " categories");
    EXPECT_LE(bound, size);
    if (c.categories.size() > 1 ? c.categories[1] > 250 : c.categories[0] > 250) {
      EXPECT_GE(bound, 0.8 * size);
    }
  }
}

}  // namespace

namespace {

// Records the progress reports within the variable stage.
class ProgressRecorder : public FakeHost {
 public:
  using FakeHost::FakeHost;
  void progress(const dravik::RunProgress& where) override {
    if (where.stage == dravik::RunStage::Variable && where.done > 0 && where.done < where.total)
      within.push_back(where.done);
  }
  std::vector<std::int64_t> within;
};

TEST(VariableProgress, ALongVariableReportsProgressWhileItIsConverted) {
  // The literal solver steps once per eigenvector, the exact one's variable
  // once per 256 report lines (indicator and weight lines); between the
  // variable's start and end the share shown only grows.
  const struct {
    int categories;
    int cases;
    std::size_t atLeast;
  } cases[] = {{120, 240, 119}, {300, 1200, 1200 / 256 + 300 / 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.categories) + " categories");
    std::string text = "title\n/\n1\n/\ncode\n/\n" + std::to_string(c.categories) + "\n/\n";
    for (int i = 0; i < c.cases; ++i)
      text += std::to_string((i < c.categories ? i : i * 7 + i / 5) % c.categories + 1) + "\n";
    text += "/\n";
    TempDir dir;
    writeBytes(dir / "in.txt", text);
    ProgressRecorder host(dir / "in.txt", dir / "report.txt");
    ASSERT_EQ(dravik::runConversion(host), RunOutcome::Completed);
    EXPECT_GE(host.within.size(), c.atLeast);
    EXPECT_TRUE(std::is_sorted(host.within.begin(), host.within.end()));
  }
}

}  // namespace
