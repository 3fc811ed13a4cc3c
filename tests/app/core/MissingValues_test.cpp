// Runs with missing-value marks: what the present cases get, what the missing
// ones show, and the edge cases of marks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysis/StandardizeData.h"
#include "app/core/ConversionRun.h"
#include "app/core/RunOptions.h"
#include "app/core/frontend/WindowOptions.h"
#include "app/core/results/ResultsModel.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using dravik::CellKind;
using dravik::MissingCategorical;
using dravik::MissingNumeric;
using dravik::ResultCell;
using dravik::ResultsModel;
using dravik::RunOptions;
using dravik::RunOutcome;
using testsupport::TempDir;

// Compares the stored bytes, not the values: a NaN matches a NaN with the same bits, which ==
// would deny, while 0.0 and -0.0 differ, which == would call equal.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One case of a generated file: its fields, and whether it is to be left out
// of the file that stands for "the missing cases removed".
struct Case {
  // Written with a space between them, so a field must be neither empty nor contain a space, or
  // the later fields of the line would shift.
  std::vector<std::string> fields;
  // Only steers fileText and the checks; setting it does not change the fields, which must hold
  // the mark themselves.
  bool missing = false;
};

// Builds an input file with one count per label: 0 declares a copied text, 1 a numeric variable,
// and a larger number a categorical variable with that many categories. With withMissing false,
// the cases flagged missing are dropped entirely, so later cases move up.
std::string fileText(const std::vector<std::string>& labels, const std::vector<int>& counts,
                     const std::vector<Case>& cases, bool withMissing) {
  std::string text = "generated\n/ variables\n" + std::to_string(labels.size()) + "\n/ labels\n";
  for (const std::string& label : labels) text += label + " ";
  text += "\n/ counts\n";
  for (const int c : counts) text += std::to_string(c) + " ";
  text += "\n/ data\n";
  for (const Case& c : cases) {
    if (c.missing && !withMissing) continue;
    for (const std::string& field : c.fields) text += field + " ";
    text += "\n";
  }
  return text + "/ end\n";
}

// Every cell of every row of a completed run, and how the run ended.
struct Converted {
  RunOutcome outcome = RunOutcome::Cancelled;
  std::vector<std::vector<ResultCell>> rows;
  // One flat list in row order, then column order. With one text column, texts[i] belongs to row
  // i.
  std::vector<std::string> texts;  // the Text cells, which view the input
  std::vector<dravik::RunWarning> warnings;
  std::optional<dravik::RunStop> stop;
  std::string report;
};

Converted convert(const std::string& text, const RunOptions& options) {
  TempDir dir;
  const fs::path input = dir / "in.txt";
  std::ofstream(input, std::ios::binary) << text;
  testsupport::FakeHost host(input, dir / "report.txt");
  Converted run;
  run.outcome = dravik::runConversion(host, options, [&](const ResultsModel& results) {
    ResultsModel::Rows rows(results);
    while (rows.next()) {
      std::vector<ResultCell> row;
      for (int c = 0; c < rows.columnCount(); ++c) {
        ResultCell cell = rows.cell(c);
        if (cell.kind == CellKind::Text) run.texts.emplace_back(cell.text);
        cell.text = {};
        cell.categoryScores = nullptr;
        row.push_back(cell);
      }
      run.rows.push_back(row);
    }
  });
  if (run.outcome == RunOutcome::Completed) host.writer().close();
  run.warnings = host.warnings;
  run.stop = host.stop;
  std::ifstream in(dir / "report.txt", std::ios::binary);
  run.report.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

// Options of a run that looks for missing values. The default policies leave missing cells missing
// in both kinds of variable, so a test names a policy only when it wants another.
RunOptions withMarks(std::vector<std::string> marks,
                     MissingCategorical categorical = MissingCategorical::Missing,
                     MissingNumeric numeric = MissingNumeric::Missing) {
  RunOptions options;
  options.missing.marks = std::move(marks);
  options.missing.asked = true;
  options.missing.categorical = categorical;
  options.missing.numeric = numeric;
  return options;
}

// Random files with an id, a numeric and a categorical variable, holes in the
// same cases of both (so that removing those cases is the comparison).
std::vector<Case> randomCases(std::mt19937& random, int n, int p, double holeShare) {
  std::uniform_real_distribution<double> value(-50.0, 150.0);
  std::uniform_int_distribution<int> code(1, p);
  std::bernoulli_distribution hole(holeShare);
  std::vector<Case> cases;
  for (int i = 0; i < n; ++i) {
    Case c;
    // One draw decides for both variables of the case, so dropping the case removes exactly the
    // same holes from each.
    c.missing = hole(random);
    char number[40];
    // 17 significant digits are enough to bring back the same double when the text is read, which
    // the bit-for-bit comparisons need.
    std::snprintf(number, sizeof number, "%.17g", value(random));
    // Every category keeps a case among the present ones: the first p cases
    // are present and take codes 1..p.
    if (i < p) c.missing = false;
    // With p = 3, cases 0, 1 and 2 get codes 1, 2 and 3, and later ones a random code. A category
    // without present cases would stop the run instead of completing it.
    const int cat = i < p ? i + 1 : code(random);
    // Each variable has its own mark, so the run must be given both "NA" and "-999".
    c.fields = {"id" + std::to_string(i), c.missing ? "NA" : number,
                c.missing ? "-999" : std::to_string(cat)};
    cases.push_back(c);
  }
  return cases;
}

// Under `missing` the present cases get, to the last bit, the results of the
// same file with the missing cases removed, and the missing cases' cells are
// missing; under `mean` they are 0 instead.
TEST(MissingValues, PresentCasesGetTheResultsOfTheFileWithoutTheMissingCases) {
  // A fixed seed repeats the same cases on each run with the same standard library, so a failing
  // trial can be reproduced from its number.
  std::mt19937 random(20261215);
  for (int trial = 0; trial < 12; ++trial) {
    // Goes through 2 to 6 categories while the files grow: trial 0 has p = 2 and n = 7, trial 11
    // has p = 3 and n = 85.
    const int p = 2 + trial % 5;
    const int n = p + 5 + trial * 7;
    const std::vector<Case> cases = randomCases(random, n, p, 0.3);
    const std::vector<std::string> labels{"id", "x", "c"};
    const std::vector<int> counts{0, 1, p};
    // The reference run: missing cases left out and no marks given. It does not depend on the
    // policy, so both policies below are compared with it.
    const Converted without = convert(fileText(labels, counts, cases, false), RunOptions());
    ASSERT_EQ(without.outcome, RunOutcome::Completed);
    for (const bool mean : {false, true}) {
      SCOPED_TRACE("trial " + std::to_string(trial) + (mean ? ", mean" : ", missing"));
      const Converted with = convert(
          fileText(labels, counts, cases, true),
          withMarks({"NA", "-999"}, mean ? MissingCategorical::Mean : MissingCategorical::Missing,
                    mean ? MissingNumeric::Mean : MissingNumeric::Missing));
      ASSERT_EQ(with.outcome, RunOutcome::Completed);
      ASSERT_EQ(with.rows.size(), cases.size());
      // Row of the reference run that belongs to the current present case. If cases 0 and 2 are
      // present and 1 is missing, rows 0 and 2 here match reference rows 0 and 1.
      std::size_t r = 0;
      for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::vector<ResultCell>& row = with.rows[i];
        ASSERT_EQ(row.size(), without.rows[0].size());
        // Column 0 is the copied id, which has no number to compare.
        for (std::size_t c = 1; c < row.size(); ++c) {
          SCOPED_TRACE("case " + std::to_string(i) + ", column " + std::to_string(c));
          if (cases[i].missing) {
            if (mean) {
              EXPECT_NE(row[c].kind, CellKind::Missing);
              // Standardized values have mean 0, so a value replaced by the mean comes out as 0.
              EXPECT_EQ(row[c].number, 0.0);
            } else {
              EXPECT_EQ(row[c].kind, CellKind::Missing);
            }
            // Leaves only this column; the row still reaches the step below that decides whether r
            // moves on.
            continue;
          }
          EXPECT_EQ(row[c].kind, without.rows[r][c].kind);
          EXPECT_TRUE(sameBits(row[c].number, without.rows[r][c].number))
              << row[c].number << " vs " << without.rows[r][c].number;
        }
        if (!cases[i].missing) ++r;
      }
      // Each reference row must have been used once, so no present case was lost or counted twice.
      EXPECT_EQ(r, without.rows.size());
    }
  }
}

// The numeric results are the standardization of the present values alone,
// to the last bit, whatever the holes of the other variables.
TEST(MissingValues, NumericResultsAreTheStandardizationOfThePresentValues) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-1e3, 1e3);
  std::bernoulli_distribution hole(0.25);
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<Case> cases;
    std::vector<double> present;
    for (int i = 0; i < 40; ++i) {
      char number[40];
      const double v = value(random);
      std::snprintf(number, sizeof number, "%.17g", v);
      Case c;
      c.missing = hole(random);
      // Keeps the value as parsed back from the text, the same digits the run reads from the file.
      if (!c.missing) present.push_back(std::strtod(number, nullptr));
      // The second variable draws its own holes, so many cases lack only one of the two values. A
      // run that dropped whole cases would lose present values of x and fail the comparison.
      c.fields = {c.missing ? "." : number, hole(random) ? "." : "7"};
      cases.push_back(c);
    }
    std::vector<double> expected = present;
    // Standardizes in place, so expected starts as the present values in file order and ends as
    // the results wanted for them.
    analysis::StandardizeData(expected.data(), static_cast<int>(expected.size()));
    const Converted run = convert(fileText({"x", "y"}, {1, 1}, cases, true), withMarks({"."}));
    ASSERT_EQ(run.outcome, RunOutcome::Completed);
    // Moves on only at present cases, since expected has no entry for a missing one.
    std::size_t r = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (cases[i].missing) {
        EXPECT_EQ(run.rows[i][0].kind, CellKind::Missing);
        continue;
      }
      EXPECT_TRUE(sameBits(run.rows[i][0].number, expected[r++]));
    }
  }
}

// Under `category` a missing value is category p + 1: the results equal those
// of the file with the mark recoded as p + 1 by hand, and the variable gets
// p components.
TEST(MissingValues, OwnCategoryEqualsRecodingTheMarkAsOneCategoryMore) {
  std::mt19937 random(99);
  for (int trial = 0; trial < 8; ++trial) {
    const int p = 2 + trial % 4;
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::vector<Case> cases = randomCases(random, p + 10 + 5 * trial, p, 0.3);
    // Makes sure that category p + 1 has at least one case; with no hole drawn, the file recoded
    // by hand would stop on an empty category. The last index is at least p + 9, so the first p
    // cases, which cover the codes, are untouched.
    cases.back().missing = true;
    cases.back().fields[2] = "-999";
    std::vector<Case> recoded = cases;
    for (Case& c : recoded)
      if (c.fields[2] == "-999") c.fields[2] = std::to_string(p + 1);
    // x is declared as a copied text in this test. Giving it the same value in both files leaves
    // the categorical field as their only difference.
    for (Case& c : recoded) c.fields[1] = "1";
    for (Case& c : cases) c.fields[1] = "1";
    // Here the extra category is declared openly, as p + 1 codes with no marks, while the run
    // below declares p and leaves the extra one to the policy.
    const Converted byHand =
        convert(fileText({"id", "x", "c"}, {0, 0, p + 1}, recoded, true), RunOptions());
    const Converted run = convert(fileText({"id", "x", "c"}, {0, 0, p}, cases, true),
                                  withMarks({"-999"}, MissingCategorical::Category));
    ASSERT_EQ(run.outcome, RunOutcome::Completed);
    ASSERT_EQ(byHand.outcome, RunOutcome::Completed);
    ASSERT_EQ(run.rows.size(), byHand.rows.size());
    // Two copied texts and p scores: p + 1 categories give one component fewer than categories.
    // With p = 3 that is 4 categories, 3 scores and 5 columns.
    ASSERT_EQ(run.rows[0].size(), static_cast<std::size_t>(2 + p));
    for (std::size_t i = 0; i < run.rows.size(); ++i)
      for (std::size_t c = 2; c < run.rows[i].size(); ++c) {
        EXPECT_EQ(run.rows[i][c].kind, CellKind::Score);
        EXPECT_TRUE(sameBits(run.rows[i][c].number, byHand.rows[i][c].number));
      }
  }
}

// Edge cases of marks, each with what the run must give.
TEST(MissingValues, EdgeCasesOfMarks) {
  const auto data = [](const std::string& counts, const std::string& lines) {
    return "t\n/ n\n2\n/ labels\na b\n/ counts\n" + counts + "\n/ data\n" + lines + "/ end\n";
  };
  {
    SCOPED_TRACE("all values of a numeric variable missing: every cell missing, a warning");
    const Converted run = convert(data("1 0", "NA x\nNA y\n"), withMarks({"NA"}));
    ASSERT_EQ(run.outcome, RunOutcome::Completed);
    for (const auto& row : run.rows) EXPECT_EQ(row[0].kind, CellKind::Missing);
    std::string constant;
    for (const auto& w : run.warnings)
      if (w.kind == dravik::WarningKind::ConstantVariable) constant = w.text;
    // No value at all is not "the same value in all cases".
    EXPECT_EQ(constant,
              "variable 1 (a) has no value (every case is missing), so its standardized values "
              "are not-a-number");
  }
  {
    SCOPED_TRACE("one variable without values, one with equal values: one warning names both");
    const Converted run = convert(
        "t\n/ n\n2\n/ labels\na b\n/ counts\n1 1\n/ data\nNA 4\nNA 4\n/ end\n", withMarks({"NA"}));
    ASSERT_EQ(run.outcome, RunOutcome::Completed);
    std::vector<std::string> constant;
    for (const auto& w : run.warnings)
      if (w.kind == dravik::WarningKind::ConstantVariable) constant.push_back(w.text);
    EXPECT_EQ(constant, std::vector<std::string>{
                            "variable 2 (b) has the same value in all 2 cases, so its standardized "
                            "values are not-a-number; variable 1 (a) has no value (every case is "
                            "missing), so its standardized values are not-a-number"});
  }
  {
    SCOPED_TRACE("one present value: the result and warning of a constant variable");
    const Converted run = convert(data("1 0", "NA x\n5 y\nNA z\n"), withMarks({"NA"}));
    ASSERT_EQ(run.outcome, RunOutcome::Completed);
    EXPECT_EQ(run.rows[1][0].kind, CellKind::NotANumber);
    bool constant = false;
    for (const auto& w : run.warnings) constant |= w.kind == dravik::WarningKind::ConstantVariable;
    EXPECT_TRUE(constant);
  }
  {
    SCOPED_TRACE("a mark that is a number: the list wins");
    const Converted run = convert(data("1 0", "-999 x\n1 y\n3 z\n"), withMarks({"-999"}));
    ASSERT_EQ(run.outcome, RunOutcome::Completed);
    EXPECT_EQ(run.rows[0][0].kind, CellKind::Missing);
    EXPECT_EQ(run.rows[1][0].number, -1.0);
    EXPECT_EQ(run.rows[2][0].number, 1.0);
  }
  {
    SCOPED_TRACE("a mark in a categorical variable's code field; copied texts keep it");
    const Converted run = convert(data("2 0", "1 NA\nNA NA\n2 x\n"), withMarks({"NA"}));
    ASSERT_EQ(run.outcome, RunOutcome::Completed);
    EXPECT_EQ(run.rows[1][0].kind, CellKind::Missing);
    EXPECT_EQ(run.texts[0], "NA");
    EXPECT_EQ(run.texts[1], "NA");
    EXPECT_NE(run.report.find("Missing cases = 1\r\n"), std::string::npos);
    EXPECT_NE(run.report.find(" 1 0\r\n NA\r\n 0 1\r\n"), std::string::npos);
  }
  {
    SCOPED_TRACE("a mark equal to a category code: the category left without cases stops");
    std::string lines;
    for (int c = 1; c <= 9; ++c) lines += std::to_string(c) + " x\n";
    const Converted run = convert(data("9 0", lines), withMarks({"9"}));
    EXPECT_EQ(run.outcome, RunOutcome::StoppedEmptyCategory);
    ASSERT_TRUE(run.stop.has_value());
    EXPECT_EQ(run.stop->emptyCategories, std::vector<std::int32_t>{9});
    EXPECT_NE(run.report.find("sum = 0, for item = 1, category = 9\r\n"), std::string::npos);
  }
  {
    SCOPED_TRACE("all codes missing: every category empty");
    const Converted run = convert(data("2 0", "NA x\nNA y\n"), withMarks({"NA"}));
    EXPECT_EQ(run.outcome, RunOutcome::StoppedEmptyCategory);
  }
  {
    SCOPED_TRACE("a code out of range among missing cases names the file's case number");
    const Converted run = convert(data("2 0", "NA x\n1 y\n5 z\n2 w\n"), withMarks({"NA"}));
    EXPECT_EQ(run.outcome, RunOutcome::StoppedOutOfRange);
    ASSERT_TRUE(run.stop.has_value());
    EXPECT_EQ(run.stop->caseNumber, 3);
    EXPECT_NE(run.report.find("item = 1,  X[3] = 5\r\n"), std::string::npos);
  }
  {
    SCOPED_TRACE("the code p + 1 with missing values as a category: out of range, not missing");
    const Converted run = convert(data("2 0", "NA x\n1 y\n3 z\n2 w\n"),
                                  withMarks({"NA"}, MissingCategorical::Category));
    EXPECT_EQ(run.outcome, RunOutcome::StoppedOutOfRange);
    ASSERT_TRUE(run.stop.has_value());
    EXPECT_EQ(run.stop->caseNumber, 3);
    EXPECT_EQ(run.stop->code, 3);
  }
  {
    SCOPED_TRACE("a mark code page 932 cannot hold: shown as ? with a warning");
    const Converted run = convert(data("1 0", "1 x\n2 y\n"), withMarks({"\xC3\xA9"}));  // U+00E9
    ASSERT_EQ(run.outcome, RunOutcome::Completed);
    EXPECT_NE(run.report.find("Missing values... ?\r\n"), std::string::npos);
    bool warned = false;
    for (const auto& w : run.warnings) warned |= w.kind == dravik::WarningKind::NoCodePage932Form;
    EXPECT_TRUE(warned);
  }
  {
    SCOPED_TRACE("a Japanese mark");
    const Converted run =
        convert("\xEF\xBB\xBF" + data("1 0", "\xE6\xAC\xA0\xE6\x90\x8D x\n1 y\n2 z\n"),
                withMarks({"\xE6\xAC\xA0\xE6\x90\x8D"}));  // 欠損
    ASSERT_EQ(run.outcome, RunOutcome::Completed);
    EXPECT_EQ(run.rows[0][0].kind, CellKind::Missing);
  }
}

// The report names the marks and policies, counts missing cases and says NA;
// the summary warning counts the values and variables.
TEST(MissingValues, ReportAndWarningSayWhatWasMissing) {
  const std::string text =
      "t\n/ n\n3\n/ labels\nx c t\n/ counts\n1 2 0\n/ data\n1 1 a\nNA 2 b\n3 NA NA\n4 2 "
      "c\n/ end\n";
  const Converted run = convert(text, withMarks({"NA"}));
  ASSERT_EQ(run.outcome, RunOutcome::Completed);
  EXPECT_NE(run.report.find("\r\nMissing values... NA\r\nNumeric: missing,  Categorical: "
                            "missing\r\n\r\n"),
            std::string::npos);
  const std::string table =
      "       x-0       c-0       t-0\r\n"
      "  -1.33631  -1.41421         a\r\n"
      "        NA   0.70711         b\r\n"
      "   0.26726        NA        NA\r\n"
      "   1.06904   0.70711         c\r\n";
  ASSERT_GE(run.report.size(), table.size());
  EXPECT_EQ(run.report.substr(run.report.size() - table.size()), table);
  EXPECT_NE(run.report.find("k = 0   nCatPerVar = 1\r\n\r\nMissing cases = 1\r\n"),
            std::string::npos);
  ASSERT_FALSE(run.warnings.empty());
  bool summary = false;
  for (const auto& w : run.warnings)
    if (w.kind == dravik::WarningKind::MissingValues) {
      summary = true;
      EXPECT_EQ(w.text, "2 values were read as missing, in 2 variables");
    }
  EXPECT_TRUE(summary);

  // Without marks the same file stops at the first "NA".
  EXPECT_THROW(convert(text, RunOptions()), std::exception);

  // Marks that match no field: said so, as the policies then change nothing.
  const Converted none =
      convert("t\n/ n\n2\n/ labels\nx c\n/ counts\n1 2\n/ data\n1 1\n2 2\n/ end\n",
              withMarks({"na", "-999"}, MissingCategorical::Mean));
  ASSERT_EQ(none.outcome, RunOutcome::Completed);
  std::vector<std::string> texts;
  for (const auto& w : none.warnings)
    if (w.kind == dravik::WarningKind::MissingValues) texts.push_back(w.text);
  EXPECT_EQ(texts, std::vector<std::string>{
                       "no value was read as missing: no field of a numeric or categorical "
                       "variable is one of the marks \"na\" and \"-999\" (a mark is compared with "
                       "the whole field, exactly), so the missing-value policies changed nothing"});
}

// A mark that no field can match is refused before any dialog, read or
// write, whichever front end gave it: its line end would have broken the
// report's line of marks, bytes that are not UTF-8 would have changed in a
// model file, and a field separator (blank, tab, comma, slash, ideographic
// space) would split the field it should match. Sound marks, Japanese ones
// and those of characters that begin as an ideographic space does included,
// are not.
TEST(MissingValues, MarksThatNoFieldCanMatchAreRefusedBeforeTheRun) {
  TempDir dir;
  std::ofstream(dir / "in.txt", std::ios::binary) << "/\n1\n/\nx\n/\n1\n/\n";
  for (const std::string mark : {"N\rA", "\nNA", "\xff", "\xe6\xac", "N/A", " -999", "\t?", "a,b",
                                 "\xe6\xac\xa0\xe3\x80\x80\xe6\x90\x8d"}) {
    SCOPED_TRACE(testing::PrintToString(mark));
    RunOptions options;
    options.missing.marks = {"NA", mark};
    options.missing.asked = true;
    testsupport::FakeHost host(dir / "in.txt", dir / "report.txt");
    EXPECT_THROW(dravik::runConversion(host, options), dravik::MissingMarkError);
    EXPECT_EQ(host.inputDialogs, 0);
    EXPECT_EQ(host.reportsCreated, 0);
    EXPECT_FALSE(fs::exists(dir / "report.txt"));
  }
  for (const std::string mark : {"NA", "\xe6\xac\xa0\xe6\x90\x8d", "-999", "\xe3\x80\x81", "N.A."})
    EXPECT_EQ(dravik::missingMarkProblem(mark), std::nullopt) << testing::PrintToString(mark);
}

// Up to 1,000 marks are looked for, each field in one lookup: every mark
// matches, and texts that begin like them and are as long (or differ in
// length only) do not. One more mark is refused before the run, whichever
// front end gave it (the command line's and the model file's own tests show
// theirs).
TEST(MissingValues, ManyMarksMatchExactlyAndTooManyAreRefused) {
  std::vector<std::string> marks{"NA", "NA"};  // one given twice is one
  for (int k = 0; k < 998; ++k) marks.push_back("R" + std::to_string(9000000 + k));
  const dravik::MarkMatcher matcher(marks);
  for (const std::string& mark : marks) EXPECT_TRUE(matcher.matches(mark)) << mark;
  for (const std::string field :
       {"R9000999", "R8999999", "R900000", "R90000000", "R9000000 ", "N", "NAN", "NB", ""})
    EXPECT_FALSE(matcher.matches(field)) << field;
  EXPECT_EQ(dravik::marksProblem(marks), std::nullopt);

  marks.push_back("R9000999");
  EXPECT_EQ(dravik::marksProblem(marks),
            "there are 1001 missing-value marks, more than the 1000 a run looks for");
  std::string field;
  for (const std::string& mark : marks) field += mark + ", ";
  RunOptions options;
  dravik::setMissingMarks(options, field);
  TempDir dir;
  std::ofstream(dir / "in.txt", std::ios::binary) << "/\n1\n/\nx\n/\n1\n/\n";
  testsupport::FakeHost host(dir / "in.txt", dir / "report.txt");
  EXPECT_THROW(dravik::runConversion(host, options), dravik::MissingMarkError);
  EXPECT_EQ(host.inputDialogs, 0);
  EXPECT_FALSE(fs::exists(dir / "report.txt"));
}

TEST(MissingValues, MarksListSplitsAtCommasTrimsBlanksAndDropsEmptyItems) {
  const struct {
    const char* list;
    std::vector<std::string> marks;
  } rows[] = {{"", {}},
              {"NA", {"NA"}},
              {"NA,.,-999", {"NA", ".", "-999"}},
              {",NA,,?,", {"NA", "?"}},
              {"NA, -999", {"NA", "-999"}},
              {"\tNA ,\xe3\x80\x80-999\xe3\x80\x80 , \t,", {"NA", "-999"}},
              {"not known, x", {"not known", "x"}},  // the blank inside stays, to be refused
              {"\xe3\x80\x81,", {"\xe3\x80\x81"}}};  // U+3001, not a blank
  for (const auto& row : rows) {
    SCOPED_TRACE(row.list);
    EXPECT_EQ(dravik::missingMarksFrom(row.list), row.marks);
  }
}

// The window's "Missing values:" field is read as --na-values is: "NA, -999"
// marks the -999 ages missing (with " -999" no field would match, and -999
// would be standardized with the real ages), and "N/A" is refused before the
// run with the same text.
TEST(MissingValues, TheWindowsFieldTrimsItsMarksAndRefusesSeparators) {
  const std::string text =
      "t\n/ n\n1\n/ labels\nage\n/ counts\n1\n/ data\n20\n-999\n40\nNA\n30\n/ end\n";
  RunOptions options;
  dravik::setMissingMarks(options, "NA, -999");
  EXPECT_EQ(options.missing.marks, (std::vector<std::string>{"NA", "-999"}));
  const Converted run = convert(text, options);
  ASSERT_EQ(run.outcome, RunOutcome::Completed);
  ASSERT_EQ(run.rows.size(), 5u);
  EXPECT_TRUE(std::isnan(run.rows[1][0].number));
  EXPECT_TRUE(std::isnan(run.rows[3][0].number));
  // 20, 40 and 30 alone: the mean 30 is 0, and 20 and 40 lie either side of it.
  EXPECT_EQ(run.rows[4][0].number, 0.0);
  EXPECT_LT(run.rows[0][0].number, -0.5);
  EXPECT_EQ(run.rows[0][0].number, -run.rows[2][0].number);

  TempDir dir;
  std::ofstream(dir / "in.txt", std::ios::binary) << text;
  RunOptions slashed;
  dravik::setMissingMarks(slashed, "NA, N/A");
  testsupport::FakeHost host(dir / "in.txt", dir / "report.txt");
  try {
    dravik::runConversion(host, slashed);
    ADD_FAILURE() << "the mark N/A was taken";
  } catch (const dravik::MissingMarkError& e) {
    EXPECT_STREQ(e.what(),
                 "the missing-value mark \"N/A\" holds a field separator (a blank, tab, comma, "
                 "slash or ideographic space), which no field of a data line holds");
  }
  EXPECT_EQ(host.reportsCreated, 0);
}

}  // namespace

namespace {

// A data line whose missing last fields are copied texts converts with those
// texts empty, and the run says which were left empty, whether it looks for
// missing values or not; the report is that of the same run without the
// warning.
TEST(MissingValues, CopiedTextsLeftEmptyAreWarnedOf) {
  const fs::path input = fs::path(TEST_DATA_DIR) / "missing" / "copied_texts_left_empty.txt";
  std::ifstream in(input, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Converted plain = convert(text, RunOptions());
  const Converted run = convert(text, withMarks({"NA"}));
  for (const Converted* converted : {&plain, &run}) {
    SCOPED_TRACE(converted == &plain ? "without marks" : "with marks");
    ASSERT_EQ(converted->outcome, RunOutcome::Completed);
    int warned = 0;
    for (const auto& w : converted->warnings)
      if (w.kind == dravik::WarningKind::MissingCopiedTexts) {
        ++warned;
        EXPECT_EQ(w.line, 10);
        EXPECT_EQ(w.more, 1);
        EXPECT_EQ(w.text,
                  "line 10 has 2 fields; 3 variables are declared: the text of variable 3 (note) "
                  "was left empty (two separators in a row make no empty field: a missing text "
                  "needs a text that marks it)");
      }
    EXPECT_EQ(warned, 1);
  }
  // The results are those of the run without marks.
  ASSERT_EQ(run.rows.size(), plain.rows.size());
  EXPECT_EQ(run.texts, plain.texts);
  const std::string tail = plain.report.substr(plain.report.find("Results..."));
  EXPECT_EQ(run.report.substr(run.report.find("Results...")), tail);
}

}  // namespace
