// Warnings of a run: input read without a failure but most likely not as
// meant. A warning never changes the report or the outcome.
#include "app/core/messages/RunWarnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/ConversionRun.h"
#include "app/core/platform/PlatformFile.h"
#include "tests/support/ExpectedReport.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using dravik::RunOutcome;
using dravik::WarningKind;
using testsupport::FakeHost;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<fs::path> inputsIn(const fs::path& dir) {
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".txt") inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

// Each file in tests/data/warnings/ shows one warning: its .warnings file holds
// the exact lines shown, and its .report file the report that the same input
// gave before there were warnings, with @INPUT@ for the input's path.
TEST(RunWarnings, EachFixtureGivesItsWarningAndTheReportOfBefore) {
  const std::vector<fs::path> inputs = inputsIn(fs::path(TEST_DATA_DIR) / "warnings");
  ASSERT_GE(inputs.size(), 5u);
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    fs::path expectedWarnings = input;
    expectedWarnings.replace_extension(".warnings");
    fs::path expectedReport = input;
    expectedReport.replace_extension(".report");

    TempDir dir;
    FakeHost host(input, dir / "report.txt");
    EXPECT_EQ(dravik::runConversion(host), RunOutcome::Completed);
    host.writer().close();
    EXPECT_EQ(host.warningLines(), linesOf(readBytes(expectedWarnings)));
    EXPECT_EQ(readBytes(dir / "report.txt"),
              testsupport::withInputPath(readBytes(expectedReport), dravik::pathText(input)));
  }
}

// The other fixtures give the warnings they should and no more, so that a
// warning is never noise.
TEST(RunWarnings, OtherFixturesGiveOnlyTheWarningsTheyCallFor) {
  const struct {
    const char* input;
    WarningKind kind;
  } warned[] = {
      // A text in double quotes, as a CSV file writes it, keeps its quotes.
      {"csv_texts_and_categories.txt", WarningKind::QuotedText},
      {"csv_texts_and_categories.txt", WarningKind::ConstantVariable},
      {"equal_values_nan.txt", WarningKind::ConstantVariable},
      // Given for the labels and again for the data; shown as one line.
      {"label_not_in_cp932_utf8_bom.txt", WarningKind::NoCodePage932Form},
      {"label_not_in_cp932_utf8_bom.txt", WarningKind::NoCodePage932Form},
      // An empty data line of copied variables: its texts are empty.
      {"label_not_in_cp932_utf8_bom.txt", WarningKind::MissingCopiedTexts},
      // A comment after the closing marker line is not read, and said so; a
      // data line without its last text leaves that text empty.
      {"labels_fullwidth_sjis.txt", WarningKind::DataAfterClosingMarker},
      {"labels_fullwidth_sjis.txt", WarningKind::MissingCopiedTexts},
      {"labels_fullwidth_utf16le_bom.txt", WarningKind::DataAfterClosingMarker},
      {"labels_fullwidth_utf16le_bom.txt", WarningKind::MissingCopiedTexts},
      {"labels_fullwidth_utf8_bom.txt", WarningKind::DataAfterClosingMarker},
      {"labels_fullwidth_utf8_bom.txt", WarningKind::MissingCopiedTexts},
      // U+FFFE and U+FFFF, in the label and in the data.
      {"noncharacters_utf8_bom.txt", WarningKind::NoCodePage932Form},
      {"noncharacters_utf8_bom.txt", WarningKind::NoCodePage932Form},
      {"no_variables.txt", WarningKind::ExtraFields},
      {"stop_decimal_comma.txt", WarningKind::ExtraFields},
  };
  const std::vector<fs::path> inputs = inputsIn(fs::path(TEST_DATA_DIR));
  ASSERT_GE(inputs.size(), 15u);
  for (const fs::path& input : inputs) {
    if (input.filename() == "cp932_table.txt") continue;  // the codec's reference table
    SCOPED_TRACE(input.filename().string());
    std::vector<WarningKind> expected;
    for (const auto& w : warned)
      if (input.filename() == w.input) expected.push_back(w.kind);
    TempDir dir;
    FakeHost host(input, dir / "report.txt");
    static_cast<void>(dravik::runConversion(host));
    std::vector<WarningKind> kinds;
    for (const dravik::RunWarning& w : host.warnings) kinds.push_back(w.kind);
    EXPECT_EQ(kinds, expected) << ::testing::PrintToString(host.warningLines());
  }
}

TEST(RunWarnings, ShownAsOneLinePerKindWithTheCountOfTheRestOrOnePerVariable) {
  const auto warning = [](WarningKind kind, std::int64_t line, const char* text,
                          std::int64_t more = 0) {
    dravik::RunWarning w;
    w.kind = kind;
    w.file = "/data/films.txt";
    w.line = line;
    w.text = text;
    w.more = more;
    return w;
  };
  dravik::RunWarnings warnings;
  EXPECT_TRUE(warnings.empty());
  warnings.add(warning(WarningKind::ExtraFields, 12, "line 12 has 6 fields", 2));
  warnings.add(warning(WarningKind::ConstantVariable, 0, "variable 3 (year) is constant"));
  warnings.add(warning(WarningKind::ExtraFields, 40, "line 40 has 7 fields", 10));
  warnings.add(warning(WarningKind::ConstantVariable, 7, "variable 4 is constant"));
  // Each variable's codes a model has not seen are a warning of their own.
  warnings.add(warning(WarningKind::UnknownCode, 9, "variable 5 (poll): codes not seen"));
  warnings.add(warning(WarningKind::UnknownCode, 11, "variable 6 (wave): codes not seen"));
  EXPECT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.lines(),
            (std::vector<std::string>{
                "warning: films.txt:12: line 12 has 6 fields; 13 more data lines have more fields "
                "than variables",
                "warning: films.txt: variable 3 (year) is constant; 1 more like it",
                "warning: films.txt:9: variable 5 (poll): codes not seen",
                "warning: films.txt:11: variable 6 (wave): codes not seen"}));
  EXPECT_EQ(dravik::warningLine(warning(WarningKind::ExtraFields, 3, "x", 1)),
            "warning: films.txt:3: x; 1 more data line has more fields than variables");
}

// Runs `input` and returns the warning lines; the run must end with `outcome`.
std::vector<std::string> warningsOf(const std::string& input, RunOutcome outcome) {
  TempDir dir;
  writeBytes(dir / "in.txt", input);
  FakeHost host(dir / "in.txt", dir / "report.txt");
  EXPECT_EQ(dravik::runConversion(host), outcome);
  return host.warningLines();
}

TEST(RunWarnings, SayHowManyAndWhich) {
  const std::string titles = "/\n2\n/\nyear title\n/\n1 0\n/\n";
  const std::string separators =
      " (a blank, tab, comma, slash or ideographic space inside a text "
      "splits it in two)";
  const struct {
    const char* what;
    std::string input;
    RunOutcome outcome;
    std::vector<std::string> warnings;
  } cases[] = {
      {"extra fields on three lines, counted",
       titles + "1 a b\n2 c\n3 d e f\n4 g h\n/\n",
       RunOutcome::Completed,
       {"warning: in.txt:8: line 8 has 3 fields; 2 variables are declared: the fields after "
        "variable 2 (title) were not read" +
        separators + "; 2 more data lines have more fields than variables"}},
      {"no variables, a data line with fields",
       "/\n0\n/\n\n/\n\n/\n\nx y\n/\n",
       RunOutcome::Completed,
       {"warning: in.txt:9: line 9 has 2 fields; no variables are declared: its fields were not "
        "read" +
        separators}},
      {"one line after the closing marker",
       titles + "1 a\n2 b\n/ end\nnotes\n\n  \n/\n",
       RunOutcome::Completed,
       {"warning: in.txt:10: the data section was closed here by \"/ end\", and the non-empty "
        "line after it was not read: any line beginning with \"/\" closes the data section, so a "
        "text at the start of a data line must not begin with \"/\""}},
      // The last data line begins with "/": it closes the section, and the
      // line meant to close it follows after a blank line.
      {"a last data line taken for the closing marker",
       "/\n2\n/\ntitle year\n/\n0 1\n/\nHeat 1995\nFargo 1996\n/Home 2003\n\n/ end\n",
       RunOutcome::Completed,
       {"warning: in.txt:10: the data section was closed here by \"/Home 2003\", although the "
        "marker line \"/ end\" follows at line 12: this line was not read as a case; any line "
        "beginning with \"/\" closes the data section, so a text at the start of a data line "
        "must not begin with \"/\""}},
      {"only blanks and separators after the closing marker",
       "\xEF\xBB\xBF" + titles + "1 a\n2 b\n/\n \t\n/\n,,\n\xE3\x80\x80\n",
       RunOutcome::Completed,
       {}},
      {"no label for one variable",
       "/\n2\n/\nyear\n/\n1 0\n/\n1 a\n2 b\n/\n",
       RunOutcome::Completed,
       {"warning: in.txt:4: the label line has 1 label; 2 variables are declared: variable 2 "
        "has an empty label"}},
      {"labels but no variables",
       "/\n0\n/\nyear\n/\n\n/\n/\n",
       RunOutcome::Completed,
       {"warning: in.txt:4: the label line has 1 label; no variables are declared: its labels "
        "are not used (a blank, tab, comma, slash or ideographic space inside a label splits it "
        "in two and moves every later label onto the next variable)"}},
      {"twelve labels for eleven variables: the labels they carry, ten named",
       "/\n11\n/\na b c d e f g h i j k l\n/\n0 0 0 0 0 0 0 0 0 0 0\n/\n/\n",
       RunOutcome::Completed,
       {"warning: in.txt:4: the label line has 12 labels; 11 variables are declared: the labels "
        "after variable 11 (k) are not used (a blank, tab, comma, slash or ideographic space "
        "inside a label splits it in two and moves every later label onto the next variable); "
        "the variables carry these labels in the report and the results: 1 (a), 2 (b), 3 (c), "
        "4 (d), 5 (e), 6 (f), 7 (g), 8 (h), 9 (i), 10 (j) and 1 more"}},
      {"two copied texts missing on two lines, one numeric present",
       "/\n3\n/\nyear title note\n/\n1 0 0\n/\n1995\n1996 Fargo\n1997 Heat x\n/\n",
       RunOutcome::Completed,
       {"warning: in.txt:8: line 8 has 1 field; 3 variables are declared: the texts of variable "
        "2 (title) to variable 3 (note) were left empty (two separators in a row make no empty "
        "field: a missing text needs a text that marks it); 1 more data line has texts left "
        "empty"}},
      {"one case: a single value",
       "/\n1\n/\nage\n/\n1\n/\n23\n/\n",
       RunOutcome::Completed,
       {"warning: in.txt:6: variable 1 (age) has a single value (the data section has one line), "
        "so its standardized values are not-a-number"}},
      {"eleven constant variables",
       "/\n11\n/\n\n/\n1 1 1 1 1 1 1 1 1 1 1\n/\n"
       "1 2 3 4 5 6 7 8 9 10 11\n1 2 3 4 5 6 7 8 9 10 11\n/\n",
       RunOutcome::Completed,
       {"warning: in.txt:4: the label line has no labels; 11 variables are declared: variables 1 "
        "to 11 have empty labels",
        "warning: in.txt:6: variables 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 1 more have the same value "
        "in all 2 cases, so their standardized values are not-a-number"}},
      {"equal values of different signs of zero",
       "/\n1\n/\nx\n/\n1\n/\n0\n-0\n0.0\n/\n",
       RunOutcome::Completed,
       {"warning: in.txt:6: variable 1 (x) has the same value in all 3 cases, so its standardized "
        "values are not-a-number"}},
      {"no cases: nothing is constant", "/\n1\n/\nx\n/\n1\n/\n/\n", RunOutcome::Completed, {}},
      // Characters the report cannot hold: only those it writes are named, the
      // first whole and the other lines counted.
      {"characters without a code page 932 form in the data",
       "\xEF\xBB\xBF" + titles + "1 Gen\xC3\xA8ve\n2 b\n3 Z\xC3\xBCrich-Z\xC3\xBCrich\n/\n",
       RunOutcome::Completed,
       {"warning: in.txt:8: line 8 has \"\xC3\xA8\" (U+00E8), which code page 932 cannot hold: "
        "the report shows \"?\" for it; 1 more line has such characters"}},
      {"an invisible one in a label",
       "\xEF\xBB\xBF/\n1\n/\nx\xE2\x80\x8B\n/\n0\n/\na\n/\n",
       RunOutcome::Completed,
       {"warning: in.txt:4: line 4 has U+200B, which code page 932 cannot hold: the report shows "
        "\"?\" for it"}},
      {"one in a field beyond the variables, which is not written",
       "\xEF\xBB\xBF/\n1\n/\nx\n/\n0\n/\na b\xC3\xA8\n/\n",
       RunOutcome::Completed,
       {"warning: in.txt:8: line 8 has 2 fields; 1 variable is declared: the fields after "
        "variable 1 (x) were not read" +
        separators}},
      // Warnings come with a stop as with a completed run.
      {"a stop after a warning",
       "/\n1\n/\ng extra\n/\n2\n/\n1\n1\n/\n",
       RunOutcome::StoppedEmptyCategory,
       {"warning: in.txt:4: the label line has 2 labels; 1 variable is declared: the labels "
        "after variable 1 (g) are not used (a blank, tab, comma, slash or ideographic space "
        "inside a label splits it in two and moves every later label onto the next variable); "
        "the variable carries this label in the report and the results: 1 (g)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(warningsOf(c.input, c.outcome), c.warnings);
  }
}

// The input's path is in the report's first line: a character of it that the
// report cannot hold is the first place named, and the lines after it counted.
TEST(RunWarnings, CharactersWithoutCodePage932FormInTheNameComeFirst) {
  TempDir dir;
  const fs::path input = dir.path() / fs::path(u8"Z\u00FCrich.txt");
  fs::copy_file(fs::path(TEST_DATA_DIR) / "warnings" / "characters_without_cp932_form.txt", input);
  FakeHost host(input, dir / "report.txt");
  EXPECT_EQ(dravik::runConversion(host), RunOutcome::Completed);
  EXPECT_EQ(host.warningLines(),
            std::vector<std::string>{
                "warning: Z\xC3\xBCrich.txt: the input file's path has \"\xC3\xBC\" (U+00FC), "
                "which code page 932 cannot hold: the report shows \"?\" for it; 4 more lines "
                "have such characters"});
}

// UTF-8 without a byte-order mark is read as code page 932 and warned of
// only where the encoding is the file's rule; an encoding asked for is read
// without a word. The warning names the first field with a non-ASCII byte
// whole, in both readings, also where it begins with ASCII.
TEST(RunWarnings, Utf8WithoutAByteOrderMarkOnlyWhereNoEncodingIsAsked) {
  const fs::path input = fs::path(TEST_DATA_DIR) / "warnings" / "utf8_without_byte_order_mark.txt";
  const struct {
    dravik::EncodingRequest encoding;
    bool warned;
  } cases[] = {
      {dravik::EncodingRequest::Detect, true},
      {dravik::EncodingRequest::Utf8, false},
      {dravik::EncodingRequest::Cp932, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.encoding));
    TempDir dir;
    FakeHost host(input, dir / "report.txt");
    dravik::RunOptions options;
    options.input.encoding = c.encoding;
    EXPECT_EQ(dravik::runConversion(host, options), RunOutcome::Completed);
    int warned = 0;
    for (const dravik::RunWarning& w : host.warnings)
      warned += w.kind == WarningKind::LooksLikeUtf8;
    EXPECT_EQ(warned, c.warned ? 1 : 0);
  }
  // The field from its ASCII start to the blank after it.
  const std::vector<std::string> lines =
      warningsOf("/\n2\n/\nid size\n/\n0 1\n/\nZ\xC3\xBCrich 1\nb 2\n/\n", RunOutcome::Completed);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("in.txt:8: the file has no byte-order mark and is read as code page "
                          "932 (Shift-JIS), but it is also valid UTF-8: \"Z\xEF\xBE\x83\xEF\xBD"
                          "\xBCrich"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("here is \"Z\xC3\xBCrich\" in UTF-8"), std::string::npos) << lines[0];
}

// What was found before a failure reaches the host all the same.
TEST(RunWarnings, FoundBeforeAFailureAreGiven) {
  TempDir dir;
  writeBytes(dir / "in.txt", "/\n2\n/\nage name\n/\n1 0\n/\n23 Ann Lee\nx Bo\n/\n");
  FakeHost host(dir / "in.txt", dir / "report.txt");
  EXPECT_THROW(static_cast<void>(dravik::runConversion(host)), std::exception);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0].kind, WarningKind::ExtraFields);
  EXPECT_EQ(host.warnings[0].line, 8);
}

}  // namespace
