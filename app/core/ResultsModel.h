// The converted data of a completed run, as numbers and texts: what the
// report's results table and the CSV table are written from.
#ifndef APP_CORE_RESULTSMODEL_H
#define APP_CORE_RESULTSMODEL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/CaseStore.h"
#include "app/core/InputFile.h"
#include "app/core/InputSections.h"

namespace dravik {

/// The result columns of a run, variable 0 first and within a variable in
/// component order, and per case the value of every column:
///  - a copied variable: one column holding the case's field text, exactly as
///    the input has it (UTF-8; empty where the data line has no such field);
///  - a numeric variable: one column holding the case's standardized value;
///  - a categorical variable: one column per retained component, holding the
///    score of the case's category, kept once per category and looked up by
///    the case's code.
/// Column names are the variable's label, "-" and the component number from 0.
///
/// The model refers to the run's sections (labels, data lines) and stored
/// numbers, which must outlive it; it copies no per-case data. Memory: the
/// names and p * nweight scores per categorical variable.
class ResultsModel {
 public:
  /// One variable's share of the columns.
  struct Variable {
    VariableKind kind = VariableKind::Copied;
    int variable = 0;     // 0-based number of the input variable
    int columns = 0;      // 1, or the retained components of a categorical variable
    int firstColumn = 0;  // its first column in the whole table
    const StoredVariable* stored = nullptr;
    // Categorical: scores[(code - 1) * columns + j] is the score of every case
    // of that category on component j.
    std::vector<double> scores;
  };

  ResultsModel(const InputSections& sections, const CaseStore& store)
      : sections_(sections), store_(store) {}

  /// Adds the next variable's columns: a copied or a numeric variable (its
  /// values standardized in the store), or a categorical variable with
  /// `components` retained components and its scores per category.
  void addCopied(int k);
  void addNumeric(int k);
  void addCategorical(int k, int components, std::vector<double> scores);

  /// The input's sections: its labels, data lines and line numbers.
  const InputSections& sections() const { return sections_; }
  std::int32_t caseCount() const { return store_.caseCount(); }
  int columnCount() const { return static_cast<int>(names_.size()); }
  const std::vector<std::string>& columnNames() const { return names_; }
  const std::vector<Variable>& variables() const { return variables_; }

  /// Case i's value of a numeric variable.
  static double value(const Variable& var, std::size_t i) { return var.stored->values[i]; }
  /// Case i's score on component j of a categorical variable.
  static double score(const Variable& var, int j, std::size_t i) {
    const auto c = static_cast<std::size_t>(var.stored->code(i) - 1);
    return var.scores[c * static_cast<std::size_t>(var.columns) + static_cast<std::size_t>(j)];
  }

  /// The texts of the copied variables, case after case. Each next() splits
  /// the next data line as far as the last copied variable; copiedText(k) is
  /// then variable k's field of that case.
  class CaseTexts {
   public:
    explicit CaseTexts(const ResultsModel& model)
        : text_(model.sections_.text()),
          cursor_(model.sections_.dataLines()),
          wanted_(model.copiedFields_) {}

    void next() {
      count_ = 0;
      if (wanted_ == 0) return;
      const std::size_t lineStart = cursor_.offset();
      std::string_view line;
      // Counted by the first pass.
      static_cast<void>(cursor_.nextSplit(line, wanted_, [&](std::size_t begin, std::size_t end) {
        if (count_ == fields_.size()) fields_.resize(2 * count_ + 16);
        fields_[count_++] = text_.substr(lineStart + begin, end - begin);
      }));
    }
    std::string_view copiedText(int k) const {
      const auto f = static_cast<std::size_t>(k);
      return f < count_ ? fields_[f] : std::string_view();
    }

   private:
    std::string_view text_;
    LineCursor cursor_;
    int wanted_;
    std::size_t count_ = 0;
    std::vector<std::string_view> fields_;
  };

 private:
  Variable& add(int k, VariableKind kind, int columns);

  const InputSections& sections_;
  const CaseStore& store_;
  std::vector<Variable> variables_;
  std::vector<std::string> names_;
  int copiedFields_ = 0;  // fields to split out of each line: up to the last copied variable
};

}  // namespace dravik

#endif  // APP_CORE_RESULTSMODEL_H
