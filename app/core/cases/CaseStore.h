// The numbers the data lines hold, kept per variable and case: the values of
// the numeric variables and the codes of the categorical ones.
#ifndef APP_CORE_CASES_CASESTORE_H
#define APP_CORE_CASES_CASESTORE_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/core/cost/Limits.h"
#include "app/core/cost/VariableKind.h"
#include "app/core/platform/LargeMemory.h"
#include "app/core/text/Numbers.h"

namespace dravik {

/// One variable's numbers, case by case. The field texts are not kept apart
/// from the text of the file: a copied variable's texts are split out of the
/// data lines again when they are needed.
struct StoredVariable {
  VariableKind kind = VariableKind::Copied;
  int categories = 0;
  // Numeric: the value of each case, standardized in place when the
  // variable's turn comes.
  double* values = nullptr;
  // Categorical: the code of each case when it lies in 1..255 (in `codes`,
  // one byte) or, for a variable of more than 255 categories, in 1..65535 (in
  // `wideCodes`, two bytes), else 0; firstZero is the first case stored as 0,
  // whose code is firstZeroCode. Every code stored as 0 is out of range, and
  // only the first code out of range is ever reported.
  std::uint8_t* codes = nullptr;
  std::uint16_t* wideCodes = nullptr;
  std::int32_t firstZero = -1;
  std::int32_t firstZeroCode = 0;
  // The first case whose field is not a number of the variable's kind, and
  // how it failed; reported when the variable's turn comes, so that a stop
  // at an earlier variable comes first.
  std::int32_t firstBad = -1;
  NumberStatus badStatus = NumberStatus::Ok;
  // Numeric and categorical: 1 for each case whose field is a missing-value
  // mark, else 0 (empty until the first such case), and how many cases are
  // missing. A missing case's value is stored as 0.0 and
  // its code as 1, both in range, so that nothing reads them as faults.
  std::vector<std::uint8_t> missing;
  std::int32_t missingCount = 0;

  /// Case i of `cases` has a missing-value mark: it is no number and no code.
  void markMissing(std::int32_t i, std::int32_t cases) {
    const auto at = static_cast<std::size_t>(i);
    if (kind == VariableKind::Copied) return;
    if (missing.empty()) missing.assign(static_cast<std::size_t>(cases), 0);
    missing[at] = 1;
    ++missingCount;
    if (kind == VariableKind::Numeric)
      values[at] = 0.0;
    else if (wideCodes != nullptr)
      wideCodes[at] = 1;
    else
      codes[at] = 1;
  }
  bool isMissing(std::size_t i) const { return !missing.empty() && missing[i] != 0; }

  /// Case i of a categorical variable has code `code` (1..p, or beyond p for
  /// a text that is no level), as a field holding it would give.
  void setCode(std::int32_t i, std::int32_t code) {
    const auto at = static_cast<std::size_t>(i);
    if (wideCodes == nullptr && code >= 1 && code <= kMaxNarrowCode) {
      codes[at] = static_cast<std::uint8_t>(code);
    } else if (wideCodes != nullptr && code >= 1 && code <= kMaxWideCode) {
      wideCodes[at] = static_cast<std::uint16_t>(code);
    } else {
      if (wideCodes != nullptr)
        wideCodes[at] = 0;
      else
        codes[at] = 0;
      if (firstZero < 0) {
        firstZero = i;
        firstZeroCode = code;
      }
    }
  }

  /// Parses field `field` of case i as the variable's kind asks; a copied
  /// variable's field is not looked at.
  void parse(std::int32_t i, std::string_view field) {
    if (kind == VariableKind::Numeric) {
      const NumberStatus status = parseReal(field, values[static_cast<std::size_t>(i)]);
      if (status != NumberStatus::Ok) noteBad(i, status);
    } else if (kind == VariableKind::Categorical) {
      std::int32_t code = 0;
      const NumberStatus status = parseInt(field, code);
      if (status != NumberStatus::Ok) {
        noteBad(i, status);
      } else if (wideCodes == nullptr && code >= 1 && code <= kMaxNarrowCode) {
        codes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(code);
      } else if (wideCodes != nullptr && code >= 1 && code <= kMaxWideCode) {
        wideCodes[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(code);
      } else {
        if (wideCodes != nullptr)
          wideCodes[static_cast<std::size_t>(i)] = 0;
        else
          codes[static_cast<std::size_t>(i)] = 0;
        if (firstZero < 0) {
          firstZero = i;
          firstZeroCode = code;
        }
      }
    }
  }

  /// The code of case i. Codes stored as 0 after the first read as 0, out of
  /// range like the codes they stand for.
  std::int32_t code(std::size_t i) const {
    const std::int32_t c = wideCodes != nullptr ? wideCodes[i] : codes[i];
    return c == 0 && static_cast<std::int32_t>(i) == firstZero ? firstZeroCode : c;
  }

 private:
  void noteBad(std::int32_t i, NumberStatus status) {
    if (firstBad >= 0) return;
    firstBad = i;
    badStatus = status;
  }
};

/// The stored numbers of all variables of a run. One block holds the values of
/// all numeric variables and one the codes of all categorical ones, variable
/// after variable: few, large, aligned blocks are quickest to take into use.
/// Memory: 8 bytes per case of a numeric variable, 1 per case of a
/// categorical one of at most 255 categories and 2 of one of more, none for a
/// copied one. The two-byte codes are a block of their own. A variable with
/// missing values has 1 byte more per case.
class CaseStore {
 public:
  CaseStore() = default;
  /// Room for `cases` cases of variables with the category counts `categories`;
  /// the numbers are unset until every case has been parsed.
  CaseStore(const std::vector<std::int32_t>& categories, std::int32_t cases);

  std::int32_t caseCount() const { return cases_; }
  int variableCount() const { return static_cast<int>(variables_.size()); }
  StoredVariable& variable(int k) { return variables_[static_cast<std::size_t>(k)]; }
  const StoredVariable& variable(int k) const { return variables_[static_cast<std::size_t>(k)]; }

  /// The codes of categorical variable k, one per case, as the coding and the
  /// weights read them; `X` is resized here.
  void copyCodes(int k, std::vector<std::int32_t>& X) const;

 private:
  std::vector<StoredVariable> variables_;
  std::int32_t cases_ = 0;
  LargeArray<double> values_;
  LargeArray<std::uint8_t> codes_;
  LargeArray<std::uint16_t> wideCodes_;
};

}  // namespace dravik

#endif  // APP_CORE_CASES_CASESTORE_H
