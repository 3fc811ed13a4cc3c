// An SPSS or Stata file as the run's table: its variables by name, each
// value as the text the run reads, and the kinds and levels the file's
// declarations give (measure levels, value labels, user-missing codes).
#ifndef APP_CORE_INPUT_STATTABLE_H
#define APP_CORE_INPUT_STATTABLE_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/input/KindDeclarations.h"
#include "app/core/input/StatKinds.h"
#include "app/core/input/TableText.h"

namespace dravik {

/// How a statistics file is made a table.
struct StatTableOptions {
  /// The texts' encoding as iconv names it; empty: the file's own.
  std::string encoding;
  UserMissingLevels userMissing = UserMissingLevels::Missing;
  /// The user's declared kinds (--kinds), by variable name; null for none.
  const KindDeclarations* declared = nullptr;
  /// A model's variables, whose kinds come first; null without a model.
  const std::vector<KindDeclaration>* model = nullptr;
  std::uint64_t maxBytes = 0;
};

/// The table of a statistics file and the kinds its declarations give.
struct StatTable {
  MadeTable table;
  /// The user's declarations and, for the other variables, the file's own
  /// (a measure level, value labels): each categorical one with its levels,
  /// the present values in value order named by their labels.
  KindDeclarations kinds;
};

/// Reads the file `path` twice (StatFileReader): once to collect the levels
/// of its categorical variables, once to make the table. Each value's text:
/// - of a categorical variable, its level's name: the value label, else the
///   value's text; two values of one name are told apart by their values
///   ("Yes (1)", "Yes (2)"); a user-missing code or a tagged missing value is
///   missing, or under UserMissingLevels::Category a level of its own;
/// - of any other variable, a number as its shortest text that reads back as
///   the same double, a text as it is; missing values of every kind missing.
/// A variable that neither the user nor the file declares is left to the
/// rules that infer a CSV column's kind. Messages place a case at its number.
/// Raises InputError for a file the reader refuses and for a table of more
/// than `maxBytes` of text.
StatTable statTable(const std::filesystem::path& path, const StatTableOptions& options);

}  // namespace dravik

#endif  // APP_CORE_INPUT_STATTABLE_H
