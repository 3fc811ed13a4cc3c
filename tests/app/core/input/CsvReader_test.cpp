/*
 * Checks the CSV reader against two other readings of the same text: stored results of Python's
 * csv module, and a plain state machine written here. Both sides are reduced to values that
 * compare whole: Records for the stored cases, a Reading (records or one fault) for the random
 * texts. The header's field count is what later records are held to, so the order of calls
 * matters: readHeader() comes before next(), countRecords() and seek(), except in the test that
 * leaves it out on purpose.
 */
#include "app/core/input/CsvReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/input/InputError.h"
#include "app/core/text/EncodingChoice.h"
#include "tests/support/TempDir.h"
#include "tests/support/capture.h"

namespace {

using dravik::CsvPosition;
using dravik::CsvReader;
using dravik::CsvRecordIndex;

struct Record {
  std::int64_t line = 0;
  std::vector<std::string> fields;
  bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Record& r) {
  // Brackets make an empty field, or blanks at a field's ends, visible in a failure message.
  os << "line " << r.line << ":";
  for (const auto& f : r.fields) os << " [" << f << "]";
  return os;
}

// Every record of `text`, the header first, as the reader gives them.
std::vector<Record> readAll(std::string_view text, char delimiter) {
  CsvReader reader(text, delimiter, "t.csv");
  std::vector<Record> records;
  // The 0 holds the place until readHeader() has returned, since recordLine() speaks of the record
  // last read.
  records.push_back({0, reader.readHeader()});
  records.back().line = reader.recordLine();
  Record r;
  while (reader.next([&](int index, std::string_view field) {
    // Fields must arrive in order, numbered from 0 again in each record; r.fields is empty when a
    // record begins.
    EXPECT_EQ(index, static_cast<int>(r.fields.size()));
    r.fields.emplace_back(field);
  })) {
    r.line = reader.recordLine();
    // The exchange leaves a fresh Record behind, which the index check above relies on for the
    // next record.
    records.push_back(std::exchange(r, Record()));
  }
  return records;
}

// The cases and what Python's csv module reads in them (csv_cases.py).
nlohmann::json pythonCases() {
  const std::string doc = testsupport::readBytes(TEST_DATA_DIR "/csv/csv_cases.json");
  EXPECT_FALSE(doc.empty());
  return nlohmann::json::parse(doc);
}

// A case holds its text inline or names a file of raw bytes, for text that a JSON string cannot
// hold as it stands.
std::string caseText(const nlohmann::json& c) {
  return c.contains("file") ? testsupport::readBytes(std::string(TEST_DATA_DIR) + "/" +
                                                     c["file"].get<std::string>())
                            : c["text"].get<std::string>();
}

std::vector<Record> expectedRecords(const nlohmann::json& c) {
  std::vector<Record> records;
  for (const auto& r : c["records"])
    records.push_back({r["line"].get<std::int64_t>(), r["fields"].get<std::vector<std::string>>()});
  return records;
}

TEST(CsvReader, ReadsRecordsAsPythonsCsvModule) {
  int checked = 0;
  for (const auto& c : pythonCases()) {
    // The case kept in a file must be decoded first; the code page 932 test reads it.
    if (!c.contains("records") || c.contains("file")) continue;
    SCOPED_TRACE(c["name"].get<std::string>());
    const std::string text = caseText(c);
    const char delimiter = c["delimiter"].get<std::string>()[0];
    const std::vector<Record> expected = expectedRecords(c);
    EXPECT_EQ(readAll(text, delimiter), expected);

    // Counted, indexed, and read again one by one from the index, last first.
    CsvReader reader(text, delimiter, "t.csv");
    // With the header consumed, counting starts at the first data record, hence the expected size
    // less 1.
    reader.readHeader();
    CsvRecordIndex index(text);
    EXPECT_EQ(reader.countRecords(&index), static_cast<std::int64_t>(expected.size()) - 1);
    // Stops here on a mismatch, because the loop uses i + 1 as an index into expected.
    ASSERT_EQ(index.size(), static_cast<std::int64_t>(expected.size()) - 1);
    // Going backwards, each seek lands before what was just read, so a right result cannot come
    // from simply reading on.
    for (std::int64_t i = index.size() - 1; i >= 0; --i) {
      const CsvPosition at = index.position(i);
      reader.seek(at);
      Record r;
      EXPECT_TRUE(reader.next([&](int, std::string_view f) { r.fields.emplace_back(f); }));
      r.line = reader.recordLine();
      EXPECT_EQ(at.line, r.line);
      EXPECT_EQ(r, expected[static_cast<std::size_t>(i) + 1]) << "record " << i;
    }
    ++checked;
  }
  // Guards against a test that passes because the data file lost its cases.
  EXPECT_GE(checked, 15);
}

TEST(CsvReader, ReadsCodePage932TextAsPythonsCsvModule) {
  // Trail bytes 0x5C (the backslash) in 表 and ソ, ① and 髙, quoted delimiters,
  // quotes and line ends, empty fields quoted and not, no final line end.
  for (const auto& c : pythonCases()) {
    if (!c.contains("file")) continue;
    SCOPED_TRACE(c["name"].get<std::string>());
    const std::string bytes = caseText(c);
    const dravik::ChosenText chosen = dravik::decodeChosen(bytes, dravik::EncodingRequest::Detect);
    ASSERT_TRUE(chosen.decoded.valid);
    EXPECT_EQ(dravik::chosenEncodingName(chosen), "code page 932 (Shift-JIS)");
    EXPECT_EQ(readAll(chosen.decoded.text, ','), expectedRecords(c));
    // Encoding the decoded text again must give the file's bytes, so decoding lost nothing.
    dravik::Cp932Encoder encoder;
    std::string back;
    encoder.append(back, chosen.decoded.text);
    EXPECT_EQ(back, bytes);
    // One such case is enough; FAIL below is reached when the data hold none.
    return;
  }
  FAIL() << "no code page 932 case";
}

TEST(CsvReader, MalformedRecordsNameTheirLine) {
  int checked = 0;
  for (const auto& c : pythonCases()) {
    if (!c.contains("error")) continue;
    SCOPED_TRACE(c["name"].get<std::string>());
    const std::string text = caseText(c);
    const char delimiter = c["delimiter"].get<std::string>()[0];
    const std::string message = c["error"].get<std::string>();
    // Read record by record, and counted: the same error either way.
    EXPECT_EQ(testsupport::whatOf([&] { readAll(text, delimiter); }), message);
    EXPECT_EQ(testsupport::whatOf([&] {
                CsvReader reader(text, delimiter, "t.csv");
                reader.readHeader();
                reader.countRecords();
              }),
              message);
    try {
      readAll(text, delimiter);
    } catch (const dravik::InputError& e) {
      // The text before the first colon and blank is the file and line, as t.csv:3, which must
      // agree with the number the exception carries.
      EXPECT_EQ("t.csv:" + std::to_string(e.line()), message.substr(0, message.find(": ")));
    }
    ++checked;
  }
  EXPECT_GE(checked, 9);

  // Line ends alone make no record, so there is no header to read and no line to name.
  EXPECT_EQ(testsupport::whatOf([] { CsvReader("\r\n\n", ',', "t.csv").readHeader(); }),
            "t.csv: the file holds no header: a CSV file begins with a record of the "
            "variables' labels");
}

// The records of `text` read character by character, as Python's csv module
// reads them in strict mode (empty lines skipped), or the line of the first
// fault and which it is: "count", "unclosed" or "after quote".
struct Reading {
  std::vector<Record> records;
  // The line the faulty record begins on, not the one where the fault shows; 0 when there is none.
  std::int64_t errorLine = 0;
  std::string error;
  bool operator==(const Reading&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Reading& r) {
  for (const auto& record : r.records) os << record << "\n";
  return os << "error " << r.error << " on line " << r.errorLine;
}

Reading referenceReading(std::string_view text, char delimiter) {
  Reading out;
  const std::size_t n = text.size();
  std::size_t pos = 0;
  std::int64_t line = 1;
  const auto lineEndAt = [&](std::size_t i) { return text[i] == '\n' || text[i] == '\r'; };
  const auto skipLineEnd = [&] {
    // CR LF is one line end; a lone CR or LF is one too, so CR CR LF counts as two.
    pos += text[pos] == '\r' && pos + 1 < n && text[pos + 1] == '\n' ? 2 : 1;
    ++line;
  };
  for (;;) {
    while (pos < n && lineEndAt(pos)) skipLineEnd();
    if (pos >= n) return out;
    Record record{line, {}};
    std::string field;
    enum { Start, Unquoted, Quoted, AfterQuote } state = Start;
    for (;;) {
      // The end of the text acts as a line end, so a last record without one is finished by the
      // same branch. Inside quotes the end is tested first and is a fault.
      const bool end = pos >= n;
      const char c = end ? '\n' : text[pos];
      if (state == Start) {
        // A quote opens a quoted field only as its first character; in a"b it is plain text. An
        // unquoted start consumes nothing, so the next pass handles the character, even if it is a
        // delimiter.
        state = !end && c == '"' ? Quoted : Unquoted;
        if (state == Quoted) ++pos;
      } else if (state == Quoted) {
        if (end) {
          out.error = "unclosed";
          out.errorLine = record.line;
          return out;
        }
        // A doubled quote stands for one: "a""b" reads as a"b.
        if (c == '"' && pos + 1 < n && text[pos + 1] == '"') {
          field += '"';
          pos += 2;
        } else if (c == '"') {
          state = AfterQuote;
          ++pos;
        } else {
          // In a quoted CR LF the CR is passed over and the LF counted, so the pair adds one line,
          // while both bytes stay in the field.
          if (c == '\n' || (c == '\r' && !(pos + 1 < n && text[pos + 1] == '\n'))) ++line;
          field += c;
          ++pos;
        }
      } else if (!end && c == delimiter) {
        // A delimiter always begins another field: "a," ends with an empty second one.
        record.fields.push_back(std::exchange(field, ""));
        state = Start;
        ++pos;
      } else if (end || c == '\n' || c == '\r') {
        record.fields.push_back(std::exchange(field, ""));
        break;
      } else if (state == AfterQuote) {
        // After a closing quote even a blank is a fault.
        out.error = "after quote";
        out.errorLine = record.line;
        return out;
      } else {
        field += c;
        ++pos;
      }
    }
    // Checked once the record is complete, so a quoting fault in the same record is reported
    // before a wrong count. The header, being first, has nothing to match.
    if (!out.records.empty() && record.fields.size() != out.records[0].fields.size()) {
      out.error = "count";
      out.errorLine = record.line;
      return out;
    }
    out.records.push_back(std::move(record));
    if (pos < n) skipLineEnd();
  }
}

Reading readerReading(std::string_view text, char delimiter) {
  Reading out;
  try {
    // The reader throws for a text without a header, where the reference gives no records and no
    // fault.
    if (text.find_first_not_of("\r\n") == std::string_view::npos) return out;  // no header
    out.records = readAll(text, delimiter);
  } catch (const dravik::InputError& e) {
    const std::string what = e.what();
    out.errorLine = e.line();
    // An unknown message is kept whole, so that it differs from the reference's short names and
    // shows in the failure.
    out.error = what.find("the record has") != std::string::npos      ? "count"
                : what.find("is never closed") != std::string::npos   ? "unclosed"
                : what.find("after its closing") != std::string::npos ? "after quote"
                                                                      : what;
    out.records.clear();
  }
  return out;
}

TEST(CsvReader, RandomTextsReadAsByACharacterByCharacterReader) {
  // Short random texts of the characters that matter, and long ones whose
  // fields cross the 64-byte chunks: the same records, or the same fault on
  // the same line.
  std::mt19937 random(20270105);
  // Comma and quote stand twice to be drawn twice as often; the lone E3 begins a multi-byte
  // character that never follows.
  const std::string alphabet = ",,\"\"\r\n a;\xE3";
  int faults = 0;
  for (int round = 0; round < 40000; ++round) {
    const bool longFields = round % 4 == 0;
    std::string text;
    const int length = static_cast<int>(random() % (longFields ? 400 : 24));
    for (int k = 0; k < length; ++k) {
      const char c = alphabet[random() % alphabet.size()];
      // In the long rounds each a becomes a run of 0 to 69.
      text.append(longFields && c == 'a' ? static_cast<std::size_t>(random() % 70) : 1, c);
    }
    const char delimiter = round % 3 == 0 ? ';' : ',';
    Reading expected = referenceReading(text, delimiter);
    if (!expected.error.empty()) {
      // The reference keeps the records before a fault, but readAll throws and loses them, so only
      // the fault is compared.
      expected.records.clear();
      ++faults;
    }
    ASSERT_EQ(readerReading(text, delimiter), expected) << "text: " << testing::PrintToString(text);
  }
  // Both bounds together prove that faulty and faultless texts each came up more than 1000 times.
  EXPECT_GT(faults, 1000);
  EXPECT_LT(faults, 39000);
}

TEST(CsvReader, RecordsWithoutTheHeaderAreNotCounted) {
  // Before the header is read every record is read, whatever its length.
  CsvReader reader("a\nb,c,d\n\ne,f", ',', "t.csv");
  std::vector<int> lengths;
  int fields = 0;
  while (reader.next([&](int, std::string_view) { ++fields; }))
    lengths.push_back(std::exchange(fields, 0));
  EXPECT_EQ(lengths, (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(reader.recordLine(), 4);
}

TEST(CsvReader, DelimiterByNameAndAsWritten) {
  // Only the last extension decides, in either case of letters; a folder's name has no say.
  EXPECT_EQ(dravik::csvDelimiterForPath("survey.csv"), ',');
  EXPECT_EQ(dravik::csvDelimiterForPath("dir.tsv/survey.TSV"), '\t');
  EXPECT_EQ(dravik::csvDelimiterForPath("survey.txt"), ',');
  EXPECT_EQ(dravik::csvDelimiterForPath("survey.tsv.csv"), ',');
  EXPECT_EQ(dravik::csvDelimiterForPath(std::filesystem::path(u8"\u8abf\u67fb.Tsv")), '\t');
  // An empty problem means accepted. The ideographic comma is one character but three bytes, so it
  // is refused like ";;".
  const struct {
    const char* value;
    char delimiter;
    std::string problem;
  } cases[] = {
      {";", ';', ""},
      {"tab", '\t', ""},
      {"\\t", '\t', ""},
      {"|", '|', ""},
      {";;", 0, "the delimiter is one ASCII character (such as ; or |) or tab, not \";;\""},
      {"", 0, "the delimiter is one ASCII character (such as ; or |) or tab, not \"\""},
      {"\xE3\x80\x81", 0,
       "the delimiter is one ASCII character (such as ; or |) or tab, not \"\xE3\x80\x81\""},
      {"\"", 0,
       "the delimiter cannot be \"\"\": double quotes and line ends have their own meaning in a "
       "CSV file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // A refused value must leave this 0 untouched.
    char delimiter = 0;
    EXPECT_EQ(dravik::parseCsvDelimiter(c.value, delimiter), c.problem);
    EXPECT_EQ(delimiter, c.delimiter);
  }
}

}  // namespace
