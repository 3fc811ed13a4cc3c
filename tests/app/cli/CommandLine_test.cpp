// The batch command's command line, read in-process: what each argument list
// asks for, and the exact text of every usage error.
#include "app/cli/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/RunOutputs.h"
#include "app/core/platform/PlatformFile.h"

namespace {

// The file an option asked for `format` as given ("-": standard output), or
// nullopt when none was asked for.
std::optional<std::string> asGiven(const dravik::CommandOptions& options,
                                   const dravik::OutputFormat& format) {
  // A format nobody asked for comes back as a null pointer and must become nullopt before the
  // lines below dereference it. That keeps "no such output" apart from an output with an odd name.
  const dravik::OutputRequest* request = options.run.saved(format);
  if (request == nullptr) return std::nullopt;
  // Standard output is answered before the path is read, so place.path is looked at only for a
  // request that names a file. The dash is the word the argument lists use, so a case writes its
  // expected value just as it wrote the argument.
  if (request->toStandardOutput()) return "-";
  return dravik::pathText(request->place.path);
}

// The table's encoding as given, or nullopt when --csv-encoding was not given.
std::optional<dravik::CsvEncoding> encodingGiven(const dravik::CommandOptions& options) {
  // The flag is tested rather than the encoding itself, so a row expecting nullopt checks that the
  // option was absent and does not depend on the encoding the run holds by default.
  if (!options.csvEncodingGiven) return std::nullopt;
  return options.run.csvEncoding;
}

using dravik::CommandLine;
using dravik::CsvEncoding;

using Action = CommandLine::Action;
using Args = std::vector<std::string>;

// Ends with its own newline, so expected texts are built by plain concatenation. The refusals
// below of options that do not fit together, such as --csv-encoding without --csv, leave this hint
// out; bad words, bad values and wrong operand counts end with it.
const std::string kTryHelp = "Try 'dravik-convert --help' for more information.\n";
// Among the expected texts this line stands only in the two about the number of operands, between
// the reason and the hint.
const std::string kUsageLine = "Usage: dravik-convert [OPTION]... INPUT REPORT\n";

// Each row is parsed and compared in all its fields, so an option that a row leaves out is also
// checked to be absent or false. Traced for "--csv=a in --csv b r": a is stored, in becomes the
// input, b replaces a, and r becomes the report.
TEST(CommandLine, OptionsAndOperandsAreReadAsGiven) {
  const struct {
    const char* what;
    Args args;
    // Operands are filled by position, the first as input and the second as report, whatever
    // options stand between them. An empty word counts as an operand here; the command refuses it
    // later with a message of its own, which the tests of the command's messages check.
    std::string input, report;
    // nullopt means that no table was asked for, while "-" means one was, on standard output; the
    // two must not be merged.
    std::optional<std::string> csv;
    std::optional<CsvEncoding> encoding;
    bool quiet, profile;
  } cases[] = {
      {"two operands",
       {"in.txt", "r.txt"},
       "in.txt",
       "r.txt",
       std::nullopt,
       std::nullopt,
       false,
       false},
      {"every option, values as next words",
       {"-q", "--profile", "--csv", "t.csv", "--csv-encoding", "cp932", "in", "r"},
       "in",
       "r",
       "t.csv",
       CsvEncoding::Cp932,
       true,
       true},
      {"values after '=', options after the operands",
       {"in", "r", "--csv-encoding=utf-8-bom", "--csv=t.csv", "--quiet"},
       "in",
       "r",
       "t.csv",
       CsvEncoding::Utf8WithBom,
       true,
       false},
      {"the table on standard output",
       {"--csv", "-", "in", "r"},
       "in",
       "r",
       "-",
       std::nullopt,
       false,
       false},
      {"a later --csv replaces an earlier",
       {"--csv=a", "in", "--csv", "b", "r"},
       "in",
       "r",
       "b",
       std::nullopt,
       false,
       false},
      {"the word after --csv is its value, whatever it looks like",
       {"--csv", "--quiet", "in", "r"},
       "in",
       "r",
       "--quiet",
       std::nullopt,
       false,
       false},
      {"-- ends the options",
       {"--", "-h", "--csv"},
       "-h",
       "--csv",
       std::nullopt,
       std::nullopt,
       false,
       false},
      {"- and the empty word are operands",
       {"-", ""},
       "-",
       "",
       std::nullopt,
       std::nullopt,
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CommandLine line = dravik::parseCommandLine(c.args);
    // An assertion, because the option values below mean something only for a run. It ends the
    // whole test at the first refused row, so the parser's message is printed to show why.
    ASSERT_EQ(line.action, Action::Run) << line.error.message;
    EXPECT_EQ(line.options.input, c.input);
    EXPECT_EQ(line.options.report, c.report);
    EXPECT_EQ(asGiven(line.options, dravik::kCsvOutput), c.csv);
    EXPECT_EQ(encodingGiven(line.options), c.encoding);
    EXPECT_EQ(line.options.quiet, c.quiet);
    EXPECT_EQ(line.options.profile, c.profile);
  }
}

// --xlsx takes its FILE as --csv does, beside or without a table.
TEST(CommandLine, WorkbookPathIsReadAsGiven) {
  // The two outputs are kept apart: either may be asked for alone, and a row may have both. In the
  // row "--xlsx --csv in r" the second word is taken as the workbook's name, so no table is
  // requested and csv stays nullopt.
  const struct {
    Args args;
    std::optional<std::string> xlsx, csv;
  } cases[] = {
      {{"in", "r"}, std::nullopt, std::nullopt},
      {{"--xlsx", "w.xlsx", "in", "r"}, "w.xlsx", std::nullopt},
      {{"in", "--xlsx=w.xlsx", "r", "--csv", "-"}, "w.xlsx", "-"},
      {{"--xlsx", "a.xlsx", "--xlsx=b.xlsx", "in", "r"}, "b.xlsx", std::nullopt},
      {{"--xlsx", "--csv", "in", "r"}, "--csv", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine line = dravik::parseCommandLine(c.args);
    ASSERT_EQ(line.action, Action::Run) << line.error.message;
    // The same lookup serves both outputs, with only the format differing, so a path stored under
    // the wrong format fails both this line and the next.
    EXPECT_EQ(asGiven(line.options, dravik::kWorkbookOutput), c.xlsx);
    EXPECT_EQ(asGiven(line.options, dravik::kCsvOutput), c.csv);
    // The operands are the same words in every row, so they are compared with literals; a value
    // wrongly left unread after --xlsx would shift them and fail here.
    EXPECT_EQ(line.options.input, "in");
    EXPECT_EQ(line.options.report, "r");
  }
}

// -h and -V decide as they come: nothing after them is looked at, not even
// the operands; a fault before them decides first.
TEST(CommandLine, HelpAndVersionDecideWhereTheyStand) {
  // The row "a b c -V" has three operands and still asks for the version, which shows that
  // operands are counted only after the whole list was read. In "--version --csv" the missing file
  // name is likewise never noticed.
  const struct {
    Args args;
    Action action;
  } cases[] = {
      {{"--help"}, Action::Help},
      {{"-h", "--bogus"}, Action::Help},
      {{"a", "b", "c", "-V"}, Action::Version},
      {{"--version", "--csv"}, Action::Version},
      {{"--bogus", "-h"}, Action::Refused},
      {{"--", "-h"}, Action::Refused},  // one operand
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // A plain expectation is enough, since nothing later in the row depends on it; one wrong row
    // does not hide the others.
    EXPECT_EQ(dravik::parseCommandLine(c.args).action, c.action);
  }
}

// Each usage error with the exact text the command writes on standard error;
// the exit status of all of them is 2.
TEST(CommandLine, UsageErrorsAreWordedExactly) {
  // The reason comes first, then the usage line, then the hint. The same text serves for no
  // operand and for one.
  const std::string missing =
      "dravik-convert: missing operand: an INPUT and a REPORT file are needed\n" + kUsageLine +
      kTryHelp;
  const std::string csvNeedsFile =
      "dravik-convert: --csv needs a FILE (or - for standard output)\n" + kTryHelp;
  // Left without a line end because the rows finish it in two ways: with a newline when no word
  // follows the option, and with ", not" and the quoted value when one was given. An empty value
  // after '=' counts as given and is shown as '', whereas "--csv=" is worded like a --csv with
  // nothing after it.
  const std::string encodingNeeded =
      "dravik-convert: --csv-encoding needs one of utf-8, "
      "utf-8-bom, cp932";
  // Some rows fix how words are matched: "UTF-8" is refused because encoding names for the table
  // are case-sensitive, "--csvx" is not read as --csv with something attached, and "--quiet=1" is
  // unknown as a whole because that option takes no value.
  const struct {
    Args args;
    std::string err;
  } cases[] = {
      {{}, missing},
      {{"in.txt"}, missing},
      {{"--csv-encoding", "cp932"}, missing},  // the operands are counted first
      {{"a", "b", "c"},
       "dravik-convert: too many operands: give one INPUT and one REPORT file\n" + kUsageLine +
           kTryHelp},
      {{"a", "b", "--csv"}, csvNeedsFile},
      {{"--csv=", "a", "b"}, csvNeedsFile},
      {{"--csv", "", "a", "b"}, csvNeedsFile},
      {{"a", "b", "--csv-encoding"}, encodingNeeded + "\n" + kTryHelp},
      {{"--csv-encoding=", "a", "b"}, encodingNeeded + ", not ''\n" + kTryHelp},
      {{"--csv", "t", "--csv-encoding", "UTF-8", "a", "b"},
       encodingNeeded + ", not 'UTF-8'\n" + kTryHelp},
      {{"a", "b", "--xlsx"}, "dravik-convert: --xlsx needs a FILE\n" + kTryHelp},
      {{"--xlsx=", "a", "b"}, "dravik-convert: --xlsx needs a FILE\n" + kTryHelp},
      {{"--xlsx", "-", "a", "b"},
       "dravik-convert: --xlsx cannot write to standard output; give a FILE\n" + kTryHelp},
      {{"-x", "a", "b"}, "dravik-convert: unknown option -x\n" + kTryHelp},
      {{"--quiet=1", "a", "b"}, "dravik-convert: unknown option --quiet=1\n" + kTryHelp},
      {{"--csvx", "a", "b"}, "dravik-convert: unknown option --csvx\n" + kTryHelp},
      // A control character of the command line is shown, never sent to the terminal.
      {{"-\x1B[31m", "a", "b"}, "dravik-convert: unknown option -\\x1B[31m\n" + kTryHelp},
      {{"--csv-encoding", "cp932", "a", "b"},
       "dravik-convert: --csv-encoding is the encoding of the table that --csv saves; give "
       "--csv too\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine line = dravik::parseCommandLine(c.args);
    ASSERT_EQ(line.action, Action::Refused);
    // The complete text is compared, program name and line ends included. In the escape sequence
    // row the single byte 1B must come out as the four visible characters \x1B.
    EXPECT_EQ(dravik::usageErrorText(line.error), c.err);
  }
}

// The model options: --save-model and --apply take a file, --unknown stop or
// mean, and --unknown only with --apply; their faults are worded exactly.
TEST(CommandLine, ModelOptions) {
  // Mixes both ways of giving a value and puts the options before the operands, so one line covers
  // all three model options together.
  const CommandLine both = dravik::parseCommandLine(
      {"--apply=m.json", "--unknown", "mean", "--save-model", "s.json", "in", "r"});
  ASSERT_EQ(both.action, Action::Run);
  // applyModel is optional, so this comparison fails when it is empty as well as when it differs.
  // The model to apply is an input and has its own field; the model to save is looked up among the
  // outputs, like the table and the workbook.
  EXPECT_EQ(both.options.run.applyModel, "m.json");
  EXPECT_EQ(asGiven(both.options, dravik::kModelOutput), "s.json");
  EXPECT_EQ(both.options.run.unknownCodes, dravik::UnknownCodes::Mean);
  const CommandLine plain = dravik::parseCommandLine({"in", "r"});
  EXPECT_FALSE(plain.options.run.applyModel.has_value());
  EXPECT_FALSE(asGiven(plain.options, dravik::kModelOutput).has_value());
  // Without --unknown the run holds Stop, so meeting a code the model has not seen is tolerated
  // only on request.
  EXPECT_EQ(plain.options.run.unknownCodes, dravik::UnknownCodes::Stop);

  // In the last row --na-categorical stands before --apply and --na-numeric after it, yet the
  // message names only the first. The conflict is therefore found wherever the options stand, and
  // one option is named per refusal.
  const struct {
    Args args;
    std::string err;
  } cases[] = {
      {{"in", "r", "--apply"}, "dravik-convert: --apply needs a MODEL file\n" + kTryHelp},
      {{"in", "r", "--save-model="}, "dravik-convert: --save-model needs a FILE\n" + kTryHelp},
      {{"--apply", "m", "--unknown", "zero", "in", "r"},
       "dravik-convert: --unknown needs stop or mean, not 'zero'\n" + kTryHelp},
      {{"--unknown", "mean", "in", "r"},
       "dravik-convert: --unknown says what converting with a model does with codes it has not "
       "seen; give --apply too\n"},
      {{"--apply", "m", "--na-values", "NA", "in", "r"},
       "dravik-convert: --apply converts with the missing-value settings saved in the model; "
       "--na-values cannot be given with it\n"},
      // A policy would be taken and ignored: the model's own is used.
      {{"--apply", "m", "--na-numeric", "mean", "in.csv", "r"},
       "dravik-convert: --apply converts with the missing-value settings saved in the model; "
       "--na-numeric cannot be given with it\n"},
      {{"--na-categorical", "category", "--apply", "m", "--na-numeric", "mean", "in", "r"},
       "dravik-convert: --apply converts with the missing-value settings saved in the model; "
       "--na-categorical cannot be given with it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const CommandLine line = dravik::parseCommandLine(c.args);
    ASSERT_EQ(line.action, Action::Refused);
    EXPECT_EQ(dravik::usageErrorText(line.error), c.err);
  }
}

}  // namespace

namespace {

// A missing-value policy without marks changes nothing in a sectioned file,
// whose missing values are only the marked ones, and is refused there; a CSV
// file's empty fields are missing values without marks.
TEST(CommandLine, MissingValuePoliciesWithoutMarksOnlyForCsv) {
  // Starts with a blank because each row puts the program name and the offending option in front
  // of it.
  const std::string sectioned =
      " says what is done with missing values, which a sectioned file has only where "
      "--na-values marks them; give --na-values too\n";
  // The format comes from --input-format when given and otherwise from the ending of the input's
  // name: "sectioned" overrules in.csv, "csv" overrules in.txt, and .TSV and .SAV count in
  // capitals. A name without an ending, such as in, is treated as sectioned. In the second row
  // --na-categorical is named although its value, missing, is also the default: giving the option
  // is what counts.
  const struct {
    Args args;
    std::string err;  // empty: the run is asked for
  } cases[] = {
      {{"--na-numeric", "mean", "in.txt", "r"}, "dravik-convert: --na-numeric" + sectioned},
      {{"--na-categorical=missing", "--na-numeric", "mean", "in", "r"},
       "dravik-convert: --na-categorical" + sectioned},
      {{"--input-format", "sectioned", "--na-numeric", "mean", "in.csv", "r"},
       "dravik-convert: --na-numeric" + sectioned},
      {{"--na-numeric", "mean", "--na-values", "NA", "in.txt", "r"}, ""},
      {{"--na-numeric", "mean", "in.csv", "r"}, ""},
      {{"--na-categorical", "category", "in.TSV", "r"}, ""},
      {{"--input-format", "csv", "--na-numeric", "mean", "in.txt", "r"}, ""},
      // A workbook's empty cells and a statistics file's missing values are
      // missing values, as a CSV file's empty fields are.
      {{"--na-numeric", "mean", "survey.xlsx", "r"}, ""},
      {{"--na-categorical", "category", "survey.SAV", "r"}, ""},
      {{"--input-format", "dta", "--na-numeric", "mean", "survey.txt", "r"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine line = dravik::parseCommandLine(c.args);
    // One table holds both outcomes, so that each refused list can stand beside a similar one that
    // is accepted.
    if (c.err.empty()) {
      EXPECT_EQ(line.action, Action::Run);
    } else {
      ASSERT_EQ(line.action, Action::Refused);
      EXPECT_EQ(dravik::usageErrorText(line.error), c.err);
    }
  }
}

// The missing-value options: marks as a list, each policy by name; without
// --na-values the run looks for no marks.
TEST(CommandLine, MissingValueOptionsAreReadAsGiven) {
  using dravik::MissingCategorical;
  using dravik::MissingNumeric;
  const struct {
    Args args;
    // Tells an absent --na-values from one with an empty list. Both leave marks empty, but
    // "--na-values=" sets this to true.
    bool asked;
    // The list is split at commas, each piece is trimmed, and pieces with nothing left are
    // dropped. The row with tabs and ideographic spaces splits into four pieces, of which the last
    // two are blank, leaving NA and -999.
    std::vector<std::string> marks;
    // The two policies are separate types because their choices differ: category is offered for
    // categorical variables only. Each stays Missing when its option is not given, as the row that
    // sets only --na-categorical shows.
    MissingNumeric numeric;
    MissingCategorical categorical;
  } cases[] = {
      {{"in", "r"}, false, {}, MissingNumeric::Missing, MissingCategorical::Missing},
      {{"--na-values", "NA,.,-999", "in", "r"},
       true,
       {"NA", ".", "-999"},
       MissingNumeric::Missing,
       MissingCategorical::Missing},
      {{"--na-values=", "in", "r"}, true, {}, MissingNumeric::Missing, MissingCategorical::Missing},
      // Blanks, tabs and ideographic spaces around the commas are no part of a mark.
      {{"--na-values", "NA, -999", "in", "r"},
       true,
       {"NA", "-999"},
       MissingNumeric::Missing,
       MissingCategorical::Missing},
      {{"--na-values", " NA\t,\xE3\x80\x80-999\xE3\x80\x80, ,", "in", "r"},
       true,
       {"NA", "-999"},
       MissingNumeric::Missing,
       MissingCategorical::Missing},
      {{"--na-values=?", "--na-numeric", "mean", "--na-categorical=category", "in", "r"},
       true,
       {"?"},
       MissingNumeric::Mean,
       MissingCategorical::Category},
      {{"--na-categorical", "mean", "--na-values", "NA", "in", "r"},
       true,
       {"NA"},
       MissingNumeric::Missing,
       MissingCategorical::Mean},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine line = dravik::parseCommandLine(c.args);
    ASSERT_EQ(line.action, Action::Run);
    const dravik::MissingValues& missing = line.options.run.missing;
    EXPECT_EQ(missing.asked, c.asked);
    // Compares the order as well as the texts, so marks must be kept in the order they were typed.
    EXPECT_EQ(missing.marks, c.marks);
    EXPECT_EQ(missing.numeric, c.numeric);
    EXPECT_EQ(missing.categorical, c.categorical);
  }

  // Marks are checked after trimming: in "NA, N/A" the blank after the comma is harmless and only
  // the slash is refused. A line end is not trimmed away, so "x\n" is refused even though it
  // stands at the very end.
  const struct {
    Args args;
    std::string err;
  } refused[] = {
      {{"in", "r", "--na-values"},
       "dravik-convert: --na-values needs a LIST of texts that mark a missing value\n" + kTryHelp},
      {{"--na-numeric", "zero", "in", "r"},
       "dravik-convert: --na-numeric needs one of missing, mean, not 'zero'\n" + kTryHelp},
      {{"--na-categorical=drop", "in", "r"},
       "dravik-convert: --na-categorical needs one of missing, mean, category, not 'drop'\n" +
           kTryHelp},
      // Marks no field can match, which would break the report's line of marks.
      {{"--na-values", "NA,N\rA", "in", "r"},
       "dravik-convert: --na-values: the missing-value mark \"N\\x0DA\" holds a line end, which "
       "no field of a data line holds\n" +
           kTryHelp},
      {{"--na-values=x\n", "in", "r"},
       "dravik-convert: --na-values: the missing-value mark \"x\\x0A\" holds a line end, which "
       "no field of a data line holds\n" +
           kTryHelp},
      // A separator inside a mark splits the field it should match.
      {{"--na-values", "NA, N/A", "in", "r"},
       "dravik-convert: --na-values: the missing-value mark \"N/A\" holds a field separator (a "
       "blank, tab, comma, slash or ideographic space), which no field of a data line holds\n" +
           kTryHelp},
      {{"--na-values=not known", "in", "r"},
       "dravik-convert: --na-values: the missing-value mark \"not known\" holds a field "
       "separator (a blank, tab, comma, slash or ideographic space), which no field of a data "
       "line holds\n" +
           kTryHelp},
      {{"--na-values", "\x8c\x87\x91\xb9", "in", "r"},  // 欠損 in Shift-JIS
       "dravik-convert: --na-values: the missing-value mark \"\\x8C\\x87\\x91\\xB9\" is not "
       "UTF-8 text, which every field is read as\n" +
           kTryHelp},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine line = dravik::parseCommandLine(c.args);
    ASSERT_EQ(line.action, Action::Refused);
    EXPECT_EQ(dravik::usageErrorText(line.error), c.err);
  }

  // The count of marks is bounded: 1,000 are taken, one more is refused.
  std::string list = "NA";
  // The list starts with NA and gains -1 to -999, which makes 1 + 999 = 1000 marks. They all
  // differ, so the count does not depend on how repeated marks would be treated.
  for (int k = 1; k < 1000; ++k) list += ",-" + std::to_string(k);
  EXPECT_EQ(dravik::parseCommandLine(Args{"--na-values", list, "in", "r"}).action, Action::Run);
  list += ",-1000";
  // Parsed again from the longer list, now 1001 marks; the message must give both the number found
  // and the limit.
  const CommandLine many = dravik::parseCommandLine(Args{"--na-values", list, "in", "r"});
  ASSERT_EQ(many.action, Action::Refused);
  EXPECT_EQ(dravik::usageErrorText(many.error),
            "dravik-convert: --na-values: there are 1001 missing-value marks, more than the 1000 "
            "a run looks for\n" +
                kTryHelp);
}

// The options of a workbook's and a statistics file's reading: --sheet a
// name, --user-missing missing or category, --encoding any iconv name beside
// utf-8 and cp932 (which a text file then refuses when it is read).
TEST(CommandLine, TableFileOptionsAreReadAsGiven) {
  const struct {
    Args args;
    // Empty means that no sheet was named. Since "--sheet=" is refused further down, an empty name
    // given by the user cannot be mistaken for this.
    std::string sheet;
    dravik::UserMissingLevels userMissing;
    // A name the parser knows sets this field and leaves otherEncoding empty, as Shift_JIS becomes
    // Cp932. An unknown name does the reverse: windows-1252 is kept as text in otherEncoding while
    // this stays at Detect, so a reader of the options has to look at both.
    dravik::EncodingRequest encoding;
    std::string otherEncoding;
  } cases[] = {
      {{"in", "r"}, "", dravik::UserMissingLevels::Missing, dravik::EncodingRequest::Detect, ""},
      {{"--sheet", "集計", "--user-missing=category", "in", "r"},
       "集計",
       dravik::UserMissingLevels::Category,
       dravik::EncodingRequest::Detect,
       ""},
      {{"--encoding", "windows-1252", "in", "r"},
       "",
       dravik::UserMissingLevels::Missing,
       dravik::EncodingRequest::Detect,
       "windows-1252"},
      {{"--encoding=Shift_JIS", "--user-missing", "missing", "in", "r"},
       "",
       dravik::UserMissingLevels::Missing,
       dravik::EncodingRequest::Cp932,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine line = dravik::parseCommandLine(c.args);
    // Prints the full usage error when a row is unexpectedly refused, because the options compared
    // below would then explain nothing.
    ASSERT_EQ(line.action, Action::Run) << dravik::usageErrorText(line.error);
    EXPECT_EQ(line.options.run.input.sheet, c.sheet);
    EXPECT_EQ(line.options.run.input.userMissing, c.userMissing);
    EXPECT_EQ(line.options.run.input.encoding, c.encoding);
    EXPECT_EQ(line.options.run.input.otherEncoding, c.otherEncoding);
  }
  const struct {
    Args args;
    // Holds only the first line of the message; the hint is added at the comparison, as all three
    // refusals end with it.
    const char* err;
  } refused[] = {
      {{"--sheet=", "in", "r"}, "dravik-convert: --sheet needs a NAME\n"},
      {{"--user-missing", "keep", "in", "r"},
       "dravik-convert: --user-missing needs one of missing, category, not 'keep'\n"},
      {{"--encoding", "a b", "in", "r"},
       "dravik-convert: --encoding: the encoding is utf-8 or cp932, not \"a b\"\n"},
  };
  // The name "a b" is refused already at this stage, unlike windows-1252 above, which passes the
  // parser and is left for the reading of the file.
  for (const auto& c : refused) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine line = dravik::parseCommandLine(c.args);
    ASSERT_EQ(line.action, Action::Refused);
    EXPECT_EQ(dravik::usageErrorText(line.error), c.err + kTryHelp);
  }
}

}  // namespace
