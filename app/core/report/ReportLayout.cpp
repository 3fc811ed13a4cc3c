/*
 * Lays out the report's sections as text and sends them to a ReportWriter. The headings, lists and
 * counts are built as whole lines and go through writeLine, while the echo's cases and the results
 * rows are composed piece by piece in the writer's own buffer through a RowComposer. Both routes
 * share that buffer, so composed rows must be handed over before the next whole line is written.
 * Nothing here fixes the order of the sections: the caller does, by the order of its calls, with
 * the two free-space checks before the echo.
 */
#include "app/core/report/ReportLayout.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "analysis/FixedPoint.h"
#include "app/core/cost/RunCost.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/text/MessageText.h"
#include "app/core/text/TextCodec.h"

namespace dravik {

namespace {

namespace fs = std::filesystem;

const char* const kSeparatorLine = "-------------------------------------";

// The longest 64-bit value, -9223372036854775808, takes 20 characters, so the 24 here always
// suffice and the error code of to_chars needs no look.
void appendInt(std::string& out, std::int64_t value) {
  char digits[24];
  const auto res = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, res.ptr);
}

// Widths count characters, not bytes.
void appendRightAligned(std::string& out, std::string_view text, std::size_t width) {
  // A text wider than the column is appended whole and pushes the rest of the line to the right.
  // The comparison also keeps the unsigned subtraction from wrapping.
  const std::size_t length = utf8Length(text);
  if (length < width) out.append(width - length, ' ');
  out += text;
}

void appendLeftAligned(std::string& out, std::string_view text, std::size_t width) {
  const std::size_t length = utf8Length(text);
  out += text;
  if (length < width) out.append(width - length, ' ');
}

// A cell of a results row: a blank and the text, the whole right-aligned in 10.
void appendResultCell(std::string& out, std::string_view text) {
  // The blank counts towards the 10: "1.50000" gives length 8, so two blanks of padding, the fixed
  // blank and seven characters. A text of 9 or more characters still gets its one blank, so
  // neighbouring cells never touch.
  const std::size_t length = 1 + utf8Length(text);
  if (length < 10) out.append(10 - length, ' ');
  out += ' ';
  out += text;
}

// The bytes free on the disk of the report file `report`; nullopt when it is
// not a regular file (a device or a pipe) or its file system has no size
// known (/proc and the like): such a report is not checked.
std::optional<double> freeSpaceFor(const fs::path& report) {
  std::error_code ec;
  // The error_code overload does not throw; a path whose status cannot be read gives false and so
  // also counts as unchecked.
  if (!fs::is_regular_file(report, ec)) return std::nullopt;
  const fs::space_info space = fs::space(report, ec);
  if (ec || space.capacity == 0) return std::nullopt;
  return static_cast<double>(space.available);
}

// A path as the report's header shows it: as it is, but for a CR or LF (a
// Linux file name may hold them), written as "\x0D" and "\x0A" as the
// messages write them, so that the header keeps its lines.
std::string headerPath(const fs::path& path) {
  const std::string text = pathText(path);
  if (text.find_first_of("\r\n") == std::string::npos) return text;
  std::string shown;
  // Going byte by byte is sound in UTF-8, where the bytes of CR and LF never occur inside a longer
  // character.
  for (const char c : text)
    shown += c == '\r'   ? std::string("\\x0D")
             : c == '\n' ? std::string("\\x0A")
                         : std::string(1, c);
  return shown;
}

}  // namespace

void writeRunHeader(ReportWriter& fout, const fs::path& input, const std::string& format) {
  fout.writeLine("Data file..." + headerPath(input));
  if (!format.empty()) fout.writeLine("Format..." + format);
  fout.writeLine("");
}

// The type of the third argument picks the overload: a std::string is a format, a path is a model.
// A bare string literal converts to both and makes a three-argument call ambiguous.
void writeRunHeader(ReportWriter& fout, const fs::path& input, const fs::path& model,
                    const std::string& format) {
  fout.writeLine("Data file..." + headerPath(input));
  if (!format.empty()) fout.writeLine("Format..." + format);
  fout.writeLine("Model file..." + headerPath(model));
  fout.writeLine("");
}

void writeVariableList(ReportWriter& fout, const InputView& input) {
  fout.writeLine("");
  std::string line;
  const std::vector<std::int32_t>& categories = input.categoryCounts();
  for (int k = 0; k < input.variableCount(); ++k) {
    line = "CatVar[";
    appendInt(line, k);
    line += "] --> ";
    appendLeftAligned(line, lineEndsWrittenOut(input.label(k)), 15);
    line += "n_categories = ";
    appendInt(line, categories[static_cast<std::size_t>(k)]);
    fout.writeLine(line);
  }
}

void writeKindList(ReportWriter& fout, const InputView& input) {
  // The note of variable 0 decides for the whole input. The count is tested first, so that
  // variable 0 is not asked for when there are none.
  if (input.variableCount() == 0 || input.kindNote(0).empty()) return;
  fout.writeLine("");
  fout.writeLine("Kinds...");
  std::string line;
  const std::vector<std::int32_t>& categories = input.categoryCounts();
  for (int k = 0; k < input.variableCount(); ++k) {
    line = "k = ";
    appendInt(line, k);
    line += "  ";
    appendLeftAligned(line, lineEndsWrittenOut(input.label(k)), 15);
    line += kindName(kindOf(categories[static_cast<std::size_t>(k)]));
    line += " (" + input.kindNote(k) + ")";
    if (const std::string_view description = input.description(k); !description.empty())
      line += ": " + lineEndsWrittenOut(description);
    fout.writeLine(line);
  }
}

void writeLevels(ReportWriter& fout, const std::vector<std::string>& levels,
                 const std::vector<std::int32_t>& codes, const std::vector<std::uint8_t>& missing) {
  // Codes count from 1 and this vector from 0, so code c is counted at c - 1. With two levels,
  // codes 1, 2, 2 and missing 0, 0, 1, both levels get n = 1. A `missing` that is not empty needs
  // an entry for every code.
  std::vector<std::int64_t> counts(levels.size(), 0);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (!missing.empty() && missing[i] != 0) continue;
    const std::int32_t c = codes[i];
    // A code outside 1 to levels.size() is left out of the counts. Testing c >= 1 first keeps a
    // negative code from turning into a huge index.
    if (c >= 1 && static_cast<std::size_t>(c) <= levels.size())
      ++counts[static_cast<std::size_t>(c - 1)];
  }
  fout.writeLine("Levels...");
  std::string line;
  for (std::size_t c = 0; c < levels.size(); ++c) {
    line.clear();
    appendRightAligned(line, std::to_string(c + 1), 5);
    line += "  ";
    appendLeftAligned(line, lineEndsWrittenOut(levels[c]), 15);
    line += " n = " + std::to_string(counts[c]);
    fout.writeLine(line);
  }
}

void writeCaseCount(ReportWriter& fout, std::int32_t cases) {
  fout.writeLine("");
  fout.writeLine("Number of cases = " + std::to_string(cases));
}

void refuseEchoBeyondFreeSpace(const ReportWriter& fout, int variables, std::int32_t cases) {
  const std::optional<double> available = freeSpaceFor(fout.path());
  if (!available) return;
  const double need = echoBytesAtLeast(variables, cases);
  // The need is a lower bound: passing here does not promise that the report fits, only that it is
  // not already known to be too large.
  if (need <= *available) return;
  throw ReportError("the report " + quotedPath(fout.path()) + " would need at least " +
                    diskAmountText(need, true) + " for the echo of " + std::to_string(cases) +
                    " cases of " + std::to_string(variables) + " variables, but only " +
                    diskAmountText(*available, false) + " are free on its disk");
}

void refuseReportBeyondFreeSpace(const ReportWriter& fout,
                                 const std::vector<std::int32_t>& categories, std::int32_t cases) {
  const std::optional<double> available = freeSpaceFor(fout.path());
  if (!available) return;
  // Takes the category counts themselves, not just the number of variables, since the size of the
  // later sections depends on them.
  const double need = reportBytesAtLeast(categories, cases);
  if (need <= *available) return;
  throw ReportError("the report " + quotedPath(fout.path()) + " would need at least " +
                    diskAmountText(need, true) +
                    " for the echo, the indicator lines, the weights and the results of " +
                    std::to_string(cases) + " cases of " + std::to_string(categories.size()) +
                    " variables, but only " + diskAmountText(*available, false) +
                    " are free on its disk");
}

// The row composer asks for no room until its first piece, so these two lines can still go
// straight to the writer.
DataEcho::DataEcho(ReportWriter& fout) : fout_(fout), row_(fout) {
  fout_.writeLine("");
  fout_.writeLine("Data...");
}

void DataEcho::finish() {
  // Must come before the writeLine calls: the composer's room is valid only until the writer is
  // next written to, and rows not handed over by then would be lost.
  row_.handOver();
  fout_.writeLine("");
  fout_.writeLine(kSeparatorLine);
}

void writeVariableHeader(ReportWriter& fout, int k, int categories) {
  fout.writeLine("");
  fout.writeLine("k = " + std::to_string(k) + "   nCatPerVar = " + std::to_string(categories));
  fout.writeLine("");
}

void writeWeightsOpening(ReportWriter& fout) { fout.writeLine(""); }

void writeSeparator(ReportWriter& fout) { fout.writeLine(kSeparatorLine); }

// Keeps a reference to the model's column names, so the model must outlive the table. `rows_` has
// to stay declared before `categoryCells_`, whose size is taken from it.
ResultsTable::ResultsTable(ReportWriter& fout, const ResultsModel& model)
    : fout_(fout),
      names_(model.columnNames()),
      rows_(model, /*lineEndsShown=*/true),
      categoryCells_(static_cast<std::size_t>(rows_.categorySlotCount())) {
  // Every case of a category has the same scores, so the cells of a
  // category's cases are formatted once.
  std::string value;
  rows_.forEachCategorySlot([&](std::int64_t slot, const double* scores, int components) {
    std::string& cells = categoryCells_[static_cast<std::size_t>(slot)];
    // A cell takes 10 characters unless its number is wider: composed
    // without regrowing, at 10,000 categories a gigabyte of texts is not
    // copied over and over.
    cells.reserve(10 * static_cast<std::size_t>(components));
    for (int j = 0; j < components; ++j) {
      // The text is appended to `value`, so without clearing it each cell would repeat the numbers
      // before it. Scores 0.5 and -1.25 end up as one string of 20 characters, "   0.50000
      // -1.25000".
      value.clear();
      analysis::appendFixed(value, scores[j], 5);
      appendResultCell(cells, value);
    }
  });
}

void ResultsTable::writeHeading() {
  fout_.writeLine("");
  fout_.writeLine("Results...");
  fout_.writeLine("");
  std::string line;
  // A name has the full 10 characters and no blank of its own, so it ends in the same column as
  // the cells below it.
  for (const std::string& name : names_) appendRightAligned(line, lineEndsWrittenOut(name), 10);
  fout_.writeLine(line);
}

// `next_` lives on between calls, so the table can be written in batches: writeRows(1000) and then
// writeRows(2500) write cases 0 to 999 and 1000 to 2499. An `end` not beyond `next_` writes no
// row. The caller keeps `end` within the model's cases.
void ResultsTable::writeRows(std::int32_t end) {
  RowComposer row(fout_);
  for (; next_ < end; ++next_) {
    // Called once per case, the first included, which keeps the row reader in step with `next_`.
    rows_.next();
    rows_.visitRow([&](const ResultCell& cell) __attribute__((always_inline)) {
      switch (cell.kind) {
        case CellKind::Text:
          row.field(cell.text, 9);
          return;
        case CellKind::Number:
        case CellKind::NotANumber: {
          char number[analysis::kFixedTextMax];
          const char* last = analysis::writeFixed(number, cell.number, 5);
          // Width 9 plus the blank that field() puts in front makes the same 10 characters as
          // appendResultCell, so numbers and cached scores line up.
          row.field(std::string_view(number, static_cast<std::size_t>(last - number)), 9);
          return;
        }
        case CellKind::Missing:
          // One cell per column of the variable.
          for (int j = 0; j < cell.components; ++j) row.field("NA", 9);
          return;
        // Only a score leaves the switch by break and reaches the cached cells below; the other
        // kinds have written their cells and returned.
        case CellKind::Score:
          break;
      }
      // The variable's cells on all its components, as composed for the category.
      row.ascii(categoryCells_[static_cast<std::size_t>(cell.categorySlot)]);
    });
    row.endRow();
  }
  // The composer is local and drops what it still holds, so without this the last rows of the
  // batch would be missing.
  row.handOver();
}

}  // namespace dravik
