// Fuzz target: the results table as CSV, read back.
//
// The input bytes go through a whole conversion run (input and report on a
// memory file system, as in fuzz_run); a completed run's results are written
// as a table in each encoding and checked against the results themselves:
//  - the UTF-8 table parses as strict RFC 4180 (CR LF records, quoted fields
//    with doubled quotes, nothing to quote left bare) into a header of the
//    column names and one record per case, each of one field per column;
//  - a copied field is the input's text exactly; a number reads back as the
//    same double, and a not-a-number value is an empty field;
//  - the UTF-8 table with a byte-order mark is the same bytes after EF BB BF;
//  - the code page 932 table is the code page 932 form of the UTF-8 table, or,
//    when a name or text has a character code page 932 cannot hold, a
//    TableError instead.
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/ConversionRun.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/report/ReportWriter.h"
#include "app/core/results/ResultsCsv.h"
#include "app/core/text/TextCodec.h"
#include "fuzz/MemoryRun.h"

namespace {

namespace fs = std::filesystem;
using dravik::CsvEncoding;
using dravik::ResultsModel;
using fuzzsupport::readAll;
using fuzzsupport::workDir;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "table property broken: %s\n", what);
  std::abort();
}

// The table of `results` in `encoding`, written to a file and read back;
// nullopt when the writer refused it with a TableError.
std::optional<std::string> tableOf(const ResultsModel& results, CsvEncoding encoding) {
  const fs::path path = workDir() / "table.csv";
  fs::remove(path);  // opened without emptying it
  const int fd = dravik::openFileForReplacing(path);
  if (fd < 0) fail("the table file cannot be opened on a memory file system");
  bool refused = false;
  try {
    dravik::writeResultsCsv(fd, path, results, encoding);
  } catch (const dravik::OutputError&) {
    refused = true;
  }
  dravik::closeFile(fd);
  if (refused) return std::nullopt;
  return readAll(path);
}

// Strict RFC 4180: records end with CR LF (the last one too), fields are
// separated by commas; a field with a comma, a double quote, CR or LF is in
// double quotes with its quotes doubled, and no other field is quoted.
std::vector<std::vector<std::string>> parseCsv(std::string_view csv) {
  std::vector<std::vector<std::string>> records;
  std::size_t i = 0;
  while (i < csv.size()) {
    std::vector<std::string> record;
    for (;;) {
      std::string field;
      if (i < csv.size() && csv[i] == '"') {
        ++i;
        for (;;) {
          if (i >= csv.size()) fail("a quoted field is not closed");
          if (csv[i] == '"') {
            if (i + 1 < csv.size() && csv[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          field += csv[i++];
        }
        if (field.find_first_of(",\"\r\n") == std::string::npos) fail("a field quoted needlessly");
      } else {
        while (i < csv.size() && csv[i] != ',' && csv[i] != '\r') {
          if (csv[i] == '"' || csv[i] == '\n') fail("a bare field holds a quote or an LF");
          field += csv[i++];
        }
      }
      record.push_back(std::move(field));
      if (i < csv.size() && csv[i] == ',') {
        ++i;
        continue;
      }
      if (csv.compare(i, 2, "\r\n") != 0) fail("a record does not end with CR LF");
      i += 2;
      break;
    }
    records.push_back(std::move(record));
  }
  return records;
}

// A number field: empty for not-a-number, else text that reads back as `value`.
void checkNumber(const std::string& field, double value) {
  if (std::isnan(value)) {
    if (!field.empty()) fail("a not-a-number value is not an empty field");
    return;
  }
  double back = 0;
  const auto res = std::from_chars(field.data(), field.data() + field.size(), back);
  if (res.ec != std::errc() || res.ptr != field.data() + field.size())
    fail("a number field does not read as a number");
  if (std::memcmp(&back, &value, sizeof back) != 0) fail("a number reads back as another double");
}

void checkTables(const ResultsModel& results) {
  const std::optional<std::string> utf8 = tableOf(results, CsvEncoding::Utf8);
  if (!utf8) fail("the UTF-8 table was refused");
  const std::vector<std::vector<std::string>> records = parseCsv(*utf8);

  const std::size_t columns = static_cast<std::size_t>(results.columnCount());
  const std::size_t cases = static_cast<std::size_t>(results.caseCount());
  if (records.size() != cases + 1) fail("not one record per case after the header");
  for (const auto& record : records)
    if (record.size() != (columns == 0 ? 1 : columns) || (columns == 0 && !record[0].empty()))
      fail("a record without one field per column");
  if (columns > 0 && records[0] != results.columnNames()) fail("the header is not the names");

  // Every cell of every row, from the same rows the table was written from.
  ResultsModel::Rows rows(results);
  for (std::size_t i = 0; i < cases; ++i) {
    if (!rows.next()) fail("fewer rows than cases");
    const std::vector<std::string>& record = records[i + 1];
    for (int column = 0; column < rows.columnCount(); ++column) {
      const dravik::ResultCell cell = rows.cell(column);
      const std::string& field = record[static_cast<std::size_t>(column)];
      switch (cell.kind) {
        case dravik::CellKind::Text:
          if (field != cell.text) fail("a copied field is not the input's text");
          break;
        case dravik::CellKind::Number:
        case dravik::CellKind::NotANumber:
        case dravik::CellKind::Score:
          checkNumber(field, cell.number);
          break;
        case dravik::CellKind::Missing:
          if (!field.empty()) fail("a missing value's field is not empty");
          break;
      }
    }
  }
  if (rows.next()) fail("more rows than cases");

  const std::optional<std::string> bom = tableOf(results, CsvEncoding::Utf8WithBom);
  if (!bom || *bom != "\xEF\xBB\xBF" + *utf8) fail("the table with a byte-order mark differs");

  dravik::Cp932Encoder encoder;
  std::string expected;
  encoder.append(expected, *utf8);
  const std::optional<std::string> cp932 = tableOf(results, CsvEncoding::Cp932);
  if (cp932.has_value() != (encoder.replaced().count == 0))
    fail("a code page 932 table refused without cause, or written with a \"?\"");
  if (cp932 && *cp932 != expected) fail("the code page 932 table is not the UTF-8 one encoded");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(workDir() / "input.txt", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fuzzsupport::MemoryHost host;
  try {
    static_cast<void>(dravik::runConversion(host, {}, checkTables));
  } catch (const std::exception&) {
    // Only a completed run writes a table; a failed one has nothing to check.
  }
  try {
    host.writer.close();
  } catch (const std::exception&) {
  }
  return 0;
}
