#include "app/core/results/Workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "app/core/platform/PlatformFile.h"
#include "app/core/text/Advice.h"
#include "app/core/text/MessageText.h"
#include "app/core/text/Utf8.h"

namespace fs = std::filesystem;

namespace dravik {

namespace {

/// Excel's name of the cell at the zero-based row and column ("B7").
std::string cellName(std::int64_t row, std::int64_t column) {
  std::string letters;
  for (std::int64_t c = column + 1; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row + 1);
}

/// The width, in Excel's character units, of a column headed `name`: its
/// characters, two for a wide (East Asian) one, and a margin of two; at least
/// 10, which shows a number of eight significant digits, and at most Excel's
/// 255.
double columnWidth(std::string_view name) {
  double width = 0.0;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t len = std::max<std::size_t>(1, utf8SequenceLength(name.substr(i)));
    width += len >= 3 ? 2.0 : 1.0;  // U+0800 and above: the kana, kanji and full-width forms
    i += len;
  }
  return std::clamp(width + 2.0, 10.0, 255.0);
}

/// Whether the character at `text[i]` is written as an escape "_xHHHH_": a
/// NUL and U+FFFE and U+FFFF here, the control characters but tab and line
/// feed by the library.
bool writtenAsEscape(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x20) return c != '\t' && c != '\n';
  return text.substr(i, 2) == "\xEF\xBF" && i + 2 < text.size() &&
         (text[i + 2] == '\xBE' || text[i + 2] == '\xBF');
}

/// `text` with every "_" that begins "_xHHHH_" (x or X, four hexadecimal
/// digits and an underscore) written as "_x005F_". Readers (Excel,
/// LibreOffice) take "_xHHHH_" in a cell's text for the character U+HHHH, and
/// the library writes texts as they are, so a copied text "_x0041_" would read
/// back as "A"; escaped, it reads back as it is. Any other "_" is written as it
/// is ("_x0041", "a_x00"), so that a reader that decodes no escapes (openpyxl,
/// pandas) reads it exactly too. The closing "_" may also be the first of an
/// escape written for the next character: the library writes a control
/// character as "_x0001_". A NUL is written as "_x0000_" here, as the library
/// writes the other control characters: it takes NUL-terminated texts, so a
/// NUL would end the cell's text there. U+FFFE and U+FFFF, which XML 1.0
/// forbids as well (readers refuse the sheet, or cut it at that cell), are
/// written as "_xFFFE_" and "_xFFFF_"; the other characters it forbids are the
/// control characters, which the library escapes, and the surrogates, which
/// no UTF-8 text holds. Appends to `out`.
void appendEscapedText(std::string_view text, std::string& out) {
  const auto hex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') {
      out += "_x0000_";
      continue;
    }
    // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
    if (text.substr(i, 2) == "\xEF\xBF" && i + 2 < text.size() &&
        (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
      out += text[i + 2] == '\xBE' ? "_xFFFE_" : "_xFFFF_";
      i += 2;
      continue;
    }
    out += text[i];
    if (text[i] == '_' && i + 6 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        hex(text[i + 2]) && hex(text[i + 3]) && hex(text[i + 4]) && hex(text[i + 5]) &&
        (text[i + 6] == '_' || writtenAsEscape(text, i + 6)))
      out += "x005F_";
  }
}

/// A workbook being written: the library's handle, freed without writing
/// anything when a failure ends the writing early.
class OpenWorkbook {
 public:
  /// Starts the workbook `file`; messages name `shown` as the file.
  OpenWorkbook(const fs::path& file, const fs::path& shown, bool zip64)
      : file_(shown), name_(pathText(file)) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = nullptr;
    options.use_zip64 = zip64 ? LXW_TRUE : LXW_FALSE;
    workbook_.reset(workbook_new_opt(name_.c_str(), &options));
    if (!workbook_) fail("the library cannot start a workbook (out of memory)");
    bold_ = workbook_add_format(workbook_.get());
    if (!bold_) fail("the library cannot add a cell format (out of memory)");
    format_set_bold(bold_);
  }
  OpenWorkbook(const OpenWorkbook&) = delete;
  OpenWorkbook& operator=(const OpenWorkbook&) = delete;

  /// Writes one sheet; `rowWritten` is called after each of its rows.
  void writeSheet(const WorkbookSheet& sheet, const std::function<void()>& rowWritten) {
    if (workbook_validate_sheet_name(workbook_.get(), sheet.name.c_str()) != LXW_NO_ERROR)
      fail("the sheet name \"" + sheet.name + "\" is not allowed");
    lxw_worksheet* ws = workbook_add_worksheet(workbook_.get(), sheet.name.c_str());
    if (!ws) fail("the library cannot add the sheet \"" + sheet.name + "\"");
    const std::int64_t columns = static_cast<std::int64_t>(sheet.columns.size());
    if (columns > kWorkbookMaxColumns)
      fail("the sheet \"" + sheet.name + "\" has " + std::to_string(columns) +
           " columns; a worksheet holds at most " + std::to_string(kWorkbookMaxColumns));

    for (std::int64_t c = 0; c < columns; ++c) {
      const std::string& name = sheet.columns[static_cast<std::size_t>(c)];
      const auto col = static_cast<lxw_col_t>(c);
      check(worksheet_set_column(ws, col, col, columnWidth(name), nullptr), sheet, 0, c);
      writeText(ws, sheet, 0, c, name, bold_);
    }
    worksheet_freeze_panes(ws, 1, 0);

    std::vector<WorkbookCell> cells;
    std::int64_t row = 1;
    for (; sheet.rows.next(cells); ++row) {
      if (row >= kWorkbookMaxRows)
        fail("the sheet \"" + sheet.name + "\" has more than " +
             std::to_string(kWorkbookMaxRows - 1) + " rows below its header");
      if (static_cast<std::int64_t>(cells.size()) > columns)
        fail("row " + std::to_string(row + 1) + " of the sheet \"" + sheet.name + "\" has " +
             std::to_string(cells.size()) + " cells for " + std::to_string(columns) + " columns");
      for (std::size_t c = 0; c < cells.size(); ++c)
        writeCell(ws, sheet, row, static_cast<std::int64_t>(c), cells[c]);
      rowWritten();
    }
    // The rows went to the library's temporary file, whose write errors the
    // library does not look at: a full temporary folder would cut the sheet
    // short in a workbook called saved. The last row, which the library keeps
    // until the workbook is closed, goes there first (written once: the row
    // is then empty).
    if (ws->optimize_row != nullptr) lxw_worksheet_write_single_row(ws);
    if (ws->optimize_tmpfile != nullptr &&
        (std::fflush(ws->optimize_tmpfile) != 0 || std::ferror(ws->optimize_tmpfile) != 0))
      fail("the rows of the sheet \"" + sheet.name +
           "\" cannot be written to a temporary file: " + errorText(errno));
  }

  /// Writes the workbook file and ends the handle.
  void close() {
    // workbook_close() frees the workbook, whether it succeeds or not. The
    // library names the step that failed; the system's reason (a full disk,
    // too many open files) is the errno its failed call left.
    errno = 0;
    const lxw_error err = workbook_close(workbook_.release());
    if (err != LXW_NO_ERROR)
      fail(std::string(lxw_strerror(err)) + (errno != 0 ? " (" + errorText(errno) + ")" : ""));
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw WorkbookError("cannot write the workbook " + quotedPath(file_) + ": " + what);
  }

  void check(lxw_error err, const WorkbookSheet& sheet, std::int64_t row,
             std::int64_t column) const {
    if (err != LXW_NO_ERROR)
      fail("sheet \"" + sheet.name + "\", cell " + cellName(row, column) + ": " +
           lxw_strerror(err));
  }

  void writeText(lxw_worksheet* ws, const WorkbookSheet& sheet, std::int64_t row,
                 std::int64_t column, std::string_view text, lxw_format* format) {
    // Bytes that are not UTF-8 would make the sheet's XML unreadable.
    if (!isValidUtf8(text))
      fail("sheet \"" + sheet.name + "\", cell " + cellName(row, column) +
           ": the text is not UTF-8");
    text_.clear();  // the library takes NUL-terminated texts
    appendEscapedText(text, text_);
    check(worksheet_write_string(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                 text_.c_str(), format),
          sheet, row, column);
  }

  void writeCell(lxw_worksheet* ws, const WorkbookSheet& sheet, std::int64_t row,
                 std::int64_t column, const WorkbookCell& cell) {
    if (const double* number = std::get_if<double>(&cell)) {
      if (std::isnan(*number)) return;  // missing: an empty cell
      if (std::isinf(*number)) {
        // A worksheet has no infinity; the text the CSV table holds ("inf", "-inf").
        char buffer[8];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, *number).ptr;
        writeText(ws, sheet, row, column, std::string_view(buffer, end - buffer), nullptr);
        return;
      }
      check(worksheet_write_number(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                   *number, nullptr),
            sheet, row, column);
    } else if (const std::string_view* text = std::get_if<std::string_view>(&cell)) {
      writeText(ws, sheet, row, column, *text, nullptr);
    }
  }

  /// Frees a workbook that was not closed. In constant-memory mode each sheet
  /// streams its rows to a temporary file that only workbook_close() closes;
  /// closed here first, so that an abandoned workbook holds no descriptor and
  /// no disk space (a removed file stays until it is closed).
  struct Abandon {
    void operator()(lxw_workbook* workbook) const {
      lxw_worksheet* ws = nullptr;
      STAILQ_FOREACH(ws, workbook->worksheets, list_pointers) {
        if (ws->optimize_tmpfile) {
          std::fclose(ws->optimize_tmpfile);
          ws->optimize_tmpfile = nullptr;
          ws->file = nullptr;
        }
      }
      lxw_workbook_free(workbook);
    }
  };

  fs::path file_;
  std::string name_;
  std::unique_ptr<lxw_workbook, Abandon> workbook_;
  lxw_format* bold_ = nullptr;
  std::string text_;
};

}  // namespace

std::optional<std::string> workbookSizeProblem(std::int64_t dataRows, std::int64_t columns) {
  if (dataRows <= kWorkbookMaxRows - 1 && columns <= kWorkbookMaxColumns) return std::nullopt;
  return "the results have " + std::to_string(dataRows) + " cases and " + std::to_string(columns) +
         " columns; an Excel worksheet holds at most " + std::to_string(kWorkbookMaxRows - 1) +
         " cases below its header row and " + std::to_string(kWorkbookMaxColumns) + " columns. " +
         advice(Advice::SaveTableAsCsv);
}

WorkbookTable::WorkbookTable(std::vector<std::vector<WorkbookValue>> rows)
    : rows_(std::move(rows)) {}

bool WorkbookTable::next(std::vector<WorkbookCell>& cells) {
  cells.clear();
  if (next_ == rows_.size()) return false;
  for (const WorkbookValue& value : rows_[next_]) {
    if (const double* number = std::get_if<double>(&value))
      cells.emplace_back(*number);
    else if (const std::string* text = std::get_if<std::string>(&value))
      cells.emplace_back(std::string_view(*text));
    else
      cells.emplace_back(std::monostate{});
  }
  ++next_;
  return true;
}

namespace {

/// Writes the workbook `file`; messages name `shown` as the file.
void writeWorkbookAs(const fs::path& file, const fs::path& shown,
                     std::span<const WorkbookSheet> sheets,
                     const std::function<void(std::int64_t, std::int64_t)>& progress) {
  std::int64_t cells = 0;
  std::int64_t rows = 0;
  for (const WorkbookSheet& sheet : sheets) {
    cells += (sheet.rowCount + 1) * static_cast<std::int64_t>(sheet.columns.size());
    rows += sheet.rowCount;
  }
  // The rows are one part in six of the work (see writeWorkbook).
  const std::int64_t total = 6 * rows;
  std::int64_t written = 0;
  const std::function<void()> rowWritten = [&] {
    if (++written % 4096 == 0 && progress) progress(std::min(written, rows), total);
  };
  OpenWorkbook workbook(file, shown, cells > kWorkbookZip64Cells);
  for (const WorkbookSheet& sheet : sheets) workbook.writeSheet(sheet, rowWritten);
  if (progress) progress(rows, total);
  workbook.close();
}

}  // namespace

void writeWorkbook(const fs::path& file, std::span<const WorkbookSheet> sheets,
                   const std::function<void(std::int64_t, std::int64_t)>& progress) {
  writeWorkbookAs(file, file, sheets, progress);
}

void saveWorkbook(OutputTarget& target, std::span<const WorkbookSheet> sheets,
                  const std::function<void(std::int64_t, std::int64_t)>& progress) {
  // The library writes the temporary file by its name; the descriptor only
  // made it.
  target.open();
  target.closeOutput();
  writeWorkbookAs(target.temporaryPath(), target.path(), sheets, progress);
  target.place();
}

void saveWorkbook(const fs::path& target, std::span<const WorkbookSheet> sheets) {
  // Raised as the library's errors are, for the callers of this form.
  try {
    OutputTarget file(kWorkbookFile, target);
    file.claim();
    saveWorkbook(file, sheets);
  } catch (const OutputError& e) {
    throw WorkbookError(e.what());
  }
}

}  // namespace dravik
