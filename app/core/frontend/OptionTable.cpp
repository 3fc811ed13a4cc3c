/*
 * Turns named options into run settings and help text, all from one table of rows. A caller finds
 * a row with optionOf or optionNamed and calls its set function, which writes into the caller's
 * CommandOptions and returns nullopt, or a problem text that begins with the option's name.
 * Options that depend on one another are only noted here, through flags such as unknownGiven, so
 * they can be checked once all are read, whatever their order. The table is built on first use and
 * then kept, so pointers to its rows stay valid. optionsHelp lays out the same rows as text.
 */
#include "app/core/frontend/OptionTable.h"

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "app/core/RunOutputs.h"
#include "app/core/input/CsvReader.h"
#include "app/core/input/InputFormats.h"
#include "app/core/input/KindDeclarations.h"
#include "app/core/input/MissingValues.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/results/ResultsCsv.h"
#include "app/core/text/EncodingChoice.h"
#include "app/core/text/Numbers.h"
#include "app/core/text/OptionNames.h"

namespace dravik {

namespace {

using std::optional;
using std::string;

// The problem of a value that is none of `choices`: "--unknown needs stop or
// mean, not 'x'".
string choiceProblem(const OptionRow& row, const char* choices, const optional<string>& value) {
  // Without a value the text ends after the choices: "--unknown needs stop or mean". An empty
  // value still counts as given and is shown as ''.
  return string(row.name) + " needs " + choices + (value ? ", not '" + *value + "'" : string());
}

// Sets `target` to the value of the choice named `value`; false when `value`
// is missing or names none of `choices`.
template <typename T>
bool pickChoice(const optional<string>& value,
                std::initializer_list<std::pair<const char*, T>> choices, T& target) {
  // T is deduced from `target` alone, since the braced pairs give the compiler nothing to deduce
  // from. The field a setter passes thus fixes the enum its names map to.
  if (!value) return false;
  // Names are compared whole and in their exact case: "Stop" does not match "stop".
  for (const auto& [name, choice] : choices)
    if (*value == name) {
      // Written only on a match, so after false the target keeps its default or what an earlier
      // option set.
      target = choice;
      return true;
    }
  return false;
}

// A file option: the path as given, or standard output for "-" where the
// format can go there.
optional<string> setOutputFile(const OptionRow& row, CommandOptions& options,
                               const optional<string>& value) {
  // The pointer is followed unchecked, so only a row with an `output` may use this setter; the
  // rows in makeRows that name it each give one.
  const OutputFormat& format = *row.output;
  // An empty text counts as no file name, so "--csv" with an empty value is refused like "--csv"
  // with none.
  if (!value || value->empty())
    return string(row.name) + " needs a " + row.value +
           (format.streams ? " (or - for standard output)" : "");
  // Only the bare "-" means the stream; a file of that name can still be given as "./-".
  if (*value == "-") {
    // A file that is written by name (a zip archive) or read back is no stream.
    if (!format.streams) return string(row.name) + " cannot write to standard output; give a FILE";
    options.run.save(format, OutputPlace::standardOutput());
  } else {
    options.run.save(format, OutputPlace::file(pathFromText(*value)));
  }
  return std::nullopt;
}

optional<string> setCsvEncoding(const OptionRow& row, CommandOptions& options,
                                const optional<string>& value) {
  // nullopt stands both for a missing value and for an unknown name, so the one check below
  // refuses both, and choiceProblem words them differently by looking at `value`.
  const optional<CsvEncoding> encoding = value ? csvEncodingNamed(*value) : std::nullopt;
  if (!encoding) return choiceProblem(row, "one of utf-8, utf-8-bom, cp932", value);
  options.run.csvEncoding = *encoding;
  // Tells utf-8 asked for by name from utf-8 as the default, which csvEncoding alone cannot show.
  options.csvEncodingGiven = true;
  return std::nullopt;
}

optional<string> setApply(const OptionRow& row, CommandOptions& options,
                          const optional<string>& value) {
  if (!value || value->empty()) return string(row.name) + " needs a " + row.value + " file";
  // Only the path is kept; this setter does not read the model.
  options.run.applyModel = pathFromText(*value);
  return std::nullopt;
}

optional<string> setUnknown(const OptionRow& row, CommandOptions& options,
                            const optional<string>& value) {
  if (!pickChoice(value, {{"stop", UnknownCodes::Stop}, {"mean", UnknownCodes::Mean}},
                  options.run.unknownCodes))
    return choiceProblem(row, "stop or mean", value);
  // Set also when the value is the default, stop, so a later check can still see that the option
  // was given. A refused value returns before this line and leaves the flag alone.
  options.unknownGiven = true;
  return std::nullopt;
}

optional<string> setNaValues(const OptionRow& row, CommandOptions& options,
                             const optional<string>& value) {
  // An empty list passes this test, unlike an empty file name; whether its marks will do is left
  // to marksProblem.
  if (!value)
    return string(row.name) + " needs a " + row.value + " of texts that mark a missing value";
  MissingValues& missing = options.run.missing;
  // The marks go into the run's options before they are checked. After a returned problem
  // `missing` already holds the refused marks and `asked` is true, so a caller cannot take the
  // options as unchanged.
  missing.marks = missingMarksFrom(*value);
  missing.asked = true;
  if (const optional<string> problem = marksProblem(missing.marks))
    return string(row.name) + ": " + *problem;
  return std::nullopt;
}

optional<string> setNaNumeric(const OptionRow& row, CommandOptions& options,
                              const optional<string>& value) {
  if (!pickChoice(value, {{"missing", MissingNumeric::Missing}, {"mean", MissingNumeric::Mean}},
                  options.run.missing.numeric))
    return choiceProblem(row, "one of missing, mean", value);
  // The first policy option keeps its place: after --na-categorical mean and then --na-numeric
  // mean this still names --na-categorical, though both policies are set.
  if (options.missingPolicyGiven == nullptr) options.missingPolicyGiven = row.name;
  return std::nullopt;
}

optional<string> setNaCategorical(const OptionRow& row, CommandOptions& options,
                                  const optional<string>& value) {
  if (!pickChoice(value,
                  {{"missing", MissingCategorical::Missing},
                   {"mean", MissingCategorical::Mean},
                   {"category", MissingCategorical::Category}},
                  options.run.missing.categorical))
    return choiceProblem(row, "one of missing, mean, category", value);
  // The same field as in setNaNumeric, so the two setters together record one name, that of
  // whichever came first.
  if (options.missingPolicyGiven == nullptr) options.missingPolicyGiven = row.name;
  return std::nullopt;
}

optional<string> setInputFormat(const OptionRow& row, CommandOptions& options,
                                const optional<string>& value) {
  if (!value || inputFormatNamed(*value) == nullptr) {
    string names;
    // The names come from the table inputFormatNamed belongs to, so a format added there appears
    // in the problem text without a change here.
    for (const InputFormatRow& format : inputFormats())
      names += (names.empty() ? "" : ", ") + string(format.name);
    // The joined string is a temporary that lives until this return statement ends, long enough
    // for choiceProblem to copy its characters into the result.
    return choiceProblem(row, ("one of " + names).c_str(), value);
  }
  options.run.input.format = *value;
  return std::nullopt;
}

optional<string> setDelimiter(const OptionRow& row, CommandOptions& options,
                              const optional<string>& value) {
  if (!value) return string(row.name) + " needs a " + row.value;
  // An empty string means success here, the reverse of the setters' own results, where nullopt
  // does and a text is a problem.
  if (const string problem = parseCsvDelimiter(*value, options.run.input.delimiter);
      !problem.empty())
    return string(row.name) + ": " + problem;
  return std::nullopt;
}

optional<string> setEncoding(const OptionRow& row, CommandOptions& options,
                             const optional<string>& value) {
  if (!value) return choiceProblem(row, "one of utf-8, cp932", value);
  // A name that parseEncodingRequest accepts is finished with here. One it refuses is kept in
  // otherEncoding if it could be a name at all; an empty one, or one holding a blank, tab, line
  // break or double quote, is a usage error. A refused "windows-1252" is therefore kept, while
  // "windows 1252" gives a problem.
  if (const string problem = parseEncodingRequest(*value, options.run.input.encoding);
      !problem.empty()) {
    // Any other name is an SPSS or Stata file's encoding, for iconv: whether
    // it is one is known when such a file is read.
    if (value->empty() || value->find_first_of(" \t\r\n\"") != string::npos)
      return string(row.name) + ": " + problem;
    options.run.input.otherEncoding = *value;
  }
  return std::nullopt;
}

optional<string> setSheet(const OptionRow& row, CommandOptions& options,
                          const optional<string>& value) {
  // Only an empty name is refused; whether the workbook has such a sheet is not checked here.
  if (!value || value->empty()) return string(row.name) + " needs a " + row.value;
  options.run.input.sheet = *value;
  return std::nullopt;
}

optional<string> setUserMissing(const OptionRow& row, CommandOptions& options,
                                const optional<string>& value) {
  // Sets a field of run.input, apart from the policies in run.missing, so this option and
  // --na-categorical do not overwrite each other.
  if (!pickChoice(
          value,
          {{"missing", UserMissingLevels::Missing}, {"category", UserMissingLevels::Category}},
          options.run.input.userMissing))
    return choiceProblem(row, "one of missing, category", value);
  return std::nullopt;
}

optional<string> setKinds(const OptionRow& row, CommandOptions& options,
                          const optional<string>& value) {
  if (!value || value->empty())
    return string(row.name) + " needs a LIST (name=kind,...) or a FILE of kinds";
  // isKindsList alone decides between the two meanings, so a path that it takes for a list is
  // parsed as a list.
  if (isKindsList(*value)) {
    // Parsed into a local and moved over only on success, so a faulty list leaves the kinds set
    // earlier as they were.
    KindDeclarations kinds;
    if (const string problem = parseKindsList(*value, kinds); !problem.empty())
      return string(row.name) + ": " + problem;
    options.run.input.kinds = std::move(kinds);
  } else {
    // Read when the run starts, with the other files.
    options.kindsFile = pathFromText(*value);
  }
  return std::nullopt;
}

optional<string> setThreads(const OptionRow& row, CommandOptions& options,
                            const optional<string>& value) {
  std::int32_t count = 0;
  // The order matters: `value` is tested before it is read, and `count` is compared only after
  // parseInt has filled it. 1 and 1024 pass, 0 and 1025 do not.
  if (!value || parseInt(*value, count) != NumberStatus::Ok || count < 1 || count > 1024)
    return string(row.name) + " needs a number of threads from 1 to 1024" +
           (value ? ", not '" + *value + "'" : string());
  options.run.threads = count;
  return std::nullopt;
}

// A switch has nothing to check, so no problem can come back; the unnamed parameters are there to
// match the type of OptionRow::set.
optional<string> setQuiet(const OptionRow&, CommandOptions& options, const optional<string>&) {
  options.quiet = true;
  return std::nullopt;
}

optional<string> setProfile(const OptionRow&, CommandOptions& options, const optional<string>&) {
  options.profile = true;
  return std::nullopt;
}

// Each row is filled by position, in the order of OptionRow's members, and members left off the
// end keep their null defaults. Help and Version thus have no set function, and a caller must
// handle them before calling through `set`.
std::vector<OptionRow> makeRows() {
  using namespace option;
  // A string, so that + can join it to the literals in the help of Option::Unknown.
  const string apply = kApply;
  return {
      {Option::Csv, nullptr, kCsv, "FILE",
       "after a completed run, also save the results table as\n"
       "CSV in FILE: the report's column names, one row per\n"
       "case, numbers in full precision, an empty field for\n"
       "not-a-number; FILE is replaced only once the table is\n"
       "complete; - writes it to standard output",
       &kCsvOutput, setOutputFile, "Also save the results table as CSV"},
      {Option::CsvEncoding, nullptr, kCsvEncoding, "ENC",
       "the table's encoding: utf-8 (the default, no byte-order\n"
       "mark), utf-8-bom (for Excel) or cp932",
       nullptr, setCsvEncoding},
      {Option::SaveModel, nullptr, kSaveModel, "FILE",
       "after a completed run, also save the fitted conversion\n"
       "(each variable's mean and spread, or its counts,\n"
       "eigenvalues, weights and scores) as a JSON model file",
       &kModelOutput, setOutputFile, "Also save the conversion as a model"},
      {Option::Apply, nullptr, kApply, "MODEL",
       "convert INPUT with the model file MODEL instead of\n"
       "fitting: INPUT must have the model's variables (labels,\n"
       "kinds, category counts); the report names MODEL",
       nullptr, setApply},
      {Option::Unknown, nullptr, kUnknown, "WHAT",
       "with " + apply +
           ", a code outside the model's categories:\n"
           "stop (the default) stops the run as a code out of range\n"
           "does; mean scores the case 0 on every component and\n"
           "warns once",
       nullptr, setUnknown},
      {Option::Xlsx, nullptr, kXlsx, "FILE",
       "after a completed run, also save the results as an\n"
       "Excel workbook in FILE: the sheet Results holds the\n"
       "table with number cells in full precision and texts\n"
       "exactly as read, the other sheets what each variable\n"
       "was fitted with; FILE is replaced only once\n"
       "the workbook is complete; a run whose table has more\n"
       "than 1,048,575 cases or 16,384 columns is refused",
       &kWorkbookOutput, setOutputFile, "Also save the results as an Excel workbook"},
      {Option::NaValues, nullptr, kNaValues, "LIST",
       "comma-separated field texts that mark a missing value,\n"
       "compared exactly (such as NA,.,-999); such a field is\n"
       "no number and no code, and a copied variable keeps it",
       nullptr, setNaValues, "Missing values:"},
      {Option::NaNumeric, nullptr, kNaNumeric, "POLICY",
       "a numeric variable's missing cases: missing (the\n"
       "default: NA in the report, an empty CSV field) or mean\n"
       "(0); mean and spread are those of the present values",
       nullptr, setNaNumeric},
      {Option::NaCategorical, nullptr, kNaCategorical, "POLICY",
       "a categorical variable's missing cases, one of:\n"
       "missing   left out of the fit; no scores (the default)\n"
       "mean      left out of the fit; scores 0\n"
       "category  a category of their own, numbered p + 1",
       nullptr, setNaCategorical},
      {Option::InputFormat, nullptr, kInputFormat, "FORMAT",
       "read INPUT as FORMAT: csv (a header of labels, then one\n"
       "record per case), xlsx (an Excel workbook), sav, zsav or\n"
       "dta (SPSS and Stata files) or sectioned (the marker\n"
       "lines); by default a workbook, SPSS or Stata file by its\n"
       "content, a file ending in .csv or .tsv as CSV",
       nullptr, setInputFormat},
      {Option::Delimiter, nullptr, kDelimiter, "CHAR",
       "a CSV file's field delimiter: one character, or tab\n"
       "(the default: a tab for .tsv, else a comma)",
       nullptr, setDelimiter},
      {Option::Encoding, nullptr, kEncoding, "ENC",
       "INPUT's encoding, utf-8 or cp932, when no byte-order\n"
       "mark says it (by default a CSV file that is valid UTF-8\n"
       "is UTF-8, another CSV or sectioned file code page 932);\n"
       "an SPSS or Stata file's texts are read in ENC instead of\n"
       "the encoding the file names (any iconv name there, such\n"
       "as windows-1252)",
       nullptr, setEncoding},
      {Option::Kinds, nullptr, kKinds, "KINDS",
       "the kinds of INPUT's variables (a CSV file, workbook,\n"
       "SPSS or Stata file): name=copied|numeric|categorical,...\n"
       "or a FILE of rows variable,kind,level (one per level, in\n"
       "code order); the others as an SPSS or Stata file\n"
       "declares them, else inferred",
       nullptr, setKinds},
      {Option::Sheet, nullptr, kSheet, "NAME",
       "the sheet of an Excel workbook to read, by its name (in\n"
       "any case of its letters; by default the first sheet)",
       nullptr, setSheet},
      {Option::UserMissing, nullptr, kUserMissing, "POLICY",
       "an SPSS or Stata file's user-missing codes (and Stata's\n"
       "tagged missing values) of a categorical variable: missing\n"
       "(the default), or category, each code a level of its own\n"
       "named by its label",
       nullptr, setUserMissing},
      {Option::WriteKinds, nullptr, kWriteKinds, "FILE",
       "after a completed run, also save the kinds and levels it\n"
       "read with, as a FILE for " +
           string(kKinds),
       &kKindsOutput, setOutputFile},
      {Option::Threads, nullptr, kThreads, "N",
       "the threads the eigen-solver may use (the default: the\n"
       "machine's cores); the results are the same for any N",
       nullptr, setThreads},
      {Option::Quiet, "-q", kQuiet, nullptr,
       "print nothing on standard output but a table, and no\n"
       "progress",
       nullptr, setQuiet},
      {Option::Profile, nullptr, kProfile, nullptr,
       "after the run, print the time each stage took on\n"
       "standard error",
       nullptr, setProfile},
      {Option::Help, "-h", kHelp, nullptr, "show this help and exit"},
      {Option::Version, "-V", kVersion, nullptr, "show the version and exit"},
  };
}

// The help's text column: the names take the 28 columns before it.
constexpr std::size_t kHelpColumn = 28;

}  // namespace

std::span<const OptionRow> optionRows() {
  // Built once, at the first call, and never changed, so the spans, references and pointers handed
  // out by the functions below stay valid while the program runs.
  static const std::vector<OptionRow> rows = makeRows();
  return rows;
}

// A new Option needs a row in makeRows: an id without one would get the front row, that of
// Option::Csv, and no sign of the mismatch.
const OptionRow& optionRow(Option id) {
  for (const OptionRow& row : optionRows())
    if (row.id == id) return row;
  return optionRows().front();  // every Option has its row
}

// Takes an argument as typed: a short name, a long name, or a long name joined to its value by
// "=". The value itself is left for the caller to cut off.
const OptionRow* optionOf(std::string_view arg) {
  for (const OptionRow& row : optionRows()) {
    if ((row.shortName != nullptr && arg == row.shortName) || arg == row.name) return &row;
    const std::string_view name = row.name;
    // The length test comes before the index, so arg[name.size()] exists. Requiring "=" right
    // there keeps a name from matching a longer one that begins with it. "--csv=" matches with an
    // empty value; "--quiet=1" does not match, as a switch has no value word.
    if (row.value != nullptr && arg.size() > name.size() && arg.starts_with(name) &&
        arg[name.size()] == '=')
      return &row;
  }
  return nullptr;
}

// Matches the whole long name only: "-q" and "--csv=t.csv", which optionOf finds, give null here.
const OptionRow* optionNamed(std::string_view name) {
  for (const OptionRow& row : optionRows())
    if (name == row.name) return &row;
  return nullptr;
}

// Compares addresses, not contents, so `format` must be the very object the table points to, such
// as kCsvOutput; a copy of it is not found.
const OptionRow* optionFor(const OutputFormat& format) {
  for (const OptionRow& row : optionRows())
    if (row.output == &format) return &row;
  return nullptr;
}

std::string optionsHelp() {
  std::string text;
  for (const OptionRow& row : optionRows()) {
    // Both beginnings are six characters wide when the short name has two, as in "  -q, ", so the
    // long names line up.
    std::string names = row.shortName != nullptr ? string("  ") + row.shortName + ", " : "      ";
    names += row.name;
    if (row.value != nullptr) names += string(" ") + row.value;
    // At least two blanks before the help, else it starts on the next line.
    if (names.size() + 2 > kHelpColumn) names += "\n";
    // Names of up to 26 characters share a line with their help: "      --csv FILE" is 16 long and
    // gets 12 blanks. "      --na-categorical POLICY" is 29 long, so its help starts on a new
    // line, at column 0. `column` therefore stays below kHelpColumn and the subtraction below
    // cannot wrap.
    std::size_t column = names.back() == '\n' ? 0 : names.size();
    text += names;
    std::string_view help = row.help;
    while (true) {
      // Without a further line break `end` is npos, and substr then takes all that is left.
      const std::size_t end = help.find('\n');
      text += string(kHelpColumn - column, ' ');
      text += help.substr(0, end);
      text += '\n';
      column = 0;
      // Must come before the removal: npos + 1 wraps to 0, which would remove nothing and repeat
      // the last line forever.
      if (end == std::string_view::npos) break;
      help.remove_prefix(end + 1);
    }
  }
  return text;
}

}  // namespace dravik
