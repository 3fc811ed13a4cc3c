// The converted data of a completed run: the fit of every variable and the
// rows of the results table, which the report's results table and the CSV
// table are written from.
#ifndef APP_CORE_RESULTS_RESULTSMODEL_H
#define APP_CORE_RESULTS_RESULTSMODEL_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "analysis/StandardizeData.h"
#include "app/core/cases/CaseStore.h"
#include "app/core/cases/InputView.h"

namespace dravik {

/// What one categorical variable was fitted with; p = counts.size().
struct CategoricalFit {
  std::vector<std::int64_t> counts;  // cases per category: counts[c] has code c+1
  int components = 0;                // nweight: the retained components
  std::vector<double> eigenvalues;   // the eigenvalue of each component
  // weights[c * components + j]: weight of category c+1 on component j; empty
  // for more than kMaxCategoriesWithWeights categories.
  std::vector<double> weights;
  // scores[c * components + j]: the score of every case of category c+1 on
  // component j. A model's conversion that scores codes it has not seen as
  // the mean adds a row of zeros after the p categories (hasUnknownRow).
  std::vector<double> scores;
  // The row of `scores` that the variable's missing cases take: p - 1 when
  // they are a category of their own (counts includes them), p when they
  // score 0 (an added row of zeros); -1 when they have no scores.
  int missingScoreRow = -1;

  int categories() const { return static_cast<int>(counts.size()); }
  bool hasWeights() const { return categories() <= kMaxCategoriesWithWeights; }
  /// Whether the scores end with the row of codes outside 1..p.
  bool hasUnknownRow() const {
    return scores.size() > counts.size() * static_cast<std::size_t>(components);
  }
  /// The rows of `scores`: a row per category, and the added row of zeros that
  /// missing cases scored as the mean, or codes a model has not seen, read.
  int scoreRows() const {
    return components > 0 ? static_cast<int>(scores.size() / static_cast<std::size_t>(components))
                          : categories();
  }
  const double* categoryScores(std::size_t c) const {
    return scores.data() + c * static_cast<std::size_t>(components);
  }
};

/// One variable's share of the results and what it was fitted with. Owns
/// everything it holds: usable without the input.
struct VariableFit {
  VariableKind kind = VariableKind::Copied;
  int variable = 0;     // 0-based number of the input variable
  std::string label;    // its label (UTF-8)
  int columns = 0;      // 1, or the retained components of a categorical variable
  int firstColumn = 0;  // its first column in the whole table
  // Numeric: x became (ldexp(x, -scale) - mean) / sd.
  analysis::StandardizeOutcome numeric;
  CategoricalFit categorical;  // categorical only
  // Numeric and categorical: the cases whose field was a missing-value mark,
  // and whether their cells are missing (else they hold 0 or, for a category
  // of their own, its scores).
  std::int32_t missingCases = 0;
  bool missingCellsEmpty = false;
};

/// What a cell of the results holds.
enum class CellKind {
  Text,        // a copied variable's field, exactly as the input has it
  Number,      // a numeric variable's standardized value
  NotANumber,  // a numeric variable's value that is not a number (no spread)
  Score,       // a categorical variable's score of the case's category
  Missing,     // a missing value: "NA" in the report, an empty CSV field; for a
               // categorical variable it stands for all its columns
};

inline constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

/// One cell of a row of the results.
struct ResultCell {
  CellKind kind = CellKind::Text;
  double number = kNotANumber;  // Number, NotANumber, Score
  std::string_view text;        // Text: UTF-8, empty where the data line has no such field
  int fit = 0;                  // the cell's variable: its place in ResultsModel::fits()
  int component = 0;            // the cell's place among its variable's columns
  int components = 1;           // its variable's columns
  // Score: the case's category (0-based) and that category's scores on every
  // component of the variable, scores[component] being this cell's number. A
  // score is not a number where its eigenvalue was negative.
  std::int32_t category = -1;
  const double* categoryScores = nullptr;
  // Score: the category's place among the categories of all categorical
  // variables (below Rows::categorySlotCount()), where a writer can keep the
  // text it composed for the category's cells.
  std::int64_t categorySlot = -1;
};

/// The result columns of a run, variable 0 first and within a variable in
/// component order, the fit of every variable, and per case a row of cells:
///  - a copied variable: one column holding the case's field text;
///  - a numeric variable: one column holding the case's standardized value;
///  - a categorical variable: one column per retained component, holding the
///    score of the case's category.
/// Column names are the variable's label, "-" and the component number from 0.
///
/// The fits are owned. The rows are read from the run's input (its cases' fields)
/// and stored numbers, which must outlive the model: it copies no per-case
/// data. Memory: the names and fits, p * nweight scores per categorical
/// variable and, up to kMaxCategoriesWithWeights categories, as many weights.
class ResultsModel {
 public:
  ResultsModel(const InputView& input, const CaseStore& store) : input_(input), store_(store) {}

  /// Adds the next variable's columns: a copied variable; a numeric one whose
  /// values the store holds standardized with `fit`; a categorical one with
  /// its fit. The weights of a categorical fit come as p rows of p (the
  /// columns from fit.components on unused) and are kept, as p rows of
  /// components, up to kMaxCategoriesWithWeights categories.
  void addCopied(int k);
  void addNumeric(int k, const analysis::StandardizeOutcome& fit);
  void addCategorical(int k, CategoricalFit fit);
  /// Adds a categorical variable converted with a model's fit, which is in
  /// the shape the results keep (weights p rows of components, or none beyond
  /// kMaxCategoriesWithWeights), with the scores of unknown codes, when any
  /// case has one, as a last row (CategoricalFit::hasUnknownRow).
  void addFittedCategorical(int k, CategoricalFit fit);
  /// The last variable added had `cases` missing cases, whose cells are
  /// missing when `empty` is set.
  void setMissing(std::int32_t cases, bool empty);

  std::int32_t caseCount() const { return store_.caseCount(); }
  int columnCount() const { return static_cast<int>(names_.size()); }
  const std::vector<std::string>& columnNames() const { return names_; }
  const std::vector<VariableFit>& fits() const { return fits_; }

  /// For messages: the input file, "variable k+1 (label)", and the 1-based
  /// input lines of the labels and of case i.
  const std::filesystem::path& inputPath() const { return input_.path(); }
  /// The input the results are of.
  const InputView& input() const { return input_; }
  std::string variableName(int k) const { return input_.variableName(k); }
  std::int64_t labelLineNumber() const { return input_.labelLineNumber(); }
  std::int64_t caseLineNumber(std::int32_t i) const { return input_.dataLineNumber(i); }

  /// The rows of the results, case after case, each a cell per column in
  /// column order: the one way the table's writers read the results. After
  /// next() has moved to a case, cell(column) is that case's cell of
  /// `column`, made when asked, and visitRow() visits the row. Texts are views
  /// into the input's text. Memory: a few words per column.
  class Rows {
   public:
    /// `lineEndsShown`: copied texts with a line end written out
    /// (InputView::caseFields), for the report.
    explicit Rows(const ResultsModel& model, bool lineEndsShown = false);

    /// Moves to the next case; false after the last.
    bool next() {
      if (row_ + 1 >= cases_) {
        row_ = cases_;
        return false;
      }
      ++row_;
      if (wanted_ > 0) splitCopiedFields();
      return true;
    }
    /// The current case, 0-based.
    std::int32_t caseIndex() const { return static_cast<std::int32_t>(row_); }
    int columnCount() const { return static_cast<int>(columns_.size()); }
    /// The categories of all categorical variables with columns.
    std::int64_t categorySlotCount() const { return categorySlots_; }
    /// Calls f(slot, scores, components) for every category slot in order,
    /// with the category's scores on its variable's `components` components:
    /// what a writer composes a category's cells from, once.
    template <class F>
    void forEachCategorySlot(F&& f) const {
      for (const Column& column : visited_) {
        if (column.kind != VariableKind::Categorical) continue;
        for (std::int64_t c = 0; c < column.scoreRows; ++c)
          f(column.firstSlot + c, column.scores + c * column.components, column.components);
      }
    }
    /// The current case's cell of `column`.
    ResultCell cell(int column) const {
      return visitColumn(columns_[static_cast<std::size_t>(column)], row_, count_, fields_,
                         [](const ResultCell& cell) { return cell; });
    }
    /// Calls visit(cell) for the current case's cells in column order, except
    /// that of a categorical variable only the cell of its first component is
    /// visited: it stands for all the variable's columns, whose scores it
    /// holds (categoryScores), so that a writer can write them at once from a
    /// text it composed once per category. Each cell is made where its kind
    /// is known, so that an inlined `visit` that switches on the kind compiles
    /// to that kind's branch alone: the writers' way to read a row.
    template <class Visit>
    void visitRow(Visit&& visit) const {
      // Locals, which the writers' stores cannot change, instead of members.
      const std::size_t i = row_;
      const std::size_t count = count_;
      const std::string_view* const fields = fields_;
      for (const Column& column : visited_) visitColumn(column, i, count, fields, visit);
    }

   private:
    // What a cell of one column is made from.
    struct Column {
      VariableKind kind;
      int variable;
      int fit;
      int component;
      int components;
      const StoredVariable* stored;
      const double* scores;    // categorical: the scores of category 1, then 2, ...
      std::int64_t firstSlot;  // categorical: the category slot of its code 1
      int scoreRows;           // categorical: the rows of `scores`
      // The missing flags of the cases when the variable has missing cases
      // (else null), and the code a missing case takes, 0 for a missing cell.
      const std::uint8_t* missing;
      std::int32_t missingCode;
    };

    // visit(the cell of column `col` of case i), where `fields` are the
    // case's first `count` fields. Always inlined: the writers' switch on the
    // kind folds into this one only then.
    template <class Visit>
    [[gnu::always_inline]] static std::invoke_result_t<Visit, const ResultCell&> visitColumn(
        const Column& col, std::size_t i, std::size_t count, const std::string_view* fields,
        Visit&& visit) {
      switch (col.kind) {
        case VariableKind::Copied: {
          const auto f = static_cast<std::size_t>(col.variable);
          return visit(ResultCell{CellKind::Text, kNotANumber,
                                  f < count ? fields[f] : std::string_view(), col.fit,
                                  col.component, col.components, -1, nullptr, -1});
        }
        case VariableKind::Numeric: {
          if (col.missing != nullptr && col.missing[i] != 0 && col.missingCode == 0)
            return visit(ResultCell{CellKind::Missing, kNotANumber, std::string_view(), col.fit,
                                    col.component, col.components, -1, nullptr, -1});
          const double value = col.stored->values[i];
          if (std::isnan(value))
            return visit(ResultCell{CellKind::NotANumber, value, std::string_view(), col.fit,
                                    col.component, col.components, -1, nullptr, -1});
          return visit(ResultCell{CellKind::Number, value, std::string_view(), col.fit,
                                  col.component, col.components, -1, nullptr, -1});
        }
        case VariableKind::Categorical:
          break;
      }
      std::int32_t c = col.stored->code(i) - 1;
      if (col.missing != nullptr && col.missing[i] != 0) {
        if (col.missingCode == 0)
          return visit(ResultCell{CellKind::Missing, kNotANumber, std::string_view(), col.fit,
                                  col.component, col.components, -1, nullptr, -1});
        c = col.missingCode - 1;
      } else if (static_cast<std::uint32_t>(c) >=
                 static_cast<std::uint32_t>(col.stored->categories)) {
        // A code outside 1..p, which only a model's conversion that scores it
        // as the mean lets through, reads the row of zeros that such a
        // conversion adds last: after the categories, and after the model's
        // category of missing values (row p) where it has one.
        c = col.scoreRows - 1;
      }
      const double* scores =
          col.scores + static_cast<std::size_t>(c) * static_cast<std::size_t>(col.components);
      return visit(ResultCell{CellKind::Score, scores[col.component], std::string_view(), col.fit,
                              col.component, col.components, c, scores, col.firstSlot + c});
    }

    // The copied variables' fields of the next case, up to the last copied
    // variable.
    void splitCopiedFields() {
      const std::span<const std::string_view> fields = source_->next();
      fields_ = fields.data();
      count_ = fields.size();
    }

    std::unique_ptr<CaseFields> source_;  // the cases' fields, when a variable is copied
    std::size_t cases_;
    std::size_t row_ = static_cast<std::size_t>(-1);  // the current case; none yet
    int wanted_;  // fields to split out of each line: up to the last copied variable
    std::vector<Column> columns_;
    std::vector<Column> visited_;  // the columns visitRow visits
    std::int64_t categorySlots_ = 0;
    std::size_t count_ = 0;
    const std::string_view* fields_ = nullptr;
  };

 private:
  VariableFit& add(int k, VariableKind kind, int columns);

  const InputView& input_;
  const CaseStore& store_;
  std::vector<VariableFit> fits_;
  std::vector<std::string> names_;
  int copiedFields_ = 0;  // fields to split out of each line: up to the last copied variable
};

}  // namespace dravik

#endif  // APP_CORE_RESULTS_RESULTSMODEL_H
