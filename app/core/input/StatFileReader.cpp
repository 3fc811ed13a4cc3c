/*
 * Recognises SPSS and Stata files by their first bytes, reads their declarations through ReadStat,
 * and answers lookups of labels and user-missing values. The constructor does the work in a fixed
 * order: open, check size and header, run the declaration pass, attach value labels to variables,
 * then settle the case count. One descriptor serves all these steps and stays open for later
 * passes over the values. Any exception on the way closes it, so a reader that exists has complete
 * declarations.
 */
#include "app/core/input/StatFileReader.h"

#include <readstat.h>

#include <string>

#include "app/core/input/InputError.h"
#include "app/core/input/StatPasses.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/text/MessageText.h"

namespace dravik {

using namespace statpasses;

std::optional<StatFormat> statFormatOfBytes(std::string_view head) {
  if (head.substr(0, 4) == "$FL2") return StatFormat::Sav;
  if (head.substr(0, 4) == "$FL3") return StatFormat::Zsav;
  if (head.substr(0, 11) == "<stata_dta>") return StatFormat::Dta;
  // The older Stata files have no text signature, and the release bytes 104 to 115 are also the
  // letters 'h' to 's'. The two bytes after it rule out plain text: "name" has a fitting first
  // byte, 110, but its second is 97, not 1 or 2.
  if (head.size() >= 3) {
    const auto release = static_cast<unsigned char>(head[0]);
    const auto order = static_cast<unsigned char>(head[1]);
    if (release >= 104 && release <= 115 && (order == 1 || order == 2) && head[2] == 1)
      return StatFormat::Dta;
  }
  return std::nullopt;
}

std::optional<StatFormat> statFormatOfName(const std::filesystem::path& path) {
  // Only the last extension counts: "survey.SAV" is a .sav, "survey.sav.zip" gives nullopt.
  const std::string extension = upper(pathText(path.extension()));
  if (extension == ".SAV") return StatFormat::Sav;
  if (extension == ".ZSAV") return StatFormat::Zsav;
  if (extension == ".DTA") return StatFormat::Dta;
  return std::nullopt;
}

const char* statFormatName(StatFormat format) {
  switch (format) {
    case StatFormat::Sav:
      return "SPSS .sav";
    case StatFormat::Zsav:
      return "SPSS .zsav";
    case StatFormat::Dta:
      break;
  }
  return "Stata .dta";
}

std::string iconvEncodingName(std::string_view name) {
  const std::string n = upper(name);
  if (n == "CP932" || n == "SHIFT_JIS" || n == "SJIS" || n == "SHIFT-JIS" || n == "WINDOWS-31J" ||
      n == "MS_KANJI")
    return "CP932";
  return n;
}

// Codes are compared exactly and ranges include both ends, so 990 THRU 999 takes in 990 and 999. A
// NaN matches nothing, since every such comparison with it is false.
bool StatVariable::isUserMissing(double value) const {
  for (const double code : missingCodes)
    if (value == code) return true;
  for (const StatMissingRange& range : missingRanges)
    if (value >= range.low && value <= range.high) return true;
  return false;
}

bool StatVariable::isUserMissing(std::string_view text) const {
  // Only the argument is trimmed, as the codes are stored trimmed. A text of blanks becomes empty
  // and matches only a code of blanks.
  const std::string_view trimmed = trimTrailingBlanks(text);
  for (const std::string& code : missingTexts)
    if (trimmed == code) return true;
  return false;
}

// The pointer leads into valueLabels, so it holds only while that vector is unchanged. Entries
// with a tag are passed over: one whose number is left at its default 0 would otherwise give its
// label to a real 0.
const std::string* StatVariable::labelOf(double value) const {
  for (const StatValueLabel& entry : valueLabels)
    if (entry.tag == 0 && entry.number == value) return &entry.label;
  return nullptr;
}

const std::string* StatVariable::labelOf(std::string_view text) const {
  const std::string_view trimmed = trimTrailingBlanks(text);
  for (const StatValueLabel& entry : valueLabels)
    if (entry.text == trimmed) return &entry.label;
  return nullptr;
}

const std::string* StatVariable::labelOfTag(char tag) const {
  // The test against 0 keeps a tag of 0 from finding the first ordinary label.
  for (const StatValueLabel& entry : valueLabels)
    if (entry.tag != 0 && entry.tag == tag) return &entry.label;
  return nullptr;
}

StatFileReader::StatFileReader(std::filesystem::path path, StatReadOptions options)
    : path_(std::move(path)), options_(std::move(options)) {
  fd_ = openFileForReading(path_);
  if (fd_ < 0) throw InputError(path_, 0, "cannot be opened: " + errorText(errno));
  try {
    std::uint64_t size = 0;
    if (fileKind(fd_, size) != FileKind::Regular)
      throw InputError(path_, 0, "is not a regular file");
    if (size > options_.maxBytes)
      throw InputError(path_, 0,
                       "is " + std::to_string(size) + " bytes, more than the " +
                           std::to_string(options_.maxBytes) + " bytes of the largest input");
    // The file header: the format, and for SPSS the case count as declared.
    char header[176];
    FileIo io{fd_};
    const ssize_t got = ioOpen(nullptr, &io) == 0 ? ioRead(header, sizeof header, &io) : -1;
    if (got < 0) throw InputError(path_, 0, "cannot be read: " + errorText(errno));
    // The view covers only the bytes read, which may be fewer than 176 or none; each later use of
    // a fixed position depends on its size.
    const std::string_view head(header, static_cast<std::size_t>(got));
    const std::optional<StatFormat> format = statFormatOfBytes(head);
    if (!format)
      throw InputError(
          path_, 0,
          "is neither an SPSS (.sav, .zsav) nor a Stata (.dta) file: " +
              (head.empty() ? std::string("it is empty")
                            : "it begins with the bytes " + hexBytes(head.substr(0, 4))));
    format_ = *format;
    if (format_ != StatFormat::Dta && head.size() >= 84) {
      // The count is 32 bits, -1 for none; ReadStat takes every other negative
      // count for none as well and would read on to the end of the file.
      const auto byte = [&](std::size_t i) {
        // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended, which
        // would set the higher bits of the combined number.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(head[i]));
      };
      // The layout code reveals the byte order of the count. Bytes 02 00 00 00 give 2, so the
      // count is little-endian; 00 00 00 02 give 33554432, so it is read as big-endian.
      const std::uint32_t layout = byte(64) | byte(65) << 8 | byte(66) << 16 | byte(67) << 24;
      const bool little = layout == 2 || layout == 3;
      const std::uint32_t cases =
          little ? (byte(80) | byte(81) << 8 | byte(82) << 16 | byte(83) << 24)
                 : (byte(83) | byte(82) << 8 | byte(81) << 16 | byte(80) << 24);
      // As unsigned numbers the negative counts lie above the limit: -2 is 4294967294 and is
      // refused, while -1 passes and leaves the cases to be counted below.
      if (cases != 0xFFFFFFFFu && cases > static_cast<std::uint32_t>(kMaxCases))
        throw InputError(
            path_, 0,
            "declares " + std::to_string(cases) + " cases, more than " + std::to_string(kMaxCases));
    }

    const std::string forced =
        options_.encoding.empty() ? "" : iconvEncodingName(options_.encoding);
    DeclarationPass pass;
    Parser parser = makeParser(io, forced);
    readstat_set_metadata_handler(parser.get(), onMetadata);
    readstat_set_variable_handler(parser.get(), onVariable);
    readstat_set_value_label_handler(parser.get(), onValueLabel);
    errno = 0;
    const readstat_error_t error = parse(parser.get(), format_, &pass);
    // Comes before the parser's own error is looked at, so that a failed read is reported as one
    // and not as a malformed file.
    raiseReadFailure(path_, io, pass);
    // A forced encoding wins over the one the file names. This is set before the errors below are
    // raised because their messages use it.
    encoding_ = !forced.empty()              ? forced
                : !pass.encoding.empty()     ? upper(pass.encoding)
                : format_ == StatFormat::Dta ? dtaEncoding(head)
                                             : "";
    if (error == READSTAT_ERROR_CONVERT_BAD_STRING)
      throw InputError(
          path_, 0,
          "a name or label of the declarations is not valid " + encoding_ + encodingAdvice());
    if (error != READSTAT_OK) raiseParseError(path_, format_, error, pass, encoding_);
    // ReadStat takes the first table of value labels it cannot read whole for
    // the end of the tables, so a file cut short there would lose labels
    // without a word. From release 117 on a Stata file ends with its closing
    // tag, which such a file lacks.
    if (head.substr(0, 11) == "<stata_dta>") {
      static constexpr std::string_view kClosing = "</stata_dta>";
      char tail[kClosing.size()];
      // The size test comes first because the subtraction is unsigned and would wrap for a file
      // shorter than the 12 bytes of the tag.
      const bool closed =
          size >= kClosing.size() &&
          seekFile(fd_, static_cast<std::int64_t>(size - kClosing.size()), SeekFrom::Start) >= 0 &&
          ioRead(tail, sizeof tail, &io) == static_cast<ssize_t>(sizeof tail) &&
          std::string_view(tail, sizeof tail) == kClosing;
      raiseReadFailure(path_, io, pass);
      if (!closed)
        throw InputError(path_, 0,
                         "the Stata .dta file is cut short: it does not end with its closing tag "
                         "</stata_dta>");
    }
    if (pass.variables.empty())
      throw InputError(path_, 0,
                       std::string("the ") + statFormatName(format_) + " file has no variables");
    for (std::size_t k = 0; k < pass.variables.size(); ++k) {
      StatVariable& v = pass.variables[k];
      const auto set = pass.labelSets.find(pass.labelSetOf[k]);
      // A variable without a label set, or naming one the file does not define, keeps an empty
      // list.
      if (pass.labelSetOf[k].empty() || set == pass.labelSets.end()) continue;
      // Entries are copied, not moved, since several variables may name the same set; those of the
      // other type, text or number, are left out.
      for (const auto& [isText, entry] : set->second)
        if (isText == v.isString) v.valueLabels.push_back(entry);
      // The sort brings equal values together, as unique removes only neighbours, and being stable
      // it keeps them in file order. If 1 is labelled "Yes" and then "Y", "Yes" stays.
      std::stable_sort(v.valueLabels.begin(), v.valueLabels.end(), labelBefore);
      v.valueLabels.erase(std::unique(v.valueLabels.begin(), v.valueLabels.end(), sameValue),
                          v.valueLabels.end());
    }
    if (!declarationsAreUtf8(pass.variables))
      throw InputError(
          path_, 0,
          std::string("a name or label of the declarations is not valid UTF-8") + kNoEncodingNamed);
    variables_ = std::move(pass.variables);

    // Checked before the cast to 32 bits below, which could otherwise change the count.
    if (pass.rowCount > kMaxCases)
      throw InputError(path_, 0,
                       "declares " + std::to_string(pass.rowCount) + " cases, more than " +
                           std::to_string(kMaxCases));
    // A declared count of 0 is taken as it is; only a negative one leads to the counting pass.
    if (pass.rowCount >= 0) {
      caseCount_ = static_cast<std::int32_t>(pass.rowCount);
    } else {
      // No count declared: one pass over the values counts them, stopping
      // past the bound.
      const std::int64_t counted =
          parseValues([this](std::int32_t caseIndex, std::span<const StatCell>) {
            // The index starts at 0, so index kMaxCases belongs to the first case too many.
            // Stopping there also keeps the counted total within 32 bits.
            if (caseIndex >= kMaxCases)
              throw InputError(path_, 0, "has more than " + std::to_string(kMaxCases) + " cases");
          });
      caseCount_ = static_cast<std::int32_t>(counted);
    }
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the descriptor has to
    // be closed here.
    static_cast<void>(closeFile(fd_));  // the failure raised is the one to report
    fd_ = -1;
    throw;
  }
}

StatFileReader::~StatFileReader() {
  if (fd_ >= 0) static_cast<void>(closeFile(fd_));  // only read: nothing to lose
}

}  // namespace dravik
