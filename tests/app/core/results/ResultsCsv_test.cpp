#include "app/core/results/ResultsCsv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/ConversionRun.h"
#include "app/core/RunOptions.h"
#include "app/core/RunOutputs.h"
#include "app/core/results/ResultsModel.h"
#include "tests/support/Devices.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TempDir.h"
#include "tests/support/capture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FakeHost;
using testsupport::readBytes;
using testsupport::TempDir;

fs::path fixture(const std::string& name) { return fs::path(TEST_DATA_DIR) / name; }

/// Every number of a completed run's results model as the run computed it:
/// one row of optional doubles per case; no value for a text column.
using ResultNumbers = std::vector<std::vector<std::optional<double>>>;

ResultNumbers numbersOf(const dravik::ResultsModel& results) {
  ResultNumbers numbers;
  dravik::ResultsModel::Rows rows(results);
  while (rows.next()) {
    std::vector<std::optional<double>>& row = numbers.emplace_back();
    for (int column = 0; column < rows.columnCount(); ++column) {
      const dravik::ResultCell cell = rows.cell(column);
      if (cell.kind == dravik::CellKind::Text)
        row.push_back(std::nullopt);
      else
        row.push_back(cell.number);
    }
  }
  return numbers;
}

/// The options of a run that saves its table at `table` in UTF-8.
dravik::RunOptions tableAt(const fs::path& table) {
  dravik::RunOptions options;
  options.save(dravik::kCsvOutput, dravik::OutputPlace::file(table));
  return options;
}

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
    FakeHost host(fixture(input), dir / "report.txt");
    ResultNumbers numbers;
    int inspected = 0;
    ASSERT_EQ(dravik::runConversion(host, tableAt(dir / "table.csv"),
                                    [&](const dravik::ResultsModel& results) {
                                      ++inspected;
                                      numbers = numbersOf(results);
                                    }),
              dravik::RunOutcome::Completed);
    EXPECT_EQ(inspected, 1);
    EXPECT_EQ(host.closeWindowCalls, 1);
    std::vector<std::string> records = split(readBytes(dir / "table.csv"), "\r\n");
    ASSERT_EQ(records.back(), "");  // the last record ends with CR LF too
    records.pop_back();
    ASSERT_EQ(records.size(), numbers.size() + 1);
    std::size_t numbersSeen = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      // No field of these files holds a comma, so a record splits at every one.
      const std::vector<std::string> fields = split(records[i + 1], ",");
      ASSERT_EQ(fields.size(), numbers[i].size()) << records[i + 1];
      for (std::size_t c = 0; c < fields.size(); ++c) {
        const std::optional<double> expected = numbers[i][c];
        if (!expected) continue;
        ++numbersSeen;
        if (std::isnan(*expected)) {
          EXPECT_EQ(fields[c], "");
          continue;
        }
        double read = 0;
        const auto res =
            std::from_chars(fields[c].data(), fields[c].data() + fields[c].size(), read);
        EXPECT_EQ(res.ec, std::errc());
        EXPECT_EQ(res.ptr, fields[c].data() + fields[c].size()) << fields[c];
        EXPECT_EQ(std::memcmp(&read, &*expected, sizeof read), 0)
            << "case " << i << " column " << c << ": " << fields[c];
      }
    }
    EXPECT_GT(numbersSeen, 0u);
  }
}

TEST(ResultsCsv, AStoppedRunSavesNothing) {
  for (const char* input : {"stop_code_out_of_range.txt", "stop_empty_category.txt"}) {
    SCOPED_TRACE(input);
    TempDir dir;
    FakeHost host(fixture(input), dir / "report.txt");
    int inspected = 0;
    EXPECT_NE(dravik::runConversion(host, tableAt(dir / "table.csv"),
                                    [&](const dravik::ResultsModel&) { ++inspected; }),
              dravik::RunOutcome::Completed);
    EXPECT_EQ(inspected, 0);
    EXPECT_FALSE(fs::exists(dir / "table.csv"));
  }
}

// What the options ask for is saved by the run itself, after the whole report
// is on the disk: a table in the chosen place and encoding, the saving
// bracketed by its own progress stage.
TEST(RunOptions, ACompletedRunSavesTheTableWhereAndHowTheOptionsSay) {
  using dravik::OutputPlace;
  const struct {
    const char* what;
    OutputPlace table;
    dravik::CsvEncoding encoding;
    const char* saved;  // the file name the table is saved under
    std::string opening;
  } cases[] = {
      {"a file, UTF-8", OutputPlace::file("table.csv"), dravik::CsvEncoding::Utf8, "table.csv",
       "age-0,sex-0\r\n"},
      {"beside the report, for Excel", OutputPlace::besideReport(),
       dravik::CsvEncoding::Utf8WithBom, "report.csv",
       "\xEF\xBB\xBF"
       "age-0,sex-0\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dravik::RunOptions options;
    OutputPlace place = c.table;
    if (place.kind == OutputPlace::Kind::File) place.path = dir.path() / place.path;
    options.save(dravik::kCsvOutput, place);
    options.csvEncoding = c.encoding;

    struct SavingHost : FakeHost {
      using FakeHost::FakeHost;
      std::vector<std::pair<dravik::RunStage, std::int64_t>> stages;
      void progress(const dravik::RunProgress& where) override {
        stages.emplace_back(where.stage, where.done);
      }
    } host(fixture("sample_age_sex.txt"), dir / "report.txt");
    ASSERT_EQ(dravik::runConversion(host, options), dravik::RunOutcome::Completed);
    EXPECT_EQ(host.closeWindowCalls, 1);
    const std::string table = readBytes(dir / c.saved);
    EXPECT_EQ(table.substr(0, c.opening.size()), c.opening);
    ASSERT_GE(host.stages.size(), 2u);
    // The saving's units: the 4 cases and one for the table being in place.
    EXPECT_EQ(host.stages[host.stages.size() - 2],
              std::make_pair(dravik::RunStage::ResultsSaved, std::int64_t{4}));
    EXPECT_EQ(host.stages.back(), std::make_pair(dravik::RunStage::ResultsSaved, std::int64_t{5}));
    const auto saving = std::find(host.stages.begin(), host.stages.end(),
                                  std::make_pair(dravik::RunStage::ResultsSaved, std::int64_t{0}));
    EXPECT_NE(saving, host.stages.end()) << "the saving starts at 0, the report whole";
  }
}

// The saving moves as the table is written: at each MiB of it the cases
// written so far, of the cases and one more for each file (the table, the
// model), the whole only once the last file is in place, and the files in
// place in between. The host notes the report whole at the start and every
// file in place only at the end.
TEST(RunOptions, TheSavingReportsTheCasesWrittenOfEveryFile) {
  TempDir dir;
  constexpr int kCases = 60000;  // a table of about 1.3 MB: the buffer is written more than once
  std::string input = "/\n2\n/\nid x\n/\n0 1\n/\n";
  for (int i = 0; i < kCases; ++i)
    input += "c" + std::to_string(i) + " " + std::to_string(i % 977) + ".25\n";
  input += "/\n";
  testsupport::writeBytes(dir / "in.txt", input);
  dravik::RunOptions options = tableAt(dir / "table.csv");
  options.save(dravik::kModelOutput, dravik::OutputPlace::file(dir / "model.json"));
  struct SavingHost : FakeHost {
    using FakeHost::FakeHost;
    std::vector<dravik::RunProgress> saving;
    bool completeBeforeLast = false;
    void progress(const dravik::RunProgress& where) override {
      if (filesSaved()) completeBeforeLast = true;  // a report after the end
      FakeHost::progress(where);
      if (where.stage == dravik::RunStage::ResultsSaved) saving.push_back(where);
    }
  } host(dir / "in.txt", dir / "report.txt");
  ASSERT_EQ(dravik::runConversion(host, options), dravik::RunOutcome::Completed);
  ASSERT_GE(host.saving.size(), 3u);
  const std::int64_t units = 2 * (kCases + 1);
  std::int64_t last = 0;
  bool moved = false;  // a report between the start and the table in place
  for (const dravik::RunProgress& where : host.saving) {
    EXPECT_EQ(where.total, units);
    EXPECT_GE(where.done, last) << "never back";
    if (&where != &host.saving.back()) {
      EXPECT_LT(where.done, units);
    }
    if (where.done > 0 && where.done < kCases) moved = true;
    last = where.done;
  }
  EXPECT_TRUE(moved) << "the table's writes report the cases written";
  EXPECT_EQ(host.saving.front().done, 0);
  EXPECT_EQ(host.saving.back().done, units);
  EXPECT_FALSE(host.completeBeforeLast);
  EXPECT_TRUE(host.filesSaved());
  EXPECT_TRUE(host.reportComplete());
}

// A table that cannot be written fails the run with a TableError once the
// report is whole on the disk: its last lines were handed over before the
// table was begun, and the window stays open to say what failed. A table path
// that cannot be used at all (a folder) is refused before the report exists.
TEST(RunOptions, ATableThatCannotBeSavedFailsTheRunWithTheReportWhole) {
  TempDir dir;
  // A text that code page 932 cannot hold fails the table as it is written.
  testsupport::writeBytes(dir / "in.txt",
                          "\xEF\xBB\xBF/\n1\n/\nname\n/\n0\n/\nabc\ncaf\xC3\xA9\n/\n");
  FakeHost plain(dir / "in.txt", dir / "plain.txt");
  ASSERT_EQ(dravik::runConversion(plain), dravik::RunOutcome::Completed);
  plain.writer().close();

  FakeHost host(dir / "in.txt", dir / "report.txt");
  dravik::RunOptions cp932 = tableAt(dir / "table.csv");
  cp932.csvEncoding = dravik::CsvEncoding::Cp932;
  EXPECT_THROW(static_cast<void>(dravik::runConversion(host, cp932)), dravik::OutputError);
  EXPECT_EQ(host.closeWindowCalls, 0);
  EXPECT_TRUE(host.writer().isOpen());
  EXPECT_EQ(readBytes(dir / "report.txt"), readBytes(dir / "plain.txt"));
  EXPECT_FALSE(fs::exists(dir / "table.csv"));

  fs::create_directory(dir / "folder.csv");  // a folder the table cannot replace
  FakeHost refused(dir / "in.txt", dir / "refused.txt");
  EXPECT_THROW(static_cast<void>(dravik::runConversion(refused, tableAt(dir / "folder.csv"))),
               dravik::OutputError);
  EXPECT_FALSE(refused.writer().isOpen());
  EXPECT_FALSE(fs::exists(dir / "refused.txt"));
  EXPECT_TRUE(fs::is_directory(dir / "folder.csv"));
}

// The table's writer asks the host at every write of its buffer whether to go
// on: a host that stops the run then (an interrupt, the window's stop) leaves
// the old table and no temporary file, with the report whole.
TEST(RunOptions, AStopAskedForWhileTheTableIsWrittenLeavesTheOldTable) {
  struct Stop {};
  struct StoppingHost : FakeHost {
    using FakeHost::FakeHost;
    int savingReports = 0;
    void progress(const dravik::RunProgress& where) override {
      // The first report starts the saving, the next comes from the table's writer.
      if (where.stage == dravik::RunStage::ResultsSaved && where.done < where.total &&
          ++savingReports == 2)
        throw Stop();
    }
  };
  TempDir dir;
  testsupport::writeBytes(dir / "table.csv", "the old table");
  StoppingHost host(fixture("sample_age_sex.txt"), dir / "report.txt");
  EXPECT_THROW(static_cast<void>(dravik::runConversion(host, tableAt(dir / "table.csv"))), Stop);
  EXPECT_EQ(host.savingReports, 2);
  EXPECT_EQ(readBytes(dir / "table.csv"), "the old table");
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"report.txt", "table.csv"}));
  host.writer().close();
  EXPECT_TRUE(readBytes(dir / "report.txt").ends_with("  -0.44721         M\r\n"));
}

// Every file saved beside the report asks the host once it is written and
// before it replaces the old one: a stop that came while it was written (an
// interrupt, the window's stop) leaves the old file, also of the formats
// written in one piece (the model file, the kinds file), and no temporary file.
TEST(RunOptions, AStopAskedOnceAFileIsWrittenLeavesTheOldFile) {
  struct Stop {};
  struct StoppingHost : FakeHost {
    using FakeHost::FakeHost;
    const char* stageWords = nullptr;
    std::int64_t cases = 0;
    void progress(const dravik::RunProgress& where) override {
      FakeHost::progress(where);
      // Within the file's units: the cases all written, the file not yet in place.
      if (where.stage == dravik::RunStage::ResultsSaved && where.saving == stageWords &&
          where.done % (cases + 1) == cases)
        throw Stop();
    }
  };
  for (const dravik::OutputFormat* format : dravik::outputFormats()) {
    SCOPED_TRACE(format->stageWords);
    TempDir dir;
    const fs::path file = dir / (std::string("old") + format->extension);
    testsupport::writeBytes(file, "the old file");
    StoppingHost host(fixture("sample_age_sex.txt"), dir / "report.txt");
    host.stageWords = format->stageWords;
    host.cases = 4;  // the fixture's cases
    dravik::RunOptions options;
    options.save(*format, dravik::OutputPlace::file(file));
    EXPECT_THROW(static_cast<void>(dravik::runConversion(host, options)), Stop);
    EXPECT_EQ(readBytes(file), "the old file");
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{file.filename().string(), "report.txt"}));
  }
}

// The report's last lines go to the disk before the table is begun: a report
// that cannot be written fails the run and no table is saved beside it.
TEST(RunOptions, AReportThatCannotBeWrittenFailsTheRunBeforeTheTable) {
  if (!testsupport::hasDevFull()) GTEST_SKIP() << testsupport::kNoDevFull;
  TempDir dir;
  FakeHost host(fixture("sample_age_sex.txt"), "/dev/full");
  EXPECT_EQ(testsupport::whatOf([&] {
              static_cast<void>(dravik::runConversion(host, tableAt(dir / "table.csv")));
            }),
            "cannot write the report file \"/dev/full\": No space left on device");
  EXPECT_EQ(host.closeWindowCalls, 0);
  EXPECT_FALSE(fs::exists(dir / "table.csv"));
}

TEST(ResultsCsv, EncodingsAreNamedAsTheCommandTakesThem) {
  EXPECT_EQ(dravik::csvEncodingNamed("utf-8"), dravik::CsvEncoding::Utf8);
  EXPECT_EQ(dravik::csvEncodingNamed("utf-8-bom"), dravik::CsvEncoding::Utf8WithBom);
  EXPECT_EQ(dravik::csvEncodingNamed("cp932"), dravik::CsvEncoding::Cp932);
  for (const char* other : {"", "UTF-8", "utf8", "sjis", "cp932 "})
    EXPECT_EQ(dravik::csvEncodingNamed(other), std::nullopt) << other;
}

}  // namespace

namespace {

// A copied text far longer than the table's buffer goes out in pieces: its
// quotes doubled and its characters encoded across every piece's end as in
// one piece, in UTF-8 and in code page 932.
TEST(ResultsCsv, ALongTextIsWrittenWholeAcrossThePiecesItGoesOutIn) {
  std::string text, utf8Field, cp932Field;
  for (int i = 0; i < 40000; ++i) {
    text += "\xE3\x81\x82\"";  // U+3042 and a double quote: 4 bytes, pieces end anywhere
    utf8Field += "\xE3\x81\x82\"\"";
    cp932Field += "\x82\xA0\"\"";
  }
  text += "z";
  utf8Field = "\"" + utf8Field + "z\"";
  cp932Field = "\"" + cp932Field + "z\"";
  const struct {
    dravik::CsvEncoding encoding;
    const std::string& field;
  } cases[] = {
      {dravik::CsvEncoding::Utf8, utf8Field},
      {dravik::CsvEncoding::Cp932, cp932Field},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.encoding));
    TempDir dir;
    testsupport::writeBytes(dir / "in.txt",
                            "\xEF\xBB\xBF/\n2\n/\nnote age\n/\n0 1\n/\n" + text + " 23\nb 25\n/\n");
    dravik::RunOptions options;
    options.save(dravik::kCsvOutput, dravik::OutputPlace::file(dir / "t.csv"));
    options.csvEncoding = c.encoding;
    FakeHost host(dir / "in.txt", dir / "report.txt");
    ASSERT_EQ(dravik::runConversion(host, options), dravik::RunOutcome::Completed);
    EXPECT_EQ(readBytes(dir / "t.csv"), "note-0,age-0\r\n" + c.field + ",-1\r\nb,1\r\n");
  }
}

TEST(ResultsCsv, FormulaTextsAreTheTextsASpreadsheetEvaluates) {
  const struct {
    const char* text;
    bool evaluated;
  } cases[] = {
      {"=1+1", true}, {"@SUM(A1)", true},    {"+81-3", true},  {"-x", true},      {"-inf", true},
      {"--5", true},  {"-2024-01-01", true}, {"+", false},     {"-", false},      {"=", false},
      {"-5", false},  {"+1.5e3", false},     {"-.5", false},   {"-1e999", false}, {"A=1", false},
      {"", false},    {"0012", false},       {"11:14", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dravik::spreadsheetEvaluates(c.text), c.evaluated);
  }
}

// A table meant for spreadsheets names the first such text, once, and keeps
// every text as it is; a plain UTF-8 table (pandas, R) says nothing.
TEST(RunOptions, ATableForSpreadsheetsWarnsOfTheFirstFormulaText) {
  const struct {
    dravik::CsvEncoding encoding;
    bool warned;
  } cases[] = {
      {dravik::CsvEncoding::Utf8, false},
      {dravik::CsvEncoding::Utf8WithBom, true},
      {dravik::CsvEncoding::Cp932, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.encoding));
    TempDir dir;
    dravik::RunOptions options;
    options.save(dravik::kCsvOutput, dravik::OutputPlace::file(dir / "t.csv"));
    options.csvEncoding = c.encoding;
    FakeHost host(fixture("formula_like_texts.txt"), dir / "report.txt");
    ASSERT_EQ(dravik::runConversion(host, options), dravik::RunOutcome::Completed);
    const std::vector<std::string> expected{
        "warning: formula_like_texts.txt:9: variable 1 (id): the text \"=1+1\" is in the CSV table "
        "as it is, and a spreadsheet that opens the table takes it for a formula; save the "
        "results with --xlsx for a workbook that keeps it as text"};
    EXPECT_EQ(host.warningLines(), c.warned ? expected : std::vector<std::string>{});
    const std::string table = readBytes(dir / "t.csv");
    EXPECT_NE(table.find("\r\n=1+1,2024-01-01,"), std::string::npos);
    EXPECT_NE(table.find("\r\n\"=HYPERLINK(\"\"x\"\")\",3.10,"), std::string::npos);
  }
  // Labels too: the header's column names are made from them.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.encoding));
    TempDir dir;
    testsupport::writeBytes(dir / "in.txt",
                            "/\n3\n/\n=cmd() @id +5\n/\n1 0 2\n/\n1 a 1\n2 b 2\n/\n");
    dravik::RunOptions options;
    options.save(dravik::kCsvOutput, dravik::OutputPlace::file(dir / "t.csv"));
    options.csvEncoding = c.encoding;
    FakeHost host(dir / "in.txt", dir / "report.txt");
    ASSERT_EQ(dravik::runConversion(host, options), dravik::RunOutcome::Completed);
    const std::vector<std::string> expected{
        "warning: in.txt:4: variable 1 (=cmd()): the column name \"=cmd()-0\" is in the CSV "
        "table's header as it is, and a spreadsheet that opens the table takes it for a formula; "
        "save the results with --xlsx for a workbook that keeps it as text"};
    EXPECT_EQ(host.warningLines(), c.warned ? expected : std::vector<std::string>{});
    // The header keeps the names as they are.
    EXPECT_NE(readBytes(dir / "t.csv").find("=cmd()-0,@id-0,+5-0\r\n"), std::string::npos);
  }
  // With no copied text that a spreadsheet evaluates: nothing.
  TempDir dir;
  dravik::RunOptions options;
  options.save(dravik::kCsvOutput, dravik::OutputPlace::file(dir / "t.csv"));
  options.csvEncoding = dravik::CsvEncoding::Utf8WithBom;
  FakeHost host(fixture("sample_age_sex.txt"), dir / "report.txt");
  ASSERT_EQ(dravik::runConversion(host, options), dravik::RunOutcome::Completed);
  EXPECT_EQ(host.warningLines(), std::vector<std::string>{});
}

}  // namespace
