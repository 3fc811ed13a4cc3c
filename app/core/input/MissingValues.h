// Missing values: the field texts that mark them, what a run does with the
// cases that hold them, and how a field is told to be one.
#ifndef APP_CORE_INPUT_MISSINGVALUES_H
#define APP_CORE_INPUT_MISSINGVALUES_H

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/input/KindInference.h"

namespace dravik {

/// What a numeric variable's missing cases hold in the results.
enum class MissingNumeric {
  Missing,  // nothing: "NA" in the report, an empty CSV field
  Mean,     // 0, the mean of the present values
};

/// How a categorical variable's missing cases are treated.
enum class MissingCategorical {
  Missing,   // left out of the counts and the decomposition; no scores
  Mean,      // left out likewise; scores 0
  Category,  // a category of their own, numbered p + 1
};

/// Field texts that mark a missing value, and what is done with such values.
/// No marks (the default): every field is read as before.
struct MissingValues {
  /// Marks in UTF-8, compared with whole fields exactly; never empty texts.
  std::vector<std::string> marks;
  MissingNumeric numeric = MissingNumeric::Missing;
  MissingCategorical categorical = MissingCategorical::Missing;
  /// Whether the run was asked to look for marks (an empty list included):
  /// the report then names the marks and counts each variable's missing cases.
  bool asked = false;
};

/// The most marks a run looks for (the command line, a window's field, a
/// model file): a handful is the use; far more is a list meant for something
/// else, and the report names every mark on one line.
inline constexpr std::size_t kMaxMissingMarks = 1000;

/// Tells whether a field is one of a set of marks, in one hash lookup
/// whatever the number of marks. Most fields are numbers and codes that no
/// mark begins like or is as long as: a table of the marks' first bytes and a
/// mask of their lengths turn those away before the field is hashed, so that
/// looking for marks costs a run almost nothing.
class MarkMatcher {
 public:
  explicit MarkMatcher(const std::vector<std::string>& marks) {
    for (const std::string& mark : marks) {
      if (mark.empty()) continue;
      bool added = false;
      static_cast<void>(index_.findOrAdd(mark, added));  // a mark given twice is one
      first_[static_cast<unsigned char>(mark[0])] = true;
      if (mark.size() < 64)
        lengths_ |= std::uint64_t{1} << mark.size();
      else
        long_ = true;
    }
  }
  bool matches(std::string_view field) const {
    if (field.empty() || !first_[static_cast<unsigned char>(field[0])]) return false;
    if (field.size() < 64 ? ((lengths_ >> field.size()) & 1U) == 0 : !long_) return false;
    return index_.find(field) >= 0;
  }

 private:
  TextIndex index_;
  std::array<bool, 256> first_{};
  std::uint64_t lengths_ = 0;
  bool long_ = false;
};

/// The marks of the comma-separated list `list`, each without the blanks,
/// tabs and ideographic spaces around it ("NA, -999" is "NA" and "-999");
/// items left empty are dropped.
std::vector<std::string> missingMarksFrom(std::string_view list);

/// What makes `mark` no missing-value mark, or nullopt for a sound one. A
/// mark that holds a line end (CR or LF) or a field separator (separatorLength:
/// blank, tab, comma, slash, ideographic space), or is not UTF-8, can match no
/// field (fields are decoded to UTF-8 and end at a separator or a line's end);
/// a line end would also break the report's line that names the marks, and
/// bytes that are not UTF-8 would change in a model file.
std::optional<std::string> missingMarkProblem(std::string_view mark);

/// The refusal of `count` marks, more than kMaxMissingMarks: "there are 1001
/// missing-value marks, more than the 1000 a run looks for".
std::string tooManyMarksText(std::size_t count);

/// The missingMarkProblem of the first of `marks` that has one, or the
/// refusal of more than kMaxMissingMarks marks, or nullopt.
std::optional<std::string> marksProblem(const std::vector<std::string>& marks);

/// A missing-value mark that no field can match (missingMarkProblem).
class MissingMarkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Refuses, before anything is read or written, marks of which one has a
/// missingMarkProblem: a MissingMarkError naming the mark and the fault.
void refuseUnusableMarks(const MissingValues& missing);

}  // namespace dravik

#endif  // APP_CORE_INPUT_MISSINGVALUES_H
