// What the SPSS and Stata reader's two source files share: ReadStat's input
// and output over the reader's descriptor, the parser, and the declarations'
// and the values' passes with their handlers. Internal to app/core/input.
#ifndef APP_CORE_INPUT_STATPASSES_H
#define APP_CORE_INPUT_STATPASSES_H

#include "app/core/input/StatFileReader.h"

#include <readstat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>

#include "app/core/input/InputError.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/platform/PlatformSeek.h"
#include "app/core/text/MessageText.h"
#include "app/core/text/Utf8.h"

namespace dravik::statpasses {

inline constexpr std::int64_t kMaxCases = std::numeric_limits<std::int32_t>::max();

inline std::string_view trimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

inline std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// ReadStat's input and output: the reader's open descriptor, read from its
// start at each pass. ReadStat reads whole records and takes a short read for
// the end of the file, so a read here returns fewer bytes only there.
struct FileIo {
  int fd = -1;
  int readError = 0;  // the errno of a read that failed, which ReadStat does not pass on
};

inline int ioOpen(const char*, void* context) {
  const auto* io = static_cast<FileIo*>(context);
  return seekFile(io->fd, 0, SeekFrom::Start) == 0 ? 0 : -1;
}

inline int ioClose(void*) { return 0; }  // the reader closes the file

inline readstat_off_t ioSeek(readstat_off_t offset, readstat_io_flags_t whence, void* context) {
  const auto* io = static_cast<FileIo*>(context);
  const SeekFrom from = whence == READSTAT_SEEK_SET   ? SeekFrom::Start
                        : whence == READSTAT_SEEK_CUR ? SeekFrom::Current
                                                      : SeekFrom::End;
  return static_cast<readstat_off_t>(seekFile(io->fd, static_cast<std::int64_t>(offset), from));
}

inline ssize_t ioRead(void* buffer, size_t bytes, void* context) {
  auto* io = static_cast<FileIo*>(context);
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < bytes) {
    const std::int64_t got = readFile(io->fd, out + done, bytes - done);
    if (got < 0) {
      io->readError = errno;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

inline readstat_error_t ioUpdate(long, readstat_progress_handler, void*, void*) {
  return READSTAT_OK;
}

struct ParserFree {
  void operator()(readstat_parser_t* parser) const { readstat_parser_free(parser); }
};
using Parser = std::unique_ptr<readstat_parser_t, ParserFree>;

// What every pass shares: the parser with the file's input and output, the
// forced encoding, and ReadStat's last error text.
struct PassBase {
  std::string lastError;
  std::exception_ptr failure;  // an exception caught in a handler, raised after the pass
};

inline void onError(const char* message, void* context) {
  std::string text = message == nullptr ? "" : message;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  static_cast<PassBase*>(context)->lastError = text;
}

inline Parser makeParser(FileIo& io, const std::string& encoding) {
  Parser parser(readstat_parser_init());
  if (!parser) throw std::bad_alloc();
  readstat_set_open_handler(parser.get(), ioOpen);
  readstat_set_close_handler(parser.get(), ioClose);
  readstat_set_seek_handler(parser.get(), ioSeek);
  readstat_set_read_handler(parser.get(), ioRead);
  readstat_set_update_handler(parser.get(), ioUpdate);
  readstat_set_io_ctx(parser.get(), &io);
  readstat_set_error_handler(parser.get(), onError);
  if (!encoding.empty()) readstat_set_file_character_encoding(parser.get(), encoding.c_str());
  return parser;
}

inline readstat_error_t parse(readstat_parser_t* parser, StatFormat format, void* context) {
  // ReadStat's own open is replaced (ioOpen): the name it is given is not used.
  return format == StatFormat::Dta ? readstat_parse_dta(parser, "", context)
                                   : readstat_parse_sav(parser, "", context);
}

// The declarations pass: metadata, variables and value labels, no values.
struct DeclarationPass : PassBase {
  std::int64_t rowCount = -1;
  std::string encoding;
  std::vector<StatVariable> variables;
  std::vector<std::string> labelSetOf;  // each variable's value label set, "" for none
  // The value labels of each set, and whether each one's value is a text.
  std::map<std::string, std::vector<std::pair<bool, StatValueLabel>>> labelSets;
};

inline int onMetadata(readstat_metadata_t* metadata, void* context) {
  auto& pass = *static_cast<DeclarationPass*>(context);
  pass.rowCount = metadata->row_count;
  if (metadata->file_encoding != nullptr) pass.encoding = metadata->file_encoding;
  return READSTAT_HANDLER_OK;
}

inline MeasureLevel measureOf(readstat_measure_t measure) {
  switch (measure) {
    case READSTAT_MEASURE_NOMINAL:
      return MeasureLevel::Nominal;
    case READSTAT_MEASURE_ORDINAL:
      return MeasureLevel::Ordinal;
    case READSTAT_MEASURE_SCALE:
      return MeasureLevel::Scale;
    case READSTAT_MEASURE_UNKNOWN:
      break;
  }
  return MeasureLevel::Unknown;
}

// A numeric value as a double: SPSS stores doubles, Stata also bytes,
// integers and floats.
inline double numberOf(readstat_value_t value) { return readstat_double_value(value); }

inline int onVariable(int, readstat_variable_t* variable, const char* labelSet, void* context) {
  auto& pass = *static_cast<DeclarationPass*>(context);
  try {
    StatVariable v;
    const char* name = readstat_variable_get_name(variable);
    const char* label = readstat_variable_get_label(variable);
    v.name = name == nullptr ? "" : name;
    v.label = label == nullptr ? "" : label;
    v.isString = readstat_variable_get_type_class(variable) == READSTAT_TYPE_CLASS_STRING;
    v.measure = measureOf(readstat_variable_get_measure(variable));
    const int ranges = readstat_variable_get_missing_ranges_count(variable);
    for (int i = 0; i < ranges; ++i) {
      const readstat_value_t low = readstat_variable_get_missing_range_lo(variable, i);
      const readstat_value_t high = readstat_variable_get_missing_range_hi(variable, i);
      if (v.isString) {
        const char* text = readstat_string_value(low);
        v.missingTexts.emplace_back(trimTrailingBlanks(text == nullptr ? "" : text));
      } else if (numberOf(low) == numberOf(high)) {
        v.missingCodes.push_back(numberOf(low));
      } else {
        v.missingRanges.push_back({numberOf(low), numberOf(high)});
      }
    }
    std::sort(v.missingCodes.begin(), v.missingCodes.end());
    pass.variables.push_back(std::move(v));
    pass.labelSetOf.emplace_back(labelSet == nullptr ? "" : labelSet);
  } catch (...) {  // raised after the pass: never through ReadStat's C frames
    pass.failure = std::current_exception();
    return READSTAT_HANDLER_ABORT;
  }
  return READSTAT_HANDLER_OK;
}

inline int onValueLabel(const char* labelSet, readstat_value_t value, const char* label,
                        void* context) {
  auto& pass = *static_cast<DeclarationPass*>(context);
  try {
    StatValueLabel entry;
    entry.label = label == nullptr ? "" : label;
    const bool isText = readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING;
    if (isText) {
      const char* text = readstat_string_value(value);
      entry.text = trimTrailingBlanks(text == nullptr ? "" : text);
    } else if (readstat_value_is_tagged_missing(value)) {
      entry.tag = readstat_value_tag(value);
    } else if (readstat_value_is_system_missing(value)) {
      return READSTAT_HANDLER_OK;  // a label of "." names no value that can be a level
    } else {
      entry.number = numberOf(value);
    }
    pass.labelSets[labelSet == nullptr ? "" : labelSet].emplace_back(isText, std::move(entry));
  } catch (...) {
    pass.failure = std::current_exception();
    return READSTAT_HANDLER_ABORT;
  }
  return READSTAT_HANDLER_OK;
}

// Value order: numbers ascending, then tags .a to .z; texts by code point
// (UTF-8's byte order is its code point order).
inline bool labelBefore(const StatValueLabel& a, const StatValueLabel& b) {
  if ((a.tag != 0) != (b.tag != 0)) return a.tag == 0;
  if (a.tag != 0) return a.tag < b.tag;
  if (a.text != b.text) return a.text < b.text;
  return a.number < b.number;
}

inline bool sameValue(const StatValueLabel& a, const StatValueLabel& b) {
  return a.tag == b.tag && a.text == b.text && a.number == b.number;
}

// The values pass: one row of cells, handed on when its last variable is read.
struct ValuePass : PassBase {
  bool notUtf8 = false;  // a text that is not UTF-8 stopped the pass
  const std::vector<StatVariable>* variables = nullptr;
  const StatCaseHandler* onCase = nullptr;
  std::vector<StatCell> cells;
  std::vector<std::string> texts;  // the texts of the row's string cells
  std::int64_t cases = 0;          // cases handed on
  int lastVariable = -1;           // the variable of the last value read in the current case
};

inline int onValue(int caseIndex, readstat_variable_t* variable, readstat_value_t value,
                   void* context) {
  auto& pass = *static_cast<ValuePass*>(context);
  try {
    const int k = readstat_variable_get_index(variable);
    const int count = static_cast<int>(pass.variables->size());
    if (k < 0 || k >= count || caseIndex != pass.cases) {
      pass.lastError = "the values do not follow the variables";
      return READSTAT_HANDLER_ABORT;
    }
    const StatVariable& v = (*pass.variables)[static_cast<std::size_t>(k)];
    StatCell& cell = pass.cells[static_cast<std::size_t>(k)];
    cell = StatCell();
    if (v.isString) {
      const char* text = readstat_string_value(value);
      std::string& kept = pass.texts[static_cast<std::size_t>(k)];
      kept.assign(trimTrailingBlanks(text == nullptr ? "" : text));
      if (!isValidUtf8(kept)) {
        pass.notUtf8 = true;
        return READSTAT_HANDLER_ABORT;
      }
      cell.text = kept;
      if (v.isUserMissing(std::string_view(kept)))
        cell.kind = StatCellKind::UserMissing;
      else
        cell.kind = kept.empty() ? StatCellKind::SystemMissing : StatCellKind::Text;
    } else if (readstat_value_is_tagged_missing(value)) {
      cell.kind = StatCellKind::UserMissing;
      cell.tag = readstat_value_tag(value);
    } else if (readstat_value_is_system_missing(value)) {
      cell.kind = StatCellKind::SystemMissing;
    } else {
      const double x = numberOf(value);
      if (std::isnan(x)) {
        cell.kind = StatCellKind::SystemMissing;
      } else {
        cell.number = x;
        cell.kind = v.isUserMissing(x) ? StatCellKind::UserMissing : StatCellKind::Number;
      }
    }
    pass.lastVariable = k;
    if (k == count - 1) {
      (*pass.onCase)(static_cast<std::int32_t>(pass.cases), pass.cells);
      ++pass.cases;
      pass.lastVariable = -1;
    }
  } catch (...) {
    pass.failure = std::current_exception();
    return READSTAT_HANDLER_ABORT;
  }
  return READSTAT_HANDLER_OK;
}

// The values pass needs the variable handler too: without one ReadStat 1.1.8
// hands the value handler variables it never made (a crash).
inline int onVariableOfValues(int, readstat_variable_t*, const char*, void*) {
  return READSTAT_HANDLER_OK;
}

inline std::string encodingAdvice() { return "; give the file's encoding with --encoding"; }

// A .sav without the machine record that names its code page has its texts
// passed on by ReadStat as they are, unless an encoding is forced; they need
// not be UTF-8.
inline constexpr const char* kNoEncodingNamed =
    " and the file does not name its encoding; give it with --encoding";

inline bool declarationsAreUtf8(const std::vector<StatVariable>& variables) {
  for (const StatVariable& v : variables) {
    if (!isValidUtf8(v.name) || !isValidUtf8(v.label)) return false;
    for (const StatValueLabel& entry : v.valueLabels)
      if (!isValidUtf8(entry.text) || !isValidUtf8(entry.label)) return false;
    for (const std::string& code : v.missingTexts)
      if (!isValidUtf8(code)) return false;
  }
  return true;
}

// The message of a failed pass (not an encoding fault of a value).
// A pass that a failed read ended is refused with the system's reason,
// whatever ReadStat made of the bytes it did not get; an exception of a
// handler (out of memory) goes first.
inline void raiseReadFailure(const std::filesystem::path& path, const FileIo& io,
                             const PassBase& pass) {
  if (pass.failure) std::rethrow_exception(pass.failure);
  if (io.readError != 0) throw InputError(path, 0, "cannot be read: " + errorText(io.readError));
}

[[noreturn]] inline void raiseParseError(const std::filesystem::path& path, StatFormat format,
                                         readstat_error_t error, const PassBase& pass,
                                         const std::string& encoding) {
  if (pass.failure) std::rethrow_exception(pass.failure);
  const std::string detail = pass.lastError.empty() ? "" : " (" + visibleText(pass.lastError) + ")";
  // ReadStat refuses to allocate more than 16 MB at once (or nothing), which
  // only a size read from a damaged or hostile file asks for.
  if (error == READSTAT_ERROR_MALLOC)
    throw InputError(path, 0,
                     std::string("the ") + statFormatName(format) +
                         " file cannot be read: it declares a record of more than 16 MB or of "
                         "none, and is likely damaged" +
                         detail);
  if (error == READSTAT_ERROR_UNSUPPORTED_CHARSET)
    throw InputError(path, 0,
                     "the file's character set is not supported" +
                         (detail.empty() && !encoding.empty() ? " (" + encoding + ")" : detail) +
                         encodingAdvice());
  if ((error == READSTAT_ERROR_OPEN || error == READSTAT_ERROR_SEEK) && errno != 0)
    throw InputError(path, 0, "cannot be read: " + errorText(errno));
  throw InputError(path, 0,
                   std::string("the ") + statFormatName(format) +
                       " file cannot be read: " + readstat_error_message(error) + detail);
}

// The encoding ReadStat reads a Stata file's texts in when none is forced:
// UTF-8 from release 118 on, before it Windows' code page 1252.
inline std::string dtaEncoding(std::string_view head) {
  int release = 0;
  const std::size_t tag = head.find("<release>");
  if (tag != std::string_view::npos) {
    // Three digits, as ReadStat reads them.
    for (std::size_t i = tag + 9;
         i < tag + 12 && i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i)
      release = release * 10 + (head[i] - '0');
  } else if (!head.empty()) {
    release = static_cast<unsigned char>(head[0]);
  }
  return release >= 118 ? "UTF-8" : "WINDOWS-1252";
}

}  // namespace dravik::statpasses

#endif  // APP_CORE_INPUT_STATPASSES_H
