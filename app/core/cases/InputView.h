// What the parts of a run other than its reader know of the input, whatever
// the file's format: the variables it declares, where each case stands in the
// file (for messages), and each case's field texts again, for the copied
// variables of the results.
#ifndef APP_CORE_CASES_INPUTVIEW_H
#define APP_CORE_CASES_INPUTVIEW_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

/// The field texts of the cases, one case after another in input order.
class CaseFields {
 public:
  virtual ~CaseFields() = default;
  /// The fields of the next case, from its first up to the wanted count
  /// (fewer where the case has fewer): views into the input, valid while the
  /// input is.
  virtual std::span<const std::string_view> next() = 0;
};

/// The form of an input that a model keeps, so that it converts new data in
/// the same form: the format's name ("csv"), a CSV file's delimiter and the
/// encoding it was read in. Empty for the sectioned file.
struct InputForm {
  std::string format;
  char delimiter = 0;
  std::string encoding;
};

/// One input's declarations and places, read once it is loaded.
class InputView {
 public:
  virtual ~InputView() = default;
  /// The input file, for messages.
  virtual const std::filesystem::path& path() const = 0;
  virtual std::int32_t variableCount() const = 0;
  /// The category count of every variable, in order (copied: 0 or less,
  /// numeric: 1, categorical: the categories).
  virtual const std::vector<std::int32_t>& categoryCounts() const = 0;
  /// The label of variable k (0-based); empty where it has none.
  virtual std::string_view label(int k) const = 0;
  virtual std::int32_t caseCount() const = 0;
  /// The 1-based line of the labels, of the declarations that end with the
  /// category counts, and of case i: where messages point.
  virtual std::int64_t labelLineNumber() const = 0;
  virtual std::int64_t categoryCountLineNumber() const = 0;
  virtual std::int64_t dataLineNumber(std::int32_t i) const = 0;
  /// A reader of every case's first `wanted` fields, in order;
  /// `lineEndsShown`: a CR or LF inside a field (which only a quoted CSV
  /// field holds) comes as "\x0D" or "\x0A", for the report, whose lines it
  /// would break.
  virtual std::unique_ptr<CaseFields> caseFields(int wanted, bool lineEndsShown = false) const = 0;
  /// The names of categorical variable k's levels, in code order (code 1
  /// first); null where the input names none (its codes are the levels).
  virtual const std::vector<std::string>* levels(int k) const {
    static_cast<void>(k);
    return nullptr;
  }
  /// The description a file gives variable k beside its name (an SPSS or
  /// Stata file's variable label: "性別" for sex); empty where it gives none.
  virtual std::string_view description(int k) const {
    static_cast<void>(k);
    return {};
  }
  /// The input's form (empty for the sectioned file).
  virtual InputForm form() const { return {}; }
  /// How variable k's kind was decided ("declared", "inferred: ..."), for an
  /// input whose kinds are not its category counts; empty for one whose are.
  virtual std::string kindNote(int k) const {
    static_cast<void>(k);
    return {};
  }

  /// "variable k+1", with the label in parentheses when it has one: how a
  /// message names variable k.
  std::string variableName(int k) const;
};

}  // namespace dravik

#endif  // APP_CORE_CASES_INPUTVIEW_H
