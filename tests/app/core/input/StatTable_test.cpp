// SPSS and Stata files through whole runs: their tables equal those of the
// same survey saved as CSV with its kinds declared, user-missing codes kept
// as levels on request, and a model fitted on one wave applied by names and
// values to the next.
#include "app/core/input/StatTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/ConversionRun.h"
#include "app/core/RunOutputs.h"
#include "app/core/input/InputError.h"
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

fs::path fixture(const std::string& name) { return fs::path(TEST_DATA_DIR) / "statfiles" / name; }

struct RunResult {
  dravik::RunOutcome outcome = dravik::RunOutcome::Completed;
  std::string report;  // UTF-8
  std::string table;
  std::vector<std::string> warnings;
};

// A run of `input` saving its table as CSV (and a model where `model` is set).
RunResult convert(const TempDir& dir, const fs::path& input, dravik::RunOptions options,
                  const std::string& name = "run") {
  options.save(dravik::kCsvOutput, dravik::OutputPlace::file(dir / (name + ".csv")));
  FakeHost host(input, dir / (name + ".txt"));
  RunResult result;
  result.outcome = dravik::runConversion(host, options);
  host.writer().close();
  result.report = dravik::decodeInput(readBytes(dir / (name + ".txt"))).text;
  if (fs::exists(dir / (name + ".csv"))) result.table = readBytes(dir / (name + ".csv"));
  result.warnings = host.warningLines();
  return result;
}

// The survey of survey.sps as a user saves it as CSV: each value as the text
// its label gives, user-missing codes empty, and the kinds the file declares
// (measure levels, value labels) in a kinds file, the levels in value order.
const char* const kSurveyCsv =
    "id,sex,age,sat,area,name,comment,score\n"
    "S001,男性,34,とても満足,①東京,髙橋,コメントなし,2.5\n"
    "S002,女性,45,満足,髙崎,①番,good,3.75\n"
    "S003,,,,,佐藤,コメントなし,\n"
    "S004,男性,,,,鈴木,fair,1\n"
    "S005,女性,28,とても不満,①東京,,コメントなし,-0.5\n"
    "S006,男性,61,不満,髙崎,髙木①,good,4\n";
const char* const kSurveyKinds =
    "variable,kind,level\n"
    "sex,categorical,男性\nsex,categorical,女性\n"
    "age,numeric,\n"
    "sat,categorical,とても不満\nsat,categorical,不満\nsat,categorical,満足\n"
    "sat,categorical,とても満足\n"
    "area,categorical,①東京\narea,categorical,髙崎\n"
    "comment,categorical,fair\ncomment,categorical,good\ncomment,categorical,コメントなし\n"
    "score,numeric,\n";

// The survey of survey.R (haven) as CSV: no measure levels, so age is left
// to the CSV rules in both.
const char* const kHavenCsv =
    "id,sex,age,sat,name,score\n"
    "S001,男性,34,とても満足,髙橋,2.5\n"
    "S002,女性,45,満足,①番,3.75\n"
    "S003,,,,佐藤,\n"
    "S004,男性,,,鈴木,1\n"
    "S005,女性,28,とても不満,,-0.5\n"
    "S006,男性,61,不満,髙木①,4\n";
const char* const kHavenKinds =
    "variable,kind,level\n"
    "sex,categorical,男性\nsex,categorical,女性\n"
    "sat,categorical,とても不満\nsat,categorical,不満\nsat,categorical,満足\n"
    "sat,categorical,とても満足\n";

TEST(StatFileRun, TablesEqualTheCsvRoutesOfTheSameSurvey) {
  const struct {
    std::vector<const char*> files;
    const char* csv;
    const char* kinds;
    std::vector<const char*> reportLines;  // the kinds as the file declared them
  } cases[] = {
      {{"survey_utf8.sav", "survey_cp932.sav", "survey_utf8.zsav", "survey_cp932_uncompressed.sav"},
       kSurveyCsv,
       kSurveyKinds,
       {"k = 1  sex            categorical (SPSS .", ": nominal): 性別",
        "k = 3  sat            categorical (SPSS .", ": ordinal, taken as nominal)",
        ": value labels)", ": scale)"}},
      {{"survey_haven.dta"},
       kHavenCsv,
       kHavenKinds,
       {"k = 1  sex            categorical (Stata .dta: value labels): 性別",
        "k = 2  age            categorical (inferred: whole numbers of at most 10 values)"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeBytes(dir / "survey.csv", c.csv);
    writeBytes(dir / "survey.kinds.csv", c.kinds);
    dravik::RunOptions csvOptions;
    csvOptions.input.kinds = dravik::readKindsFile(dir / "survey.kinds.csv");
    const RunResult csv = convert(dir, dir / "survey.csv", csvOptions, "csv");
    ASSERT_EQ(csv.outcome, dravik::RunOutcome::Completed) << csv.report;
    ASSERT_FALSE(csv.table.empty());
    for (const char* file : c.files) {
      SCOPED_TRACE(file);
      const RunResult stat = convert(dir, fixture(file), {}, "stat");
      ASSERT_EQ(stat.outcome, dravik::RunOutcome::Completed) << stat.report;
      EXPECT_EQ(stat.table, csv.table);
      for (const char* line : c.reportLines)
        EXPECT_NE(stat.report.find(line), std::string::npos) << line << "\n" << stat.report;
      // Its one labelled value without cases (sat's 3) named once.
      int withoutCases = 0;
      for (const std::string& warning : stat.warnings)
        withoutCases += warning.find(
                            "labelled values without cases are no levels: "
                            "\"どちらでもない\" of \"sat\"") != std::string::npos;
      EXPECT_EQ(withoutCases, 1);
    }
  }
}

// The levels of a run's categorical variables as its workbook's category
// sheet names them: "label: level, level, ...".
std::vector<std::string> levelsOf(const fs::path& workbook) {
  dravik::XlsxReader sheet(workbook, "Categories");
  std::map<std::string, std::string> levels;
  std::vector<std::string> order;
  static_cast<void>(sheet.next());  // the header
  while (sheet.next()) {
    const std::string label(sheet.cell(1).text);
    if (!levels.count(label)) order.push_back(label);
    std::string& list = levels[label];
    list += (list.empty() ? "" : ", ") + std::string(sheet.cell(3).text);
  }
  std::vector<std::string> lines;
  for (const std::string& label : order) lines.push_back(label + ": " + levels[label]);
  return lines;
}

TEST(StatFileRun, UserMissingCodesAreMissingOrLevelsOfTheirOwn) {
  const struct {
    const char* file;
    dravik::UserMissingLevels policy;
    std::vector<std::string> levels;
  } cases[] = {
      {"survey_cp932.sav",
       dravik::UserMissingLevels::Missing,
       {"sex: 男性, 女性", "sat: とても不満, 不満, 満足, とても満足", "area: ①東京, 髙崎",
        "comment: fair, good, コメントなし"}},
      // The blank code (a string of blanks matches the blank value) and X,
      // each with its label or, without one, "(blank)".
      {"survey_cp932.sav",
       dravik::UserMissingLevels::Category,
       {"sex: 男性, 女性, 無回答", "sat: とても不満, 不満, 満足, とても満足, わからない, 無回答",
        "area: (blank), ①東京, 髙崎, 不明", "comment: fair, good, コメントなし"}},
      // Stata's tagged missing values follow the numbers, .a before .b.
      {"survey_haven.dta",
       dravik::UserMissingLevels::Category,
       {"sex: 男性, 女性, 無回答", "sat: とても不満, 不満, 満足, とても満足, 無回答, わからない"}},
      {"survey_haven.dta",
       dravik::UserMissingLevels::Missing,
       {"sex: 男性, 女性", "sat: とても不満, 不満, 満足, とても満足"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    dravik::RunOptions options;
    options.input.userMissing = c.policy;
    options.save(dravik::kWorkbookOutput, dravik::OutputPlace::file(dir / "run.xlsx"));
    const RunResult run = convert(dir, fixture(c.file), options);
    ASSERT_EQ(run.outcome, dravik::RunOutcome::Completed) << run.report;
    std::vector<std::string> levels = levelsOf(dir / "run.xlsx");
    // The Stata file's age has few whole numbers: categorical by the CSV
    // rules, not a level list this test is about.
    std::erase_if(levels, [](const std::string& line) { return line.rfind("age:", 0) == 0; });
    EXPECT_EQ(levels, c.levels);
    // The variable sheet gives each variable's label as its description.
    dravik::XlsxReader variables(dir / "run.xlsx", "Variables");
    ASSERT_TRUE(variables.next());
    EXPECT_EQ(variables.cell(2).text, "description");
    ASSERT_TRUE(variables.next());
    EXPECT_EQ(variables.cell(1).text, "id");
    EXPECT_EQ(variables.cell(2).text, "調査票番号");
  }
}

// The rows of a CSV table by their first field (the id).
std::map<std::string, std::string> rowsById(const std::string& table) {
  std::map<std::string, std::string> rows;
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) rows[line.substr(0, line.find(','))] = line;
  return rows;
}

// A model fitted on the first wave applies to the second (its variables in
// another order, its cases shuffled, one level without cases) by the
// variables' names and the values' labels: each case's scores are those the
// fit gave it.
TEST(StatFileRun, AModelAppliesToALaterWaveByNamesAndValues) {
  TempDir dir;
  dravik::RunOptions fit;
  fit.save(dravik::kModelOutput, dravik::OutputPlace::file(dir / "survey.model.json"));
  const RunResult first = convert(dir, fixture("survey_utf8.sav"), fit, "fit");
  ASSERT_EQ(first.outcome, dravik::RunOutcome::Completed) << first.report;
  dravik::RunOptions apply;
  apply.applyModel = dir / "survey.model.json";
  const RunResult second = convert(dir, fixture("survey_wave2_utf8.sav"), apply, "apply");
  ASSERT_EQ(second.outcome, dravik::RunOutcome::Completed) << second.report;
  const std::map<std::string, std::string> fitted = rowsById(first.table);
  const std::map<std::string, std::string> applied = rowsById(second.table);
  EXPECT_EQ(first.table.substr(0, first.table.find('\n')),
            second.table.substr(0, second.table.find('\n')));
  ASSERT_EQ(applied.size(), 5u);
  for (const auto& [id, row] : applied) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(fitted.count(id));
    EXPECT_EQ(row, fitted.at(id));
  }
}

// A workbook or statistics file its reader refuses is refused before the
// report exists: an existing report stays as it was, and the message names
// the file and what is wrong.
TEST(TableFileRun, AFileItsReaderRefusesLeavesTheReportAlone) {
  const std::string statfiles = std::string(TEST_DATA_DIR) + "/statfiles/";
  const std::string workbooks = std::string(TEST_DATA_DIR) + "/xlsx/";
  const std::string sav = readBytes(fixture("survey_utf8.sav"));
  const struct {
    const char* what;
    std::string bytes;  // the input's bytes
    const char* name;   // the input's name
    const char* sheet;
    const char* message;  // a part of it
  } cases[] = {
      {"a .sav cut short", sav.substr(0, sav.size() / 2), "cut.sav", "", "cut.sav: "},
      {"a .sav under another name, cut short", sav.substr(0, sav.size() / 2), "cut.txt", "",
       "cut.txt: "},
      {"a workbook without the sheet asked for", readBytes(workbooks + "openpyxl_cells.xlsx"),
       "book.xlsx", "Nope", "book.xlsx: the workbook has no sheet named \"Nope\""},
      {"a zip bomb", readBytes(workbooks + "bad_declares_3_gib.xlsx"), "bomb.xlsx", "",
       "bomb.xlsx: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeBytes(dir / c.name, c.bytes);
    writeBytes(dir / "report.txt", "an earlier report");
    FakeHost host(dir / c.name, dir / "report.txt");
    dravik::RunOptions options;
    options.input.sheet = c.sheet;
    try {
      static_cast<void>(dravik::runConversion(host, options));
      ADD_FAILURE() << "no error";
    } catch (const dravik::InputError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(readBytes(dir / "report.txt"), "an earlier report");
  }
}

// A field that is no number of a variable declared numeric is named by its
// cell in a workbook, by its case and variable in a statistics file.
TEST(TableFileRun, AFieldThatIsNoNumberIsNamedByItsPlace) {
  const struct {
    std::string input;
    const char* kinds;
    const char* message;
  } cases[] = {
      {std::string(TEST_DATA_DIR) + "/xlsx/openpyxl_cells.xlsx", "text=numeric",
       "openpyxl_cells.xlsx: Survey!B3: variable 2 (text): \"東京\" is not a number (declared "
       "numeric)"},
      {fixture("survey_cp932.sav").string(), "name=numeric",
       "survey_cp932.sav: case 1, variable 6 (name): \"髙橋\" is not a number (declared "
       "numeric)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    FakeHost host(c.input, dir / "report.txt");
    dravik::RunOptions options;
    dravik::KindDeclarations kinds;
    ASSERT_EQ(dravik::parseKindsList(c.kinds, kinds), "");
    options.input.kinds = kinds;
    try {
      static_cast<void>(dravik::runConversion(host, options));
      ADD_FAILURE() << "no error";
    } catch (const dravik::InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// The windows read a statistics file's kinds from the kinds file beside it,
// which goes before the file's own declarations, and count the variables
// that neither declares. A variable declared categorical without levels
// takes the file's, in value order (not by their names' code points).
TEST(StatFileRun, KindsBesideTheFileComeBeforeItsOwn) {
  TempDir dir;
  fs::copy_file(fixture("survey_utf8.sav"), dir / "survey.sav");
  writeBytes(dir / "survey.kinds.csv",
             "variable,kind,level\nsex,numeric,\nsat,categorical,\nscore,numeric,\n");
  dravik::RunOptions options;
  options.input.kindsBesideInput = true;
  options.save(dravik::kWorkbookOutput, dravik::OutputPlace::file(dir / "run.xlsx"));
  const RunResult run = convert(dir, dir / "survey.sav", options);
  ASSERT_EQ(run.outcome, dravik::RunOutcome::Completed) << run.report;
  EXPECT_NE(run.report.find("k = 1  sex            numeric (declared): 性別"), std::string::npos)
      << run.report;
  const std::vector<std::string> levels = levelsOf(dir / "run.xlsx");
  EXPECT_NE(std::find(levels.begin(), levels.end(), "sat: とても不満, 不満, 満足, とても満足"),
            levels.end())
      << testing::PrintToString(levels);
  bool counted = false;
  for (const std::string& warning : run.warnings)
    counted |= warning.find("2 of 8 variables had their kind inferred") != std::string::npos;
  EXPECT_TRUE(counted);
}

// An encoding other than utf-8 and cp932 is a statistics file's only: it
// forces the file's own (code page 932 by another of its names reads the
// same), and a text file is refused with it before its report.
TEST(StatFileRun, AnEncodingOfAnyNameIsAStatisticsFilesOnly) {
  TempDir dir;
  const RunResult own = convert(dir, fixture("survey_cp932.sav"), {}, "own");
  dravik::RunOptions named;
  named.input.otherEncoding = "windows-31j";
  const RunResult forced = convert(dir, fixture("survey_cp932.sav"), named, "forced");
  ASSERT_EQ(forced.outcome, dravik::RunOutcome::Completed) << forced.report;
  EXPECT_EQ(forced.table, own.table);
  writeBytes(dir / "survey.csv", kSurveyCsv);
  FakeHost host(dir / "survey.csv", dir / "report.txt");
  try {
    static_cast<void>(dravik::runConversion(host, named));
    ADD_FAILURE() << "no error";
  } catch (const dravik::InputError& e) {
    EXPECT_EQ(std::string(e.what()),
              "survey.csv: the encoding \"windows-31j\" is read only for SPSS and Stata files; a "
              "text file is utf-8 or cp932");
  }
  EXPECT_FALSE(fs::exists(dir / "report.txt"));
}

// A workbook and a statistics file are known by their content under any
// name; a file named as a workbook that is none, or an .xls, is refused by
// the workbook's reader with what it is.
TEST(TableFileRun, FilesAreKnownByTheirContent) {
  const std::string workbooks = std::string(TEST_DATA_DIR) + "/xlsx/";
  const struct {
    std::string from;
    const char* name;
    const char* found;  // in the report's format line, or the message
  } cases[] = {
      {workbooks + "openpyxl_cells.xlsx", "回答.dat", "Format...Excel workbook, sheet \"Survey\""},
      // A name whose extension is no ASCII text is looked at too.
      {workbooks + "openpyxl_cells.xlsx", "回答.データ",
       "Format...Excel workbook, sheet \"Survey\""},
      {fixture("survey_utf8.zsav").string(), "survey.bin", "Format...SPSS .zsav, UTF-8"},
      {fixture("survey_haven.dta").string(), "survey.sav", "Format...Stata .dta, UTF-8"},
      {workbooks + "bad_compound_file.xlsx", "old.txt",
       "old.txt: the file is an Excel 97-2003 workbook (.xls) or a workbook protected by a "
       "password"},
      {workbooks + "bad_no_workbook_part.xlsx", "archive.zip",
       "archive.zip: the file is a zip archive but no Excel workbook (.xlsx)"},
      {workbooks + "bad_not_a_zip.xlsx", "book.XLSX", "book.XLSX: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path input = dir.path() / fs::path(reinterpret_cast<const char8_t*>(c.name));
    fs::copy_file(c.from, input);
    FakeHost host(input, dir / "report.txt");
    std::string found;
    try {
      if (dravik::runConversion(host, {}) == dravik::RunOutcome::Completed) {
        host.writer().close();
        found = dravik::decodeInput(readBytes(dir / "report.txt")).text;
      }
    } catch (const dravik::InputError& e) {
      found = e.what();
      EXPECT_FALSE(fs::exists(dir / "report.txt"));
    }
    EXPECT_NE(found.find(c.found), std::string::npos) << found;
  }
}

}  // namespace
