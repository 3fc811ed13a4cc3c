// A table that a reader of another format (a workbook's sheet, a statistics
// file) makes of its file, as the CSV text the run reads: comma-separated,
// UTF-8, a field quoted where it holds a comma, a quote or a line end.
#ifndef APP_CORE_INPUT_TABLETEXT_H
#define APP_CORE_INPUT_TABLETEXT_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/core/input/CsvInput.h"

namespace dravik {

/// The CSV text of a table, built record by record, held to a bound.
class TableText {
 public:
  /// `path` the file the table is read from (for the message of the bound),
  /// `columns` the fields of every record, `maxBytes` the text's bound.
  TableText(std::filesystem::path path, int columns, std::uint64_t maxBytes);

  /// The next field of the record; an empty one is a missing value.
  void field(std::string_view text);
  /// The next field: `value` as its shortest text that reads back as the
  /// same double (shortestNumberText), made without an allocation.
  void number(double value);
  /// Ends the record. Either raises InputError before the text would grow
  /// beyond the bound.
  void endRecord();
  std::string take() { return std::move(text_); }

 private:
  [[noreturn]] void refuse() const;

  std::filesystem::path path_;
  int columns_;
  std::uint64_t maxBytes_;
  int fields_ = 0;
  std::string text_;
};

/// A table made of a file of another format: its text and what the run
/// tells it apart by.
struct MadeTable {
  std::string text;
  TableOrigin origin;
};

}  // namespace dravik

#endif  // APP_CORE_INPUT_TABLETEXT_H
