// A CSV file as the run's input (RFC 4180; the first record the labels, one
// record per case): the kind of each variable declared (--kinds) or inferred
// from its values, and the levels of a categorical one named by their texts.
#ifndef APP_CORE_INPUT_CSVINPUT_H
#define APP_CORE_INPUT_CSVINPUT_H

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/input/CsvReader.h"
#include "app/core/input/InputFile.h"
#include "app/core/input/KindDeclarations.h"
#include "app/core/input/KindInference.h"
#include "app/core/input/MissingValues.h"
#include "app/core/input/RunInput.h"
#include "app/core/text/MessageText.h"

namespace dravik {

/// A table that the reader of another format (a workbook's sheet, a
/// statistics file) made into CSV text (UTF-8, comma-separated, the labels
/// first), read by CsvInput as a CSV file is: what tells it apart.
struct TableOrigin {
  /// The report's line on the input's format ("Excel workbook, sheet ...").
  std::string formatText;
  /// What a model keeps of the input's form.
  InputForm form;
  /// Where messages place the header and case i: the header at headerLine
  /// (0: nowhere), case i at firstCaseLine + i (a sheet's rows, a statistics
  /// file's case numbers), instead of the CSV text's own lines.
  std::int64_t headerLine = 0;
  std::int64_t firstCaseLine = 1;
  /// Where a message places a field: a workbook's sheet as a cell reference
  /// gives it ("Sheet1": "survey.xlsx: Sheet1!C12: ..."); empty for a
  /// statistics file ("survey.sav: case 5, variable "age": ...").
  std::string sheetPlace;
  /// Per column: every value is a text, also one that reads as a number (a
  /// workbook's column holding text cells), so that its kind is inferred
  /// from texts.
  std::vector<char> textColumns;
  /// Per column: the description the file gives it (a variable label);
  /// empty, or shorter than the columns, where it gives none.
  std::vector<std::string> descriptions;
  /// Per column: how the file declared the kind it was given as declared
  /// ("SPSS measure level: nominal"); empty where it declared none.
  std::vector<std::string> declaredNotes;
  /// The reader's warnings, given with the run's.
  std::vector<RunWarning> warnings;
};

/// One CSV input. readAhead() reads the header, checks and counts every
/// record (remembering where each starts, about 4.5 bytes a case) and makes
/// each variable's kind and levels in one pass over the fields; readCases()
/// then reads the records again for the run. An empty field, quoted or not, is
/// a missing value of a numeric or categorical variable and an empty text of
/// a copied one; a field that is one of the missing-value marks is missing too.
class CsvInput final : public RunInput {
 public:
  /// `file` read, its text decoded before readAhead(); `delimiter` the field
  /// delimiter; `kinds` the declared kinds, if any; `marks` the fields that
  /// mark a missing value, which no level is made of.
  CsvInput(const InputFile& file, char delimiter, std::optional<KindDeclarations> kinds,
           std::vector<std::string> marks);
  /// The same, converting with a model: `modelVariables` in the model's order
  /// (InputOptions::modelVariables), each matched to the column of its label;
  /// the file's other columns are left out, with a warning.
  void convertWith(std::vector<KindDeclaration> modelVariables);
  /// Counts, in one warning, the variables whose kind was inferred, and names
  /// the kinds file `beside` the input that would declare them.
  void countInferredKinds(std::filesystem::path beside) { kindsBeside_ = std::move(beside); }
  /// Reads the file's text as the table another format's reader made of it.
  void readAs(TableOrigin origin);

  bool readAhead() override;
  void readDeclarations() override;
  void countDataLines() override;
  std::vector<RunWarning> takeWarnings() override;
  std::string_view text() const override { return text_; }
  [[noreturn]] void rejectField(int k, const StoredVariable& var) const override;
  std::int64_t fieldCount(std::int32_t i) const override;
  std::string fieldText(std::int32_t i, int k) const override;
  std::string formatText() const override;
  bool emptyFieldsAreMissing() const override { return true; }

  const std::filesystem::path& path() const override { return file_.path(); }
  std::int32_t variableCount() const override { return static_cast<std::int32_t>(labels_.size()); }
  const std::vector<std::int32_t>& categoryCounts() const override { return categoryCounts_; }
  std::string_view label(int k) const override;
  std::int32_t caseCount() const override { return caseCount_; }
  std::int64_t labelLineNumber() const override { return headerLine_; }
  std::int64_t categoryCountLineNumber() const override { return headerLine_; }
  std::int64_t dataLineNumber(std::int32_t i) const override;
  std::unique_ptr<CaseFields> caseFields(int wanted, bool lineEndsShown) const override;
  const std::vector<std::string>* levels(int k) const override;
  std::string kindNote(int k) const override;
  std::string_view description(int k) const override;
  InputForm form() const override;

  /// Reads every record for the run: each field handed to `sink` as its
  /// variable's kind asks (sink.field for a number or a copied text,
  /// sink.code for a categorical level, sink.missing for an empty field).
  template <class Sink>
  void readCases(Sink& sink);

 private:
  void readAll();
  void makeKinds();
  void matchModel();

  const InputFile& file_;
  std::string_view text_;
  char delimiter_;
  std::optional<KindDeclarations> kinds_;
  std::vector<std::string> marks_;
  std::vector<std::string> labels_;  // the variables' labels, in the run's order
  std::vector<std::string> header_;  // the file's columns
  // The variable each column is (-1: left out), and the column of each.
  std::vector<int> variableOf_;
  std::vector<int> columnOf_;
  std::optional<std::vector<KindDeclaration>> model_;
  std::optional<std::filesystem::path> kindsBeside_;
  std::optional<TableOrigin> origin_;
  std::int64_t headerLine_ = 1;
  CsvPosition firstRecord_;
  std::unique_ptr<CsvRecordIndex> index_;
  std::int32_t caseCount_ = 0;
  std::vector<VariableKind> kinds2_;  // each variable's kind
  std::vector<std::string> notes_;    // how it was decided
  std::vector<std::int32_t> categoryCounts_;
  std::vector<std::vector<std::string>> levels_;  // a categorical variable's, in code order
  std::vector<std::unique_ptr<LevelCodes>> codes_;
  std::vector<RunWarning> warnings_;
  bool readAhead_ = false;
  std::exception_ptr fault_;
};

template <class Sink>
void CsvInput::readCases(Sink& sink) {
  CsvReader reader(text_, delimiter_, file_.path());
  reader.seek(firstRecord_);
  const VariableKind* const kinds = kinds2_.data();
  const std::unique_ptr<LevelCodes>* const codes = codes_.data();
  const int* const variableOf = variableOf_.data();
  for (std::int32_t i = 0; i < caseCount_; ++i) {
    sink.beginCase(i);
    // Checked by the first pass: every record has the header's fields.
    static_cast<void>(reader.next([&](int column, std::string_view field) {
      const int k = variableOf[column];
      if (k < 0) return;
      const VariableKind kind = kinds[k];
      if (field.empty() && kind != VariableKind::Copied)
        sink.missing(i, k);
      else if (kind == VariableKind::Categorical) {
        // A text that is no level (of a declared list) stands beyond the last.
        const std::int32_t code = codes[k]->code(field);
        const std::int32_t read =
            code != 0 ? code : categoryCounts_[static_cast<std::size_t>(k)] + 1;
        // Only a quoted field holds a line end, which the echo writes out.
        if (field.find_first_of("\r\n") != std::string_view::npos)
          sink.code(i, k, read, lineEndsWrittenOut(field));
        else
          sink.code(i, k, read, field);
      } else if (field.find_first_of("\r\n") != std::string_view::npos) {
        // Only a quoted field holds a line end, which the echo writes out.
        sink.field(i, k, lineEndsWrittenOut(field));
      } else {
        sink.field(i, k, field);
      }
    }));
    sink.endCase(i, origin_ ? origin_->firstCaseLine + i : reader.recordLine());
  }
}

}  // namespace dravik

#endif  // APP_CORE_INPUT_CSVINPUT_H
