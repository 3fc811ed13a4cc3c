// The batch command, run as a program: exit statuses, messages and the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/core/platform/PlatformFile.h"
#include "app/core/text/TextCodec.h"
#include "tests/support/ConvertCommand.h"
#include "tests/support/Devices.h"
#include "tests/support/ExpectedReport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

using Result = testsupport::CommandResult;
using testsupport::convert;
using testsupport::convertLine;

// Absolute, so that the command finds it from its own directory (under Wine a
// Linux path needs the current drive).
fs::path fixture(const std::string& name) {
  // Normalising also removes "." and "..", so the text of the path is the one the run header shows
  // for the input and can be compared with the report.
  return fs::absolute(fs::path(TEST_DATA_DIR) / name).lexically_normal();
}

TEST(ConvertCommand, CompletedRunSavesTheReport) {
  TempDir dir;
  // The folder has to exist although the path leaves it at once: a POSIX system resolves "sub/.."
  // by entering sub first, and the input would not be found without it.
  fs::create_directory(dir / "sub");
  fs::copy_file(fixture("sample_age_sex.txt"), dir / "in.txt");
  // The run header shows the input as a file dialog gives it: absolute, without "." or "..".
  const Result r = convertLine(dir, "./sub/../in.txt out.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "out.txt was saved.\n");
  EXPECT_EQ(r.err, "");
  // The stored report has a placeholder where the path of the input goes, because the temporary
  // folder is known only at run time; everything else is compared byte for byte.
  const std::string expected = testsupport::withInputPath(
      readBytes(fixture("sample_age_sex.report")), testsupport::shownPath(dir, "in.txt"));
  EXPECT_EQ(readBytes(dir / "out.txt"), expected);

  const Result quiet = convert(dir, {"--quiet", "in.txt", "out2.txt"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(readBytes(dir / "out2.txt"), expected);
}

TEST(ConvertCommand, JapaneseNamesArriveWhole) {
  // On Windows the names come from the UTF-16 command line, not through the
  // ANSI code page, which would turn them into "?".
  TempDir dir;
  // The names are written as UTF-8 bytes, so they do not depend on the encoding in which the
  // compiler reads this source. The test hands the same text to the command and expects it back in
  // the message.
  const std::string folder = "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF";               // データ
  const std::string input = folder + "/\xE8\xAA\xBF\xE6\x9F\xBB\xE2\x91\xA0.txt";  // 調査①.txt
  const std::string report = "\xE5\xA0\xB1\xE5\x91\x8A.txt";                       // 報告.txt
  fs::create_directory(dir.path() / dravik::pathFromText(folder));
  fs::copy_file(fixture("sample_age_sex.txt"), dir.path() / dravik::pathFromText(input));
  const Result r = convert(dir, {input, report});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report + " was saved.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readBytes(dir.path() / dravik::pathFromText(report)),
            testsupport::withInputPath(readBytes(fixture("sample_age_sex.report")),
                                       testsupport::shownPath(dir, input)));
}

// A stop by a rule is an outcome of its own: the report is saved and announced, the reason goes to
// standard error, and the status is 1, apart from 0 for a completed run and 2 for a failure.
TEST(ConvertCommand, StopRulesExitWithOne) {
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {"stop_code_out_of_range.txt",
       "dravik-convert: stop_code_out_of_range.txt:10: stopped at a code out of range: variable 1 "
       "(region) has the code 4 in case 2, outside the range 1 to 3 of its categories; the report "
       "ends with the variable and case that hold it\n"},
      {"stop_empty_category.txt",
       "dravik-convert: stop_empty_category.txt:7: stopped at a category without cases: variable "
       "2 (region) has no case in category 3 of its 3 categories; the report ends with the empty "
       "categories of the variable\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    const Result r = convert(dir, {dravik::pathText(fixture(c.input)), "report.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "report.txt was saved.\n");
    EXPECT_EQ(r.err, c.message);
    // The count passed to the string constructor cuts the four characters of ".txt":
    // "stop_empty_category.txt" has 23, the first 19 are kept, and the stored report is
    // "stop_empty_category.report".
    EXPECT_EQ(
        readBytes(dir / "report.txt"),
        testsupport::withInputPath(
            readBytes(fixture(std::string(c.input, std::string(c.input).size() - 4) + ".report")),
            dravik::pathText(fixture(c.input))));
  }
}

TEST(ConvertCommand, FailuresExitWithTwo) {
  TempDir dir;
  writeBytes(dir / "bad.txt", "/\n1\n/\nage\n/\n1\n/\n23\n4x\n/\n");
  writeBytes(dir / "good.txt", readBytes(fixture("sample_age_sex.txt")));
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string err;
    const char* report;  // a file the run must leave, or nullptr for none
  } cases[] = {
      {"no operands",
       {},
       "dravik-convert: missing operand: an INPUT and a REPORT file are needed\n"
       "Usage: dravik-convert [OPTION]... INPUT REPORT\n"
       "Try 'dravik-convert --help' for more information.\n",
       nullptr},
      {"three operands",
       {"a", "b", "c"},
       "dravik-convert: too many operands: give one INPUT and one REPORT file\n"
       "Usage: dravik-convert [OPTION]... INPUT REPORT\n"
       "Try 'dravik-convert --help' for more information.\n",
       nullptr},
      {"unknown option",
       {"--fast", "good.txt", "r.txt"},
       "dravik-convert: unknown option --fast\nTry 'dravik-convert --help' for more information.\n",
       nullptr},
      {"missing input",
       {"missing.txt", "r1.txt"},
       "dravik-convert: missing.txt: cannot open the file: No such file or directory\n",
       nullptr},
      {"report over the input",
       {"good.txt", "./good.txt"},
       "dravik-convert: the report file \"" + testsupport::shownPath(dir, "good.txt") +
           "\" is the input data file itself; choose another name for the report (the input "
           "file was left unchanged)\n",
       nullptr},
      {"malformed input",
       {"bad.txt", "r2.txt"},
       "dravik-convert: bad.txt:9: variable 1 (age): \"4x\" is not a number\n"
       "dravik-convert: the report r2.txt is incomplete: it holds the lines written before the "
       "failure\n",
       "r2.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = convert(dir, c.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    if (c.report) {
      EXPECT_TRUE(fs::exists(dir / c.report));
    }
  }
  EXPECT_FALSE(fs::exists(dir / "r1.txt"));
  // "./good.txt" names the input in another spelling; had the refusal come after the report was
  // opened for writing, the input could have lost its contents.
  EXPECT_EQ(readBytes(dir / "good.txt"), readBytes(fixture("sample_age_sex.txt")));
  const std::string incomplete = readBytes(dir / "r2.txt");
  // The report breaks off where the conversion failed: the data echo and its separator are there,
  // then the heading of variable 0, whose value "4x" could not be converted. Nothing follows the
  // blank line after the heading.
  EXPECT_TRUE(incomplete.ends_with(
      "-------------------------------------\r\n\r\nk = 0   nCatPerVar = 1\r\n\r\n"))
      << incomplete;
}

TEST(ConvertCommand, AWriteErrorAtTheEndIsAFailure) {
  if (!testsupport::hasDevFull()) GTEST_SKIP() << testsupport::kNoDevFull;
  TempDir dir;
  const Result r = convert(dir, {fixture("sample_age_sex.txt").string(), "/dev/full"});
  EXPECT_EQ(r.status, 2);
  // The message about the saved report must wait until the last bytes are known to be written;
  // printed any earlier, it would appear here beside the error.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "dravik-convert: cannot write the report file \"/dev/full\": No space left on device\n"
            "dravik-convert: the report /dev/full is incomplete: it holds the lines written "
            "before the failure\n");
}

// Warnings come on standard error after everything else, one line per kind,
// and change neither the exit status nor the report.
TEST(ConvertCommand, WarningsLeaveTheStatusAndTheReportAsTheyWere) {
  TempDir dir;
  // Lines after the closing marker, two long lines and a label too many, with
  // each of the three outcomes.
  const std::string head = "/\n2\n/\nyear title extra\n/\n1 0\n/\n1995 Heat\n";
  writeBytes(dir / "completed.txt", head + "1996 Good Will\n1997 A B C\n/x\nlost\n");
  writeBytes(dir / "failed.txt", head + "1996 Good Will\nx y\n/\n");
  writeBytes(dir / "stopped.txt", "/\n1\n/\ng\n/\n2\n/\n1 a\n1\n/\n");
  const std::string extra =
      ": line 9 has 3 fields; 2 variables are declared: the fields after variable 2 (title) were "
      "not read (a blank, tab, comma, slash or ideographic space inside a text splits it in two)";
  const std::string labels =
      ":4: the label line has 3 labels; 2 variables are declared: the labels after variable 2 "
      "(title) are not used (a blank, tab, comma, slash or ideographic space inside a label "
      "splits it in two and moves every later label onto the next variable); the variables "
      "carry these labels in the report and the results: 1 (year) and 2 (title)\n";
  const struct {
    const char* input;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"completed.txt", 0, "r.txt was saved.\n",
       "dravik-convert: warning: completed.txt" + labels +
           "dravik-convert: warning: completed.txt:11: the data section was closed here by \"/x\", "
           "and the non-empty line after it was not read: any line beginning with \"/\" closes "
           "the data section, so a text at the start of a data line must not begin with \"/\"\n"
           "dravik-convert: warning: completed.txt:9" +
           extra + "; 1 more data line has more fields than variables\n"},
      {"failed.txt", 2, "",
       "dravik-convert: failed.txt:10: variable 1 (year): \"x\" is not a number\n"
       "dravik-convert: the report r.txt is incomplete: it holds the lines written before the "
       "failure\n"
       "dravik-convert: warning: failed.txt" +
           labels + "dravik-convert: warning: failed.txt:9" + extra + "\n"},
      {"stopped.txt", 1, "r.txt was saved.\n",
       "dravik-convert: stopped.txt:6: stopped at a category without cases: variable 1 (g) has no "
       "case in category 2 of its 2 categories; the report ends with the empty categories of the "
       "variable\n"
       "dravik-convert: warning: stopped.txt:8: line 8 has 2 fields; 1 variable is declared: the "
       "fields after variable 1 (g) were not read (a blank, tab, comma, slash or ideographic space "
       "inside a text splits it in two)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const Result r = convertLine(dir, std::string(c.input) + " r.txt");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // The same warnings under --quiet, which only keeps standard output quiet.
    const Result quiet = convertLine(dir, std::string("--quiet ") + c.input + " q.txt");
    EXPECT_EQ(quiet.status, c.status);
    EXPECT_EQ(quiet.err.substr(quiet.err.find("dravik-convert: warning:")),
              r.err.substr(r.err.find("dravik-convert: warning:")));
  }
  // The report of a warned run is the one the same input always gave.
  const Result r =
      convertLine(dir, "'" + fixture("warnings/extra_fields.txt").string() + "' w.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readBytes(dir / "w.txt"),
            testsupport::withInputPath(readBytes(fixture("warnings/extra_fields.report")),
                                       dravik::pathText(fixture("warnings/extra_fields.txt"))));
}

TEST(ConvertCommand, HelpAndVersion) {
  TempDir dir;
  const Result help = convert(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind with the start position 0 can match only at the beginning, so this tests a prefix: the
  // result is 0 or npos.
  EXPECT_EQ(help.out.rfind("Usage: dravik-convert [OPTION]... INPUT REPORT\n", 0), 0u) << help.out;
  for (const char* listed : {"--csv FILE", "--csv-encoding ENC", "utf-8-bom", "cp932", "--quiet",
                             "--profile", "Exit status:", "dravik-convert: warning: FILE:LINE:"})
    EXPECT_NE(help.out.find(listed), std::string::npos) << listed;
  const Result version = convertLine(dir, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "dravik-convert " DRAVIK_VERSION "\n");
}

// The names in a folder, for the temporary files a table leaves behind.
std::vector<std::string> namesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // The order in which directory_iterator gives the entries is unspecified; sorting lets callers
  // compare with a fixed list, which must itself be in ascending order.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ConvertCommandTable, OnlyACompletedRunWritesTheTable) {
  const struct {
    const char* input;
    int status;
    bool written;
  } cases[] = {
      {"sample_age_sex.txt", 0, true},
      {"stop_code_out_of_range.txt", 1, false},
      {"stop_empty_category.txt", 1, false},
      {"bad/value_not_a_number.txt", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    fs::copy_file(fixture(c.input), dir / "in.txt");
    // With an older table in place, opening or emptying the file too early would show as well as
    // writing a new one: after a stop or a failure these very bytes must still be there.
    writeBytes(dir / "table.csv", "an older table\n");
    const Result r = convertLine(dir, "--csv table.csv in.txt report.txt");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(readBytes(dir / "table.csv") == "an older table\n", !c.written);
    // Nothing is left beside the files: no temporary table.
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"in.txt", "report.txt", "table.csv"}));
  }
  TempDir dir;
  const Result r = convertLine(
      dir, "--csv new.csv '" + fixture("stop_empty_category.txt").string() + "' report.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(dir / "new.csv"));
}

TEST(ConvertCommandTable, WrittenAsCsvInTheChosenEncoding) {
  // The age column is standardised: its four values add up to 0, and their squares, 1.8, 0.2, 1.8
  // and 0.2, to 4, one per case. The variable sex goes in as text. In the second table the
  // byte-order mark stands in a literal of its own, because the "a" of "age" is a hexadecimal
  // digit and would be taken into the escape before it.
  const struct {
    const char* options;
    std::string table;
  } cases[] = {
      {"--csv t.csv",
       "age-0,sex-0\r\n-1.3416407864998738,M\r\n0.4472135954999579,F\r\n"
       "1.3416407864998738,F\r\n-0.4472135954999579,M\r\n"},
      {"--csv=t.csv --csv-encoding=utf-8-bom",
       "\xEF\xBB\xBF"
       "age-0,sex-0\r\n-1.3416407864998738,M\r\n0.4472135954999579,F\r\n"
       "1.3416407864998738,F\r\n-0.4472135954999579,M\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    TempDir dir;
    const Result r = convertLine(dir, std::string(c.options) + " '" +
                                          fixture("sample_age_sex.txt").string() + "' report.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "report.txt was saved.\n");
    EXPECT_EQ(readBytes(dir / "t.csv"), c.table);
  }
  // Texts in code page 932 are written as the input has them.
  TempDir dir;
  const Result r = convertLine(dir, "--csv t.csv --csv-encoding cp932 '" +
                                        fixture("labels_fullwidth_sjis.txt").string() + "' r.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string table = readBytes(dir / "t.csv");
  // Four bytes for the two characters of the label, three for "-0," and two for the first
  // character of the next label make nine.
  EXPECT_EQ(table.substr(0, 9), "\x94\x4E\x97\xEE-0,\x90\xAB");               // 年齢-0,性
  EXPECT_NE(table.find(",\x82\x60\x82\x4F\x82\x50\r\n"), std::string::npos);  // Ａ０１
}

TEST(ConvertCommandTable, OnStandardOutputTheTableIsAllThereIs) {
  TempDir dir;
  const Result r =
      convertLine(dir, "--csv - '" + fixture("three_categories.txt").string() + "' report.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The table's own bytes, CR LF included, on every system.
  EXPECT_EQ(r.outBytes.substr(0, 17), "group-0,group-1\r\n");
  // A message that the report was saved would be a ninth line, so the count also shows that
  // nothing but the table was printed.
  EXPECT_EQ(std::count(r.outBytes.begin(), r.outBytes.end(), '\n'),
            8);  // the header and seven cases
  EXPECT_EQ(std::count(r.outBytes.begin(), r.outBytes.end(), '\r'), 8);
  EXPECT_TRUE(fs::exists(dir / "report.txt"));
}

// The first three cases would overwrite the input, once through a link, or the report under
// another spelling; the other three have an option without a usable value or without --csv.
TEST(ConvertCommandTable, RefusedTablesAndOptionsWriteNothing) {
  TempDir dir;
  fs::copy_file(fixture("sample_age_sex.txt"), dir / "in.txt");
  std::error_code noLink;
  // The target is relative to the folder of the link, so it means the in.txt beside it. The
  // error_code overload reports a failure instead of throwing, which lets the other cases run
  // where links cannot be made.
  fs::create_symlink("in.txt", dir / "link.txt", noLink);
  const auto shown = [&](const char* name) { return testsupport::shownPath(dir, name); };
  const struct {
    const char* arguments;
    std::string err;
  } cases[] = {
      {"--csv in.txt in.txt r.txt",
       "dravik-convert: the results table \"" + shown("in.txt") +
           "\" is the input data file itself; choose another name for the table (the input "
           "file was left unchanged)\n"},
      {"--csv link.txt in.txt r.txt",
       "dravik-convert: the results table \"" + shown("link.txt") +
           "\" is the input data file itself; choose another name for the table (the "
           "input file was left unchanged)\n"},
      {"--csv ./r.txt in.txt r.txt", "dravik-convert: the results table \"" + shown("r.txt") +
                                         "\" is the report file itself; choose another name "
                                         "for the table\n"},
      {"in.txt r.txt --csv",
       "dravik-convert: --csv needs a FILE (or - for standard output)\nTry 'dravik-convert "
       "--help' for more information.\n"},
      {"--csv t.csv --csv-encoding latin1 in.txt r.txt",
       "dravik-convert: --csv-encoding needs one of utf-8, utf-8-bom, cp932, not 'latin1'\nTry "
       "'dravik-convert --help' for more information.\n"},
      {"--csv-encoding cp932 in.txt r.txt",
       "dravik-convert: --csv-encoding is the encoding of the table that --csv saves; give --csv "
       "too\n"},
  };
  const std::vector<std::string> names =
      noLink ? std::vector<std::string>{"in.txt"} : std::vector<std::string>{"in.txt", "link.txt"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    if (noLink && std::string(c.arguments).find("link.txt") != std::string::npos) {
      // Printed by hand, because GTEST_SKIP would leave the whole test and the cases after this
      // one with it.
      std::cout << "[ SKIPPED  ] " << c.arguments
                << ": needs a symbolic link, which this system's library cannot make\n";
      continue;
    }
    const Result r = convertLine(dir, c.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    // The list has no r.txt and no t.csv: the refusal comes before either file is created. As the
    // folder is shared, a file left by one case would also fail those after it.
    EXPECT_EQ(namesIn(dir), names);
    EXPECT_EQ(readBytes(dir / "in.txt"), readBytes(fixture("sample_age_sex.txt")));
  }
}

TEST(ConvertCommandTable, ATextWithoutACodePage932FormLeavesTheOldTable) {
  TempDir dir;
  writeBytes(dir / "t.csv", "an older table\n");
  writeBytes(dir / "in.txt", "\xEF\xBB\xBF/\n1\n/\nname\n/\n0\n/\nabc\ncaf\xC3\xA9\n/\n");
  const Result r = convertLine(dir, "--csv t.csv --csv-encoding cp932 in.txt r.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "r.txt was saved.\n");  // the report is whole
  EXPECT_EQ(r.err,
            "dravik-convert: in.txt:9: variable 1 (name): the text \"caf\xC3\xA9\" has a character "
            "without a code page 932 form; write the results table in UTF-8 instead\n"
            "dravik-convert: the results table was not saved\n"
            "dravik-convert: warning: in.txt:9: line 9 has \"\xC3\xA9\" (U+00E9), which code page "
            "932 cannot hold: the report shows \"?\" for it\n");
  EXPECT_EQ(readBytes(dir / "t.csv"), "an older table\n");
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"in.txt", "r.txt", "t.csv"}));
  // The report puts "?" for the character instead of refusing it, and the cell is right-aligned in
  // 10 characters: six blanks and the four of "caf?".
  EXPECT_TRUE(readBytes(dir / "r.txt").ends_with("      caf?\r\n"));
}

}  // namespace

namespace {

// An .xlsx workbook is a ZIP archive, which begins with the signature of its first entry. The
// older text used below, or a file shorter than four bytes, compares unequal.
bool isZipFile(const fs::path& file) { return readBytes(file).substr(0, 4) == "PK\x03\x04"; }

TEST(ConvertCommandWorkbook, OnlyACompletedRunWritesTheWorkbook) {
  const struct {
    const char* input;
    int status;
    bool written;
  } cases[] = {
      {"sample_age_sex.txt", 0, true},
      {"stop_code_out_of_range.txt", 1, false},
      {"stop_empty_category.txt", 1, false},
      {"bad/value_not_a_number.txt", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    fs::copy_file(fixture(c.input), dir / "in.txt");
    writeBytes(dir / "w.xlsx", "an older workbook\n");
    const Result r = convertLine(dir, "--xlsx w.xlsx --csv t.csv in.txt report.txt");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(isZipFile(dir / "w.xlsx"), c.written);
    // Nothing is left beside the files: no temporary workbook.
    std::vector<std::string> names{"in.txt", "report.txt", "w.xlsx"};
    // Position 2 lies between report.txt and w.xlsx, which keeps the list in the sorted order that
    // namesIn returns.
    if (c.written) names.insert(names.begin() + 2, "t.csv");
    EXPECT_EQ(namesIn(dir), names);
  }
}

// The workbook may not replace the input, the report or the table of the same run; "./r.txt" and
// "./t.csv" show that another spelling of the name does not get past the check.
TEST(ConvertCommandWorkbook, RefusedPathsWriteNothing) {
  TempDir dir;
  fs::copy_file(fixture("sample_age_sex.txt"), dir / "in.txt");
  const auto shown = [&](const char* name) { return testsupport::shownPath(dir, name); };
  const struct {
    const char* arguments;
    std::string err;
  } cases[] = {
      {"--xlsx in.txt in.txt r.txt",
       "dravik-convert: the workbook \"" + shown("in.txt") +
           "\" is the input data file itself; choose another name for the workbook (the input "
           "file was left unchanged)\n"},
      {"--xlsx ./r.txt in.txt r.txt", "dravik-convert: the workbook \"" + shown("r.txt") +
                                          "\" is the report file itself; choose another name "
                                          "for the workbook\n"},
      {"--csv t.csv --xlsx ./t.csv in.txt r.txt",
       "dravik-convert: the workbook \"" + shown("t.csv") +
           "\" is the results table itself; choose another name for the workbook\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result r = convertLine(dir, c.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"in.txt"});
  }
}

// A table or workbook named as the model the run converts with would replace
// that model: refused with exit status 2 before anything is written.
TEST(ConvertCommandWorkbook, TheModelConvertedWithIsNeverReplaced) {
  TempDir dir;
  fs::copy_file(fixture("sample_age_sex.txt"), dir / "in.txt");
  ASSERT_EQ(convertLine(dir, "--save-model m.json in.txt fit.txt").status, 0);
  fs::remove(dir / "fit.txt");
  const std::string model = readBytes(dir / "m.json");
  const auto shown = [&](const char* name) { return testsupport::shownPath(dir, name); };
  const struct {
    const char* arguments;
    std::string err;
  } cases[] = {
      {"--apply m.json --csv m.json in.txt r.txt",
       "dravik-convert: the results table \"" + shown("m.json") +
           "\" is the model file to convert with; choose another name for the table\n"},
      {"--apply m.json --csv t.csv --xlsx ./m.json in.txt r.txt",
       "dravik-convert: the workbook \"" + shown("m.json") +
           "\" is the model file to convert with; choose another name for the workbook\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result r = convertLine(dir, c.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"in.txt", "m.json"}));
    EXPECT_EQ(readBytes(dir / "m.json"), model);
  }
}

// A file to save beside the report whose folder is missing or no folder is
// found when the file is claimed, before the run: nothing is written, not the
// report nor the files before it, and the message names the file.
TEST(ConvertCommandWorkbook, AFileWhoseFolderCannotTakeItRefusesTheRunBeforeTheReport) {
  const struct {
    const char* option;
    const char* file;
    const char* named;
    const char* reason;
  } cases[] = {
      {"--xlsx", "nofolder/w.xlsx", "the workbook",
       "a temporary file in its folder cannot be created: No such file or directory"},
      {"--csv", "nofolder/t.csv", "the results table",
       "a temporary file in its folder cannot be created: No such file or directory"},
      {"--save-model", "nofolder/m.json", "the model file",
       "a temporary file in its folder cannot be created: No such file or directory"},
      {"--write-kinds", "nofolder/k.csv", "the kinds file",
       "a temporary file in its folder cannot be created: No such file or directory"},
      {"--xlsx", "afile/w.xlsx", "the workbook", "Not a directory"},
      {"--save-model", "afile/m.json", "the model file", "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.file);
    TempDir dir;
    fs::copy_file(fixture("sample_age_sex.txt"), dir / "in.txt");
    testsupport::writeBytes(dir / "afile", "a file");
    const Result r =
        convertLine(dir, std::string("--csv t.csv ") + c.option + " " + c.file + " in.txt r.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("dravik-convert: cannot create ") + c.named + " \"" +
                         testsupport::shownPath(dir, c.file) + "\": " + c.reason + "\n");
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"afile", "in.txt"}));
  }
}

// A worksheet holds 1,048,575 cases below its header and 16,384 columns: a
// run beyond either is refused before the report is created; the message
// points to the CSV table. A categorical variable of p categories has p - 1
// columns, and p when missing cases are a category of their own.
TEST(ConvertCommandWorkbook, ResultsBeyondAWorksheetAreRefusedBeforeTheReport) {
  std::string manyColumns = "/\n16385\n/\n";
  for (int k = 0; k < 16385; ++k) manyColumns += "v" + std::to_string(k) + " ";
  manyColumns += "\n/\n";
  for (int k = 0; k < 16385; ++k) manyColumns += "1 ";
  manyColumns += "\n/\n1\n/\n";
  // Two variables of 8,193 categories and a numeric one: 8,192 + 8,192 + 1 columns.
  std::string manyCategories = "/\n3\n/\na b c\n/\n8193 8193 1\n/\n1 1 1\n/\n";
  // Two of 8,192 and a numeric one: 8,191 + 8,191 + 1 columns, or 8,192 + 8,192
  // + 1 when a missing case is a category of its own.
  std::string missingCategory = "/\n3\n/\na b c\n/\n8192 8192 1\n/\nNA NA 1\n/\n";
  std::string manyCases = "/\n1\n/\nid\n/\n0\n/\n";
  for (int i = 0; i < 1048576; ++i) manyCases += "a\n";
  manyCases += "/\n";
  const struct {
    const char* what;
    std::string input;
    const char* options;
    const char* sizes;
  } cases[] = {
      {"16,385 numeric variables", manyColumns, "", "1 cases and 16385 columns"},
      {"8,193 + 8,193 + 1 categories", manyCategories, "", "1 cases and 16385 columns"},
      {"8,192 + 8,192 + 1 categories, missing as a category", missingCategory,
       "--na-values NA --na-categorical category ", "1 cases and 16385 columns"},
      {"1,048,576 cases", manyCases, "", "1048576 cases and 1 columns"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeBytes(dir / "in.txt", c.input);
    const Result r = convertLine(dir, std::string(c.options) + "--xlsx w.xlsx in.txt r.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "dravik-convert: cannot write the workbook \"" +
                         testsupport::shownPath(dir, "w.xlsx") + "\": the results have " + c.sizes +
                         "; an Excel worksheet holds at most 1048575 cases below its header row "
                         "and 16384 columns. Save the table with --csv instead, which has no such "
                         "limit.\n");
    EXPECT_FALSE(fs::exists(dir / "w.xlsx"));
    EXPECT_FALSE(fs::exists(dir / "r.txt"));
  }
}

// Two categorical variables of 8,000 categories and the given cases (the
// codes all 1: the run would stop at the empty categories, but the bounds are
// checked before it starts): 15,998 result columns of scores.
std::string wideCategoricalInput(int cases) {
  std::string text = "/\n2\n/\na b\n/\n8000 8000\n/\n";
  for (int i = 0; i < cases; ++i) text += "1 1\n";
  return text + "/\n";
}

// The workbook's cells enter the run's bound of work: 40,000 cases of two
// variables of 8,000 categories (a file of 160 kB) convert in about a minute,
// but their 640 million cells of scores would take some 11 minutes to write.
// Refused before the report, pointing to --csv.
TEST(ConvertCommandWorkbook, AWorkbookBeyondTheRunsWorkIsRefusedBeforeTheReport) {
  TempDir dir;
  writeBytes(dir / "in.txt", wideCategoricalInput(40000));
  const Result r = convertLine(dir, "--xlsx w.xlsx in.txt r.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "dravik-convert: cannot write the workbook \"" +
                       testsupport::shownPath(dir, "w.xlsx") +
                       "\": its 640080015 cells would take about 11 minutes to write, which with "
                       "the conversion's 1 is more than the 10 minutes one run takes on. Save the "
                       "table with --csv instead, which is written many times faster.\n");
  EXPECT_FALSE(fs::exists(dir / "r.txt"));
  EXPECT_FALSE(fs::exists(dir / "w.xlsx"));
}

#ifndef _WIN32
// The library writes the sheets into the temporary folder (TMPDIR) before it
// compresses them, about 45 bytes a cell and the sheet of results twice: a
// folder without that room is found before the report is created, not after
// the run. Two variables of 8,000 categories are written within the run's
// bound of work up to some 30,000 cases: here as many as a temporary folder
// with less than their 43 GB free lets through (the smaller of the test's
// folder and /dev/shm, a RAM disk where there is one).
TEST(ConvertCommandWorkbook, ATemporaryFolderWithoutRoomIsFoundBeforeTheReport) {
  TempDir dir;
  fs::path temporary = dir.path();
  std::error_code ec;
  double free = static_cast<double>(fs::space(temporary).available);
  if (fs::is_directory("/dev/shm", ec)) {
    const fs::space_info shm = fs::space("/dev/shm", ec);
    if (!ec && shm.capacity > 0 && static_cast<double>(shm.available) < free) {
      temporary = "/dev/shm";
      free = static_cast<double>(shm.available);
    }
  }
  const double columns = 15998;
  // 45 bytes a cell, twice for the results: cases that need more than the
  // free space, and no more than the bound of work allows.
  const double cases = std::ceil(free / (90.0 * columns)) + 10.0;
  if (cases > 30000) GTEST_SKIP() << "the temporary folders have too much room";
  writeBytes(dir / "in.txt", wideCategoricalInput(static_cast<int>(cases)));
  const char* const before = std::getenv("TMPDIR");
  const std::string kept = before != nullptr ? before : "";
  setenv("TMPDIR", temporary.c_str(), 1);
  const Result r = convertLine(dir, "--xlsx w.xlsx in.txt r.txt");
  if (before != nullptr)
    setenv("TMPDIR", kept.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(r.status, 2);
  const std::string start = "dravik-convert: cannot write the workbook \"" +
                            testsupport::shownPath(dir, "w.xlsx") + "\": its ";
  EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
  EXPECT_NE(r.err.find(" of temporary files in \"" + temporary.string() +
                       "\" while it is written, but only "),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(r.err.ends_with(
      " are free there. Save the table with --csv instead, which needs no temporary files, or "
      "set TMPDIR (TMP on Windows) to a folder with more room.\n"))
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "r.txt"));
  EXPECT_FALSE(fs::exists(dir / "w.xlsx"));
}
#endif

}  // namespace
