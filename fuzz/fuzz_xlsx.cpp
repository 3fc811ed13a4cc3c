// Fuzz target: the results as an Excel workbook, read back.
//
// The input bytes go through a whole conversion run with a workbook asked for
// (input, report and workbook on a memory file system, as in fuzz_run); the
// workbook of a completed run is unzipped (zlib) and its sheet "Results" read
// cell by cell against the results themselves:
//  - row 1 holds the column names as text cells;
//  - row i + 1 holds case i: a copied field as a text cell equal to the
//    input's text (no cell for an empty one), a number as a number cell that
//    reads back as the same double, no cell for a value that is not a number;
//  - no cell lies outside the table.
#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "app/core/ConversionRun.h"
#include "app/core/RunOptions.h"
#include "app/core/RunOutputs.h"
#include "app/core/results/ResultsModel.h"
#include "app/core/text/Utf8.h"
#include "fuzz/MemoryRun.h"

namespace {

namespace fs = std::filesystem;
using dravik::ResultsModel;
using fuzzsupport::readAll;
using fuzzsupport::workDir;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "workbook property broken: %s\n", what);
  std::abort();
}

std::uint32_t le(std::string_view bytes, std::size_t at, int width) {
  if (at + static_cast<std::size_t>(width) > bytes.size()) fail("a zip record is cut off");
  std::uint32_t value = 0;
  for (int b = width - 1; b >= 0; --b)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(b)]);
  return value;
}

// The member `name` of the zip archive `zip`, uncompressed: found through the
// central directory, stored or deflated.
std::string zipMember(std::string_view zip, std::string_view name) {
  const std::size_t eocd = zip.rfind(std::string_view("PK\x05\x06", 4));
  if (eocd == std::string_view::npos) fail("no end of the zip's central directory");
  const std::uint32_t entries = le(zip, eocd + 10, 2);
  std::size_t at = le(zip, eocd + 16, 4);
  for (std::uint32_t e = 0; e < entries; ++e) {
    if (le(zip, at, 4) != 0x02014b50) fail("a central directory entry is broken");
    const std::uint32_t method = le(zip, at + 10, 2);
    const std::uint32_t packed = le(zip, at + 20, 4);
    const std::uint32_t size = le(zip, at + 24, 4);
    const std::uint32_t nameLength = le(zip, at + 28, 2);
    const std::uint32_t skip = nameLength + le(zip, at + 30, 2) + le(zip, at + 32, 2);
    const std::size_t local = le(zip, at + 42, 4);
    if (zip.substr(at + 46, nameLength) != name) {
      at += 46 + skip;
      continue;
    }
    if (le(zip, local, 4) != 0x04034b50) fail("a local zip header is broken");
    const std::size_t data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
    if (data + packed > zip.size()) fail("a zip member is cut off");
    if (method == 0) return std::string(zip.substr(data, packed));
    if (method != 8) fail("a zip member is neither stored nor deflated");
    std::string out(size, '\0');
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) fail("zlib cannot start");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
    z.avail_in = packed;
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = size;
    const int status = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (status != Z_STREAM_END || z.total_out != size) fail("a zip member does not inflate");
    return out;
  }
  fail("the zip has no such member");
}

// The text of XML character data: the five entities, and every _xHHHH_ as the
// character U+HHHH, as Excel reads a cell's text. The writer puts control
// characters (U+0000 to U+001F but tab and LF), U+FFFE and U+FFFF in that form, and writes the
// "_" of a copied text that looks like it ("_x0041_") as "_x005F_", so that
// every text reads back exactly.
std::string unescape(std::string_view xml) {
  std::string text;
  for (std::size_t i = 0; i < xml.size();) {
    if (xml[i] == '&') {
      const std::size_t end = xml.find(';', i);
      if (end == std::string_view::npos) fail("an XML entity is not closed");
      const std::string_view entity = xml.substr(i + 1, end - i - 1);
      if (entity == "amp")
        text += '&';
      else if (entity == "lt")
        text += '<';
      else if (entity == "gt")
        text += '>';
      else if (entity == "quot")
        text += '"';
      else if (entity == "apos")
        text += '\'';
      else
        fail("an XML entity the writer does not use");
      i = end + 1;
    } else if (xml.compare(i, 2, "_x") == 0 && i + 7 <= xml.size() && xml[i + 6] == '_') {
      unsigned code = 0;
      const auto [p, ec] = std::from_chars(xml.data() + i + 2, xml.data() + i + 6, code, 16);
      if (ec != std::errc() || p != xml.data() + i + 6) {
        text += xml[i++];
        continue;
      }
      dravik::appendUtf8(text, code);
      i += 7;
    } else {
      text += xml[i++];
    }
  }
  return text;
}

// A cell as the sheet holds it.
struct SheetCell {
  bool isText = false;
  std::string value;  // the text, or the number's text
};

// The cells of a worksheet's XML by (row, column), both from 0.
std::map<std::pair<std::int64_t, std::int64_t>, SheetCell> cellsOf(std::string_view xml) {
  std::map<std::pair<std::int64_t, std::int64_t>, SheetCell> cells;
  for (std::size_t at = xml.find("<c r=\""); at != std::string_view::npos;
       at = xml.find("<c r=\"", at)) {
    at += 6;
    std::int64_t column = 0;
    while (at < xml.size() && xml[at] >= 'A' && xml[at] <= 'Z')
      column = column * 26 + (xml[at++] - 'A' + 1);
    std::int64_t row = 0;
    const auto [p, ec] = std::from_chars(xml.data() + at, xml.data() + xml.size(), row);
    if (ec != std::errc() || column == 0 || row == 0) fail("a cell reference is broken");
    const std::size_t end = xml.find("</c>", at);
    const std::size_t close = xml.find('>', at);
    if (close == std::string_view::npos) fail("a cell is not closed");
    if (xml[close - 1] == '/') continue;  // an empty cell
    if (end == std::string_view::npos) fail("a cell is not closed");
    const std::string_view cell = xml.substr(close + 1, end - close - 1);
    const std::string_view head = xml.substr(at, close - at);
    SheetCell value;
    if (head.find("t=\"inlineStr\"") != std::string_view::npos) {
      const std::size_t t = cell.find("<t");
      const std::size_t open = cell.find('>', t);
      const std::size_t stop = cell.rfind("</t>");
      if (t == std::string_view::npos || stop == std::string_view::npos)
        fail("a text cell has no text");
      value.isText = true;
      value.value = unescape(cell.substr(open + 1, stop - open - 1));
    } else {
      if (head.find("t=\"") != std::string_view::npos)
        fail("a cell of a type the writer does not use");
      if (cell.substr(0, 3) != "<v>" || cell.size() < 7) fail("a number cell has no value");
      value.value = std::string(cell.substr(3, cell.size() - 7));
    }
    if (!cells.emplace(std::make_pair(row - 1, column - 1), std::move(value)).second)
      fail("a cell is written twice");
    at = end;
  }
  return cells;
}

void checkWorkbook(const ResultsModel& results) {
  const std::string zip = readAll(workDir() / "results.xlsx");
  const std::string sheet = zipMember(zip, "xl/worksheets/sheet1.xml");
  // U+FFFE and U+FFFF, which XML 1.0 forbids, make readers refuse the sheet.
  if (sheet.find("\xEF\xBF\xBE") != std::string::npos ||
      sheet.find("\xEF\xBF\xBF") != std::string::npos)
    fail("the sheet's XML holds U+FFFE or U+FFFF");
  auto cells = cellsOf(sheet);
  const auto take = [&](std::int64_t row, std::int64_t column) {
    const auto found = cells.find({row, column});
    if (found == cells.end()) return std::optional<SheetCell>();
    SheetCell cell = std::move(found->second);
    cells.erase(found);
    return std::optional<SheetCell>(std::move(cell));
  };
  const std::vector<std::string>& names = results.columnNames();
  for (std::size_t c = 0; c < names.size(); ++c) {
    const std::optional<SheetCell> cell = take(0, static_cast<std::int64_t>(c));
    if (names[c].empty() ? cell.has_value() : (!cell || !cell->isText || cell->value != names[c]))
      fail("a column name is not its text cell");
  }
  ResultsModel::Rows rows(results);
  for (std::int64_t row = 1; rows.next(); ++row) {
    for (int column = 0; column < rows.columnCount(); ++column) {
      const dravik::ResultCell expected = rows.cell(column);
      const std::optional<SheetCell> cell = take(row, column);
      if (expected.kind == dravik::CellKind::Text) {
        if (expected.text.empty() ? cell.has_value()
                                  : (!cell || !cell->isText || cell->value != expected.text))
          fail("a copied field is not its text cell");
        continue;
      }
      if (std::isnan(expected.number)) {
        if (cell) fail("a value that is not a number has a cell");
        continue;
      }
      if (!cell || cell->isText) fail("a number has no number cell");
      double back = 0;
      const auto [p, ec] =
          std::from_chars(cell->value.data(), cell->value.data() + cell->value.size(), back);
      if (ec != std::errc() || p != cell->value.data() + cell->value.size())
        fail("a number cell does not read as a number");
      if (std::memcmp(&back, &expected.number, sizeof back) != 0)
        fail("a number cell reads back as another double");
    }
  }
  if (!cells.empty()) fail("a cell outside the table");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(workDir() / "input.txt", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fs::remove(workDir() / "results.xlsx");
  fuzzsupport::MemoryHost host;
  dravik::RunOptions options;
  options.save(dravik::kWorkbookOutput, dravik::OutputPlace::file(workDir() / "results.xlsx"));
  try {
    static_cast<void>(dravik::runConversion(host, options, checkWorkbook));
  } catch (const std::exception&) {
    // Only a completed run writes a workbook; a failed one has nothing to check.
  }
  try {
    host.writer.close();
  } catch (const std::exception&) {
  }
  return 0;
}
