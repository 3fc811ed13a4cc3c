/*
 * Supplies the parts around CsvReader's scanning loop next(): reading the header, taking quoted
 * fields, wording faults, and indexing record starts so that a record can be found again. The loop
 * calls quotedField() at an opening double quote and the reject functions on a fault, and these
 * share its position, line count and scratch text. readHeader() comes before countRecords() or a
 * run over the cases, because it sets the field count that later records are held to. Delimiter
 * choice and the writing of a field stand apart from the reader's state.
 */
#include "app/core/input/CsvReader.h"

#include <algorithm>
#include <utility>

#include "app/core/input/InputError.h"
#include "app/core/text/MessageText.h"

namespace dravik {

namespace {

// Line ends in text[from, to): an LF, or a CR not followed by an LF (CR LF is
// counted at its LF).
std::int64_t lineEndsIn(std::string_view text, std::size_t from, std::size_t to) {
  std::int64_t count = 0;
  for (std::size_t i = from; i < to; ++i) {
    // The look ahead goes by the text's end, not by `to`: a CR LF split by the range's end is left
    // to the range that holds its LF.
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
      ++count;
  }
  return count;
}

const char* const kDoubledQuoteHint =
    "a double quote inside a quoted field is written twice (\"\")";

}  // namespace

char csvDelimiterForPath(const std::filesystem::path& path) {
  // As UTF-8: a name the system's narrow code page cannot hold converts too.
  const std::u8string extension = path.extension().u8string();
  const std::u8string_view tsv = u8".tsv";
  const bool isTsv =
      extension.size() == tsv.size() &&
      std::equal(extension.begin(), extension.end(), tsv.begin(), [](char8_t a, char8_t b) {
        return (a >= u8'A' && a <= u8'Z' ? static_cast<char8_t>(a - u8'A' + u8'a') : a) == b;
      });
  return isTsv ? '\t' : ',';
}

std::string parseCsvDelimiter(std::string_view value, char& delimiter) {
  if (value == "tab" || value == "\\t") {
    delimiter = '\t';
    return "";
  }
  // The cast matters where char is signed: a byte from 0x80 up would be negative and pass the
  // test.
  if (value.size() != 1 || static_cast<unsigned char>(value[0]) >= 0x80)
    return "the delimiter is one ASCII character (such as ; or |) or tab, not " + quotedText(value);
  if (value[0] == '"' || value[0] == '\r' || value[0] == '\n')
    return "the delimiter cannot be " + quotedText(value) +
           ": double quotes and line ends have their own meaning in a CSV file";
  delimiter = value[0];
  return "";
}

std::string csvDelimiterName(char delimiter) {
  switch (delimiter) {
    case ',':
      return "comma";
    case '\t':
      return "tab";
    case ';':
      return "semicolon";
    default:
      return quotedText(std::string_view(&delimiter, 1));
  }
}

CsvReader::CsvReader(std::string_view text, char delimiter, std::filesystem::path path)
    : text_(text), delimiter_(delimiter), path_(std::move(path)) {}

std::vector<std::string> CsvReader::readHeader() {
  std::vector<std::string> fields;
  // Zero turns the count check in next() off, so the first record may have any number of fields.
  expectedFields_ = 0;
  if (!next([&](int, std::string_view field) { fields.emplace_back(field); }))
    throw InputError(path_, 0,
                     "the file holds no header: a CSV file begins with a record of the "
                     "variables' labels");
  // Until here a fault names a field by number alone, as fieldName() finds no label.
  header_ = std::move(fields);
  expectedFields_ = static_cast<int>(header_.size());
  return header_;
}

std::int64_t CsvReader::countRecords(CsvRecordIndex* index) {
  std::int64_t count = 0;
  while (next([](int, std::string_view) {})) {
    if (index != nullptr) index->add(recordPosition());
    ++count;
  }
  return count;
}

std::size_t CsvReader::quotedField(std::size_t open, int index, std::string_view& field) {
  const std::size_t n = text_.size();
  const char* const data = text_.data();
  const std::int64_t openLine = line_;
  const std::size_t contentBegin = open + 1;
  std::size_t i = contentBegin;
  bool doubled = false;
  for (;;) {
    // When the opening quote is the text's last byte, i equals n and there is nothing to search.
    const void* quote = i < n ? std::memchr(data + i, '"', n - i) : nullptr;
    const std::size_t j =
        quote != nullptr ? static_cast<std::size_t>(static_cast<const char*>(quote) - data) : n;
    // Counted before the throw and on each turn of the loop, so line_ is right after a field of
    // several lines.
    line_ += lineEndsIn(text_, i, j);
    if (quote == nullptr)
      throw InputError(path_, recordLine_,
                       "the double quote that opens " + fieldName(index) + " on line " +
                           std::to_string(openLine) +
                           " is never closed: the rest of the file would be that field; " +
                           kDoubledQuoteHint);
    // For "a""b" the quote at 2 is followed by one at 3, so the search goes on at 4; the quote at
    // 5 closes the field, whose text becomes a"b, and 6 is returned.
    if (j + 1 < n && data[j + 1] == '"') {
      doubled = true;
      i = j + 2;
      continue;
    }
    const std::string_view content(data + contentBegin, j - contentBegin);
    if (!doubled) {
      field = content;
    } else {
      // The scratch is reused, so a view of an earlier field with doubled quotes ends here.
      scratch_.clear();
      for (std::size_t k = 0; k < content.size(); ++k) {
        scratch_ += content[k];
        if (content[k] == '"') ++k;  // the second of a doubled quote
      }
      field = scratch_;
    }
    return j + 1;
  }
}

std::string CsvReader::fieldName(int index) const {
  return "field " + (static_cast<std::size_t>(index) < header_.size()
                         ? numberAndLabel(index, header_[static_cast<std::size_t>(index)])
                         : std::to_string(index + 1));
}

void CsvReader::rejectFieldCount(std::int64_t fields) const {
  std::string problem = "the record has " + countText(fields, "field", "fields") +
                        ", but the header has " + std::to_string(fieldCount());
  // Too few fields cannot come from an unquoted delimiter, so the hint is given only for too many.
  if (fields > fieldCount())
    problem +=
        ": a field that holds a " + csvDelimiterName(delimiter_) + " must be in double quotes";
  throw InputError(path_, recordLine_, problem);
}

void CsvReader::rejectTextAfterQuote(std::size_t at, int index) const {
  std::string where;
  // line_ is where the quoted field closed, which differs from the record's line when a field
  // before this point spans lines.
  if (line_ != recordLine_) where = " (on line " + std::to_string(line_) + ")";
  std::size_t end = at;
  while (end < text_.size() && text_[end] != delimiter_ && text_[end] != '\n' && text_[end] != '\r')
    ++end;
  throw InputError(path_, recordLine_,
                   fieldName(index) + " has " + quotedText(text_.substr(at, end - at)) +
                       " after its closing double quote" + where + "; " + kDoubledQuoteHint);
}

void CsvReader::rejectLongRecord() {
  // Read again from its start, unchecked, to count its fields.
  expectedFields_ = 0;
  pos_ = recordOffset_;
  line_ = recordLine_;
  std::int64_t fields = 0;
  static_cast<void>(next([&](int, std::string_view) { ++fields; }));
  expectedFields_ = fieldCount();
  rejectFieldCount(fields);
}

void CsvRecordIndex::add(CsvPosition at) {
  const auto i = static_cast<std::int64_t>(low_.size());
  while ((at.offset >> 32) > highStarts_.size()) highStarts_.push_back(i);
  // Only the low 32 bits are kept; the loop above has noted record i as the first past each 4 GiB
  // boundary, more than once if a record spans several.
  low_.push_back(static_cast<std::uint32_t>(at.offset));
  if (i % 64 == 0) every64_.push_back(at);
}

std::size_t CsvRecordIndex::offsetOf(std::int64_t i) const {
  // The number of starts at or before i is the high part: with highStarts_ holding 10, record 9
  // gets 0 and record 10 gets 1.
  const auto high = static_cast<std::size_t>(
      std::upper_bound(highStarts_.begin(), highStarts_.end(), i) - highStarts_.begin());
  return (high << 32) | low_[static_cast<std::size_t>(i)];
}

CsvPosition CsvRecordIndex::position(std::int64_t i) const {
  const CsvPosition block = every64_[static_cast<std::size_t>(i / 64)];
  if (i % 64 == 0) return block;
  const std::size_t offset = offsetOf(i);
  // Record 130 starts from the entry of record 128 and adds the line ends between the two, blank
  // lines and those inside quotes included.
  return {offset, block.line + lineEndsIn(text_, block.offset, offset)};
}

std::size_t CsvRecordIndex::memoryBytes() const {
  return low_.capacity() * sizeof(std::uint32_t) + highStarts_.capacity() * sizeof(std::int64_t) +
         every64_.capacity() * sizeof(CsvPosition);
}

void appendCsvField(std::string& out, std::string_view text, bool quoteEmpty) {
  // One pass over the bytes: find_first_of would search the four for each.
  bool quoted = quoteEmpty && text.empty();
  for (const char c : text)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') {
      quoted = true;
      break;
    }
  if (!quoted) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace dravik
