// SPSS (.sav, .zsav) and Stata (.dta) files, read through ReadStat: the
// variables with their labels, value labels, user-missing codes and measure
// levels, the case count, and then each case's values as cells.
#ifndef APP_CORE_INPUT_STATFILEREADER_H
#define APP_CORE_INPUT_STATFILEREADER_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/cost/Limits.h"

namespace dravik {

/// The three formats. A .zsav is a .sav whose data are compressed with zlib.
enum class StatFormat { Sav, Zsav, Dta };

/// The format the first bytes of a file show: "$FL2" a .sav, "$FL3" a .zsav,
/// "<stata_dta>" a Stata file of release 117 to 119, a release byte of 104 to
/// 115 followed by a byte order of 1 or 2 and the file type 1 an older Stata
/// file. `head` is the file's beginning (4 bytes suffice for all but the
/// oldest Stata files, which need 3). nullopt for anything else.
std::optional<StatFormat> statFormatOfBytes(std::string_view head);

/// The format the name's extension names, in any case (".sav", ".zsav",
/// ".dta"), or nullopt. Which reader a file goes to; what it holds is still
/// checked by its first bytes.
std::optional<StatFormat> statFormatOfName(const std::filesystem::path& path);

/// "SPSS .sav", "SPSS .zsav", "Stata .dta": how messages and the report name
/// the format.
const char* statFormatName(StatFormat format);

/// A variable's measure level as SPSS declares it; Stata files declare none.
enum class MeasureLevel { Unknown, Nominal, Ordinal, Scale };

/// One value label: the value and its label (UTF-8). A string variable's
/// value is `text` with its trailing blanks removed; a numeric variable's is
/// `number`, or, for Stata's tagged missing values .a to .z, `tag` ('a' to
/// 'z', 0 for every other value).
struct StatValueLabel {
  double number = 0.0;
  std::string text;
  char tag = 0;
  std::string label;
};

/// A numeric user-missing range, both ends included ("990 THRU 999"; SPSS's
/// LO and HI ends are the lowest and the highest double).
struct StatMissingRange {
  double low = 0.0;
  double high = 0.0;
};

/// One variable of the file, in the file's order.
struct StatVariable {
  std::string name;   // UTF-8, as the file names it
  std::string label;  // the variable label, UTF-8; empty when it has none
  bool isString = false;
  MeasureLevel measure = MeasureLevel::Unknown;
  /// In value order: numbers ascending, then the tagged missing values .a to
  /// .z; texts by code point. A value given two labels keeps the first.
  std::vector<StatValueLabel> valueLabels;
  /// User-missing values: the discrete numeric codes (ascending), the numeric
  /// ranges, and the string codes (trailing blanks removed, so a code of
  /// blanks is the empty text).
  std::vector<double> missingCodes;
  std::vector<StatMissingRange> missingRanges;
  std::vector<std::string> missingTexts;

  /// Whether the number, or the text (trailing blanks removed), is one of the
  /// user-missing values.
  bool isUserMissing(double value) const;
  bool isUserMissing(std::string_view text) const;
  /// The label of a number, a text (trailing blanks removed) or a tag, or
  /// nullptr when it has none.
  const std::string* labelOf(double value) const;
  const std::string* labelOf(std::string_view text) const;
  const std::string* labelOfTag(char tag) const;
};

/// What one value of one case is.
enum class StatCellKind {
  SystemMissing,  // SPSS's system-missing value, Stata's ".", a blank string
  UserMissing,    // a user-missing code or range of SPSS, a tagged missing value of Stata
  Number,
  Text
};

/// One value of one case. Number: `number`. Text: `text`, UTF-8 with trailing
/// blanks removed, never empty (a blank string is SystemMissing, as an empty
/// field of a CSV file is missing, unless a code of blanks makes it
/// UserMissing). UserMissing: the code, `number` of a numeric variable or
/// `text` of a string one, or Stata's `tag` ('a' to 'z'; `number` is then 0).
/// `text` is valid only during the call that delivers the cell.
struct StatCell {
  StatCellKind kind = StatCellKind::SystemMissing;
  double number = 0.0;
  std::string_view text;
  char tag = 0;
};

/// How a file is read.
struct StatReadOptions {
  /// The texts' encoding, forcing the one the file gives (empty: the file's
  /// own). Names as iconv knows them; "cp932", "shift_jis", "sjis",
  /// "shift-jis" and "windows-31j" are all code page 932 ("CP932").
  std::string encoding;
  /// Largest file taken, in bytes.
  std::uint64_t maxBytes = kMaxInputBytes;
};

/// Called once per case in the file's order with its 0-based number and one
/// cell per variable, in the order of variables().
using StatCaseHandler =
    std::function<void(std::int32_t caseIndex, std::span<const StatCell> cells)>;

/// An SPSS or Stata file. The constructor opens it and reads its
/// declarations; readCases() then reads the values, as often as it is
/// called. Every problem of the file, malformed or unreadable, raises
/// InputError (app/core/input/InputError.h) naming the file. Its messages,
/// after "survey.sav: ", are:
/// - "is not a regular file"; "cannot be opened: " or "cannot be read: " and
///   the system's reason;
/// - "is 2147483649 bytes, more than the 2147483648 bytes of the largest input";
/// - "is neither an SPSS (.sav, .zsav) nor a Stata (.dta) file: it begins with
///   the bytes 50 4B 03 04" (or "it is empty");
/// - "declares 2147483648 cases, more than 2147483647";
/// - "case 3, variable "name": the text is not valid CP932; give the file's
///   encoding with --encoding", and for the names and labels "a name or label
///   of the declarations is not valid CP932; ..." and "the file's character
///   set is not supported (...); ...";
/// - for a .sav that names no encoding, "a name or label of the declarations
///   is not valid UTF-8 and the file does not name its encoding; give it with
///   --encoding", and "case 3, variable "name": the text is not valid UTF-8
///   and ..." the same;
/// - "the SPSS .sav file cannot be read: " and ReadStat's reason, such as
///   "File did not contain the expected number of rows";
/// - "the Stata .dta file is cut short: it does not end with its closing tag
///   </stata_dta>"; "the file ends after 5 of the 6 cases it declares".
class StatFileReader {
 public:
  /// Opens `path` (on Windows through the UTF-16 form of its name) and reads
  /// its declarations. The format is the one the first bytes show, whatever
  /// the name says. The file stays open until the reader is destroyed.
  explicit StatFileReader(std::filesystem::path path, StatReadOptions options = {});
  ~StatFileReader();
  StatFileReader(const StatFileReader&) = delete;
  StatFileReader& operator=(const StatFileReader&) = delete;

  const std::filesystem::path& path() const { return path_; }
  StatFormat format() const { return format_; }
  /// The texts' encoding as iconv names it ("UTF-8", "CP932", "WINDOWS-1252"),
  /// or empty for a .sav that names none and is read without --encoding,
  /// whose texts are taken as they are when they are UTF-8 and refused when
  /// they are not.
  const std::string& encoding() const { return encoding_; }
  const std::vector<StatVariable>& variables() const { return variables_; }
  /// The case count: the one the file declares, or, where it declares none,
  /// the one a pass over its values counted. At most 2147483647.
  std::int32_t caseCount() const { return caseCount_; }
  /// The open file (for the check that the report is not the input).
  int descriptor() const { return fd_; }

  /// Reads every case's values, handing each case to `onCase` as it is read:
  /// memory stays one case's cells, whatever the case count. An exception
  /// from `onCase` stops the reading and passes through.
  void readCases(const StatCaseHandler& onCase) const;

 private:
  // One pass of ReadStat over the values: calls onCase for each case and
  // returns the case count.
  std::int64_t parseValues(const StatCaseHandler& onCase) const;

  std::filesystem::path path_;
  StatReadOptions options_;
  int fd_ = -1;
  StatFormat format_ = StatFormat::Sav;
  std::string encoding_;
  std::vector<StatVariable> variables_;
  std::int32_t caseCount_ = 0;
};

/// The iconv name of an encoding named with --encoding: the names of code
/// page 932 ("cp932", "shift_jis", "sjis", "shift-jis", "windows-31j", "ms_kanji",
/// in any case) give "CP932", which has the characters Microsoft and NEC
/// added (①, 髙) that iconv's "SHIFT-JIS" lacks; any other name in capitals.
std::string iconvEncodingName(std::string_view name);

}  // namespace dravik

#endif  // APP_CORE_INPUT_STATFILEREADER_H
