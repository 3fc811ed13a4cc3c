// Records of a CSV file (RFC 4180) in its decoded UTF-8 text: the header
// record, then one record per case, each field handed to a callback as a view.
#ifndef APP_CORE_INPUT_CSVREADER_H
#define APP_CORE_INPUT_CSVREADER_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dravik {

/// The field delimiter of a file by its name: a tab for a name ending in
/// ".tsv" (any case), else a comma.
char csvDelimiterForPath(const std::filesystem::path& path);

/// Reads a delimiter as the user writes it (`--delimiter ;`): one ASCII
/// character other than the double quote, CR and LF, or "tab" or "\t" for a
/// tab. Returns the problem in words ("" when `value` is one), `delimiter`
/// set only then.
std::string parseCsvDelimiter(std::string_view value, char& delimiter);

/// How a message names a delimiter: "comma", "tab", "semicolon", or the
/// character in double quotes.
std::string csvDelimiterName(char delimiter);

/// Where a record starts: its byte offset in the text and its 1-based line.
struct CsvPosition {
  std::size_t offset = 0;
  std::int64_t line = 1;
};

/// Reads the records of CSV text as Python's `csv` module reads them with its
/// default dialect in strict mode, the delimiter aside:
/// - a field that begins with a double quote is quoted: it ends at the next
///   lone double quote, and holds delimiters, CR and LF as they are; a doubled
///   double quote inside it is one double quote. A double quote elsewhere in
///   an unquoted field is an ordinary character. Blanks are never trimmed;
/// - a record ends at CR LF, LF or CR outside quotes (mixed in one file too)
///   or at the end of the text, with or without a last line end;
/// - an empty line is no record (Python's reader gives it as a row of no
///   fields, which its DictReader, pandas and R skip); a line holding `""` is
///   a record of one empty field.
/// An empty field, quoted (`""`) or not, is given as an empty text.
///
/// The first record is the header; each later record must have as many fields
/// as the header. Every fault is raised as InputError naming the file, the
/// record's 1-based line and what is wrong: another field count than the
/// header's, a double quote that is never closed (and the line it opens on),
/// text after a closing double quote.
///
/// Lines are counted as the sectioned reader counts them (CR LF once), line
/// ends inside quoted fields included, so that "file:line" points at the line
/// an editor shows.
///
/// The text must outlive the reader. Cost: one pass, 64 bytes at a time, over
/// the bytes of unquoted fields (as the sectioned reader's splitLineAt), and
/// memchr over the bytes of quoted ones; no allocation but the scratch text of
/// a field with a doubled double quote.
class CsvReader {
 public:
  CsvReader(std::string_view text, char delimiter, std::filesystem::path path);

  /// Reads the first record as the header and returns its fields; later
  /// records must have as many. Raises InputError when the text has no record.
  std::vector<std::string> readHeader();
  /// The header's fields (empty before readHeader()).
  const std::vector<std::string>& header() const { return header_; }
  int fieldCount() const { return static_cast<int>(header_.size()); }

  /// Reads the next record, calling onField(int index, std::string_view text)
  /// for each field in order (index from 0), and returns false, calling
  /// nothing, at the end of the text. A view is valid until the next call of
  /// onField or next(): it points into the text, or into the reader's scratch
  /// for a field with a doubled double quote. A record with too many fields
  /// raises before onField sees a field beyond the header's; one with too few
  /// raises after its last field. Before readHeader() the field count is not
  /// checked.
  template <typename OnField>
  bool next(OnField&& onField);

  /// Where the record last read starts, and its line.
  CsvPosition recordPosition() const { return {recordOffset_, recordLine_}; }
  std::int64_t recordLine() const { return recordLine_; }
  /// Where reading goes on: the next record's start, or the blank lines before
  /// it.
  CsvPosition position() const { return {pos_, line_}; }
  /// Goes on reading at `at`, a record's start as recordPosition() or a
  /// CsvRecordIndex gave it.
  void seek(CsvPosition at) {
    pos_ = at.offset;
    line_ = at.line;
  }

  /// Reads the records from the current position to the end, checking each
  /// (as next() does), and returns how many there were; adds each one's
  /// position to `index` when one is given. About as costly as splitting the
  /// records: the fields are found but not looked at.
  std::int64_t countRecords(class CsvRecordIndex* index = nullptr);

  const std::filesystem::path& path() const { return path_; }
  char delimiter() const { return delimiter_; }

 private:
  struct Masks {
    std::uint64_t delimiters = 0;
    std::uint64_t lineEnds = 0;
    std::uint64_t quotes = 0;
  };
  Masks masksAt(std::size_t at) const;
  // Past the line end at pos_ (CR LF counts once).
  void skipLineEnd() {
    const std::size_t n = text_.size();
    if (pos_ < n) {
      pos_ += (text_[pos_] == '\r' && pos_ + 1 < n && text_[pos_ + 1] == '\n') ? 2 : 1;
      ++line_;
    }
  }
  // The quoted field whose opening double quote is at `open`: its text (in
  // the text or in scratch_) and the position after its closing quote; lines
  // inside counted into line_.
  std::size_t quotedField(std::size_t open, int index, std::string_view& field);
  [[noreturn]] void rejectFieldCount(std::int64_t fields) const;
  [[noreturn]] void rejectTextAfterQuote(std::size_t at, int index) const;
  // Counts the fields of the record being read, which has too many, and raises.
  [[noreturn]] void rejectLongRecord();
  std::string fieldName(int index) const;

  std::string_view text_;
  char delimiter_;
  std::filesystem::path path_;
  std::vector<std::string> header_;
  int expectedFields_ = 0;  // 0: not checked
  std::size_t pos_ = 0;
  std::int64_t line_ = 1;
  std::size_t recordOffset_ = 0;
  std::int64_t recordLine_ = 0;
  std::string scratch_;
};

/// The position of every record, to read record i again without reading the
/// ones before it: CsvReader::seek(index.position(i)), then next().
/// Memory: 4 bytes a record (the offset's low 32 bits; where the high bits
/// change is kept apart, once per 4 GiB of text), plus 16 bytes for every 64th
/// record (its offset and line). The line of any other record is counted from
/// the 64th before it: at most 63 records' bytes are scanned for it.
class CsvRecordIndex {
 public:
  explicit CsvRecordIndex(std::string_view text) : text_(text) {}

  /// Adds the next record's position; records come in the order of the text.
  void add(CsvPosition at);
  std::int64_t size() const { return static_cast<std::int64_t>(low_.size()); }
  /// Record i's start and line (0 <= i < size()).
  CsvPosition position(std::int64_t i) const;
  /// Bytes held.
  std::size_t memoryBytes() const;

 private:
  std::size_t offsetOf(std::int64_t i) const;

  std::string_view text_;
  std::vector<std::uint32_t> low_;
  std::vector<std::int64_t> highStarts_;  // the first record of each further 4 GiB
  std::vector<CsvPosition> every64_;
};

// ---------------------------------------------------------------------------

inline CsvReader::Masks CsvReader::masksAt(std::size_t at) const {
  const std::size_t n = text_.size();
  const char* p = text_.data() + at;
  char padded[64];
  if (n - at < 64) {
    // The end of the text reads as a line end.
    std::memcpy(padded, p, n - at);
    std::memset(padded + (n - at), '\n', 64 - (n - at));
    p = padded;
  }
  Masks m;
#if defined(__SSE2__)
  const __m128i delimiter = _mm_set1_epi8(delimiter_);
  for (int b = 0; b < 4; ++b) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * b));
    const __m128i lineEnds = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                          _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    const auto bits = [](__m128i x) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x)));
    };
    m.delimiters |= bits(_mm_cmpeq_epi8(v, delimiter)) << (16 * b);
    m.lineEnds |= bits(lineEnds) << (16 * b);
    m.quotes |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))) << (16 * b);
  }
#else
  for (int k = 0; k < 64; ++k) {
    const std::uint64_t bit = std::uint64_t{1} << k;
    if (p[k] == delimiter_) m.delimiters |= bit;
    if (p[k] == '\r' || p[k] == '\n') m.lineEnds |= bit;
    if (p[k] == '"') m.quotes |= bit;
  }
#endif
  return m;
}

template <typename OnField>
bool CsvReader::next(OnField&& onField) {
  const std::size_t n = text_.size();
  const char* const data = text_.data();
  // Empty lines are no records.
  while (pos_ < n && (data[pos_] == '\n' || data[pos_] == '\r')) skipLineEnd();
  if (pos_ >= n) return false;
  recordOffset_ = pos_;
  recordLine_ = line_;
  const int expected = expectedFields_;
  int index = 0;
  // The field that starts at fieldBegin; the chunk of 64 bytes at base holds
  // it, at bit k.
  std::size_t fieldBegin = pos_;
  for (;;) {
    if (expected != 0 && index == expected) rejectLongRecord();
    if (fieldBegin < n && data[fieldBegin] == '"') {
      std::string_view field;
      const std::size_t after = quotedField(fieldBegin, index, field);
      onField(index++, field);
      if (after < n && data[after] == delimiter_) {
        fieldBegin = after + 1;
        continue;
      }
      if (after < n && data[after] != '\n' && data[after] != '\r')
        rejectTextAfterQuote(after, index - 1);
      pos_ = after;
      break;
    }
    // An unquoted field: up to the next delimiter or line end. The fields
    // after it that are unquoted too are found in the same chunk.
    std::size_t base = fieldBegin;
    Masks m = masksAt(base);
    std::uint64_t stops = m.delimiters | m.lineEnds;
    int k = 0;
    bool quotedNext = false;
    for (;;) {
      const std::uint64_t rest = k < 64 ? stops >> k : 0;
      if (rest == 0) {
        // The field goes on in the next chunk.
        base += 64;
        m = masksAt(base);
        stops = m.delimiters | m.lineEnds;
        k = 0;
        continue;
      }
      k += std::countr_zero(rest);
      std::size_t end = base + static_cast<std::size_t>(k);
      if (end > n) end = n;
      onField(index++, std::string_view(data + fieldBegin, end - fieldBegin));
      if (end == n || ((m.lineEnds >> k) & 1) != 0) {
        pos_ = end;
        break;
      }
      // A delimiter: the next field starts after it.
      ++k;
      fieldBegin = base + static_cast<std::size_t>(k);
      if (expected != 0 && index == expected) rejectLongRecord();
      if (k < 64 ? ((m.quotes >> k) & 1) != 0 : (fieldBegin < n && data[fieldBegin] == '"')) {
        quotedNext = true;
        break;
      }
    }
    if (!quotedNext) break;
  }
  if (expected != 0 && index != expected) rejectFieldCount(index);
  skipLineEnd();
  return true;
}

/// Appends `text` to `out` as one CSV field (RFC 4180): quoted, its double
/// quotes doubled, where it holds a comma, a double quote, CR or LF, or where
/// it is empty and `quoteEmpty` (a record of one empty field, which would
/// otherwise be an empty line); as it is otherwise.
void appendCsvField(std::string& out, std::string_view text, bool quoteEmpty = false);

}  // namespace dravik

#endif  // APP_CORE_INPUT_CSVREADER_H
