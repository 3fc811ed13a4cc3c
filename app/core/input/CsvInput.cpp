/*
 * Reads a delimited text as a table of cases. One pass counts and indexes the records, a second
 * collects values where a kind or its levels must be inferred, and later look-ups of single fields
 * go through the index. What convertWith() and readAs() set steers that reading, so they come
 * before readAhead() or readDeclarations(), which read once and keep the InputError met. File
 * columns and variables are numbered apart: variableOf_ leads from a column to its variable, or to
 * -1 for a column left out, and columnOf_ leads back.
 */
#include "app/core/input/CsvInput.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/core/cost/Limits.h"
#include "app/core/input/InputError.h"
#include "app/core/input/XlsxReader.h"
#include "app/core/text/Advice.h"
#include "app/core/text/MessageText.h"
#include "app/core/text/Numbers.h"

namespace dravik {

namespace {

// How an inferred kind was decided, for the report.
const char* reasonText(KindReason reason) {
  switch (reason) {
    case KindReason::NoPresentValue:
      return "inferred: no value";
    case KindReason::ConstantNumber:
      return "inferred: one number";
    case KindReason::ConstantText:
      return "inferred: one text";
    case KindReason::Numbers:
      return "inferred: numbers";
    case KindReason::FewWholeNumbers:
      return "inferred: whole numbers of at most 10 values";
    case KindReason::Texts:
      break;
    case KindReason::ManyTexts:
      return "inferred: texts, most of them distinct";
  }
  // Reached by Texts, and gives the function a value on every path.
  return "inferred: texts";
}

// The fields of each record again, for the copied variables of the results:
// copies, since an unquoted field lives in the reader's scratch.
class CsvCaseFields final : public CaseFields {
 public:
  // Keeps `variableOf` by reference, so the vector must outlive this object. `wanted` is how many
  // variables, counted from 0, are handed out, and it sizes both buffers.
  CsvCaseFields(std::string_view text, char delimiter, const std::filesystem::path& path,
                CsvPosition first, int wanted, bool lineEndsShown,
                const std::vector<int>& variableOf)
      : reader_(text, delimiter, path),
        text_(text),
        wanted_(wanted),
        lineEndsShown_(lineEndsShown),
        variableOf_(variableOf),
        texts_(static_cast<std::size_t>(wanted)),
        views_(static_cast<std::size_t>(wanted)) {
    // Past the header, so that the first next() gives case 0.
    reader_.seek(first);
  }

  // Reads one record a call, in file order. The span shows views_, which the next call overwrites,
  // so a caller that needs a field longer must copy it.
  std::span<const std::string_view> next() override {
    static_cast<void>(reader_.next([&](int column, std::string_view field) {
      const int k = variableOf_[static_cast<std::size_t>(column)];
      // A column left out has k = -1. With `wanted` 3, variables 0 to 2 are kept and variable 3 is
      // passed over.
      if (k < 0 || k >= wanted_) return;
      const auto at = static_cast<std::size_t>(k);
      // The end of the text counts as inside, because an empty last field may start just there.
      const bool inText =
          field.data() >= text_.data() && field.data() <= text_.data() + text_.size();
      // Tested before the place of the field: its text is changed, so even a field that lies in
      // the text needs a string of its own.
      if (lineEndsShown_ && field.find_first_of("\r\n") != std::string_view::npos) {
        texts_[at] = lineEndsWrittenOut(field);
        // Taken after the assignment, which may move the string's characters.
        views_[at] = texts_[at];
      } else if (inText) {
        views_[at] = field;  // a view into the text, valid while the input is
      } else {
        texts_[at] = field;  // unquoted into the reader's scratch: kept
        views_[at] = texts_[at];
      }
    }));
    return views_;
  }

 private:
  CsvReader reader_;
  std::string_view text_;
  int wanted_;
  bool lineEndsShown_;
  const std::vector<int>& variableOf_;
  // Sized once in the constructor: growing the vector would move short strings and leave the views
  // into them dangling.
  std::vector<std::string> texts_;
  std::vector<std::string_view> views_;
};

}  // namespace

// Reads nothing yet, so a bad file shows only at readAhead() or readDeclarations().
CsvInput::CsvInput(const InputFile& file, char delimiter, std::optional<KindDeclarations> kinds,
                   std::vector<std::string> marks)
    : file_(file), delimiter_(delimiter), kinds_(std::move(kinds)), marks_(std::move(marks)) {}

// With a model set, readAll() matches columns by label instead of taking each column as the
// variable of the same number.
void CsvInput::convertWith(std::vector<KindDeclaration> modelVariables) {
  model_ = std::move(modelVariables);
}

// The origin's warnings go to warnings_ at once, so that takeWarnings() hands them out together
// with those the reading adds.
void CsvInput::readAs(TableOrigin origin) {
  warnings_.insert(warnings_.end(), std::make_move_iterator(origin.warnings.begin()),
                   std::make_move_iterator(origin.warnings.end()));
  origin.warnings.clear();
  origin_ = std::move(origin);
}

// Tells by its result whether the input could be read. An InputError is kept for
// readDeclarations() to raise; any other exception goes straight to the caller.
bool CsvInput::readAhead() {
  if (readAhead_) return !fault_;
  // Set before the reading, so that a file found faulty is not read a second time.
  readAhead_ = true;
  try {
    readAll();
  } catch (const InputError&) {
    fault_ = std::current_exception();
  }
  return !fault_;
}

void CsvInput::readDeclarations() {
  readAhead();
  // The very exception that readAhead() caught, raised again at each call.
  if (fault_) std::rethrow_exception(fault_);
}

// Has nothing to do, since readAll() counts the records while it builds the index.
void CsvInput::countDataLines() {}

// Empties the list, so that a second call does not give the same warnings again.
std::vector<RunWarning> CsvInput::takeWarnings() { return std::exchange(warnings_, {}); }

void CsvInput::readAll() {
  text_ = file_.text();
  CsvReader reader(text_, delimiter_, file_.path());
  header_ = reader.readHeader();
  // The line that messages about a column name: the origin's own where there is one, else the
  // header's line in this text.
  headerLine_ = origin_ ? origin_->headerLine : reader.recordLine();
  // Must be taken after the header and before countRecords() moves the reader on: the later passes
  // over the cases start here.
  firstRecord_ = reader.position();
  index_ = std::make_unique<CsvRecordIndex>(text_);
  const std::int64_t records = reader.countRecords(index_.get());
  // Checked before the cast below, as case numbers are 32 bits wide; 2,147,483,647 records still
  // pass.
  if (records > std::numeric_limits<std::int32_t>::max())
    throw InputError(file_.path(), 0,
                     "the file has " + std::to_string(records) +
                         " records; one run takes at most 2,147,483,647 cases");
  caseCount_ = static_cast<std::int32_t>(records);
  if (model_) {
    matchModel();
  } else {
    // Without a model the two maps are the same: column 2 is variable 2.
    labels_ = header_;
    variableOf_.resize(header_.size());
    columnOf_.resize(header_.size());
    for (std::size_t c = 0; c < header_.size(); ++c)
      variableOf_[c] = columnOf_[c] = static_cast<int>(c);
  }
  // Comes last, for it needs the labels and both maps, and with a model the declarations that
  // matchModel() puts in kinds_.
  makeKinds();
}

// The model's variables, each the column of its label; their kinds and levels
// the model's, declared as a kinds file declares them.
void CsvInput::matchModel() {
  const std::vector<KindDeclaration>& variables = *model_;
  // -1 marks a column as not taken, which the search below relies on and which afterwards tells
  // the columns left out.
  variableOf_.assign(header_.size(), -1);
  columnOf_.clear();
  labels_.clear();
  KindDeclarations declared;
  for (const KindDeclaration& variable : variables) {
    // The first column of that label not taken yet: labels that stand twice
    // are matched in the order they stand.
    std::size_t column = 0;
    // With the header x, y, x and a model of x, x, the first variable takes column 0 and the
    // second goes on to column 2. That leaves variableOf_ as 0, -1, 1 and columnOf_ as 0, 2.
    while (column < header_.size() &&
           (header_[column] != variable.variable || variableOf_[column] >= 0))
      ++column;
    // Also met when the model has a label more often than the header does.
    if (column == header_.size())
      throw InputError(file_.path(), headerLine_,
                       "the model's variable " + quotedText(variable.variable) +
                           " is not a column of the file (its header names the columns)");
    // The size of labels_ is this variable's number only until its label is added below.
    variableOf_[column] = static_cast<int>(labels_.size());
    columnOf_.push_back(static_cast<int>(column));
    labels_.push_back(variable.variable);
    declared.variables.push_back(variable);
  }
  std::vector<std::string> left;
  // Columns the model does not know are no error: they get one warning together, and the passes
  // over the records skip them.
  for (std::size_t c = 0; c < header_.size(); ++c)
    if (variableOf_[c] < 0) left.push_back(header_[c]);
  if (!left.empty())
    warnings_.push_back(
        runWarning(WarningKind::ColumnCopied, file_.path(), headerLine_,
                   (left.size() == 1 ? "the column " : "the columns ") +
                       listText(left.size(), [&](std::size_t j) { return quotedText(left[j]); }) +
                       (left.size() == 1 ? " is" : " are") + " not in the model and left out"));
  // Replaces the declarations given to the constructor. They stand in the model's order, so
  // makeKinds() can take them by position.
  kinds_ = std::move(declared);
}

// Each variable's kind: declared, else inferred from its present values in
// one pass over the records; a categorical one's levels in code order.
void CsvInput::makeKinds() {
  const std::size_t n = labels_.size();
  // Null where nothing declares the variable. The pointers lead into kinds_, which must not change
  // while they are in use.
  std::vector<const KindDeclaration*> declared(n, nullptr);
  // A model's variables in its order (labels may stand twice); a kinds file's
  // by their labels.
  if (kinds_)
    for (std::size_t k = 0; k < n; ++k)
      declared[k] = model_ ? &kinds_->variables[k] : kinds_->find(labels_[k]);
  std::vector<KindAccumulator> seen;
  seen.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const auto column = static_cast<std::size_t>(columnOf_[k]);
    // textColumns goes by file column, not by variable, and may be shorter than the header; a
    // column beyond its end is not marked as text.
    const bool texts =
        origin_ && column < origin_->textColumns.size() && origin_->textColumns[column] != 0;
    seen.emplace_back(declared[k] != nullptr && declared[k]->kind == VariableKind::Categorical,
                      texts);
  }
  // True where the data must be looked at: no declaration at all, or a categorical one without
  // levels. Where every variable is declared in full, the pass below is skipped.
  std::vector<bool> inferred(n);
  for (std::size_t k = 0; k < n; ++k)
    inferred[k] = declared[k] == nullptr ||
                  (declared[k]->kind == VariableKind::Categorical && declared[k]->levels.empty());
  const MarkMatcher marks(marks_);
  const bool seekMarks = !marks_.empty();
  CsvReader reader(text_, delimiter_, file_.path());
  reader.seek(firstRecord_);
  if (std::find(inferred.begin(), inferred.end(), true) != inferred.end())
    for (std::int32_t i = 0; i < caseCount_; ++i)
      static_cast<void>(reader.next([&](int column, std::string_view field) {
        const int k = variableOf_[static_cast<std::size_t>(column)];
        if (k < 0) return;
        const auto at = static_cast<std::size_t>(k);
        // An empty field or a missing-value mark is no value: it neither sways the inferred kind
        // nor becomes a level.
        if (!inferred[at] || field.empty() || (seekMarks && marks.matches(field))) return;
        seen[at].add(field);
      }));

  kinds2_.assign(n, VariableKind::Copied);
  notes_.assign(n, std::string());
  categoryCounts_.assign(n, 0);
  levels_.assign(n, {});
  codes_.clear();
  codes_.resize(n);
  std::vector<std::string> wholeNumbers;  // inferred categorical for their few whole numbers
  std::vector<std::string> copied;        // inferred copied for one text or none
  for (std::size_t k = 0; k < n; ++k) {
    const KindDeclaration* d = declared[k];
    // A kind the file itself declared (a statistics file's measure level)
    // says so; one the user declared, or the model's, as for a CSV file.
    const auto column = static_cast<std::size_t>(columnOf_[k]);
    // A note from the file itself counts only without a model, and only where it is not empty;
    // declaredNotes, too, goes by file column.
    const std::string* fileNote = !model_ && origin_ && column < origin_->declaredNotes.size() &&
                                          !origin_->declaredNotes[column].empty()
                                      ? &origin_->declaredNotes[column]
                                      : nullptr;
    if (d != nullptr && d->kind != VariableKind::Categorical) {
      kinds2_[k] = d->kind;
      notes_[k] = model_ ? "the model's" : fileNote != nullptr ? *fileNote : "declared";
    } else if (d != nullptr) {
      kinds2_[k] = VariableKind::Categorical;
      // Declared levels keep their declared order. Without them, seen[k] holds the values, because
      // inferred[k] was true for just this case.
      levels_[k] = d->levels.empty() ? seen[k].levels() : d->levels;
      notes_[k] = model_                ? "the model's"
                  : fileNote != nullptr ? *fileNote
                  : d->levels.empty()   ? "declared, levels from the data"
                                        : "declared";
    } else {
      InferredKind kind = seen[k].result();
      kinds2_[k] = kind.kind;
      notes_[k] = reasonText(kind.reason);
      if (kind.kind == VariableKind::Categorical) levels_[k] = std::move(kind.levels);
      if (kind.wholeNumberCategories()) wholeNumbers.push_back(labels_[k]);
      if (kind.reason == KindReason::ConstantText || kind.noPresentValue())
        copied.push_back(numberAndLabel(static_cast<int>(k), labels_[k]) +
                         (kind.noPresentValue() ? " (no value)" : " (one text)"));
    }
    switch (kinds2_[k]) {
      case VariableKind::Copied:
        break;
      case VariableKind::Numeric:
        // A copied variable keeps the 0 assigned above, a numeric one counts 1, and a categorical
        // one counts its levels.
        categoryCounts_[k] = 1;
        break;
      case VariableKind::Categorical: {
        // Kept in 64 bits until both limits are checked, so that neither the cast nor LevelCodes
        // meets a count out of range. From 2 up to and including kMaxCategories is accepted,
        // whether the levels were declared or found in the data.
        const auto p = static_cast<std::int64_t>(levels_[k].size());
        if (p < 2)
          throw InputError(file_.path(), headerLine_,
                           variableName(static_cast<int>(k)) + " is categorical with " +
                               countText(p, "level", "levels") +
                               "; a categorical variable needs two levels or more (" +
                               advice(Advice::DeclareKind) + ")");
        if (p > kMaxCategories)
          throw InputError(file_.path(), headerLine_,
                           variableName(static_cast<int>(k)) + " has " + std::to_string(p) +
                               " levels, more than the " + std::to_string(kMaxCategories) +
                               " one run decomposes");
        categoryCounts_[k] = static_cast<std::int32_t>(p);
        codes_[k] = std::make_unique<LevelCodes>(levels_[k]);
        break;
      }
    }
  }
  if (kindsBeside_) {
    const auto inferredCount = std::count(inferred.begin(), inferred.end(), true);
    if (inferredCount > 0)
      warnings_.push_back(
          runWarning(WarningKind::InferredKinds, file_.path(), headerLine_,
                     std::to_string(inferredCount) + " of " + std::to_string(n) +
                         (n == 1 ? " variable" : " variables") +
                         " had their kind inferred from their values; declare them in " +
                         quotedPath(kindsBeside_->filename()) +
                         " beside the input (rows variable,kind,level)"));
  }
  if (!wholeNumbers.empty()) {
    // Builds the detail of the advice: the labels age and grade give "age=numeric,grade=numeric".
    std::string list;
    for (const std::string& label : wholeNumbers)
      list += (list.empty() ? "" : ",") + label + "=numeric";
    warnings_.push_back(
        runWarning(WarningKind::WholeNumberCategories, file_.path(), headerLine_,
                   "categorical for their few whole numbers: " +
                       listText(wholeNumbers.size(),
                                [&](std::size_t j) { return quotedText(wholeNumbers[j]); }) +
                       "; " + advice(Advice::ReadAsNumbers, list)));
  }
  if (!copied.empty())
    warnings_.push_back(runWarning(
        WarningKind::ColumnCopied, file_.path(), headerLine_,
        (copied.size() == 1 ? "variable " : "variables ") +
            listText(copied.size(), [&](std::size_t j) { return copied[j]; }) +
            (copied.size() == 1 ? " is" : " are") + " copied as text: nothing to convert"));
}

std::string_view CsvInput::label(int k) const {
  // A negative k becomes a very large unsigned number, so it gets the empty label just as one past
  // the end does.
  return static_cast<std::size_t>(k) < labels_.size()
             ? std::string_view(labels_[static_cast<std::size_t>(k)])
             : std::string_view();
}

std::int64_t CsvInput::dataLineNumber(std::int32_t i) const {
  // Cases of an origin follow one another line by line: with firstCaseLine 2, case 3 is at 5. In a
  // plain CSV text a quoted field may hold line ends, so the line has to come from the index.
  return origin_ ? origin_->firstCaseLine + i : index_->position(i).line;
}

std::int64_t CsvInput::fieldCount(std::int32_t i) const {
  // The answer is the same for every case.
  static_cast<void>(i);
  return variableCount();
}

std::unique_ptr<CaseFields> CsvInput::caseFields(int wanted, bool lineEndsShown) const {
  // Each call makes a reader of its own at the first record, so two callers do not disturb each
  // other. The result refers to variableOf_ and must not outlive this input.
  return std::make_unique<CsvCaseFields>(text_, delimiter_, file_.path(), firstRecord_, wanted,
                                         lineEndsShown, variableOf_);
}

const std::vector<std::string>* CsvInput::levels(int k) const {
  const auto at = static_cast<std::size_t>(k);
  // Null also before the kinds are made, while kinds2_ is still empty.
  if (at >= kinds2_.size() || kinds2_[at] != VariableKind::Categorical) return nullptr;
  return &levels_[at];
}

std::string_view CsvInput::description(int k) const {
  if (!origin_ || static_cast<std::size_t>(k) >= columnOf_.size()) return {};
  // Descriptions go by file column, so the variable's number is taken through columnOf_ first; a
  // column beyond their end has none.
  const auto column = static_cast<std::size_t>(columnOf_[static_cast<std::size_t>(k)]);
  return column < origin_->descriptions.size() ? std::string_view(origin_->descriptions[column])
                                               : std::string_view();
}

std::string CsvInput::kindNote(int k) const {
  const auto at = static_cast<std::size_t>(k);
  return at < notes_.size() ? notes_[at] : std::string();
}

InputForm CsvInput::form() const {
  // An origin's form stands in place of "csv", as its formatText does below, so that both name the
  // same source.
  if (origin_) return origin_->form;
  return InputForm{"csv", delimiter_, file_.encodingText()};
}

std::string CsvInput::formatText() const {
  if (origin_) return origin_->formatText;
  return "CSV, " + csvDelimiterName(delimiter_) + ", " + file_.encodingText();
}

// Parses the one record again, found through the index, instead of keeping the fields of all
// cases. i and k must be in range, as neither is checked here.
std::string CsvInput::fieldText(std::int32_t i, int k) const {
  CsvReader reader(text_, delimiter_, file_.path());
  reader.seek(index_->position(i));
  std::string field;
  const int column = columnOf_[static_cast<std::size_t>(k)];
  static_cast<void>(reader.next([&](int j, std::string_view text) {
    // Copied, since the view may lie in the scratch of this local reader, which is gone on return.
    if (j == column) field = text;
  }));
  return field;
}

// Does not return: both ways out raise an InputError. var.firstBad is the number of the case,
// counted from 0, whose field is fetched again to be quoted.
void CsvInput::rejectField(int k, const StoredVariable& var) const {
  const std::string field = fieldText(var.firstBad, k);
  std::string problem = variableName(k) + ": ";
  if (var.badStatus == NumberStatus::OutOfRange)
    problem += quotedText(field) + " is beyond the range of a double";
  else
    problem += quotedText(field) + " is not a number (declared numeric)";
  // The whole field must equal one of these, letter case included: "NA" brings the advice, "na"
  // does not.
  for (const std::string_view mark : {"NA", "N/A", "NaN", ".", "-", "?", "NULL"})
    if (field == mark) {
      problem += "; " + advice(Advice::MarkMissingValues);
      break;
    }
  // A workbook's field is its cell, a statistics file's its case's value.
  if (origin_) {
    const int column = columnOf_[static_cast<std::size_t>(k)];
    // With no sheetPlace, firstCaseLine 1 and firstBad 3, the place reads "case 4, ". With a
    // sheetPlace it is that name, "!" and the cell's reference, made from the same line number and
    // the file column.
    const std::string place =
        origin_->sheetPlace.empty()
            ? "case " + std::to_string(dataLineNumber(var.firstBad)) + ", "
            : origin_->sheetPlace + "!" +
                  cellReference(static_cast<std::int32_t>(dataLineNumber(var.firstBad)), column) +
                  ": ";
    throw InputError(file_.path(), 0, place + problem);
  }
  throw InputError(file_.path(), dataLineNumber(var.firstBad), problem);
}

}  // namespace dravik
