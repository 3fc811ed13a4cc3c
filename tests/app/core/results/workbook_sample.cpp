// Writes the sample workbook that workbook_read_back.py reads back with
// openpyxl: texts a spreadsheet would take for numbers, dates or formulas,
// doubles at the edges of the format, missing values, and a block of doubles
// of random bit patterns.
//   workbook_sample FILE [LOCALE]
// With LOCALE the program first sets it (setlocale LC_ALL) and prints what
// printf makes of 0.5 there, so that the reader can tell that a decimal comma
// was in force; the workbook must not change.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/results/Workbook.h"

namespace {

using dravik::WorkbookCell;
using dravik::WorkbookValue;

/// The texts of the sample, in the order of the reader's TEXTS.
const std::string_view kTexts[] = {
    "123456789012345678",  // an id of 18 digits: more than a double holds
    "0012",                // leading zeros
    "=1+1",
    "+1",
    "-x",
    "@SUM(A1)",
    "11:14",  // a time
    "300",
    "2024-01-02",  // a date
    "1e5",
    "TRUE",
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe5\x9b\x9e\xe7\xad\x94",  // 日本語の回答
    " padded ",
    "<a & b>",
    "_x0041_",        // the form in which a cell's text escapes "A"
    "_x005F_x0041_",  // ... and an escaped "_" before it
    "_x1234\x01",     // a control character, escaped by the library, right after the digits
    std::string_view("nul\0inside", 10),  // a NUL, which the library's C texts cannot hold
    "\xef\xbf\xbe",                       // U+FFFE, which XML 1.0 forbids
    "a\xef\xbf\xbf_xFFFE_",               // U+FFFF, then the text of its escape
    "",
};

/// The edge doubles of the sample, in the order of the reader's NUMBERS.
std::vector<double> edgeNumbers() {
  return {0.1 + 0.2,
          1.0 / 3.0,
          std::numeric_limits<double>::denorm_min(),  // 2^-1074
          1e308,
          -0.0,
          123456789012345678.0,
          std::numeric_limits<double>::max(),
          std::numeric_limits<double>::min(),
          -2.5e-300,
          0.5,
          1e21,
          1e16,
          -1.0 / 7.0};
}

/// xorshift64*, seeded as the reader seeds it: doubles of random bit patterns
/// (not-a-number and infinite ones skipped).
class RandomDoubles {
 public:
  double next() {
    for (;;) {
      state_ ^= state_ >> 12;
      state_ ^= state_ << 25;
      state_ ^= state_ >> 27;
      const std::uint64_t bits = state_ * 0x2545F4914F6CDD1DULL;
      double value;
      std::memcpy(&value, &bits, sizeof value);
      if (std::isfinite(value)) return value;
    }
  }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

inline constexpr int kRandomRows = 2500;
inline constexpr int kRandomColumns = 4;

/// The rows of the "Results" sheet: one row a text (id column text, value
/// column the edge number of the same index or empty), a row with a missing
/// value and an infinite one, then the random block.
class SampleRows : public dravik::WorkbookRows {
 public:
  bool next(std::vector<WorkbookCell>& cells) override {
    cells.clear();
    const std::size_t texts = std::size(kTexts);
    const std::size_t edges = numbers_.size();
    const std::size_t fixed = std::max(texts, edges);
    if (row_ < fixed) {
      cells.emplace_back(row_ < texts ? WorkbookCell(std::string_view(kTexts[row_]))
                                      : WorkbookCell(std::monostate{}));
      cells.emplace_back(row_ < edges ? WorkbookCell(numbers_[row_])
                                      : WorkbookCell(std::monostate{}));
    } else if (row_ == fixed) {
      cells.emplace_back(std::string_view("missing"));
      cells.emplace_back(std::numeric_limits<double>::quiet_NaN());
      cells.emplace_back(-std::numeric_limits<double>::infinity());
    } else if (row_ < fixed + 1 + kRandomRows) {
      cells.emplace_back(std::monostate{});
      cells.emplace_back(std::monostate{});
      cells.emplace_back(std::monostate{});
      for (int c = 0; c < kRandomColumns; ++c) cells.emplace_back(random_.next());
    } else {
      return false;
    }
    ++row_;
    return true;
  }

 private:
  std::vector<double> numbers_ = edgeNumbers();
  RandomDoubles random_;
  std::size_t row_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: workbook_sample FILE [LOCALE]\n");
    return 2;
  }
  if (argc == 3) {
    if (!std::setlocale(LC_ALL, argv[2])) {
      std::printf("locale %s: not available\n", argv[2]);
      return 3;
    }
    std::printf("locale %s: 0.5 prints as %g\n", argv[2], 0.5);
  }
  try {
    SampleRows results;
    dravik::WorkbookTable variables({
        {std::string("\xe5\xb9\xb4\xe9\xbd\xa2"), std::string("numeric"), 42.25, 11.5},  // 年齢
        {std::string("region"), std::string("categorical"), 3.0, std::monostate{}},
    });
    const std::vector<dravik::WorkbookSheet> sheets = {
        {"Results",
         {"id", "value", "\xe6\x9c\xaa\xe5\x9b\x9e\xe7\xad\x94", "r1", "r2", "r3",  // 未回答
          "a rather long column name of forty chars"},
         results,
         0},
        {"Variables", {"label", "kind", "mean or categories", "spread"}, variables, 2},
    };
    dravik::saveWorkbook(argv[1], sheets);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
