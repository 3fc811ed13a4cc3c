// The kinds a user declares for the variables of a CSV file (`--kinds`), as a
// list on the command line or as a kinds file, and the kinds file written
// from a run's resolved kinds (`--write-kinds`).
#ifndef APP_CORE_INPUT_KINDDECLARATIONS_H
#define APP_CORE_INPUT_KINDDECLARATIONS_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/cost/VariableKind.h"
#include "app/core/output/OutputFiles.h"

namespace dravik {

/// The kinds file a run saves (--write-kinds), as its messages name it.
inline constexpr RunFile kKindsFile{"the kinds file", "kinds file"};
/// The kinds file a run reads (--kinds), which no file it saves may replace.
inline constexpr RunFile kKindsReadFile{"the kinds file given to --kinds", "kinds file"};

/// One variable's declared kind.
struct KindDeclaration {
  /// The variable's label, exactly as the header has it (it may be empty).
  std::string variable;
  VariableKind kind = VariableKind::Copied;
  /// Categorical: the levels in code order, as a kinds file lists them; empty
  /// when they are to be inferred (a list, or a row without a level).
  std::vector<std::string> levels;
  /// The line of the variable's first row in a kinds file; 0 in a list.
  std::int64_t line = 0;

  bool operator==(const KindDeclaration&) const = default;
};

/// The declarations of one `--kinds` value, each variable once, in the order
/// first named.
struct KindDeclarations {
  /// The kinds file they were read from; empty for a list.
  std::filesystem::path file;
  std::vector<KindDeclaration> variables;

  /// The declaration of `variable`, or nullptr.
  const KindDeclaration* find(std::string_view variable) const;
};

/// The kind a word names: "copy" or "copied", "numeric", "categorical", in
/// any case, blanks and tabs around it ignored. False for any other word.
bool parseKindWord(std::string_view word, VariableKind& kind);

/// Whether a `--kinds` value is a list (it holds "=") or else the name of a
/// kinds file. A file whose name holds "=" is given with another name.
bool isKindsList(std::string_view value);

/// Parses a `--kinds` list: items `name=kind` separated by commas, the name
/// everything before the item's last "=", blanks and tabs around the name and
/// the kind ignored; an item holding a comma or a double quote is written in
/// double quotes, a double quote inside doubled (`"net, after tax=numeric"`).
/// Empty items are skipped. Returns the problem in words ("" when the list is
/// one), `out` filled only then: an item without "=", an unknown kind, a
/// variable named twice with different kinds, an unclosed double quote.
std::string parseKindsList(std::string_view list, KindDeclarations& out);

/// Parses a kinds file's bytes: CSV (RFC 4180) whose first record is the
/// header `variable,kind,level` (or `variable,kind`; names in any case), in
/// UTF-8 with or without a byte-order mark or in code page 932, as
/// decodeChosen finds it; comma-separated, or semicolon- or tab-separated when
/// the header is. One row per copied or numeric variable, one per level for a
/// categorical one, in code order; a categorical row without a level declares
/// the variable categorical with its levels inferred. A row of empty fields
/// is skipped; a variable may be listed again with the same kind (a copied or
/// numeric one) or with its next level (a categorical one). Raises InputError
/// naming `path`, the line and the fault: bytes that are not text, a header
/// that is not this one, an unknown kind, a level on a row that is not
/// categorical, a variable declared with two kinds, a level listed twice, a
/// categorical variable with rows both with and without a level, and the
/// faults of the CSV reader.
KindDeclarations parseKindsFile(std::string bytes, const std::filesystem::path& path);

/// Reads the kinds file `path` (at most kMaxInputBytes) and parses it;
/// raises InputError when it cannot be opened or read.
KindDeclarations readKindsFile(const std::filesystem::path& path);

/// The bytes of a kinds file that declares `kinds` in order: UTF-8 with a
/// byte-order mark (so that Excel reads it as UTF-8), CR LF line ends, the
/// header `variable,kind,level`, one row `name,kind,` per copied or numeric
/// variable (kind "copied" or "numeric") and one row `name,categorical,level`
/// per level of a categorical one, in code order (`name,categorical,` when it
/// has none). A field holding a comma, a double quote, CR or LF is quoted,
/// its double quotes doubled; parseKindsFile reads back the same declarations
/// (but for their lines).
std::string kindsFileText(const std::vector<KindDeclaration>& kinds);

}  // namespace dravik

#endif  // APP_CORE_INPUT_KINDDECLARATIONS_H
