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
  /// A reader of every case's first `wanted` fields, in order.
  virtual std::unique_ptr<CaseFields> caseFields(int wanted) const = 0;

  /// "variable k+1", with the label in parentheses when it has one: how a
  /// message names variable k.
  std::string variableName(int k) const;
};

}  // namespace dravik

#endif  // APP_CORE_CASES_INPUTVIEW_H
