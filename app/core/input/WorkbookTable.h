// An Excel workbook's sheet as the run's table: the first row the labels,
// each row below it a case, every cell as the text the run reads.
#ifndef APP_CORE_INPUT_WORKBOOKTABLE_H
#define APP_CORE_INPUT_WORKBOOKTABLE_H

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "app/core/input/TableText.h"

namespace dravik {

/// The table of sheet `sheet` of the workbook `path` (its first worksheet
/// when empty), read cell by cell (XlsxReader.h):
/// - a number is its shortest text that reads back as the same double, so the
///   run reads the very number the cell holds;
/// - a text stays a text whatever it looks like ("001", "1"): its column's
///   kind is inferred from texts (TableOrigin::textColumns), so such a column
///   is categorical or copied, its number cells the texts of their numbers;
/// - a boolean is "TRUE" or "FALSE", a date or time its ISO 8601 text;
/// - an empty or absent cell, an error value (#N/A) and a formula without a
///   calculated value are missing values, the last two with a warning each
///   that counts them and names the first.
/// Messages place a case at its row of the sheet. Raises InputError for a
/// workbook that cannot be read (XlsxReader), and for a table whose text
/// would be more than `maxBytes`.
MadeTable workbookTable(const std::filesystem::path& path, std::string_view sheet,
                        std::uint64_t maxBytes);

}  // namespace dravik

#endif  // APP_CORE_INPUT_WORKBOOKTABLE_H
