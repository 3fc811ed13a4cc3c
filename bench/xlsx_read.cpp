// Reads one sheet of a workbook with the workbook reader and prints what it
// read: the rows and cells counted and a checksum of their contents, or with
// --dump every cell (its reference, kind and text or number). The workbook
// reader's benchmark (bench/xlsx_read.sh) times it under /usr/bin/time -v.
//   bench_xlsx_read [--dump] WORKBOOK [SHEET]
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "app/core/input/XlsxReader.h"

namespace {

const char* kindName(dravik::XlsxCellKind kind) {
  switch (kind) {
    case dravik::XlsxCellKind::Missing:
      return "missing";
    case dravik::XlsxCellKind::Number:
      return "number";
    case dravik::XlsxCellKind::Text:
      return "text";
    case dravik::XlsxCellKind::Bool:
      return "bool";
    case dravik::XlsxCellKind::Error:
      return "error";
    case dravik::XlsxCellKind::Date:
      return "date";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool dump = argc > 1 && std::string_view(argv[1]) == "--dump";
  if (dump) ++first;
  if (argc - first < 1 || argc - first > 2) {
    std::fprintf(stderr, "usage: bench_xlsx_read [--dump] WORKBOOK [SHEET]\n");
    return 2;
  }
  try {
    dravik::XlsxReader sheet(argv[first], argc - first == 2 ? argv[first + 1] : "");
    std::int64_t rows = 0;
    std::int64_t cells = 0;
    std::uint64_t sum = 0;  // FNV-1a of the texts and numbers, to show that all was read
    auto mix = [&](std::string_view bytes) {
      for (const char c : bytes) sum = (sum ^ static_cast<unsigned char>(c)) * 1099511628211u;
    };
    while (sheet.next()) {
      ++rows;
      for (int c = 0; c < sheet.columnCount(); ++c) {
        const dravik::XlsxCell& cell = sheet.cell(c);
        if (cell.kind == dravik::XlsxCellKind::Missing && !cell.uncachedFormula) continue;
        ++cells;
        char digits[32];
        const std::string_view number(
            digits, static_cast<std::size_t>(
                        std::to_chars(digits, digits + sizeof digits, cell.number).ptr - digits));
        mix(cell.text);
        mix(number);
        if (dump)
          std::printf("%s\t%s\t%.*s\t%.*s%s\n", dravik::cellReference(sheet.rowNumber(), c).c_str(),
                      kindName(cell.kind), static_cast<int>(cell.text.size()), cell.text.data(),
                      static_cast<int>(number.size()), number.data(),
                      cell.uncachedFormula ? "\tuncached formula" : "");
      }
    }
    std::printf("%lld rows, %d columns, %lld cells, checksum %016llx\n",
                static_cast<long long>(rows), sheet.columnCount(), static_cast<long long>(cells),
                static_cast<unsigned long long>(sum));
    if (sheet.uncachedFormulas() > 0)
      std::printf("%lld formulas without a cached value, the first at %s\n",
                  static_cast<long long>(sheet.uncachedFormulas()),
                  sheet.firstUncachedFormula().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
