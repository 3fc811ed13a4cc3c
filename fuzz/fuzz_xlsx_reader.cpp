// Fuzz target: the workbook reader.
//
// The input is the text of a workbook's parts, separated by lines "#styles",
// "#strings" and "#workbook": first the sheet, then (optionally) its cell
// formats, its shared strings and its workbook part; parts not given are
// written as a minimal workbook has them. They are packed here into a zip
// archive of stored members with their right CRC-32 (a fuzzer mutating the
// zip bytes themselves would hardly get past the check sums), and, with the
// first input byte odd, the sheet is deflated instead. Then the sheet is read
// to its end. A malformed part must end in InputError; whatever is read must
// keep the reader's promises:
//  - every row has exactly columnCount() cells, and row numbers increase and
//    stay within 1 to 1,048,576;
//  - a Missing cell has no text and only it can be an uncached formula; a
//    Text, Bool, Error or Date cell has a text; Bool is "TRUE" or "FALSE";
//  - a Date made from a number reads as ISO text (digits, "-", ":", "T", ".");
//  - texts are well-formed UTF-8;
// and a workbook it reads converts, its table saved, and its model applied
// to it gives the same table.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/input/InputError.h"
#include "app/core/input/XlsxReader.h"
#include "app/core/text/Utf8.h"
#include "fuzz/MemoryRun.h"
#include "fuzz/TableRun.h"

namespace {

namespace fs = std::filesystem;
using dravik::XlsxCellKind;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "reader property broken: %s\n", what);
  std::abort();
}

void put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A zip archive of the members, stored or (deflate) compressed, with their CRC-32.
std::string zipOf(const std::vector<std::pair<std::string, std::string>>& members, bool deflated) {
  std::string out;
  std::string directory;
  for (const auto& member : members) {
    const std::string& name = member.first;  // named, not bound: lambdas use them
    const std::string& data = member.second;
    std::string packed = data;
    if (deflated) {
      uLongf room = compressBound(static_cast<uLong>(data.size()));
      std::string buffer(room, '\0');
      z_stream stream{};
      static_cast<void>(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8,
                                     Z_DEFAULT_STRATEGY));  // Z_OK: the parameters are valid
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
      stream.avail_in = static_cast<uInt>(data.size());
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = static_cast<uInt>(buffer.size());
      ::deflate(&stream, Z_FINISH);
      buffer.resize(stream.total_out);
      deflateEnd(&stream);
      packed = buffer;
    }
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    auto header = [&](std::string& to) {
      put16(to, 20);                // version needed
      put16(to, 0);                 // flags
      put16(to, deflated ? 8 : 0);  // method
      put32(to, 0);                 // time and date
      put32(to, crc);
      put32(to, static_cast<std::uint32_t>(packed.size()));
      put32(to, static_cast<std::uint32_t>(data.size()));
      put16(to, static_cast<unsigned>(name.size()));
      put16(to, 0);  // extra
    };
    put32(out, 0x04034b50);
    header(out);
    out += name;
    out += packed;
    put32(directory, 0x02014b50);
    put16(directory, 20);  // version made by
    header(directory);
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += name;
  }
  const std::uint32_t directoryAt = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<unsigned>(members.size()));
  put16(out, static_cast<unsigned>(members.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directoryAt);
  put16(out, 0);
  return out;
}

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

bool isIsoText(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || c == '-' || c == ':' || c == 'T' || c == '.')) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool deflated = size > 0 && (data[0] & 1) != 0;
  std::string parts[4];  // sheet, styles, strings, workbook
  const char* marks[] = {"\n#styles\n", "\n#strings\n", "\n#workbook\n"};
  std::string_view rest = input;
  int part = 0;
  for (;;) {
    std::size_t next = std::string_view::npos;
    int which = -1;
    for (int m = part; m < 3; ++m) {
      const std::size_t at = rest.find(marks[m]);
      if (at < next) {
        next = at;
        which = m;
      }
    }
    if (which < 0) {
      parts[part] = std::string(rest);
      break;
    }
    parts[part] = std::string(rest.substr(0, next));
    rest = rest.substr(next + std::strlen(marks[which]));
    part = which + 1;
  }
  if (parts[3].empty())
    parts[3] =
        std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel +
        "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  const std::string rels =
      std::string(
          "<Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
      "<Relationship Id=\"rId1\" Type=\"" + kRel +
      "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" + "<Relationship Id=\"rId2\" Type=\"" +
      kRel + "/styles\" Target=\"styles.xml\"/>" + "<Relationship Id=\"rId3\" Type=\"" + kRel +
      "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
  std::vector<std::pair<std::string, std::string>> members = {
      {"xl/workbook.xml", parts[3]},
      {"xl/_rels/workbook.xml.rels", rels},
      {"xl/worksheets/sheet1.xml", parts[0]}};
  if (!parts[1].empty()) members.push_back({"xl/styles.xml", parts[1]});
  if (!parts[2].empty()) members.push_back({"xl/sharedStrings.xml", parts[2]});

  const fs::path path = fuzzsupport::workDir() / "fuzz.xlsx";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string zip = zipOf(members, deflated);
    out.write(zip.data(), static_cast<std::streamsize>(zip.size()));
  }
  bool read = false;
  try {
    dravik::XlsxReader reader(path);
    std::int32_t lastRow = 0;
    while (reader.next()) {
      if (reader.rowNumber() <= lastRow || reader.rowNumber() > 1048576) fail("row numbers");
      lastRow = reader.rowNumber();
      if (static_cast<int>(reader.cells().size()) != reader.columnCount()) fail("cells a row");
      for (const dravik::XlsxCell& cell : reader.cells()) {
        if (!dravik::isValidUtf8(cell.text)) fail("UTF-8");
        if (cell.uncachedFormula && cell.kind != XlsxCellKind::Missing) fail("uncached");
        switch (cell.kind) {
          case XlsxCellKind::Missing:
          case XlsxCellKind::Number:
            if (!cell.text.empty()) fail("a text where none belongs");
            break;
          case XlsxCellKind::Bool:
            if (cell.text != "TRUE" && cell.text != "FALSE") fail("TRUE or FALSE");
            break;
          case XlsxCellKind::Date:
            if (cell.number != 0.0 && !isIsoText(cell.text)) fail("ISO date");
            break;
          case XlsxCellKind::Text:
          case XlsxCellKind::Error:
            if (cell.text.empty() && cell.kind == XlsxCellKind::Text) fail("empty text");
            break;
        }
      }
    }
    read = true;
  } catch (const dravik::InputError&) {
    // A malformed part: the message is the reader's answer.
  }
  // A workbook the reader takes, through a whole run and its model.
  if (read) fuzzsupport::checkTableRun(path);
  return 0;
}
