// The section grammar of an input data file: the marker lines, the count
// line, the label line, the category-count line and the data lines, found in
// the decoded text, with the errors and warnings of that grammar.
#ifndef APP_CORE_INPUT_INPUTSECTIONS_H
#define APP_CORE_INPUT_INPUTSECTIONS_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/cases/CaseStore.h"
#include "app/core/cases/InputView.h"
#include "app/core/input/Fields.h"
#include "app/core/input/InputFile.h"
#include "app/core/input/RunInput.h"
#include "app/core/messages/RunWarnings.h"

namespace dravik {

/// The sections of one input data file. The texts it gives out are views into
/// the input's decoded text, which must outlive it. Every fault is raised as InputError
/// (app/core/input/InputError.h) naming the file, the line and what was expected.
///
/// The five marker lines are counted, not named: a line that begins with "/"
/// is the next one, whatever it says after the "/". The content lines (the
/// count, the labels, the category counts) are the lines right after the first
/// three, taken as they are.
class InputSections final : public RunInput {
 public:
  /// The sections of `input`, read from its text once it is loaded.
  explicit InputSections(const InputFile& input) : input_(input) {}

  /// Reads the count line, the label line and the category-count line. The
  /// count is a 32-bit integer of 0 or more and alone on its line; every
  /// variable needs a category count, a 32-bit integer of at most
  /// kMaxCategories; labels may be missing (empty). A label line with more or
  /// fewer labels than variables gives a warning.
  void readDeclarations() override;
  /// Counts the data lines from the fourth marker line to the fifth, which
  /// must exist; at most 2^31 - 1 of them. After readDeclarations(). Non-empty
  /// lines after the fifth marker line give a warning: they are not read. So
  /// does a fifth marker line with fields that only blank lines and another
  /// marker line follow: it most likely was the last data line.
  void countDataLines() override;
  /// Reads the declarations and counts the data lines ahead of the run, once
  /// the input is decoded: what the bounds of the run are checked with before
  /// the report is created. Their warnings and a fault of theirs are kept:
  /// readDeclarations() and countDataLines() then read nothing again, and give
  /// their warnings and raise their fault where the run calls them. False
  /// when the declarations or the data lines could not be read.
  bool readAhead() override;
  /// The warnings found since the last call, in the order found.
  std::vector<RunWarning> takeWarnings() override { return std::exchange(warnings_, {}); }

  std::int32_t variableCount() const override { return variableCount_; }
  /// The category count of every variable, in order.
  const std::vector<std::int32_t>& categoryCounts() const override { return categoryCounts_; }
  /// The label of variable k (0-based); empty where the label line has no field k.
  std::string_view label(int k) const override {
    return static_cast<std::size_t>(k) < labels_.size() ? labels_[static_cast<std::size_t>(k)]
                                                        : std::string_view();
  }
  std::int32_t caseCount() const override { return caseCount_; }

  /// A cursor before the first data line; its next lines are the cases in order.
  LineCursor dataLines() const { return LineCursor(text_, dataOffset_, firstDataLine_ - 1); }
  /// The decoded text the data lines are part of.
  std::string_view text() const override { return text_; }

  /// The 1-based line numbers of the label line and of case i's data line.
  std::int64_t labelLineNumber() const override { return labelLine_; }
  std::int64_t dataLineNumber(std::int32_t i) const override { return firstDataLine_ + i; }
  /// The 1-based line number of the category-count line.
  std::int64_t categoryCountLineNumber() const override { return declarationsEndLine_; }
  const std::filesystem::path& path() const override { return input_.path(); }
  /// Each data line split again, up to its `wanted`-th field.
  std::unique_ptr<CaseFields> caseFields(int wanted, bool lineEndsShown) const override;

  /// Raises the InputError of the first field of variable k that the store
  /// could not read as a number of the variable's kind. Where the field's line
  /// has more or fewer fields than variables, the message says so too.
  [[noreturn]] void rejectField(int k, const StoredVariable& var) const override;

  /// How many fields case i's data line has, all of them (also those beyond
  /// the variables).
  std::int64_t fieldCount(std::int32_t i) const override;
  std::string fieldText(std::int32_t i, int k) const override;

  /// Reads the data lines, which are exactly those countDataLines() counted,
  /// whatever the lines before them begin with: each line split once, its
  /// fields handed to `sink` in order (sink.field), a field a line lacks as
  /// absent (sink.absent), each case opened and closed (sink.beginCase,
  /// sink.endCase with its line). Fields beyond the variables are not read;
  /// lines with them, and lines whose missing last fields are all copied
  /// texts, give one warning each (takeWarnings).
  template <class Sink>
  void readCases(Sink& sink);

 private:
  // The warnings of readCases(): lines with more fields than variables, and
  // lines whose missing last fields are copied texts, from case i on, with
  // `more` lines like it after it.
  void noteExtraFields(std::int32_t i, std::int64_t more);
  void noteMissingCopiedTexts(std::int32_t i, std::int64_t more);
  // The warnings of text the file most likely does not mean as it is read:
  // UTF-8 read as code page 932, labels and data texts in double quotes (the
  // data lines from dataOffset_ to `dataEnd`).
  void noteUtf8Reading();
  void noteQuotedLabel();
  void noteQuotedText(std::size_t dataEnd);
  void skipToMarker(LineCursor& cursor, int ordinal) const;
  std::string_view contentLine(LineCursor& cursor, int ordinal, const char* what) const;
  std::string_view dataLine(std::int32_t i) const;

  const InputFile& input_;
  std::string_view text_;
  std::int32_t variableCount_ = 0;
  std::vector<std::string_view> labels_;  // the label fields the line has
  std::int64_t labelLine_ = 0;
  std::vector<std::int32_t> categoryCounts_;
  std::size_t afterDeclarations_ = 0;     // where the line after the category counts starts
  std::int64_t declarationsEndLine_ = 0;  // the category-count line's number
  std::size_t dataOffset_ = 0;            // where the first data line starts
  std::int64_t firstDataLine_ = 0;        // its 1-based line number
  std::int32_t caseCount_ = 0;
  std::vector<RunWarning> warnings_;
  bool quotedLabel_ = false;  // a label in double quotes was warned of
  // What readAhead() read: the warnings of the data lines' count (those of
  // the declarations wait in warnings_), and the fault met with the phase it
  // came in (1: the declarations, 2: the count).
  bool readAhead_ = false;
  std::vector<RunWarning> countWarnings_;
  std::exception_ptr fault_;
  int faultPhase_ = 0;
};

template <class Sink>
void InputSections::readCases(Sink& sink) {
  const int variables = variableCount_;
  const std::int32_t cases = caseCount_;
  const std::string_view text = text_;
  LineCursor cursor = dataLines();
  std::string_view line;
  // One field more than the variables is looked for, only to learn that a
  // line has fields that are not read. (A variable count of 2^31 - 1 cannot
  // come with data: its category-count line alone would be beyond the input
  // bound.)
  const int fieldsSought = variables < std::numeric_limits<int>::max() ? variables + 1 : variables;
  std::int32_t firstLongLine = -1;  // the first case with more fields than variables
  std::int64_t longLines = 0;
  std::int32_t firstShortLine = -1;  // the first case whose missing fields are all copied texts
  std::int64_t shortLines = 0;
  for (std::int32_t i = 0; i < cases; ++i) {
    sink.beginCase(i);
    const char* const lineStart = text.data() + cursor.offset();
    int fieldCount = 0;
    // Counted by the first pass.
    static_cast<void>(cursor.nextSplit(
        line, fieldsSought, [&](std::size_t begin, std::size_t end) __attribute__((always_inline)) {
          if (fieldCount == variables) {
            ++fieldCount;  // a field beyond the variables: not read
            return;
          }
          sink.field(i, fieldCount++, std::string_view(lineStart + begin, end - begin));
        }));
    if (fieldCount > variables) {
      if (longLines++ == 0) firstLongLine = i;
      fieldCount = variables;
    }
    // A missing field is an empty text. Where only copied variables' fields
    // are missing nothing fails, so the run says so.
    if (fieldCount < variables &&
        kindOf(categoryCounts_[static_cast<std::size_t>(fieldCount)]) == VariableKind::Copied) {
      int k = fieldCount;
      while (k < variables &&
             kindOf(categoryCounts_[static_cast<std::size_t>(k)]) == VariableKind::Copied)
        ++k;
      if (k == variables && shortLines++ == 0) firstShortLine = i;
    }
    for (int k = fieldCount; k < variables; ++k) sink.absent(i, k);
    sink.endCase(i, firstDataLine_ + i);
  }
  if (longLines > 0) noteExtraFields(firstLongLine, longLines - 1);
  if (shortLines > 0) noteMissingCopiedTexts(firstShortLine, shortLines - 1);
}

}  // namespace dravik

#endif  // APP_CORE_INPUT_INPUTSECTIONS_H
